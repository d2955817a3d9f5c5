#include "browse/FileList.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "browse/ArchiveReader.h"
#include "mainwindow/BusyScope.h"
#include "resource.h"

namespace {

constexpr size_t kPathLimit = MAX_PATH - 1;
constexpr int kSelectAllCommand = 57642;
constexpr int kFileListCommand = 40019;
const char* const kColumnNames[] = {"Name", "Size", "Type", "Modified"};

bool IsDotDot(const char* name) { return std::strcmp(name, "..") == 0; }

bool SameText(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// A name that a row may carry: not empty, not "." and no separators (an
// archive member with a hostile name must not lead anywhere else).
bool UsableName(const char* name)
{
    return name[0] && std::strcmp(name, ".") != 0 && !std::strpbrk(name, "\\/");
}

// Shell information the file list caches: type texts and icons depend only
// on the extension (files) or on the attributes (folders asked by them), and
// asking the shell for each of thousands of songs is slow.
struct ShellInfo {
    std::string typeText;
    int icon = 0;
};

ShellInfo AskShell(const char* path, DWORD attributes, UINT flags)
{
    SHFILEINFOA info{};
    ShellInfo result;
    if (SHGetFileInfoA(path, attributes, &info, sizeof(info), flags | SHGFI_TYPENAME | SHGFI_SYSICONINDEX |
                                                                    SHGFI_SMALLICON)) {
        result.typeText = info.szTypeName;
        result.icon = info.iIcon;
    }
    return result;
}

const ShellInfo& CachedByAttributes(const char* name, DWORD attributes)
{
    static std::map<std::string, ShellInfo> cache;
    std::string key;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        key = "<folder>";
    } else {
        const char* dot = std::strrchr(name, '.');
        key = dot ? dot : "";
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const std::string probe = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::string("Folder") : "File" + key;
    const DWORD asked = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    return cache.emplace(key, AskShell(probe.c_str(), asked, SHGFI_USEFILEATTRIBUTES)).first->second;
}

// Adds the rows in NameOrder; the records are large, so an order of
// indices is sorted rather than the records themselves.
template <typename AddRow>
void AddInNameOrder(const std::vector<ListEntry>& rows, AddRow add)
{
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&rows](size_t a, size_t b) { return NameOrder(rows[a], rows[b]); });
    for (size_t i : order) add(rows[i]);
}

// A listing reads its folder once: ListFolders keeps the records it read for
// the ListFiles that follows it on the same thread (the interface thread's
// reload, the worker's walk), which takes them.
struct KeptRecords {
    const void* owner = nullptr;
    std::string folder;
    std::vector<WIN32_FIND_DATAA> records;
};
thread_local KeptRecords g_kept;

FILETIME LocalTime(const FILETIME& utc)
{
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local)) return utc;
    return local;
}

// The process's current directory is the only test the system offers for
// "this folder can be entered"; it is put back at once.
bool FolderCanBeEntered(const char* folder)
{
    char saved[MAX_PATH * 2] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(saved), saved);
    if (!SetCurrentDirectoryA(folder)) return false;
    if (length > 0 && length < sizeof(saved)) SetCurrentDirectoryA(saved);
    return true;
}

ULONGLONG DriveCapacity(const char* root)
{
    typedef BOOL(WINAPI * FreeSpaceEx)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up at each use: older systems lack the extended query.
    if (HMODULE kernel = GetModuleHandleA("Kernel32.dll")) {
        auto query = reinterpret_cast<FreeSpaceEx>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
        ULARGE_INTEGER available{}, total{}, free{};
        if (query && query(root, &available, &total, &free)) return total.QuadPart;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
        return static_cast<ULONGLONG>(sectorsPerCluster) * bytesPerSector * clusters;
    }
    return 0;
}

}  // namespace

