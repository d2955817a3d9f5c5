#include "app/ShellServices.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string ProductName()
{
    char name[100] = {};
    if (LoadStringA(GetModuleHandleA(nullptr), 1, name, sizeof(name)) <= 0) lstrcpynA(name, "Velmora", sizeof(name));
    return name;
}

std::string WindowsFolder()
{
    char folder[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryA(folder, sizeof(folder));
    if (length == 0 || length >= sizeof(folder)) lstrcpynA(folder, "C:\\Windows", sizeof(folder));
    return folder;
}

void CopyPath(char* buffer, const std::string& path)
{
    lstrcpynA(buffer, path.c_str(), MAX_PATH);
}

void FallbackFolder(int kind, char* buffer)
{
    switch (kind) {
    case kFolderDesktop: CopyPath(buffer, WindowsFolder() + "\\Desktop"); break;
    case kFolderPrograms: CopyPath(buffer, WindowsFolder() + "\\Start Menu\\Programs"); break;
    case kFolderAppData: CopyPath(buffer, WindowsFolder() + "\\Application Data"); break;
    case kFolderProgramFiles: CopyPath(buffer, "C:\\Program Files"); break;
    default: CopyPath(buffer, WindowsFolder()); break;
    }
}

std::string Lower(const char* text)
{
    std::string result(text ? text : "");
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Creates (or opens) the key and sets its default value to the text. A
// registry failure is left as the thread's last error for the reporter.
bool SetDefaultValue(const std::string& path, const char* text)
{
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    return true;
}

std::wstring Widen(const char* text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// The target's drive and folder, without the trailing backslash unless only
// the root ("C:\") would be left.
std::string WorkingFolderOf(const char* target)
{
    std::string path(target);
    size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return std::string();
    std::string folder = path.substr(0, slash + 1);
    if (folder.size() > 3) folder.pop_back();
    return folder;
}

}  // namespace

std::string BuildErrorText(DWORD errorCode, const char* message, bool fatal)
{
    std::string text;
    if (message) {
        text = message;
    } else {
        std::string description;
        if (errorCode == 0) {
            description = "An unspecified error has occurred.\n";
        } else {
            char buffer[1024] = {};
            if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode,
                               MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof(buffer), nullptr)) {
                description = buffer;
            }
        }
        char head[32];
        std::snprintf(head, sizeof(head), "Error: %lu\n\n", static_cast<unsigned long>(errorCode));
        text = head + description;
    }
    if (fatal) text += "\nThis is a severe error and the program must terminate.";
    return text;
}

void ReportError(HWND owner, bool fatal, const char* message)
{
    DWORD code = GetLastError();
    std::string text = BuildErrorText(code, message, fatal);
    MessageBoxA(owner, text.c_str(), ProductName().c_str(), MB_OK | MB_ICONERROR);
    if (fatal) ExitProcess(0);
}

void GetSpecialFolder(int kind, char* buffer)
{
    using FolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    using SpecialFolderPathFn = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

    FallbackFolder(kind, buffer);
    HMODULE shfolder = LoadLibraryA("SHFOLDER.DLL");
    if (!shfolder) return;
    auto folderPath = reinterpret_cast<FolderPathFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(shfolder, "SHGetFolderPathA")));
    if (!folderPath) {
        FreeLibrary(shfolder);
        return;
    }
    char path[MAX_PATH] = {};
    HRESULT result = folderPath(nullptr, kind, nullptr, 0, path);
    FreeLibrary(shfolder);
    if (SUCCEEDED(result) && path[0]) {
        CopyPath(buffer, path);
        return;
    }

    FallbackFolder(kind, buffer);
    HMODULE shell = LoadLibraryA("SHELL32.DLL");
    if (!shell) return;
    auto specialFolderPath = reinterpret_cast<SpecialFolderPathFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
    std::memset(path, 0, sizeof(path));
    if (specialFolderPath && specialFolderPath(nullptr, path, kind, FALSE) && path[0]) CopyPath(buffer, path);
    FreeLibrary(shell);
}

HRESULT CreateShortcut(const char* shortcutPath, const char* targetPath, const char* description)
{
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result)) return result;
    IPersistFile* file = nullptr;
    result = link->SetPath(targetPath);
    if (SUCCEEDED(result) && description) result = link->SetDescription(description);
    if (SUCCEEDED(result)) result = link->SetWorkingDirectory(WorkingFolderOf(targetPath).c_str());
    if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Save(Widen(shortcutPath).c_str(), TRUE);
    if (file) file->Release();
    link->Release();
    return result;
}

