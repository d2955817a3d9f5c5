// Helpers shared by the Windows test programs: paths of the build tree as
// Wine sees them, whole-file reads, a scratch folder of the test's own and a
// stand-in for the main window's status pane and busy state.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "mainwindow/BusyScope.h"

namespace testsupport {

// A Unix path of the build or source tree as a Windows path (Wine maps the
// root to drive Z:); a Windows path comes back with its slashes turned.
inline std::string WindowsPath(std::string path)
{
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path.size() > 1 && path[0] == '\\' ? "Z:" + path : path;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder under the temporary folder, removed with everything in it
// (read-only files and subfolders too). One left over by a run that was
// stopped is cleared first.
class TempFolder
{
public:
    TempFolder()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int counter = 0;
        path_ = std::string(base) + "velmora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter);
        Remove(path_);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() { Remove(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& Path() const { return path_; }

    // The names directly in the folder, sorted.
    std::vector<std::string> Contents() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((path_ + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (std::strcmp(data.cFileName, ".") && std::strcmp(data.cFileName, "..")) names.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static void Remove(const std::string& folder)
    {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = data.cFileName;
                if (name == "." || name == "..") continue;
                const std::string path = folder + "\\" + name;
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(path);
                } else {
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string path_;
};

// A 24-bit bitmap file of w x h pixels, each pixel (x, y from the top left)
// the colour the function gives.
inline void WriteBitmap(const std::string& path, int w, int h, const std::function<COLORREF(int, int)>& colour)
{
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + stride * h;
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;  // bottom-up rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string pixels(static_cast<size_t>(stride) * h, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = colour(x, y);
            char* p = &pixels[static_cast<size_t>(h - 1 - y) * stride + x * 3];
            p[0] = static_cast<char>(GetBValue(c));
            p[1] = static_cast<char>(GetGValue(c));
            p[2] = static_cast<char>(GetRValue(c));
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    out << pixels;
}

// Records what a long operation does to the status pane and busy state.
class FakeBusyHost : public BusyHost
{
public:
    void GetMessageText(char* buffer, int capacity) override { lstrcpynA(buffer, text.c_str(), capacity); }
    void SetMessageText(const char* t) override
    {
        text = t;
        shown.push_back(t);
    }
    bool IsBusy() const override { return busy; }
    void SetBusy(bool b) override { busy = b; }

    std::string text = "Ready";
    bool busy = false;
    std::vector<std::string> shown;
};

// Installs a busy host for its lifetime, then puts the previous one back.
class ScopedBusyHost
{
public:
    explicit ScopedBusyHost(BusyHost* host) : previous_(GetBusyHost()) { SetBusyHost(host); }
    ~ScopedBusyHost() { SetBusyHost(previous_); }
    ScopedBusyHost(const ScopedBusyHost&) = delete;
    ScopedBusyHost& operator=(const ScopedBusyHost&) = delete;

private:
    BusyHost* previous_;
};

// Points the shell's open verb of a file class (Internet shortcuts unless
// named; the machine's class: Wine reads no per-user classes) at a recorder
// that appends the opened path to a file; puts the verb back afterwards
// (`previous` when it could not be read).
class ShortcutRecorder
{
public:
    explicit ShortcutRecorder(const std::string& record, const std::string& fileClass = "InternetShortcut",
                              const std::string& previous = "rundll32.exe ieframe.dll,OpenURL %l")
        : record_(record), key_("Software\\Classes\\" + fileClass + "\\shell\\open\\command"), old_(previous)
    {
        char old[1024] = "";
        DWORD size = sizeof(old);
        if (RegGetValueA(HKEY_LOCAL_MACHINE, key_.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS)
            old_ = old;
        const std::string command = "cmd.exe /c echo %1>>\"" + record + "\"";
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, key_.c_str(), nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>(command.size() + 1));
    }
    ~ShortcutRecorder()
    {
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, key_.c_str(), nullptr, REG_SZ, old_.c_str(),
                        static_cast<DWORD>(old_.size() + 1));
    }
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    const std::string& Record() const { return record_; }

    // The lines recorded once `lines` have come (10 s at most).
    std::vector<std::string> Wait(size_t lines) const
    {
        std::vector<std::string> found;
        for (int tries = 0; tries < 200; ++tries) {
            found.clear();
            std::string all = ReadAll(record_);
            size_t start = 0;
            for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string line = all.substr(start, end - start);
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
                found.push_back(line);
            }
            if (found.size() >= lines) break;
            Sleep(50);
        }
        return found;
    }

private:
    std::string record_;
    std::string key_;
    std::string old_;
};

}  // namespace testsupport