const char* DriveTypeText(UINT driveType, bool* hasCapacity)
{
    bool sized = false;
    const char* text = "Unknown";
    switch (driveType) {
    case DRIVE_REMOVABLE: text = "Floppy Disk"; break;
    case DRIVE_FIXED: text = "Local Disk"; sized = true; break;
    case DRIVE_REMOTE: text = "Network Connection"; sized = true; break;
    case DRIVE_CDROM: text = "CD-ROM Disc"; break;
    case DRIVE_RAMDISK: text = "RAM Disk"; sized = true; break;
    default: break;
    }
    if (hasCapacity) *hasCapacity = sized;
    return text;
}

// One enumeration of the current folder, on disk or inside an archive, with
// the same find-data records either way. Inside an archive a made-up ".."
// comes first; a folder that holds only subfolders (no record of its own in
// the archive) is made up from the deeper folders' records.
struct FileList::Listing {
    explicit Listing(const FileList& list)
    {
        if (!list.inArchive_) {
            std::string pattern = list.currentFolder_;
            if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
            pattern += "*.*";
            find_ = FindFirstFileA(pattern.c_str(), &pending_);
            hasPending_ = find_ != INVALID_HANDLE_VALUE;
            return;
        }
        inArchive_ = true;
        WIN32_FIND_DATAA up{};
        up.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        std::strcpy(up.cFileName, "..");
        made_.push_back(up);
        reader_ = std::make_unique<ArchiveReader>();
        if (!reader_->OpenArchive(list.archivePath_, 1)) {
            reader_.reset();
            return;
        }
        reader_->SetFolder(list.folderInArchive_);
        AddIntermediateFolders(list.folderInArchive_);
    }
    ~Listing()
    {
        if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
        if (reader_) reader_->CloseArchive();
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    bool Next(WIN32_FIND_DATAA* data)
    {
        if (!inArchive_) {
            if (!hasPending_) return false;
            *data = pending_;
            hasPending_ = FindNextFileA(find_, &pending_) != FALSE;
            return true;
        }
        if (madeIndex_ < made_.size()) {
            *data = made_[madeIndex_++];
            return true;
        }
        if (!reader_) return false;
        for (;;) {
            if (!reader_->NextEntry(0, data)) return false;
            reader_->SkipEntry();
            // the made-up ".." is the only one; a member named so is hostile
            if (IsDotDot(data->cFileName)) continue;
            return true;
        }
    }

private:
    void AddIntermediateFolders(const char* inside)
    {
        std::string prefix = inside;
        while (!prefix.empty() && prefix.front() == '\\') prefix.erase(0, 1);
        while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
        if (!prefix.empty()) prefix += '\\';
        for (const WIN32_FIND_DATAA& record : reader_->FolderTable) {
            const std::string name = record.cFileName;
            if (name.size() <= prefix.size() || CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name.c_str(),
                                                               static_cast<int>(prefix.size()), prefix.c_str(),
                                                               static_cast<int>(prefix.size())) != CSTR_EQUAL) {
                continue;
            }
            const std::string rest = name.substr(prefix.size());
            const size_t slash = rest.find('\\');
            // a record directly in this folder is delivered by the reader
            if (slash == std::string::npos || slash == 0) continue;
            const std::string next = rest.substr(0, slash);
            bool known = false;
            for (const WIN32_FIND_DATAA& made : made_) known = known || SameText(made.cFileName, next.c_str());
            if (known) continue;
            WIN32_FIND_DATAA folder = record;
            CopyText(folder.cFileName, sizeof(folder.cFileName), next.c_str());
            made_.push_back(folder);
        }
    }

    bool inArchive_ = false;
    HANDLE find_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA pending_{};
    bool hasPending_ = false;
    std::unique_ptr<ArchiveReader> reader_;
    std::vector<WIN32_FIND_DATAA> made_;
    size_t madeIndex_ = 0;
};

