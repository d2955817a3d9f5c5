#include "installer/Install.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace vm32 {

const char kVelmoraKey[] = "SOFTWARE\\Orvane\\Velmora";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
const char kPardexKey[] = "SOFTWARE\\Orvane\\Pardex";
const char kRecordName[] = "UnInstall.lst";
const char kProgramName[] = "Velmora.exe";

namespace {

const char kTooLong[] = "The installation folder name is too long.";
const char kNoFolder[] = "Enter the folder to install Velmora in.";
const char kFolderFailed[] =
    "Unable to create the installation directory. Make sure that only the last directory needs to be created.";
const char kPluginsFailed[] =
    "Unable to create the installation directory for the plugins. Make sure that only the last directory needs "
    "to be created.";
const char kRunning[] = "Velmora is running. Close it and click Retry.";
const char kDesktopFailed[] = "Failed to create a shortcut to Velmora on the Desktop.";
const char kGroupFailed[] = "Failed to create the program group in the Start Menu.";
const char kGroupLinkFailed[] = "Failed to create a shortcut in the program group.";
const char kQuickLaunchFailed[] = "Failed to create the QuickLaunch shortcut to Velmora .";
const char kDoneWithProblems[] =
    "The installation is complete. Note, however, that there were some problems during the installation, but "
    "heck, give it a try anyway!";
const char kDone[] = "Velmora has been installed successfuly. Thank you for trying it out.";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

std::string Stem(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}


bool EqualNoCase(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Makes the folder and any missing parents; each one made is appended.
bool MakeFolders(const std::string& folder, std::vector<std::string>* made)
{
    if (IsFolder(folder)) return true;
    std::string parent = FolderOf(folder);
    if (parent.empty() || parent == folder) return false;
    if (!MakeFolders(parent, made)) return false;
    if (!CreateDirectoryA(folder.c_str(), nullptr)) return IsFolder(folder);
    made->push_back(folder);
    return true;
}

void RemoveFolders(const std::vector<std::string>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
}

// ------------------------------------------------------------- registry
class Writer
{
public:
    explicit Writer(HKEY root) : root_(root) {}

    void String(const std::string& key, const char* name, const std::string& value)
    {
        Set(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    }
    void Dword(const std::string& key, const char* name, DWORD value)
    {
        Set(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    void Profile(const std::string& file, const char* section, const std::string& key, const char* value)
    {
        if (!WritePrivateProfileStringA(section, key.c_str(), value, file.c_str()) && failed_.empty())
            failed_ = "[" + std::string(section) + "] " + key + " in " + file;
    }
    const std::string& Failed() const { return failed_; }

private:
    void Set(const std::string& key, const char* name, DWORD type, const BYTE* data, DWORD size)
    {
        HKEY handle;
        LONG status = RegCreateKeyExA(root_, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
        if (status == ERROR_SUCCESS) {
            status = RegSetValueExA(handle, name, 0, type, data, size);
            RegCloseKey(handle);
        }
        if (status != ERROR_SUCCESS && failed_.empty()) failed_ = key + (name ? std::string(" \"") + name + "\"" : "");
    }

    HKEY root_;
    std::string failed_;
};

bool ReadString(HKEY root, const std::string& key, const char* name, std::string* value)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    char buffer[1024];
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    buffer[size] = '\0';
    *value = buffer;
    return true;
}

// ---------------------------------------------------------- the record
// One entry a line: "<kind>|<text>". Kinds: file, link, group (a program
// group folder), profile ("<file>|<section>|<key>"), mci, types (pl or spc).
std::vector<std::string> ReadRecord(const std::string& path)
{
    std::vector<std::string> lines;
    HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(in, buffer, sizeof(buffer), &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(in);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool WriteRecord(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    std::string temporary = path + ".new";
    HANDLE out = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    ok = CloseHandle(out) && ok;
    if (ok) ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

// ---------------------------------------------------- the files, staged
struct Placement {
    const Member* member;
    std::string target;
    std::string staged;  // the new contents, under a unique name beside the target
    std::string backup;  // the old file, moved aside while the new ones go in
    bool placed = false;
};

void DeleteStaged(std::vector<Placement>& files)
{
    for (Placement& p : files) {
        if (!p.staged.empty()) DeleteFileA(p.staged.c_str());
        p.staged.clear();
    }
}

// Puts every staged file in place; on a failure the old files come back.
bool Commit(std::vector<Placement>& files, std::string* failedName, DWORD* error)
{
    for (Placement& p : files) {
        if (Exists(p.target)) {
            char backup[MAX_PATH] = "";
            if (!GetTempFileNameA(FolderOf(p.target).c_str(), "vmo", 0, backup) ||
                !MoveFileExA(p.target.c_str(), backup, MOVEFILE_REPLACE_EXISTING)) {
                *error = GetLastError();
                if (backup[0]) DeleteFileA(backup);
                *failedName = p.member->name;
                goto undo;
            }
            p.backup = backup;
        }
        if (!MoveFileExA(p.staged.c_str(), p.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            *error = GetLastError();
            *failedName = p.member->name;
            goto undo;
        }
        p.staged.clear();
        p.placed = true;
    }
    for (Placement& p : files) {
        if (!p.backup.empty()) DeleteFileA(p.backup.c_str());
    }
    return true;
undo:
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (it->placed) DeleteFileA(it->target.c_str());
        if (!it->backup.empty()) MoveFileExA(it->backup.c_str(), it->target.c_str(), MOVEFILE_REPLACE_EXISTING);
        it->placed = false;
        it->backup.clear();
    }
    DeleteStaged(files);
    return false;
}

std::string FailedText(const std::string& name, DWORD error)
{
    return "Failed to extract and/or install: " + name + "\n" + SystemMessage(error) + "\nNothing was installed.";
}

bool MakeFolderChain(const std::string& folder)
{
    std::vector<std::string> made;
    return MakeFolders(folder, &made);
}

}  // namespace

std::string SystemMessage(DWORD error)
{
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "Error " + std::to_string(error) + ".";
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

bool NormalizeFolder(const std::string& text, std::string* folder)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
    if (trimmed.empty()) return false;
    char full[1024];
    DWORD n = GetFullPathNameA(trimmed.c_str(), sizeof(full), full, nullptr);
    if (n == 0 || n >= sizeof(full)) return false;
    std::string path(full, n);
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (path.size() == 2 && path[1] == ':') path += '\\';
    *folder = path;
    return true;
}

std::string ProposedFolder(HKEY root, const std::string& programFiles)
{
    std::string stored;
    if (ReadString(root, kVelmoraKey, "Installation directory", &stored) && !stored.empty()) return stored;
    return Join(programFiles, "Velmora");
}

std::string SpecialFolder(int csidl, const std::string& fallback)
{
    char path[MAX_PATH] = "";
    typedef HRESULT(WINAPI * GetFolderPath)(HWND, int, HANDLE, DWORD, LPSTR);
    typedef BOOL(WINAPI * GetSpecialFolderPath)(HWND, LPSTR, int, BOOL);
    if (HMODULE shfolder = LoadLibraryA("SHFOLDER.DLL")) {
        auto get = reinterpret_cast<GetFolderPath>(reinterpret_cast<void*>(GetProcAddress(shfolder, "SHGetFolderPathA")));
        bool ok = get && SUCCEEDED(get(nullptr, csidl, nullptr, 0, path)) && path[0];
        FreeLibrary(shfolder);
        if (ok) return path;
    }
    if (HMODULE shell = LoadLibraryA("SHELL32.DLL")) {
        auto get = reinterpret_cast<GetSpecialFolderPath>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
        bool ok = get && get(nullptr, path, csidl, FALSE) && path[0];
        FreeLibrary(shell);
        if (ok) return path;
    }
    return fallback;
}

Places SystemPlaces()
{
    Places places;
    char folder[MAX_PATH] = "";
    GetWindowsDirectoryA(folder, MAX_PATH);
    places.windows = folder;
    folder[0] = '\0';
    GetSystemDirectoryA(folder, MAX_PATH);
    places.system = folder;
    places.desktop = SpecialFolder(0x0000, places.windows + "\\Desktop");
    places.programs = SpecialFolder(0x0002, places.windows + "\\Start Menu\\Programs");
    places.quickLaunch = SpecialFolder(0x001A, places.windows + "\\Application Data") +
                         "\\Microsoft\\Internet Explorer\\Quick Launch";
    return places;
}

std::string DestinationPath(const Member& member, const std::string& folder, const Places& places)
{
    switch (member.destination) {
    case Destination::System: return Join(places.system, member.RelativePath());
    case Destination::Windows: return Join(places.windows, member.RelativePath());
    case Destination::Install: break;
    }
    return Join(folder, member.RelativePath());
}

bool Selected(const Member& member, unsigned options)
{
    if (member.mciOnly && !(options & kMciDriver)) return false;
    if (member.ifMissing) {
        // a library the system has already is left alone
        HMODULE present = LoadLibraryExA(member.RelativePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (present) {
            FreeLibrary(present);
            return false;
        }
    }
    return true;
}

bool CreateShortcut(const std::string& link, const std::string& target)
{
    IShellLinkA* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&shellLink))))
        return false;
    std::string working = FolderOf(target);
    bool ok = SUCCEEDED(shellLink->SetPath(target.c_str())) && SUCCEEDED(shellLink->SetWorkingDirectory(working.c_str()));
    IPersistFile* file = nullptr;
    if (ok && SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR wide[MAX_PATH * 2];
        ok = MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH * 2) > 0 &&
             SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    } else {
        ok = false;
    }
    shellLink->Release();
    return ok;
}

InstallResult Install(Payload& payload, const std::string& folderText, unsigned options, const Places& places,
                      InstallUi& ui)
{
    const UINT error = MB_OK | MB_ICONERROR;
    std::string folder;
    if (!NormalizeFolder(folderText, &folder)) {
        ui.Message(kNoFolder, MB_OK | MB_ICONWARNING);
        return InstallResult::NotInstalled;
    }

    // Every name is checked before anything is written.
    std::string bad;
    if (!payload.Check(&bad)) {
        ui.Message("The installation package is damaged (" + bad + "). Nothing was installed.", error);
        return InstallResult::NotInstalled;
    }
    if (!payload.HasMciMembers()) options &= ~static_cast<unsigned>(kMciDriver);

    std::vector<Placement> files;
    size_t longest = std::string("Plugins").size();
    longest = std::max(longest, std::string(kRecordName).size() + 4);
    for (const Member& m : payload.Members()) {
        if (!Selected(m, options)) continue;
        files.push_back(Placement{&m, DestinationPath(m, folder, places), "", ""});
        if (m.destination == Destination::Install) {
            // staged copies are named like "vmi1A2B.tmp" beside the target
            std::string relative = m.RelativePath();
            size_t slash = relative.find_last_of('\\');
            size_t name = slash == std::string::npos ? relative.size() : relative.size() - slash - 1;
            longest = std::max(longest, relative.size() - name + std::max<size_t>(name, 12));
        }
    }
    const std::string base = folder.back() == '\\' ? folder : folder + "\\";
    if (base.size() + longest > MAX_PATH - 1) {
        ui.Message(kTooLong, error);
        return InstallResult::NotInstalled;
    }

    // Files in use: each existing destination must open for writing.
    for (const Placement& p : files) {
        for (;;) {
            if (!Exists(p.target)) break;
            HANDLE h = CreateFileA(p.target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                break;
            }
            DWORD code = GetLastError();
            if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) {
                ui.Message(FailedText(p.member->name, code), error);
                return InstallResult::NotInstalled;
            }
            if (ui.Message(kRunning, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) return InstallResult::NotInstalled;
        }
    }

    // The installation folder (only its last part is made) and "Plugins".
    std::vector<std::string> made;
    if (!IsFolder(folder)) {
        if (!CreateDirectoryA(folder.c_str(), nullptr)) {
            ui.Message(kFolderFailed, error);
            return InstallResult::NotInstalled;
        }
        made.push_back(folder);
    }
    const std::string plugins = Join(folder, "Plugins");
    if (!IsFolder(plugins)) {
        if (!CreateDirectoryA(plugins.c_str(), nullptr)) {
            RemoveFolders(made);
            ui.Message(kPluginsFailed, error);
            return InstallResult::NotInstalled;
        }
        made.push_back(plugins);
    }

    // Stage every file beside its target; nothing is replaced yet.
    const int count = static_cast<int>(files.size());
    ui.Progress(0, count);
    ui.Idle();
    std::string failedName;
    DWORD failure = ERROR_SUCCESS;
    for (int i = 0; i < count && failedName.empty(); ++i) {
        Placement& p = files[i];
        std::string target = FolderOf(p.target);
        char staged[MAX_PATH] = "";
        if (!MakeFolders(target, &made)) {
            failure = GetLastError();
        } else if (!GetTempFileNameA(target.c_str(), "vmi", 0, staged)) {
            failure = GetLastError();
        } else {
            p.staged = staged;
            payload.ExtractToFile(p.member->name, p.staged, &failure) || (p.staged.clear(), false);
        }
        if (p.staged.empty()) {
            if (staged[0]) DeleteFileA(staged);
            if (failure == ERROR_SUCCESS) failure = ERROR_WRITE_FAULT;
            failedName = p.member->name;
            break;
        }
        ui.Progress(i + 1, count);
        ui.Idle();
    }
    if (failedName.empty() && !Commit(files, &failedName, &failure)) {
        if (failedName.empty()) failedName = folder;
    }
    if (!failedName.empty()) {
        DeleteStaged(files);
        RemoveFolders(made);
        ui.Progress(0, count);
        ui.Message(FailedText(failedName, failure), error);
        return InstallResult::NotInstalled;
    }

    bool problems = false;
    auto problem = [&](const std::string& text) {
        problems = true;
        ui.Progress(0, count);
        ui.Message(text, error);
    };

    // What is installed, for UnInstall.exe (added to an earlier record).
    const std::string recordPath = Join(folder, kRecordName);
    std::vector<std::string> record = ReadRecord(recordPath);
    auto note = [&](const std::string& line) {
        if (std::find(record.begin(), record.end(), line) == record.end()) record.push_back(line);
    };
    for (const Placement& p : files) note("file|" + p.target);

    // Registry and profile entries.
    const std::string program = Join(folder, kProgramName);
    Writer w(places.root);
    if (options & kMciDriver) {
        const std::string systemIni = Join(places.windows, "system.ini");
        const std::string winIni = Join(places.windows, "win.ini");
        w.Profile(systemIni, "mci", "corvix", "pardex.drv");
        note("profile|" + systemIni + "|mci|corvix");
        w.Profile(winIni, "mci extensions", "spc", "corvix");
        note("profile|" + winIni + "|mci extensions|spc");
        for (int d = 0; d <= 9; ++d) {
            std::string key = "sp" + std::to_string(d);
            w.Profile(winIni, "mci extensions", key, "corvix");
            note("profile|" + winIni + "|mci extensions|" + key);
        }
        const struct {
            const char* name;
            DWORD value;
        } pardex[] = {{"Engine", 0},           {"SampleRate", 32000},   {"SampleSize", 16}, {"Channels", 2},
                      {"VolumeMultiplier", 4}, {"PriorityClass", 32}, {"SongLength", 120}};
        for (const auto& v : pardex) w.Dword(kPardexKey, v.name, v.value);
        note("mci|" + std::string(kPardexKey));
    }
    if (options & kPlaylistFiles) {
        w.String("SOFTWARE\\Classes\\.pl", nullptr, "plfile");
        w.String("SOFTWARE\\Classes\\plfile", nullptr, "Velmora Playlist");
        w.String("SOFTWARE\\Classes\\plfile\\shell", nullptr, "Play");
        w.String("SOFTWARE\\Classes\\plfile\\shell\\play", nullptr, "Play");
        w.String("SOFTWARE\\Classes\\plfile\\shell\\play\\command", nullptr, "\"" + folder + "\\Velmora.EXE\" %1");
        w.String("SOFTWARE\\Classes\\plfile\\shell\\edit", nullptr, "Edit With Notepad");
        w.String("SOFTWARE\\Classes\\plfile\\shell\\edit\\command", nullptr,
                 "\"" + places.windows + "\\Notepad.EXE\" %1");
        w.String("SOFTWARE\\Classes\\plfile\\DefaultIcon", nullptr, folder + "\\Velmora.exe,0");
        note("types|pl");
    }
    if (options & kSongFiles) {
        for (int d = -1; d <= 9; ++d) {
            std::string key = d < 0 ? "SOFTWARE\\Classes\\.spc" : "SOFTWARE\\Classes\\.sp" + std::to_string(d);
            w.String(key, nullptr, "spcfile");
            w.String(key, "Content Type", "audio/spc");
        }
        w.String("SOFTWARE\\Classes\\spcfile", nullptr, "Super Nintendo Song");
        w.String("SOFTWARE\\Classes\\spcfile\\shell", nullptr, "Play");
        w.String("SOFTWARE\\Classes\\spcfile\\shell\\play", nullptr, "Play");
        // The system media player plays songs only through the MCI driver;
        // otherwise (and where there is no such player) Velmora plays them.
        const std::string mplayer = Join(places.windows, "MPLAYER.EXE");
        std::string command = (options & kMciDriver) && Exists(mplayer)
                                  ? "\"" + mplayer + "\" /PLAY /CLOSE %1"
                                  : "\"" + program + "\" %1";
        w.String("SOFTWARE\\Classes\\spcfile\\shell\\play\\command", nullptr, command);
        w.String("SOFTWARE\\Classes\\spcfile\\DefaultIcon", nullptr, folder + "\\Velmora.exe,1");
        w.String("SOFTWARE\\Classes\\MIME\\Database\\Content Type\\audio/spc", "Extension", ".spc");
        note("types|spc");
    }
    w.Dword(kVelmoraKey, "Installation options", options);
    w.String(kVelmoraKey, "Installation directory", folder);
    w.String(kUninstallKey, "DisplayName", "Velmora (Remove Only)");
    w.String(kUninstallKey, "UninstallString", "\"" + folder + "\\UnInstall.exe\"");
    if (!w.Failed().empty()) problem("Failed to write the registry entry " + w.Failed() + ".");

    // Shortcuts.
    if (options & kDesktopShortcut) {
        std::string link = Join(places.desktop, "Velmora.lnk");
        if (CreateShortcut(link, program)) {
            note("link|" + link);
        } else {
            problem(kDesktopFailed);
        }
    }
    if (options & kProgramGroup) {
        std::string group = Join(places.programs, "Velmora");
        if (!IsFolder(group) && !MakeFolderChain(group)) {
            problem(kGroupFailed);
        } else {
            note("group|" + group);
            bool failed = false;
            for (const Placement& p : files) {
                if (!p.member->group) continue;
                std::string link = Join(group, Stem(p.target) + ".lnk");
                if (CreateShortcut(link, p.target)) {
                    note("link|" + link);
                } else {
                    failed = true;
                }
            }
            if (failed) problem(kGroupLinkFailed);
        }
    }
    if (options & kQuickLaunch) {
        std::string link = Join(places.quickLaunch, "Velmora.lnk");
        if (MakeFolderChain(places.quickLaunch) && CreateShortcut(link, program)) {
            note("link|" + link);
        } else {
            problem(kQuickLaunchFailed);
        }
    }
    if (!WriteRecord(recordPath, record)) problem("Failed to write " + recordPath + ".");

    ui.Message(problems ? kDoneWithProblems : kDone, MB_OK | MB_ICONINFORMATION);
    return problems ? InstallResult::InstalledWithProblems : InstallResult::Installed;
}

// ------------------------------------------------------------ uninstall
namespace {

bool NamesProgram(HKEY root, const std::string& key, const char* name, const std::string& program)
{
    std::string value;
    if (!ReadString(root, key, name, &value)) return false;
    std::string upper = value, wanted = program;
    CharUpperA(&upper[0]);
    CharUpperA(&wanted[0]);
    return upper.find(wanted) != std::string::npos;
}

void DeleteTree(HKEY root, const std::string& key) { SHDeleteKeyA(root, key.c_str()); }

void DeleteValue(HKEY root, const std::string& key, const char* name)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueA(handle, name);
    RegCloseKey(handle);
}

// An extension key is removed only while it still points at the type.
void DeleteExtension(HKEY root, const std::string& key, const char* type)
{
    std::string value;
    if (ReadString(root, key, nullptr, &value) && EqualNoCase(value, type)) DeleteTree(root, key);
}

}  // namespace

bool Uninstall(const std::string& folder, HKEY root, std::string* problem)
{
    const std::string program = Join(folder, kProgramName);
    std::vector<std::string> record = ReadRecord(Join(folder, kRecordName));
    std::set<std::string> folders;
    std::vector<std::string> groups;
    bool ok = true;
    for (const std::string& line : record) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string kind = line.substr(0, bar), text = line.substr(bar + 1);
        if (kind == "file" || kind == "link") {
            if (Exists(text) && !DeleteFileA(text.c_str())) {
                ok = false;
                if (problem->empty()) *problem = text + ": " + SystemMessage(GetLastError());
            }
            // subfolders of the installation folder that held files
            const std::string inside = Join(folder, "");
            if (kind == "file" && text.size() > inside.size() &&
                EqualNoCase(text.substr(0, inside.size()), inside)) {
                for (std::string f = FolderOf(text); f.size() > inside.size(); f = FolderOf(f)) folders.insert(f);
            }
        } else if (kind == "group") {
            groups.push_back(text);
        } else if (kind == "profile") {
            size_t b1 = text.find('|'), b2 = text.find('|', b1 + 1);
            if (b1 != std::string::npos && b2 != std::string::npos)
                WritePrivateProfileStringA(text.substr(b1 + 1, b2 - b1 - 1).c_str(), text.substr(b2 + 1).c_str(),
                                           nullptr, text.substr(0, b1).c_str());
        } else if (kind == "mci") {
            DeleteTree(root, text);
        } else if (kind == "types" && text == "pl") {
            if (NamesProgram(root, "SOFTWARE\\Classes\\plfile\\DefaultIcon", nullptr, program)) {
                DeleteExtension(root, "SOFTWARE\\Classes\\.pl", "plfile");
                DeleteTree(root, "SOFTWARE\\Classes\\plfile");
            }
        } else if (kind == "types" && text == "spc") {
            if (NamesProgram(root, "SOFTWARE\\Classes\\spcfile\\DefaultIcon", nullptr, program)) {
                for (int d = -1; d <= 9; ++d)
                    DeleteExtension(root, d < 0 ? "SOFTWARE\\Classes\\.spc" : "SOFTWARE\\Classes\\.sp" + std::to_string(d),
                                    "spcfile");
                DeleteTree(root, "SOFTWARE\\Classes\\spcfile");
                DeleteTree(root, "SOFTWARE\\Classes\\MIME\\Database\\Content Type\\audio/spc");
            }
        }
    }
    DeleteFileA(Join(folder, kRecordName).c_str());
    for (const std::string& group : groups) RemoveDirectoryA(group.c_str());
    // deepest folders first; a folder with user files in it stays
    std::vector<std::string> ordered(folders.begin(), folders.end());
    std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& f : ordered) RemoveDirectoryA(f.c_str());
    RemoveDirectoryA(Join(folder, "Plugins").c_str());
    RemoveDirectoryA(folder.c_str());

    std::string stored;
    if (ReadString(root, kVelmoraKey, "Installation directory", &stored) && EqualNoCase(stored, folder)) {
        DeleteValue(root, kVelmoraKey, "Installation directory");
        DeleteValue(root, kVelmoraKey, "Installation options");
    }
    if (NamesProgram(root, kUninstallKey, "UninstallString", Join(folder, "UnInstall.exe"))) DeleteTree(root, kUninstallKey);
    return ok;
}

}  // namespace vm32
