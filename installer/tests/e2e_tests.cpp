// The real VM32.exe end to end: a driver starts it, fills in the dialog
// through window messages, installs into a folder of the build's Wine prefix,
// answers the message boxes, checks the installed files against <build>/dist,
// the shortcuts and keys, runs the installed Velmora.exe through its shortcut,
// tries to install while it runs, and removes everything with UnInstall.exe.
// Screenshots of the dialog, the folder browser and each message box go to
// <build>/installer/screens; the time from Install to the final message is
// printed.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "VM32.h"
#include "installer/Install.h"
#include "tests/TestSupport.h"

using testsupport::Exists;
using testsupport::ReadAll;
using testsupport::WindowsPath;

namespace {

// Windows are found by exact title, so these must equal the captions the installer and the remover
// show.
const char kCaption[] = "Velmora 3.2 Installation";
const char kRemovalCaption[] = "Velmora 3.2 Removal";

std::string BinaryDir() { return WindowsPath(VELMORA_BINARY_DIR); }

// Hides the Windows Sleep within this namespace; it pauses this thread for the given milliseconds.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ------------------------------------------------------------ screenshots
void Screenshot(const std::string& name)
{
    Sleep(300);  // let the window paint
    // Captures the whole screen, not just one window, into a 24-bit bitmap file named after the
    // step.
    std::string folder = BinaryDir() + "\\installer\\screens";
    CreateDirectoryA(folder.c_str(), nullptr);
    HDC screen = GetDC(nullptr);
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The bitmap is selected out of the device context again before GetDIBits, which must not read
    // a bitmap that is selected into one.
    SelectObject(memory, old);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height gives bottom-up rows, the usual order in a .bmp file.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each row is padded to a multiple of four bytes: a width of 1025 gives 3075 bytes of pixels
    // and a stride of 3076.
    int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<size_t>(stride) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // Pixels start right after the two headers; no colour table is used at 24 bits.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(folder + "\\" + name + ".bmp", std::ios::binary);
    out.write(reinterpret_cast<char*>(&file), sizeof(file));
    out.write(reinterpret_cast<char*>(&header), sizeof(header));
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// ---------------------------------------------------------------- windows
struct Search {
    DWORD pid;  // 0: any process
    // The exact title to match; an empty caption matches any title.
    std::string caption;
    // A window to pass over, so that a box raised by a dialog is not mistaken for the dialog
    // itself.
    HWND exclude;
    HWND found;
};

// Stops at the first visible top-level window that has the standard dialog class "#32770", used by
// dialogs and message boxes, and that fits the search.
BOOL CALLBACK FindDialog(HWND window, LPARAM data)
{
    auto* s = reinterpret_cast<Search*>(data);
    char cls[64] = "", title[256] = "";
    GetClassNameA(window, cls, sizeof(cls));
    GetWindowTextA(window, title, sizeof(title));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (window != s->exclude && IsWindowVisible(window) && std::string(cls) == "#32770" &&
        (s->pid == 0 || pid == s->pid) && (s->caption.empty() || s->caption == title)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Polls every 20 ms, 1000 times for the default 20 s, and returns null when the time runs out.
HWND WaitForDialog(DWORD pid, const std::string& caption, HWND exclude = nullptr, int timeoutMs = 20000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        Search s{pid, caption, exclude, nullptr};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(20);
    }
    return nullptr;
}

// Keeps the text of the longest Static child seen so far; BoxText takes that as the message box's
// text.
BOOL CALLBACK LongestStatic(HWND window, LPARAM data)
{
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof(cls));
    if (lstrcmpiA(cls, "Static") == 0) {
        char text[1024] = "";
        GetWindowTextA(window, text, sizeof(text));
        auto* longest = reinterpret_cast<std::string*>(data);
        if (std::strlen(text) > longest->size()) *longest = text;
    }
    return TRUE;
}

std::string BoxText(HWND box)
{
    std::string text;
    EnumChildWindows(box, LongestStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

// Answers a message box and waits for it to go.
void Answer(HWND box, int button)
{
    // Posts the click rather than sending it, so this thread does not wait on the box's own loop.
    // It then waits up to 5 s (500 × 10 ms) for the window to be destroyed.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
}

std::string ItemText(HWND dialog, int id)
{
    // The buffer is larger than the 260 characters the folder box accepts.
    char text[600] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// Owns the handles of one started process and closes them when it goes out of scope.
struct Process {
    PROCESS_INFORMATION info{};
    bool Start(const std::string& program, const std::string& arguments = "", const std::string& folder = "")
    {
        // The program path is quoted, so a path with blanks such as "Velmora Test" stays one
        // argument.
        std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        return CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &info) != 0;
    }
    DWORD Wait(int ms = 20000)
    {
        // This value is returned unchanged when the process has not ended within ms, so a hang is
        // never read as exit code 0.
        DWORD code = 259;
        if (WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    ~Process()
    {
        if (info.hProcess) CloseHandle(info.hProcess);
        if (info.hThread) CloseHandle(info.hThread);
    }
};

std::string ReadHklm(const char* key, const char* name)
{
    char value[1024] = "";
    DWORD size = sizeof(value);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return "<none>";
    return value;
}

// Loads a .lnk file through the shell link object and returns its raw target path, with the
// working directory in *working. Both come back empty when the link cannot be loaded, for example
// after removal.
std::string LinkTarget(const std::string& link, std::string* working)
{
    IShellLinkA* shellLink = nullptr;
    IPersistFile* file = nullptr;
    char path[MAX_PATH] = "", folder[MAX_PATH] = "";
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shellLink)))) {
        if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            WCHAR wide[MAX_PATH];
            // IPersistFile::Load takes a wide path, so the name is converted with the system's
            // ANSI code page.
            MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
            if (SUCCEEDED(file->Load(wide, STGM_READ))) {
                shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
                shellLink->GetWorkingDirectory(folder, MAX_PATH);
            }
            file->Release();
        }
        shellLink->Release();
    }
    if (working) *working = folder;
    return path;
}

// The distribution's manifest: (member, destination) pairs.
std::vector<std::pair<std::string, std::string>> DistMembers()
{
    std::vector<std::pair<std::string, std::string>> members;
    std::string text = ReadAll(BinaryDir() + "\\dist\\VM32.LST");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines may end in CR LF; without this the CR would stay on the member name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The destination is the text before the first bar and the member name the text after the
        // second. For example, "install||Plugins/GlowBars.dll" gives ("Plugins\GlowBars.dll",
        // "install"). Lines with fewer than two bars are skipped, blank lines included.
        size_t b1 = line.find('|'), b2 = line.find('|', b1 + 1);
        if (b2 == std::string::npos) continue;
        std::string name = line.substr(b2 + 1);
        for (char& c : name) {
            if (c == '/') c = '\\';
        }
        members.emplace_back(name, line.substr(0, b1));
    }
    return members;
}