FileList::FileList()
    : host_(&defaultHost_), currentFolder_{}, plainNames_(0), inArchive_(0), archivePath_{}, folderInArchive_{"\\"},
      archiveFailed_(0), failedArchive_{}, failureCode_(0)
{
    mapItems = 1;
}

void FileList::SetHost(FileListHost* host) { host_ = host ? host : &defaultHost_; }

bool FileList::CreateFileList(WindowObject* parentObject, bool shown)
{
    if (!CreateListView(parentObject, kFileListId)) return false;
    if (!shown) Show(false);
    return true;
}

bool FileList::Prepare(const char* folder)
{
    if (!SetIconList()) return false;
    LoadSettings();
    CreateColumns();
    // A stored folder that is gone (or an archive that no longer opens)
    // starts the view at the top level.
    if (!ChangeFolder(folder, true)) ChangeFolder(nullptr, true);
    SetRedraw(FALSE);
    Clear();
    ListDrives();
    ListFolders();
    ListFiles();
    char column[50];
    CopyText(column, sizeof(column), GetSortColumn());
    SortBy(column, GetSortAscending());
    SetRedraw(TRUE);
    ResizeColumns(-1);
    if (handle) InvalidateRect(handle, nullptr, TRUE);
    SelectOnly(0);
    return true;
}

// --- the folder -------------------------------------------------------------

bool FileList::Resolve(const char* path, char* result) const
{
    // Wildcards and the other characters no folder name holds; a '/' would
    // be read by the system as a separator this walk does not see.
    if (std::strpbrk(path, "*?\"<>|/")) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string copy = currentFolder_;
    const char* p = path;
    if (*p == '\\') {
        // "\\server\share" is no folder of this drive, and "\x" at the top
        // level has no drive to start from.
        if (p[1] == '\\' || copy.size() < 3) {
            SetLastError(ERROR_BAD_PATHNAME);
            return false;
        }
        copy.resize(3);
    }
    while (*p) {
        while (*p == '\\') ++p;
        const char* end = p;
        while (*end && *end != '\\') ++end;
        if (end == p) break;
        const std::string part(p, end);
        p = end;
        if (part.size() == 2 && part[1] == ':' && IsCharAlphaA(part[0])) {
            copy = part + "\\";
        } else if (part.find(':') != std::string::npos ||
                   (part.size() > 2 && part.find_first_not_of('.') == std::string::npos)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        } else if (part == "..") {
            if (copy.size() <= 3) {
                copy.clear();  // a drive root goes up to the top level, which stays
            } else {
                copy.erase(copy.find_last_of('\\'));
                if (!copy.empty() && copy.back() == ':') copy += '\\';
            }
        } else if (part == ".") {
            continue;
        } else {
            if (copy.empty()) {
                // a name at the top level would make a relative folder
                SetLastError(ERROR_PATH_NOT_FOUND);
                return false;
            }
            if (copy.back() != '\\') copy += '\\';
            copy += part;
        }
        // however long the input, a result that cannot be held fails
        if (copy.size() > 4 * MAX_PATH) break;
    }
    if (copy.size() > kPathLimit) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (!copy.empty() && (copy.size() < 3 || copy[1] != ':' || copy[2] != '\\')) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    std::memcpy(result, copy.c_str(), copy.size() + 1);
    return true;
}