HRESULT ResolveShortcut(const char* shortcutPath, char* buffer, int bufferSize)
{
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result)) return result;
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Load(Widen(shortcutPath).c_str(), STGM_READ);
    if (SUCCEEDED(result)) result = link->Resolve(nullptr, SLR_ANY_MATCH);
    if (SUCCEEDED(result)) result = link->GetPath(buffer, bufferSize, nullptr, 0);
    if (file) file->Release();
    link->Release();
    return result;
}

std::string GetProgramPath()
{
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) return std::string();
    return path;
}

std::string GetProgramFolder()
{
    std::string path = GetProgramPath();
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool AddStartMenuGroup()
{
    char programs[MAX_PATH];
    GetSpecialFolder(kFolderPrograms, programs);
    std::string group = std::string(programs) + "\\Velmora";
    DWORD attributes = GetFileAttributesA(group.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!CreateDirectoryA(group.c_str(), nullptr)) return false;
    }
    const std::string folder = GetProgramFolder();
    for (const char* name : {"Velmora.exe", "My Thoughts.doc", "UnInstall.exe"}) {
        std::string file(name);
        std::string shortcut = group + "\\" + file.substr(0, file.find_last_of('.')) + ".lnk";
        if (FAILED(CreateShortcut(shortcut.c_str(), (folder + file).c_str(), nullptr))) return false;
    }
    return true;
}

bool AddDesktopIcon()
{
    char desktop[MAX_PATH];
    GetSpecialFolder(kFolderDesktop, desktop);
    std::string shortcut = std::string(desktop) + "\\Velmora.lnk";
    return SUCCEEDED(CreateShortcut(shortcut.c_str(), GetProgramPath().c_str(), nullptr));
}

bool AddQuickLaunchIcon()
{
    char appData[MAX_PATH];
    GetSpecialFolder(kFolderAppData, appData);
    std::string shortcut = std::string(appData) + "\\Microsoft\\Internet Explorer\\Quick Launch\\Velmora.lnk";
    return SUCCEEDED(CreateShortcut(shortcut.c_str(), GetProgramPath().c_str(), nullptr));
}

bool RegisterProgId(const char* identifier, const char* description, const char* iconText, const char* defaultVerb)
{
    const std::string base = "SOFTWARE\\Classes\\" + Lower(identifier);
    return SetDefaultValue(base, description) && SetDefaultValue(base + "\\DefaultIcon", iconText) &&
           SetDefaultValue(base + "\\shell", defaultVerb);
}

bool RegisterVerb(const char* identifier, const char* verb, const char* command)
{
    const std::string key = "SOFTWARE\\Classes\\" + Lower(identifier) + "\\shell\\" + verb;
    return SetDefaultValue(key, verb) && SetDefaultValue(key + "\\command", command);
}

bool RegisterExtension(const char* extension, const char* identifier)
{
    return SetDefaultValue("SOFTWARE\\Classes\\." + Lower(extension), Lower(identifier).c_str());
}

void RegisterAssociatedExtensions(const char* extensions)
{
    const std::string program = GetProgramPath();
    const std::string quoted = "\"" + program + "\" %1";
    auto check = [](bool ok) {
        if (!ok) ReportError(nullptr, false, nullptr);
    };
    const char* p = extensions;
    while (*p) {
        const char* end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        const std::string token(p, end);
        // An empty token (two spaces in a row) or one with a key separator in it
        // would name a key other than an extension's own: skip it.
        if (!token.empty() && token.find('\\') == std::string::npos) {
            if (lstrcmpiA(token.c_str(), "PL") == 0) {
                check(RegisterProgId("plfile", "Velmora Playlist", (program + ",0").c_str(), "Open"));
                check(RegisterVerb("plfile", "Open", quoted.c_str()));
                check(RegisterVerb("plfile", "Edit With Notepad",
                                   ("\"" + WindowsFolder() + "\\Notepad.exe\" %1").c_str()));
                check(RegisterExtension(token.c_str(), "plfile"));
            } else {
                check(RegisterProgId("spcfile", "Super Nintendo Song", (program + ",1").c_str(), "Play"));
                check(RegisterVerb("spcfile", "Play", quoted.c_str()));
                check(RegisterExtension(token.c_str(), "spcfile"));
            }
        }
        p = *end ? end + 1 : end;
    }
}