// Registry keys the run touches, copied aside and put back afterwards.
class KeyBackup
{
public:
    // Copies each listed HKLM key that exists to HKCU\Software\VelmoraE2EBackup-<pid>\<index>;
    // present_ records which keys existed.
    explicit KeyBackup(const std::vector<std::string>& keys) : keys_(keys)
    {
        backup_ = "Software\\VelmoraE2EBackup-" + std::to_string(GetCurrentProcessId());
        for (size_t i = 0; i < keys_.size(); ++i) {
            HKEY source;
            bool present = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keys_[i].c_str(), 0, KEY_READ, &source) == ERROR_SUCCESS;
            present_.push_back(present);
            if (!present) continue;
            HKEY copy;
            RegCreateKeyExA(HKEY_CURRENT_USER, (backup_ + "\\" + std::to_string(i)).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &copy, nullptr);
            RegCopyTreeA(source, nullptr, copy);
            RegCloseKey(copy);
            RegCloseKey(source);
        }
    }
    // Deletes each listed key from HKLM, whatever the test left there, and copies back only the
    // keys that existed at the start. Keys the test created are therefore gone afterwards, and the
    // backup is deleted last.
    ~KeyBackup()
    {
        for (size_t i = 0; i < keys_.size(); ++i) {
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, keys_[i].c_str());
            if (!present_[i]) continue;
            HKEY copy, target;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, (backup_ + "\\" + std::to_string(i)).c_str(), 0, KEY_READ, &copy) !=
                ERROR_SUCCESS)
                continue;
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, keys_[i].c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target,
                            nullptr);
            RegCopyTreeA(copy, nullptr, target);
            RegCloseKey(target);
            RegCloseKey(copy);
        }
        SHDeleteKeyA(HKEY_CURRENT_USER, backup_.c_str());
    }