bool FileList::ChangeFolder(const char* path, bool notify)
{
    archiveFailed_ = 0;
    char result[MAX_PATH] = {};
    if (path && path[0] && !Resolve(path, result)) {
        failureCode_ = GetLastError();
        return false;
    }
    if (result[0]) {
        char archive[MAX_PATH] = {};
        if (SplitArchivePath(result, archive, nullptr)) {
            // Entering an archive from outside: it must open, or the user
            // would stand in an empty folder without a word.
            if (!inArchive_ || !SameText(archive, archivePath_)) {
                ArchiveReader reader;
                if (!reader.OpenArchive(archive, 0)) {
                    archiveFailed_ = 1;
                    CopyText(failedArchive_, sizeof(failedArchive_), archive);
                    failureCode_ = ERROR_BAD_FORMAT;
                    SetLastError(ERROR_BAD_FORMAT);
                    return false;
                }
                reader.CloseArchive();
            }
        } else if (!FolderCanBeEntered(result)) {
            failureCode_ = GetLastError();
            if (failureCode_ == 0) failureCode_ = ERROR_PATH_NOT_FOUND;
            SetLastError(failureCode_);
            return false;
        }
    }
    CopyText(currentFolder_, sizeof(currentFolder_), result);
    DeriveArchiveFields();
    if (g_kept.owner == this) g_kept = KeptRecords();
    if (notify && !plainNames_) host_->ShowLocation(currentFolder_);
    return true;
}

void FileList::DeriveArchiveFields()
{
    char archive[MAX_PATH] = {};
    char inside[MAX_PATH] = "\\";
    inArchive_ = currentFolder_[0] && SplitArchivePath(currentFolder_, archive, inside) ? 1 : 0;
    CopyText(archivePath_, sizeof(archivePath_), inArchive_ ? archive : "");
    CopyText(folderInArchive_, sizeof(folderInArchive_), inArchive_ ? inside : "\\");
}

void FileList::ReportChangeFailure()
{
    HWND owner = handle ? GetParent(handle) : nullptr;
    if (archiveFailed_) {
        const std::string text = std::string("Failed to open archive: \"") + failedArchive_ + "\"";
        ReportError(owner, false, text.c_str());
        return;
    }
    SetLastError(failureCode_);
    ReportError(owner, false, nullptr);
}

void FileList::FolderBeingLeft(char* buffer, size_t capacity) const
{
    const std::string folder = currentFolder_;
    std::string left;
    if (folder.size() == 3 && folder[1] == ':') {
        left = folder;
    } else if (!folder.empty()) {
        left = folder.substr(folder.find_last_of('\\') + 1);
        if (left.size() == 2 && left[1] == ':') left += '\\';
    }
    CopyText(buffer, capacity, left.c_str());
}

// --- listing -----------------------------------------------------------------

void FileList::FillShellInfo(ListEntry& entry, const char* fullPath, DWORD attributes, bool byAttributes)
{
    if (plainNames_) {
        entry.SetDisplayName(entry.fileName);
        return;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !byAttributes) {
        // a folder on disk may have a look of its own
        SHFILEINFOA info{};
        if (SHGetFileInfoA(fullPath, 0, &info, sizeof(info),
                           SHGFI_DISPLAYNAME | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
            entry.SetDisplayName(info.szDisplayName);
            entry.SetTypeText(info.szTypeName);
            entry.iconIndex = info.iIcon;
        }
    } else {
        const ShellInfo& cached = CachedByAttributes(entry.fileName, attributes);
        entry.SetTypeText(cached.typeText.c_str());
        entry.iconIndex = cached.icon;
        // the shell's display name of a file is its name; asking it for each
        // of thousands of files costs more than the whole listing
        entry.SetDisplayName(entry.fileName);
    }
    if (!entry.displayName[0]) entry.SetDisplayName(entry.fileName);
}

void FileList::ListDrives()
{
    if (currentFolder_[0]) return;
    // No "insert a disk" box for an empty drive.
    const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const DWORD mask = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(mask & (1u << letter))) continue;
        char root[4] = {static_cast<char>('A' + letter), ':', '\\', 0};
        ListEntry entry;
        entry.kind = EntryKind::Drive;
        entry.SetFileName(root);
        entry.SetFolder(currentFolder_);
        entry.SetDisplayName(root);
        if (!plainNames_) {
            SHFILEINFOA info{};
            if (SHGetFileInfoA(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
                if (info.szDisplayName[0]) entry.SetDisplayName(info.szDisplayName);
                entry.iconIndex = info.iIcon;
            }
        }
        bool sized = false;
        const char* text = DriveTypeText(GetDriveTypeA(root), &sized);
        entry.SetTypeText(text);
        entry.size = sized ? static_cast<int64_t>(DriveCapacity(root)) : 0;
        Add(entry, -1);
    }
    SetErrorMode(errorMode);
}

void FileList::ListFolders()
{
    if (!currentFolder_[0]) return;
    std::vector<ListEntry> rows;
    ListEntry up;
    bool haveUp = false;
    std::vector<WIN32_FIND_DATAA> records;
    {
        Listing listing(*this);
        WIN32_FIND_DATAA data;
        while (listing.Next(&data)) records.push_back(data);
    }
    g_kept.owner = this;
    g_kept.folder = currentFolder_;
    g_kept.records = records;
    {
        for (const WIN32_FIND_DATAA& data : records) {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            const bool isUp = IsDotDot(data.cFileName);
            if (!isUp && !UsableName(data.cFileName)) continue;
            if (isUp && haveUp) continue;
            ListEntry entry;
            entry.kind = EntryKind::Folder;
            entry.inArchive = inArchive_;
            entry.SetFileName(data.cFileName);
            entry.SetFolder(currentFolder_);
            std::string full = currentFolder_;
            if (full.back() != '\\') full += '\\';
            full += data.cFileName;
            FillShellInfo(entry, full.c_str(), data.dwFileAttributes, isUp || inArchive_);
            if (isUp) {
                entry.SetDisplayName("..");
                haveUp = true;
                up = entry;
                continue;
            }
            entry.modified = inArchive_ ? data.ftLastWriteTime : LocalTime(data.ftLastWriteTime);
            bool seen = false;
            if (inArchive_) {
                for (const ListEntry& row : rows) seen = seen || SameText(row.fileName, entry.fileName);
            }
            if (!seen) rows.push_back(entry);
        }
    }
    if (!haveUp) {
        up.kind = EntryKind::Folder;
        up.inArchive = inArchive_;
        up.SetFileName("..");
        up.SetFolder(currentFolder_);
        FillShellInfo(up, "..", FILE_ATTRIBUTE_DIRECTORY, true);
        up.SetDisplayName("..");
    }
    Add(up, -1);
    AddInNameOrder(rows, [this](const ListEntry& row) { Add(row, -1); });
}

void FileList::ListFiles()
{
    if (!currentFolder_[0]) return;
    std::vector<ListEntry> rows;
    std::vector<WIN32_FIND_DATAA> records;
    if (g_kept.owner == this && g_kept.folder == currentFolder_) {
        records.swap(g_kept.records);
    } else {
        Listing listing(*this);
        WIN32_FIND_DATAA data;
        while (listing.Next(&data)) records.push_back(data);
    }
    g_kept = KeptRecords();
    {
        for (const WIN32_FIND_DATAA& data : records) {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (!UsableName(data.cFileName) || IsDotDot(data.cFileName)) continue;
            EntryKind kind;
            if (!EntryKindOfName(data.cFileName, inArchive_ != 0, &kind)) continue;
            ListEntry entry;
            entry.kind = kind;
            entry.inArchive = inArchive_;
            entry.SetFileName(data.cFileName);
            entry.SetFolder(currentFolder_);
            entry.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            entry.modified = inArchive_ ? data.ftLastWriteTime : LocalTime(data.ftLastWriteTime);
            FillShellInfo(entry, nullptr, data.dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY, true);
            rows.push_back(entry);
        }
    }
    AddInNameOrder(rows, [this](const ListEntry& row) { Add(row, -1); });
}

int FileList::PathIconIndex(const char* path, bool open)
{
    if (!path || !path[0]) return 0;
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
    char inside[MAX_PATH] = {};
    if (SplitArchivePath(path, nullptr, inside) && std::strlen(inside) > 2) flags |= SHGFI_USEFILEATTRIBUTES;
    SHFILEINFOA info{};
    if (!SHGetFileInfoA(path, FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info), flags)) return 0;
    return info.iIcon;
}