private:
    std::vector<std::string> keys_;
    std::vector<bool> present_;
    std::string backup_;
};

struct WindowOf {
    DWORD pid;
    HWND found;
};

// Stops at the first visible top-level window that belongs to the process.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM data)
{
    auto* w = reinterpret_cast<WindowOf*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == w->pid && IsWindowVisible(window)) {
        w->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleWindowOf(DWORD pid)
{
    WindowOf w{pid, nullptr};
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&w));
    return w.found;
}

// Lists the full paths of the modules loaded into the process; the list is empty when the snapshot
// cannot be taken.
std::vector<std::string> LoadedModules(DWORD pid)
{
    std::vector<std::string> modules;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return modules;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Module32First(snapshot, &entry); ok; ok = Module32Next(snapshot, &entry))
        modules.push_back(entry.szExePath);
    CloseHandle(snapshot);
    return modules;
}

// Case-insensitive prefix test; a text shorter than the prefix never matches.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && lstrcmpiA(text.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0;
}

// One test runs every phase in order, because each phase uses what the one before left: install,
// check, reopen, run, refuse to replace or remove while running, then remove.
TEST(VM32EndToEnd, InstallRunReinstallAndRemove)
{
    // shortcuts in the Start menu would otherwise start Wine's menu builder
    SetEnvironmentVariableA("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
    CoInitialize(nullptr);
    const std::string vm32 = BinaryDir() + "\\bin\\VM32.exe";
    ASSERT_TRUE(Exists(vm32));
    // Every key the installation writes is backed up here. It is restored when backup goes out of
    // scope, also when an ASSERT ends the test early.
    KeyBackup backup({"SOFTWARE\\Orvane\\Velmora", "SOFTWARE\\Classes\\.pl", "SOFTWARE\\Classes\\plfile",
                      "SOFTWARE\\Classes\\.spc", "SOFTWARE\\Classes\\.sp0", "SOFTWARE\\Classes\\.sp1",
                      "SOFTWARE\\Classes\\.sp2", "SOFTWARE\\Classes\\.sp3", "SOFTWARE\\Classes\\.sp4",
                      "SOFTWARE\\Classes\\.sp5", "SOFTWARE\\Classes\\.sp6", "SOFTWARE\\Classes\\.sp7",
                      "SOFTWARE\\Classes\\.sp8", "SOFTWARE\\Classes\\.sp9", "SOFTWARE\\Classes\\spcfile",
                      "SOFTWARE\\Classes\\MIME\\Database\\Content Type\\audio/spc", vm32::kUninstallKey});
    // The target folder sits below a parent named after this process, and its last part contains a
    // blank.
    const std::string parent = "C:\\VelmoraE2E-" + std::to_string(GetCurrentProcessId());
    const std::string folder = parent + "\\Velmora Test";
    CreateDirectoryA(parent.c_str(), nullptr);

    // ---- the dialog, the folder browser, the options and Install
    Process installer;
    ASSERT_TRUE(installer.Start(vm32));
    HWND dialog = WaitForDialog(installer.info.dwProcessId, kCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(ItemText(dialog, IDC_VM32_FOLDER).find("\\Velmora"), std::string::npos);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VM32_DESKTOP), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VM32_GROUP), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_VM32_MCI)));  // no MCI driver in the payload
    Screenshot("1-dialog");

    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_VM32_BROWSE, BN_CLICKED), 0);
    // The browser is the process's next visible dialog other than the installer dialog, whatever
    // its title.
    HWND browser = WaitForDialog(installer.info.dwProcessId, "", dialog);
    ASSERT_NE(browser, nullptr);
    Screenshot("2-folder-browser");
    Answer(browser, IDCANCEL);

    // These calls set the controls of the other process directly, so the installer reads these
    // values when it handles the posted OK.
    SetDlgItemTextA(dialog, IDC_VM32_FOLDER, folder.c_str());
    for (int box : {IDC_VM32_QUICKLAUNCH, IDC_VM32_PL, IDC_VM32_SPC})
        SendDlgItemMessageA(dialog, box, BM_SETCHECK, BST_CHECKED, 0);
    Screenshot("3-dialog-filled");
    LARGE_INTEGER frequency, started, finished;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The final message box also carries the installer's caption, so excluding the dialog finds
    // it; the installation gets up to 60 s.
    HWND done = WaitForDialog(installer.info.dwProcessId, kCaption, dialog, 60000);
    QueryPerformanceCounter(&finished);
    ASSERT_NE(done, nullptr);
    std::printf("Install click to final message: %.0f ms\n",
                1000.0 * (finished.QuadPart - started.QuadPart) / frequency.QuadPart);
    EXPECT_EQ(BoxText(done), "Velmora has been installed successfuly. Thank you for trying it out.");
    Screenshot("4-installed");
    Answer(done, IDOK);
    EXPECT_EQ(installer.Wait(), 0u);

    // ---- files, shortcuts, keys
    const auto members = DistMembers();
    // Requiring at least ten members, including the named ones, keeps an empty or truncated
    // manifest from letting the comparison below pass with nothing to check.
    ASSERT_GE(members.size(), 10u);
    for (const char* name : {"Velmora.exe", "Tessiva.dll", "FFT.DLL", "UNACE.DLL", "UNRAR.DLL", "ZLIB.DLL",
                             "Velmora.chm", "Plugins\\GlowBars.dll", "Demos\\Demo.pl"}) {
        EXPECT_TRUE(std::any_of(members.begin(), members.end(), [&](const auto& m) { return m.first == name; }))
            << name << " is not in the payload";
    }
    for (const auto& m : members) {
        // Every member must go to the installation folder, so each installed file is compared byte
        // for byte with its file in dist.
        ASSERT_EQ(m.second, "install") << m.first;
        std::string installed = ReadAll(folder + "\\" + m.first);
        EXPECT_FALSE(installed.empty()) << m.first;
        EXPECT_TRUE(installed == ReadAll(BinaryDir() + "\\dist\\" + m.first)) << m.first;
    }
    char desktop[MAX_PATH], programs[MAX_PATH], appData[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE));
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE));
    const std::string group = std::string(programs) + "\\Velmora";
    const std::string quick = std::string(appData) + "\\Microsoft\\Internet Explorer\\Quick Launch\\Velmora.lnk";
    // Pairs each shortcut with the file it must point to; every shortcut must also work in the
    // installation folder. links[0], the desktop shortcut, is used again below to start the
    // player.
    const struct {
        std::string link, target;
    } links[] = {{std::string(desktop) + "\\Velmora.lnk", folder + "\\Velmora.exe"},
                 {group + "\\Velmora.lnk", folder + "\\Velmora.exe"},
                 {group + "\\UnInstall.lnk", folder + "\\UnInstall.exe"},
                 {group + "\\ReadMe.lnk", folder + "\\ReadMe.txt"},
                 {quick, folder + "\\Velmora.exe"}};
    for (const auto& l : links) {
        std::string working;
        // lstrcmpiA compares without regard to case, as Windows paths are compared.
        EXPECT_TRUE(lstrcmpiA(LinkTarget(l.link, &working).c_str(), l.target.c_str()) == 0) << l.link;
        EXPECT_TRUE(lstrcmpiA(working.c_str(), folder.c_str()) == 0) << l.link << " works in " << working;
    }
    EXPECT_EQ(ReadHklm(vm32::kVelmoraKey, "Installation directory"), folder);
    EXPECT_EQ(ReadHklm(vm32::kUninstallKey, "UninstallString"), "\"" + folder + "\\UnInstall.exe\"");
    EXPECT_EQ(ReadHklm("SOFTWARE\\Classes\\.spc", nullptr), "spcfile");
    EXPECT_EQ(ReadHklm("SOFTWARE\\Classes\\spcfile\\shell\\play\\command", nullptr),
              "\"" + folder + "\\Velmora.exe\" %1");
    EXPECT_EQ(ReadHklm("SOFTWARE\\Classes\\plfile\\DefaultIcon", nullptr), folder + "\\Velmora.exe,0");

    // ---- a second run proposes the folder
    {
        // A second installer, started after the first has finished, must propose the first
        // installation's folder. It is then cancelled without installing.
        Process again;
        ASSERT_TRUE(again.Start(vm32));
        HWND second = WaitForDialog(again.info.dwProcessId, kCaption);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(ItemText(second, IDC_VM32_FOLDER), folder);
        PostMessageA(second, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(again.Wait(), 0u);
    }

    // ---- the installed player, started through its shortcut, with Demo.pl
    std::string working;
    std::string program = LinkTarget(links[0].link, &working);
    Process player;
    // Starts the player the way the desktop shortcut would: its target, its working directory, and
    // the demo playlist as the argument.
    ASSERT_TRUE(player.Start(program, folder + "\\Demos\\Demo.pl", working));
    HWND playerWindow = nullptr;
    // Waits up to 10 s (500 × 20 ms) for the player to show a visible window.
    for (int i = 0; i < 500 && !playerWindow; ++i) {
        Sleep(20);
        playerWindow = VisibleWindowOf(player.info.dwProcessId);
    }
    ASSERT_NE(playerWindow, nullptr) << "the installed Velmora.exe shows no window";
    Screenshot("5-velmora-running");
    // the engine library (imported) must come from the installation folder,
    // and so must the archive libraries once they are loaded
    bool engine = false;
    for (const std::string& module : LoadedModules(player.info.dwProcessId)) {
        // Takes the file name after the last backslash. With no backslash, find_last_of gives npos
        // and npos + 1 wraps to 0, so the whole path is taken.
        std::string name = module.substr(module.find_last_of('\\') + 1);
        for (const char* dll : {"Tessiva.dll", "ZLIB.DLL", "UNRAR.DLL", "UNACE.DLL"}) {
            if (lstrcmpiA(name.c_str(), dll) == 0) {
                EXPECT_TRUE(StartsWithNoCase(module, folder + "\\")) << module;
                std::printf("Velmora.exe loaded %s\n", module.c_str());
                if (lstrcmpiA(dll, "Tessiva.dll") == 0) engine = true;
            }
        }
    }
    EXPECT_TRUE(engine);
    // Play (Alt+5's command) takes the first song of Demo.pl; the title names
    // it once the engine reports the song playing
    PostMessageA(playerWindow, WM_COMMAND, MAKEWPARAM(7, 0), 0);
    std::string title;
    // rfind(prefix, 0) == 0 is a starts-with test; the loop gives up after about 10 s.
    for (int i = 0; i < 500 && title.rfind("Lantern Morning - Demo", 0) != 0; ++i) {
        Sleep(20);
        char text[512] = "";
        GetWindowTextA(playerWindow, text, sizeof(text));
        title = text;
    }
    EXPECT_EQ(0u, title.rfind("Lantern Morning - Demo", 0)) << title;
    Screenshot("5b-velmora-playing");

    // ---- installing while it runs: Retry or Cancel, and Cancel changes nothing
    {
        // Keeps the installed program's bytes from before, to show that a cancelled installation
        // wrote nothing.
        const std::string programBefore = ReadAll(folder + "\\Velmora.exe");
        Process busy;
        ASSERT_TRUE(busy.Start(vm32));
        HWND third = WaitForDialog(busy.info.dwProcessId, kCaption);
        ASSERT_NE(third, nullptr);
        PostMessageA(third, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The next box comes from Install, which finds Velmora.exe in use and asks to Retry or
        // Cancel.
        HWND running = WaitForDialog(busy.info.dwProcessId, kCaption, third);
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(BoxText(running), "Velmora is running. Close it and click Retry.");
        Screenshot("6-velmora-is-running");
        Answer(running, IDCANCEL);
        // the dialog stays, usable
        for (int i = 0; i < 200 && !IsWindowEnabled(GetDlgItem(third, IDOK)); ++i) Sleep(10);
        EXPECT_TRUE(IsWindow(third));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(third, IDOK)));
        PostMessageA(third, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(busy.Wait(), 0u);
        EXPECT_TRUE(ReadAll(folder + "\\Velmora.exe") == programBefore);
        EXPECT_EQ(ReadHklm(vm32::kVelmoraKey, "Installation directory"), folder);
    }
    // ---- nor is it removed while it runs
    std::string uninstall = ReadHklm(vm32::kUninstallKey, "UninstallString");
    ASSERT_GT(uninstall.size(), 2u);
    {
        Process remover;
        ASSERT_TRUE(remover.Start(uninstall.substr(1, uninstall.size() - 2)));
        // Process id 0 is used because these boxes come from UnInstall.exe's temporary copy, not
        // from the process started here.
        HWND ask = WaitForDialog(0, kRemovalCaption);
        ASSERT_NE(ask, nullptr);
        // Yes leads to VelmoraRuns, which finds Velmora.exe held open by the running player.
        Answer(ask, IDYES);
        HWND refused = WaitForDialog(0, kRemovalCaption, ask);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(BoxText(refused), "Velmora is running. Close it and start the removal again.");
        Screenshot("7-remove-while-running");
        Answer(refused, IDOK);
        // Gives the copy time to finish; afterwards every member must still be in place.
        Sleep(300);
        for (const auto& m : members) EXPECT_TRUE(Exists(folder + "\\" + m.first)) << m.first;
        EXPECT_EQ(ReadHklm(vm32::kVelmoraKey, "Installation directory"), folder);
    }
    // The player is ended so the real removal finds Velmora.exe free.
    TerminateProcess(player.info.hProcess, 0);
    player.Wait();

    // ---- UnInstall.exe through the uninstall entry keeps a user's file
    const std::string mine = folder + "\\Demos\\Mine.pl";
    // This file was not put there by the installation, and the removal must keep it.
    std::ofstream(mine) << "RORU\r\n";
    Process remover;
    ASSERT_TRUE(remover.Start(uninstall.substr(1, uninstall.size() - 2)));
    HWND ask = WaitForDialog(0, kRemovalCaption);
    ASSERT_NE(ask, nullptr);
    Screenshot("8-remove-ask");
    Answer(ask, IDYES);
    HWND removed = WaitForDialog(0, kRemovalCaption, ask);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(BoxText(removed), "Velmora has been removed.");
    Screenshot("9-removed");
    Answer(removed, IDOK);
    // Half a second for the temporary copy to exit before the folder is checked.
    Sleep(500);
    for (const auto& m : members) {
        EXPECT_FALSE(Exists(folder + "\\" + m.first)) << m.first;
    }
    EXPECT_TRUE(Exists(mine));
    // Plugins held only installed members, so it must be gone. Demos still holds Mine.pl, so it
    // stays and is removed by hand below.
    EXPECT_FALSE(Exists(folder + "\\Plugins"));
    for (const auto& l : links) EXPECT_FALSE(Exists(l.link)) << l.link;
    EXPECT_FALSE(Exists(group));
    EXPECT_EQ(ReadHklm(vm32::kUninstallKey, "UninstallString"), "<none>");
    EXPECT_EQ(ReadHklm(vm32::kVelmoraKey, "Installation directory"), "<none>");
    EXPECT_EQ(ReadHklm("SOFTWARE\\Classes\\.spc", nullptr), "<none>");

    // Clears what the removal kept: the user's file, Demos, the installation folder and the
    // parent.
    DeleteFileA(mine.c_str());
    RemoveDirectoryA((folder + "\\Demos").c_str());
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA(parent.c_str());
    CoUninitialize();
}

}  // namespace