// --- reloading ---------------------------------------------------------------

void FileList::Reload()
{
    SetRedraw(FALSE);
    Clear();
    ListDrives();
    ListFolders();
    ListFiles();
    char column[50];
    CopyText(column, sizeof(column), GetSortColumn());
    SortBy(column, GetSortAscending());
    if (theApp.settings.autoSizePlaylistColumns) ResizeColumns(-1);
    SetRedraw(TRUE);
    if (handle) InvalidateRect(handle, nullptr, TRUE);
}

void FileList::Refresh()
{
    const int remembered = GetFirstSelectedItem();
    SetRedraw(FALSE);
    Clear();
    ListDrives();
    ListFolders();
    ListFiles();
    char column[50];
    CopyText(column, sizeof(column), GetSortColumn());
    SortBy(column, GetSortAscending());
    ResizeColumns(-1);
    SetRedraw(TRUE);
    if (handle) InvalidateRect(handle, nullptr, TRUE);
    SelectOnly(remembered);
}

bool FileList::SelectByFileName(const char* name)
{
    const int count = GetItemCount();
    for (int item = 0; item < count; ++item) {
        const ListEntry* entry = GetEntryOfItem(item);
        if (entry && SameText(entry->fileName, name)) {
            SelectOnly(item);
            return true;
        }
    }
    if (handle) SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    return false;
}

// --- activation ------------------------------------------------------------------

void FileList::Activate(int item) { ActivateRow(item, GetKeyState(VK_SHIFT) < 0); }

void FileList::ActivateRow(int item, bool shift)
{
    const ListEntry* found = GetEntryOfItem(item);
    if (!found) return;
    const ListEntry entry = *found;  // the reload below clears the rows
    switch (entry.kind) {
    case EntryKind::Drive:
        if (!ChangeFolder(entry.fileName, true)) {
            ReportChangeFailure();
            return;
        }
        {
            BusyScope busy("Loading file list...");
            Reload();
            SelectByFileName("..");
        }
        return;
    case EntryKind::Folder:
    case EntryKind::RarArchive:
    case EntryKind::RsnArchive:
    case EntryKind::AceArchive:
    case EntryKind::ZipArchive:
        if (shift) {
            host_->RunCommand(ID_ADD);
            return;
        }
        if (entry.kind != EntryKind::Folder && inArchive_) {
            std::string full = currentFolder_;
            full += "\\";
            full += entry.fileName;
            const std::string text = "\"" + full + "\" lies inside another archive and cannot be opened.";
            MessageBoxA(handle ? GetParent(handle) : nullptr, text.c_str(), theApp.productName,
                        MB_OK | MB_ICONWARNING);
            return;
        }
        EnterRow(entry);
        return;
    case EntryKind::Song:
        if (shift) {
            GetListViewHost().SetCurrentList(this);
            host_->RunCommand(ID_PLAY);
        } else {
            host_->RunCommand(ID_ADD);
        }
        return;
    case EntryKind::PlaylistFile:
        LoadPlaylistRow(entry);
        return;
    }
}

void FileList::EnterRow(const ListEntry& entry)
{
    char select[MAX_PATH] = "..";
    if (IsDotDot(entry.fileName)) FolderBeingLeft(select, sizeof(select));
    bool entered;
    {
        BusyScope busy("Loading file list...");
        entered = ChangeFolder(entry.fileName, true);
        // A folder that vanished or refuses entry is reported, and the
        // listing read again shows what is left.
        Reload();
        SelectByFileName(entered ? select : entry.fileName);
    }
    if (!entered) ReportChangeFailure();
}

void FileList::LoadPlaylistRow(const ListEntry& entry)
{
    if (!host_->QuerySave()) return;
    char path[MAX_PATH] = {};
    entry.GetFullPath(path);
    if (!host_->LoadPlaylist(path)) {
        const std::string text = std::string("Failed to load \"") + path + "\".";
        ReportError(handle ? GetParent(handle) : nullptr, false, text.c_str());
    }
}

// --- keys, mouse, context menu -------------------------------------------------

LRESULT FileList::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    switch (message) {
    case WM_KEYDOWN:
        if (first == VK_BACK) {
            const int count = GetItemCount();
            for (int item = 0; item < count; ++item) {
                const ListEntry* entry = GetEntryOfItem(item);
                if (entry && std::strcmp(entry->displayName, "..") == 0) {
                    Activate(item);
                    break;
                }
            }
        } else if (first == VK_APPS) {
            ShowRowMenuFromKeyboard();
        }
        break;
    case WM_SYSKEYDOWN:
        // Shift+F10 is the context-menu key of keyboards without one.
        if (first == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
            ShowRowMenuFromKeyboard();
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        // Both ways to the menu are taken on their own messages above and
        // below; the system's request would show it a second time.
        return 0;
    case WM_RBUTTONDOWN: {
        // The list view tracks the button in a loop of its own and returns
        // once it is released (or a drag began).
        const LRESULT result = MyListView::Dispatch(window, message, first, second);
        if (!(GetAsyncKeyState(VK_RBUTTON) & 0x8000)) {
            ShowContextMenu(POINT{GET_X_LPARAM(second), GET_Y_LPARAM(second)});
        }
        return result;
    }
    default:
        break;
    }
    return MyListView::Dispatch(window, message, first, second);
}

int FileList::ContextTarget()
{
    const int selected = GetFirstSelectedItem();
    return selected >= 0 ? selected : GetFocusedItem();
}

void FileList::ShowRowMenuFromKeyboard()
{
    const int row = ContextTarget();
    if (row < 0) return;
    EnsureVisible(row, -1);
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    SendMessageA(handle, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    ShowContextMenu(POINT{5, bounds.top + 5});
}

HMENU FileList::BuildContextMenu(int target)
{
    HMENU menu = CreatePopupMenu();
    HMENU columns = CreatePopupMenu();
    HMENU sorting = CreatePopupMenu();
    if (!menu || !columns || !sorting) {
        if (menu) DestroyMenu(menu);
        if (columns) DestroyMenu(columns);
        if (sorting) DestroyMenu(sorting);
        return nullptr;
    }
    const ListEntry* entry = target >= 0 ? GetEntryOfItem(target) : nullptr;
    const UINT rowState = entry ? 0 : MF_GRAYED;
    AppendMenuA(menu, MF_STRING | rowState, kOpen, "&Open");
    AppendMenuA(menu, MF_STRING | rowState, kPlayOrAdd, entry && entry->kind == EntryKind::Song ? "&Play" : "&Add");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | (GetItemCount() == 0 ? MF_GRAYED : 0), kSelectAll, "&Select All");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);

    static const char* const kColumnTexts[] = {"&Name", "&Size", "&Type", "&Modified"};
    for (int i = 0; i < 4; ++i) {
        UINT state = MF_STRING;
        if (i == 0) {
            state |= MF_CHECKED | MF_GRAYED;
        } else {
            for (int c = 0; c < GetColumnCount(); ++c) {
                if (SameText(Columns()[c].name, kColumnNames[i]) && Columns()[c].visible) state |= MF_CHECKED;
            }
        }
        AppendMenuA(columns, state, kColumnName + i, kColumnTexts[i]);
        AppendMenuA(sorting, MF_STRING | (SameText(GetSortColumn(), kColumnNames[i]) ? MF_CHECKED : 0), kSortName + i,
                    kColumnTexts[i]);
    }
    AppendMenuA(sorting, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sorting, MF_STRING | (GetSortAscending() ? MF_CHECKED : 0), kAscending, "&Ascending");
    AppendMenuA(sorting, MF_STRING | (GetSortAscending() ? 0 : MF_CHECKED), kDescending, "&Descending");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(columns), "&Columns");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sorting), "Sort &by");
    AppendMenuA(menu, MF_STRING, kResizeColumns, "&Resize Columns");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kHide, "&Hide");
    return menu;
}