namespace {

// A copy of VM32.exe with 64 bytes inverted in the middle of its payload:
// Install reports the damage and leaves nothing behind.
TEST(VM32EndToEnd, DamagedPayloadInstallsNothing)
{
    const std::string vm32 = BinaryDir() + "\\bin\\VM32.exe";
    std::string exe = ReadAll(vm32);
    std::string payload = ReadAll(BinaryDir() + "\\installer\\payload.zip");
    ASSERT_GT(payload.size(), 1000u);
    // The payload's first 256 bytes locate its copy inside the program file.
    size_t at = exe.find(payload.substr(0, 256));
    ASSERT_NE(at, std::string::npos);
    // Inverts 64 bytes from the middle of the payload. For example, a payload of 40,000 bytes
    // found at offset 1,000 has bytes 21,000 to 21,063 changed.
    size_t middle = at + payload.size() / 2;
    for (size_t i = middle; i < middle + 64; ++i) exe[i] = static_cast<char>(~exe[i]);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string copy = std::string(temp) + "VM32-damaged-" + std::to_string(GetCurrentProcessId()) + ".exe";
    std::ofstream(copy, std::ios::binary).write(exe.data(), static_cast<std::streamsize>(exe.size()));
    const std::string folder = std::string(temp) + "VM32-damaged-target-" + std::to_string(GetCurrentProcessId());
    // The stored folder from before this run, whatever earlier runs left, is what the registry
    // must still hold afterwards.
    const std::string storedBefore = ReadHklm(vm32::kVelmoraKey, "Installation directory");

    Process installer;
    ASSERT_TRUE(installer.Start(copy));
    HWND dialog = WaitForDialog(installer.info.dwProcessId, kCaption);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_VM32_FOLDER, folder.c_str());
    // With desktop and group shortcuts switched off, the damaged run creates no shortcuts.
    SendDlgItemMessageA(dialog, IDC_VM32_DESKTOP, BM_SETCHECK, BST_UNCHECKED, 0);
    SendDlgItemMessageA(dialog, IDC_VM32_GROUP, BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND box = WaitForDialog(installer.info.dwProcessId, kCaption, dialog);
    ASSERT_NE(box, nullptr);
    std::string text = BoxText(box);
    EXPECT_TRUE(text.find("Nothing was installed.") != std::string::npos) << text;
    // Two wordings of the damage report are accepted; both must say that nothing was installed.
    EXPECT_TRUE(text.rfind("Failed to extract and/or install: ", 0) == 0 ||
                text.rfind("The installation package is damaged (", 0) == 0)
        << text;
    Screenshot("10-damaged-payload");
    Answer(box, IDOK);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(installer.Wait(), 0u);
    // The target folder must not exist afterwards: the failed installation leaves no folder
    // behind.
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(ReadHklm(vm32::kVelmoraKey, "Installation directory"), storedBefore);
    DeleteFileA(copy.c_str());
}

}  // namespace