void FileList::ShowContextMenu(POINT point)
{
    const int target = ContextTarget();
    HMENU menu = BuildContextMenu(target);
    if (!menu) {
        ReportError(GetParent(handle), false, nullptr);
        return;
    }
    ClientToScreen(handle, &point);
    const int choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x, point.y, 0, handle,
                                      nullptr);
    DestroyMenu(menu);
    if (choice) RunContextChoice(choice, target);
}

void FileList::RunContextChoice(int choice, int target)
{
    const ListEntry* entry = target >= 0 ? GetEntryOfItem(target) : nullptr;
    HWND parentWindow = handle ? GetParent(handle) : nullptr;
    switch (choice) {
    case kOpen:
        if (entry) Activate(target);
        return;
    case kPlayOrAdd:
        if (entry) host_->RunCommand(entry->kind == EntryKind::Song ? ID_PLAY : ID_ADD);
        return;
    case kSelectAll:
        if (parentWindow) SendMessageA(parentWindow, WM_COMMAND, kSelectAllCommand, reinterpret_cast<LPARAM>(handle));
        return;
    case kColumnSize:
    case kColumnType:
    case kColumnModified: ToggleColumn(kColumnNames[choice - kColumnName]); return;
    case kSortName:
    case kSortSize:
    case kSortType:
    case kSortModified: ChooseSortColumn(kColumnNames[choice - kSortName]); return;
    case kAscending:
    case kDescending: {
        char column[50];
        CopyText(column, sizeof(column), GetSortColumn());
        SortBy(column, choice == kAscending ? 1 : 0);
        return;
    }
    case kResizeColumns: ResizeColumns(-1); return;
    case kHide:
        if (parentWindow) SendMessageA(parentWindow, WM_COMMAND, kFileListCommand, reinterpret_cast<LPARAM>(handle));
        return;
    default: return;
    }
}

void FileList::ToggleColumn(const char* name)
{
    SaveColumnLayout();
    ColumnInfo* table = Columns();
    const int count = GetColumnCount();
    int index = -1;
    for (int c = 0; c < count; ++c) {
        if (SameText(table[c].name, name)) index = c;
    }
    if (index < 0) return;
    ColumnInfo& column = table[index];
    column.visible = column.visible ? 0 : 1;
    for (int c = 0; c < count; ++c) {
        if (c == index) continue;
        if (column.visible && table[c].order >= column.order) ++table[c].order;
        if (!column.visible && table[c].order > column.order) --table[c].order;
    }
    RebuildView(true);
}

void FileList::ChooseSortColumn(const char* name)
{
    if (!SameText(name, GetSortColumn())) {
        SortBy(name, GetSortAscending());
        return;
    }
    // The ticked column again: unsorted, the rows in listing order.
    SetSortArrow("", GetSortAscending());
    RebuildView(false);
}

void FileList::RebuildView(bool sort)
{
    SetRedraw(FALSE);
    const int focusedEntry = ItemToEntry(GetFocusedItem());
    SendMessageA(handle, LVM_DELETEALLITEMS, 0, 0);
    CreateColumns();
    InsertItems(-1, -1);
    if (sort) {
        char column[50];
        CopyText(column, sizeof(column), GetSortColumn());
        SortBy(column, GetSortAscending());
    }
    SetRedraw(TRUE);
    InvalidateRect(handle, nullptr, TRUE);
    if (focusedEntry >= 0) SelectOnly(EntryToItem(focusedEntry));
}
