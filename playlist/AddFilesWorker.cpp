// The add-files worker: paths put on the pending list, and the runs that
// walk folders and archives on a thread of their own behind the progress
// dialog (template 106) and add the songs found to the playlist; the tag
// import uses the same machinery.
//
// The interface thread is not idle during a run (the playback timer, the
// tray), so the worker never touches a window's data itself: everything that
// changes the playlist runs on the view's thread through RunOnViewThread,
// which the dialog's message loop serves. The worker only lists folders and
// archives, extracts members and reads tags.
#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "browse/ArchiveReader.h"
#include "browse/FileList.h"
#include "framework/ProgressDialog.h"
#include "mainwindow/BusyScope.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

namespace {

// Lowercases byte by byte to build case-insensitive keys for folder identities and archive member
// paths. The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns a pointer into path at its last dot, but only when that dot lies after the last
// backslash. For example, "C:\x.lnk" gives ".lnk", while "C:\a.b\song" gives "", so a comparison
// with ".lnk" simply fails.
const char* ExtensionOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    return dot && (!slash || dot > slash) ? dot : "";
}

// Adds a backslash only when the folder lacks one, so "C:\" plus "x" gives "C:\x" and "C:\Music"
// plus "x" gives "C:\Music\x". An empty folder gives the bare name.
std::string JoinPath(const char* folder, const char* name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + name;
}

// The folder of the TMP variable, or the system's temporary folder.
std::string TemporaryFolder()
{
    char folder[MAX_PATH] = "";
    // GetEnvironmentVariableA returns 0 when TMP is unset, and the needed size (at least the
    // buffer size) when the value does not fit. Either case, or a TMP that names nothing on disk,
    // falls back to GetTempPathA. The result is empty when both fail, and callers then skip
    // extraction.
    const DWORD n = GetEnvironmentVariableA("TMP", folder, sizeof(folder));
    if (n == 0 || n >= sizeof(folder) || GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) {
        if (!GetTempPathA(sizeof(folder), folder)) return std::string();
    }
    return folder;
}

// The progress dialog of a run: it tells the worker when it is up.
class RunDialog : public ProgressDialog
{
public:
    // A manual-reset event that starts unsignalled. Once OnInitDialog sets it, it stays set, so
    // the worker's polling wait sees it however late it looks.
    RunDialog() : ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~RunDialog() override { CloseHandle(ready); }
    // The window is stored before the base initialisation and the event is set after it, so the
    // worker never sees a null handle or a half-initialised dialog.
    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override
    {
        window_ = window;
        const LRESULT result = ProgressDialog::OnInitDialog(window, focus, init);
        SetEvent(ready);
        return result;
    }
    // Null until OnInitDialog has run; the worker waits on ready before using it.
    HWND Window() const { return window_; }
    HANDLE ready;

private:
    HWND window_ = nullptr;
};

// A folder's identity on disk (volume and file index), so that a link back
// to a folder already on the walk's path is recognised under any name.
std::string FolderIdentity(const std::string& path)
{
    char archive[MAX_PATH];
    // Paths inside an archive cannot be opened as folders, so their key is the lowercased path.
    // The "archive:", "path:" and "id:" prefixes keep the three kinds of key from colliding.
    if (SplitArchivePath(path.c_str(), archive, nullptr)) return "archive:" + Lower(path);
    // Zero access plus FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory handle
    // only to query it.
    HANDLE folder = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return "path:" + Lower(path);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(folder, &info) != FALSE;
    CloseHandle(folder);
    // When the handle or its file index is unavailable, the lowercased path is the key. A link
    // back up then goes unrecognised if it is reached under another name.
    if (!ok || (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0)) return "path:" + Lower(path);
    // For example, "C:\Music" and a junction pointing to it share volume serial and file index, so
    // both give the same "id:" key.
    return "id:" + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

// The rows of a folder on disk or inside an archive as the file list makes
// them under plain names: folders (no "." or ".."), songs, archives and
// playlists. False, with the system's error set, when it cannot be read.
bool ListFolder(const std::string& path, std::vector<ListEntry>* rows)
{
    rows->clear();
    char archive[MAX_PATH] = "", inside[MAX_PATH] = "";
    // A path inside an archive is listed from the archive's members in the reader's current
    // folder. Other paths are listed through FindFirstFileA.
    if (SplitArchivePath(path.c_str(), archive, inside)) {
        ArchiveReader reader;
        if (!reader.OpenArchive(archive, 1)) return false;
        reader.SetFolder(inside);
        WIN32_FIND_DATAA data;
        while (reader.NextEntry(0, &data)) {
            // Each member is only listed, so it is skipped rather than extracted before the next
            // NextEntry.
            reader.SkipEntry();
            ListEntry row;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                row.kind = EntryKind::Folder;
            } else if (!EntryKindOfName(data.cFileName, true, &row.kind)) {
                continue;
            }
            row.SetFileName(data.cFileName);
            row.SetDisplayName(data.cFileName);
            row.SetFolder(path.c_str());
            // The 64-bit size is rebuilt from its two 32-bit halves, for example high 1 and low 0
            // gives 4 294 967 296.
            row.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            // Archive times are kept as the reader gives them, while disk times below are turned
            // into local time.
            row.modified = data.ftLastWriteTime;
            rows->push_back(row);
        }
        reader.CloseArchive();
        return true;
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(JoinPath(path.c_str(), "*.*").c_str(), &data);
    // An empty folder (no match, ERROR_FILE_NOT_FOUND) counts as read with no rows. Any other
    // failure returns false and leaves GetLastError for Visit to report.
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")) continue;
        ListEntry row;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            row.kind = EntryKind::Folder;
        } else if (!EntryKindOfName(data.cFileName, false, &row.kind)) {
            continue;
        }
        row.SetFileName(data.cFileName);
        row.SetDisplayName(data.cFileName);
        row.SetFolder(path.c_str());
        row.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &row.modified);
        rows->push_back(row);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

// The kinds Visit walks into. Songs are collected separately, and every other kind, playlist files
// among them, is passed over.
bool IsWalkable(EntryKind kind)
{
    return kind == EntryKind::Drive || kind == EntryKind::Folder || kind == EntryKind::RarArchive ||
           kind == EntryKind::RsnArchive || kind == EntryKind::AceArchive || kind == EntryKind::ZipArchive;
}

}  // namespace

// One run of the worker: enumeration and adding, or the tag import.
class AddFilesRun
{
public:
    // The run lives on the interface thread's stack. RunWithDialog does not return before the
    // thread has ended, so the pointer handed to Main stays valid.
    AddFilesRun(PlaylistView& view, RunDialog& dialog, bool import)
        : view_(view), dialog_(dialog), import_(import)
    {
    }

    static DWORD WINAPI Main(void* run)
    {
        static_cast<AddFilesRun*>(run)->Work();
        return 0;
    }

    // What the interface thread sets before the thread starts.
    std::vector<ListEntry> roots;   // the rows to enumerate (rows of the file list or pending entries)
    std::vector<size_t> importIndex;  // import: the entry index of each root
    // Atomic because the interface thread sets it while the worker polls it.
    std::atomic<int> dialogFailed{0};

    // What the interface thread reads afterwards.
    std::vector<std::string> errors;
    bool noSongs = false;
    bool limitReached = false;
    // The first member of each pair indexes roots and importIndex, not the playlist.
    std::vector<std::pair<size_t, ID666TAG>> importedTags;  // import: root position and its tag

private:
    HWND Dialog() const { return dialog_.Window(); }
    bool Cancelled() const { return dialog_.IsCancelled(); }
    void SetText(int control, const char* text) { SetDlgItemTextA(Dialog(), control, text); }
    // Calls the view's runProbe_ hook, when one is set, with the step's name and the dialog
    // window.
    void Probe(const char* step)
    {
        if (view_.runProbe_) view_.runProbe_(step, Dialog());
    }

    void Work()
    {
        // Wait until the dialog is up, or the interface thread gave it up.
        while (WaitForSingleObject(dialog_.ready, 10) == WAIT_TIMEOUT) {
            if (dialogFailed.load()) return;
        }
        // Checked again after the event is seen, so a dialog that failed stops the run either way.
        if (dialogFailed.load()) return;
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(com)) {
            errors.push_back(BuildErrorText(static_cast<DWORD>(com), nullptr, false));
            // Closing the dialog is what lets DoModal return on the interface thread, so this is
            // needed on the error path as well as at the end.
            dialog_.Close();
            return;
        }
        if (import_) {
            Import();
        } else {
            Add();
        }
        CoUninitialize();
        dialog_.Close();
    }

    // --- enumeration ---------------------------------------------------------

    void Enumerate()
    {
        SetText(IDC_PROGRESS_TEXT, "Enumerating files to add...");
        // Holds the identities of the folders currently being walked, from the root down.
        std::vector<std::string> path;
        for (const ListEntry& row : roots) {
            if (Cancelled()) return;
            Visit(row, &path);
        }
    }

    void Visit(const ListEntry& row, std::vector<std::string>* path)
    {
        if (row.kind == EntryKind::Song) {
            ListEntry song = row;
            // Cleared so that Add takes the song, whatever the row carried.
            song.processed = 0;
            collected_.push_back(song);
            return;
        }
        // ".." rows are skipped so that selecting a file list's parent row does not climb out of
        // the folder.
        if (!IsWalkable(row.kind) || !std::strcmp(row.fileName, "..")) return;
        std::string target;
        if (row.kind == EntryKind::Drive) {
            // The drive letter comes from the folder when one is set (PreparePath stores "X:\"
            // there), else from the file name. For example, 'D' gives "D:\".
            const char letter = row.folder[0] ? row.folder[0] : row.fileName[0];
            target = std::string(1, letter) + ":\\";
        } else {
            target = JoinPath(row.folder, row.fileName);
        }
        const std::string identity = FolderIdentity(target);
        // A folder already on the path (a link back up) is not entered again.
        if (std::find(path->begin(), path->end(), identity) != path->end()) return;
        SetText(IDC_PROGRESS_TEXT2, target.c_str());
        std::vector<ListEntry> rows;
        // An unreadable folder adds one quoted error and the walk goes on with its siblings.
        if (!ListFolder(target, &rows)) {
            const DWORD code = GetLastError();
            errors.push_back("\"" + target + "\": " + BuildErrorText(code, nullptr, false));
            return;
        }
        // Pushed only for the folder's own children and popped after them, so only ancestors block
        // entry. A folder reached through two separate branches is walked each time.
        path->push_back(identity);
        Probe("enumerate");
        for (const ListEntry& child : rows) {
            if (Cancelled()) break;
            Visit(child, path);
        }
        path->pop_back();
    }

    // --- adding --------------------------------------------------------------

    void Add()
    {
        Enumerate();
        if (Cancelled()) return;
        // RunAddWorker shows the "no files" message from this flag once the run is over.
        if (collected_.empty()) {
            noSongs = true;
            return;
        }
        SetText(IDC_PROGRESS_TEXT, "Adding files...");
        SetText(IDC_PROGRESS_TEXT2, "");
        HWND bar = GetDlgItem(Dialog(), IDC_PROGRESS_BAR);
        // One step per collected song, whether it is added directly or through AddArchive.
        SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(collected_.size()));
        SendMessageA(bar, PBM_SETSTEP, 1, 0);
        ShowWindow(bar, SW_SHOW);
        size_t oldCount = 0;
        // The lambda captures by reference and oldCount is read later. The view stays unredrawn
        // and unsynced until Finish turns both back on.
        view_.RunOnViewThread([&] {
            view_.SetRedraw(FALSE);
            view_.SetSyncItems(0);
            oldCount = view_.Entries().size();
        });
        const bool readTags = theApp.settings.readId666Tags != 0;
        bool stop = false;
        for (size_t next = 0; !stop && !Cancelled();) {
            while (next < collected_.size() && collected_[next].processed) ++next;
            if (next >= collected_.size()) break;
            ListEntry& song = collected_[next];
            char archive[MAX_PATH] = "";
            // With tag reading on, a song inside an archive brings in every collected song of that
            // archive in one extraction pass. With it off, archived songs are added one by one
            // without extraction.
            if (readTags && SplitArchivePath(song.folder, archive, nullptr)) {
                stop = !AddArchive(archive);
            } else {
                SetText(IDC_PROGRESS_TEXT2, song.fileName);
                SendMessageA(bar, PBM_STEPIT, 0, 0);
                ListEntry copy = song;
                copy.inArchive = SplitArchivePath(song.folder, nullptr, nullptr) ? 1 : 0;
                copy.useExtractedCopy = 0;
                // Only songs on disk whose tag is not yet loaded are read here; archived songs
                // stay untagged.
                if (readTags && !copy.inArchive && !copy.tagLoaded) copy.LoadTag();
                stop = !Append(copy);
                // Marked even when Append fails; stop then ends the loop anyway.
                song.processed = 1;
            }
        }
        collected_.clear();
        ShowWindow(Dialog(), SW_HIDE);
        // New songs were appended after oldCount, so Finish works only on that range.
        view_.RunOnViewThread([&] { Finish(static_cast<int>(oldCount)); });
    }

    // Adds a song whose tag has been read (or could not be); false when the
    // playlist is full.
    bool Append(const ListEntry& song)
    {
        Probe("add");
        bool added = false;
        view_.RunOnViewThread([&] {
            // Checked on the view's thread against the current count. A full playlist leaves added
            // false, and limitReached later produces the message in RunAddWorker.
            if (view_.Entries().size() >= kMaxPlaylistEntries) return;
            view_.MyListView::Add(song, -1);
            view_.Model().SetSaved(0);
            added = true;
        });
        if (!added) limitReached = true;
        return added;
    }

    // Every collected song of one archive, extracted in one pass over its
    // members. False when the run must end (the archive cannot be opened,
    // the playlist is full).
    bool AddArchive(const char* archive)
    {
        // For example, "C:\Music\Set.rsn" gives the prefix "c:\music\set.rsn\".
        const std::string prefix = Lower(std::string(archive) + "\\");
        // Maps a lowercased full path to the indices of the collected songs with that path. A song
        // collected twice queues two indices.
        std::unordered_map<std::string, std::vector<size_t>> wanted;
        for (size_t i = 0; i < collected_.size(); ++i) {
            ListEntry& song = collected_[i];
            if (song.processed) continue;
            char full[MAX_PATH];
            if (!song.GetFullPath(full)) continue;
            const std::string key = Lower(full);
            if (key.compare(0, prefix.size(), prefix) == 0) wanted[key].push_back(i);
        }
        HWND bar = GetDlgItem(Dialog(), IDC_PROGRESS_BAR);
        ArchiveReader reader;
        // An archive that cannot be opened ends the whole add: Add stops, and its remaining songs
        // are not added.
        if (!reader.OpenArchive(archive, 0)) {
            errors.push_back(std::string("Failed to open archive: \"") + archive + "\"");
            return false;
        }
        const std::string temporaryFolder = TemporaryFolder();
        WIN32_FIND_DATAA member;
        bool ok = true;
        while (ok && !Cancelled() && reader.NextEntry(1, &member)) {
            // A member matches only when its lowercased name equals a key, that is, the full path
            // including the archive prefix.
            auto found = wanted.find(Lower(member.cFileName));
            if (found == wanted.end() || found->second.empty()) {
                reader.SkipEntry();
                continue;
            }
            // Each matching member takes one index from the front. For a song queued twice, the
            // second index stays and is added without a tag after the pass.
            const size_t index = found->second.front();
            found->second.erase(found->second.begin());
            ListEntry song = collected_[index];
            collected_[index].processed = 1;
            SetText(IDC_PROGRESS_TEXT2, song.fileName);
            SendMessageA(bar, PBM_STEPIT, 0, 0);
            song.inArchive = 1;
            song.useExtractedCopy = 0;
            char temporary[MAX_PATH] = "";
            // No temporary file, no extraction: the song comes without its tag.
            // (Extraction moves past a RAR or ACE member itself, not a ZIP
            // member: the skip after it is for ZIP.)
            if (!temporaryFolder.empty() && GetTempFileNameA(temporaryFolder.c_str(), "", 0, temporary)) {
                if (reader.ExtractEntry(temporary)) {
                    song.useExtractedCopy = 1;
                    // The extracted path is set so that LoadTag reads the extracted copy.
                    song.SetExtractedPath(temporary);
                    song.LoadTag();
                }
                DeleteFileA(temporary);
            }
            reader.SkipEntry();
            // The copy has been deleted, so the entry is stripped of the extracted and playable
            // paths before it goes into the playlist.
            song.useExtractedCopy = 0;
            song.extractedPath[0] = '\0';
            song.playablePath[0] = '\0';
            ok = Append(song);
        }
        reader.CloseArchive();
        if (!ok) return false;
        // On cancel the leftovers are not added; true is returned and Add's own Cancelled check
        // ends its loop.
        if (Cancelled()) return true;
        // Songs no member matched: added once, without a tag.
        for (auto& [key, indices] : wanted) {
            for (size_t index : indices) {
                ListEntry song = collected_[index];
                collected_[index].processed = 1;
                song.inArchive = 1;
                song.useExtractedCopy = 0;
                SendMessageA(bar, PBM_STEPIT, 0, 0);
                if (!Append(song)) return false;
            }
        }
        return true;
    }

    // On the view's thread: the new songs sorted by name among themselves,
    // shown at once, filtered and sorted as the view is.
    void Finish(int oldCount)
    {
        view_.SetSyncItems(1);
        const int newCount = view_.GetEntryCount();
        if (newCount > oldCount) {
            // Only the new rows are sorted by name and inserted into the control; the rows before
            // oldCount are untouched.
            view_.SortRange(oldCount, newCount - 1);
            view_.InsertItems(oldCount, newCount - 1);
        }
        view_.Model().Observer().ApplyFilter();
        char column[50];
        CopyText(column, sizeof(column), view_.GetSortColumn());
        // An empty sort column means the view is unsorted, and no re-sort happens.
        if (column[0]) view_.SortBy(column, view_.GetSortAscending());
        if (theApp.settings.autoSizePlaylistColumns) view_.ResizeColumns(-1);
        view_.SetRedraw(TRUE);
        if (HWND window = WindowObject::GetHandle(&view_)) InvalidateRect(window, nullptr, TRUE);
        const int selected = view_.GetFirstSelectedItem();
        // Keeps the first selected row, or selects row 0 when none was selected.
        view_.SelectOnly(selected >= 0 ? selected : 0);
        theApp.mainWindow.UpdateTitle();
    }

    // --- tag import -----------------------------------------------------------

    void Import()
    {
        SetText(IDC_PROGRESS_TEXT, "Importing ID666 tags...");
        HWND bar = GetDlgItem(Dialog(), IDC_PROGRESS_BAR);
        SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(roots.size()));
        SendMessageA(bar, PBM_SETSTEP, 1, 0);
        ShowWindow(bar, SW_SHOW);
        const std::string temporaryFolder = TemporaryFolder();
        // Grouping an archive marks its later roots done, so the outer loop skips them.
        std::vector<char> done(roots.size(), 0);
        for (size_t i = 0; i < roots.size() && !Cancelled(); ++i) {
            if (done[i]) continue;
            const ListEntry& song = roots[i];
            char archive[MAX_PATH] = "";
            // Songs not inside an archive have their tag read directly. Only the copy is changed
            // before LoadTag; the root stays as recorded.
            if (!song.inArchive || !SplitArchivePath(song.folder, archive, nullptr)) {
                done[i] = 1;
                SetText(IDC_PROGRESS_TEXT2, song.fileName);
                SendMessageA(bar, PBM_STEPIT, 0, 0);
                ListEntry copy = song;
                copy.inArchive = 0;
                copy.playablePath[0] = '\0';
                // A tag is recorded only when LoadTag succeeds, keyed by the root position i.
                if (copy.LoadTag()) importedTags.emplace_back(i, copy.tag);
                Probe("import");
                continue;
            }
            // Every song of this archive in one pass over its members.
            std::unordered_map<std::string, std::vector<size_t>> wanted;
            const std::string prefix = Lower(std::string(archive) + "\\");
            // Starts at i because every earlier root is already done.
            for (size_t j = i; j < roots.size(); ++j) {
                char full[MAX_PATH];
                if (done[j] || !roots[j].inArchive || !roots[j].GetFullPath(full)) continue;
                const std::string key = Lower(full);
                if (key.compare(0, prefix.size(), prefix) == 0) {
                    wanted[key].push_back(j);
                    // Marked done while grouping, so a root whose member is missing or unreadable
                    // gets no tag and is not tried again.
                    done[j] = 1;
                }
            }
            char located[MAX_PATH] = "";
            ArchiveReader reader;
            // The archive is looked up through LocateFile relative to the current playlist. On
            // failure its grouped roots stay done without a tag.
            if (!LocateFile(archive, GetCurrentPlaylistPath(), located) || !reader.OpenArchive(located, 0)) {
                errors.push_back(std::string("Failed to open archive: \"") + archive + "\"");
                continue;
            }
            const std::string locatedPrefix = Lower(std::string(located) + "\\");
            WIN32_FIND_DATAA member;
            while (!Cancelled() && reader.NextEntry(1, &member)) {
                std::string key = Lower(member.cFileName);
                // Member names begin with the located path and are rewritten onto the recorded
                // prefix. For example, located "e:\new\a.rsn" with member "e:\new\a.rsn\x.spc"
                // gives the key "d:\old\a.rsn\x.spc" when the song was recorded under
                // "d:\old\a.rsn".
                if (key.compare(0, locatedPrefix.size(), locatedPrefix) == 0) key = prefix + key.substr(locatedPrefix.size());
                auto found = wanted.find(key);
                char temporary[MAX_PATH] = "";
                // Unwanted members, or any member when no temporary file can be made, are skipped.
                // Those songs keep their old tag, and the bar does not step for them.
                if (found == wanted.end() || found->second.empty() || temporaryFolder.empty() ||
                    !GetTempFileNameA(temporaryFolder.c_str(), "", 0, temporary)) {
                    reader.SkipEntry();
                    continue;
                }
                const size_t j = found->second.front();
                found->second.erase(found->second.begin());
                SetText(IDC_PROGRESS_TEXT2, roots[j].fileName);
                SendMessageA(bar, PBM_STEPIT, 0, 0);
                ID666TAG tag{};
                // A tag is recorded only when both extraction and Tessiva_LoadID666Tag succeed.
                if (reader.ExtractEntry(temporary) && Tessiva_LoadID666Tag(temporary, &tag)) {
                    importedTags.emplace_back(j, tag);
                }
                reader.SkipEntry();
                DeleteFileA(temporary);
            }
            reader.CloseArchive();
        }
    }

    PlaylistView& view_;
    RunDialog& dialog_;
    bool import_;
    // Filled by Visit and used only by Add, which clears it at the end.
    std::vector<ListEntry> collected_;
};

// ---------------------------------------------------------------------------
// Pending paths

int PlaylistView::PreparePath(const char* source)
{
    // Returns 1 when an entry was put on pending_, and 0 for any path it rejects.
    if (!source || !*source) return 0;
    char path[MAX_PATH] = "";
    CopyText(path, sizeof(path), source);
    if (lstrcmpiA(ExtensionOf(path), ".lnk") == 0) {
        char target[MAX_PATH] = "";
        // A shortcut is replaced by its target. A failed resolution or an empty target rejects the
        // path.
        if (FAILED(ResolveShortcut(path, target, sizeof(target))) || !target[0]) return 0;
        CopyText(path, sizeof(path), target);
    }
    // Wildcard patterns are rejected rather than expanded.
    if (std::strpbrk(path, "*?")) return 0;
    ListEntry entry;
    const size_t length = std::strlen(path);
    const bool letter = std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
    // "D:" and "D:\" become a Drive entry whose folder is "D:\".
    if (letter && (length == 2 || (length == 3 && path[2] == '\\'))) {
        entry.kind = EntryKind::Drive;
        const char root[4] = {path[0], ':', '\\', '\0'};
        entry.SetFolder(root);
        pending_.push_back(entry);
        return 1;
    }
    // The folder part, without a trailing '\' unless it is a drive root.
    std::string folder = path, name;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    const size_t slash = folder.find_last_of('\\');
    // A path with no backslash, such as a bare relative name, is rejected.
    if (slash == std::string::npos) return 0;
    name = folder.substr(slash + 1);
    folder.resize(slash);
    // For example, "C:\a.spc" leaves the folder "C:", which is turned back into the root "C:\".
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    if (name.empty()) return 0;
    bool directory = false;
    char archive[MAX_PATH];
    const std::string whole = folder + (folder.back() == '\\' ? "" : "\\") + name;
    // The disk is consulted when the path is not inside an archive, or is the archive file itself.
    // A member inside an archive gets no size or time and is classified by its name alone.
    if (!SplitArchivePath(path, archive, nullptr) || lstrcmpiA(archive, whole.c_str()) == 0) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(whole.c_str(), &data);
        // A path that does not exist is rejected.
        if (find == INVALID_HANDLE_VALUE) return 0;
        FindClose(find);
        directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &entry.modified);
    }
    if (directory) {
        entry.kind = EntryKind::Folder;
    } else if (!EntryKindOfName(name.c_str(), false, &entry.kind) || entry.kind == EntryKind::Folder ||
               entry.kind == EntryKind::Drive) {
        return 0;
    }
    entry.SetFolder(folder.c_str());
    entry.SetFileName(name.c_str());
    entry.SetDisplayName(name.c_str());
    pending_.push_back(entry);
    return 1;
}

// ---------------------------------------------------------------------------
// Runs

namespace {

// Runs the dialog of a run while its worker works; waits for the thread,
// serving the calls it still sends. False when no thread could be started.
bool RunWithDialog(PlaylistView& view, RunDialog& dialog, AddFilesRun& run, ProgressDialog** running)
{
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, &AddFilesRun::Main, &run, 0, &threadId);
    if (!thread) {
        ReportError(WindowObject::GetHandle(&view), false, nullptr);
        return false;
    }
    *running = &dialog;
    HINSTANCE module = theApp.instance ? theApp.instance : GetModuleHandleA(nullptr);
    // The filter, Find and Go To dialogs scan the entries the worker appends
    // to: they wait for the end of the run.
    theApp.mainWindow.Filter().EnableDialogs(false);
    // DoModal blocks until the worker closes the dialog. On -1 the error is recorded and
    // dialogFailed lets the worker's wait loop exit.
    if (dialog.DoModal(IDD_PROGRESS, &view, module) == -1) {
        run.errors.push_back("The progress dialog could not be shown: " +
                             BuildErrorText(GetLastError(), nullptr, false));
        run.dialogFailed.store(1);
    }
    *running = nullptr;
    // After the dialog ends, the worker may still be sending messages to this thread through
    // RunOnViewThread or SetDlgItemTextA. Waiting with QS_SENDMESSAGE and peeking with
    // PM_QS_SENDMESSAGE serves those sent messages without taking posted ones. A plain wait here
    // could block both threads on each other.
    for (;;) {
        const DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        // Only a sent message (WAIT_OBJECT_0 + 1) keeps the loop going; the thread's end or a
        // failure ends it.
        if (wait != WAIT_OBJECT_0 + 1) break;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread);
    theApp.mainWindow.Filter().EnableDialogs(true);
    return true;
}

}  // namespace

int PlaylistView::RunAddWorker(int fromFileList, int allItems)
{
    // Only one run at a time: a second request beeps and returns 0.
    if (adding_.load()) {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    HWND owner = GetHandle(&theApp.mainWindow) ? GetHandle(&theApp.mainWindow) : handle;
    if (!fromFileList) {
        for (const ListEntry& entry : pending_) {
            // The first pending playlist file replaces the whole request. The pending list is
            // dropped, the user may be asked to save, and that playlist is loaded instead.
            if (entry.kind != EntryKind::PlaylistFile) continue;
            const std::string path = JoinPath(entry.folder, entry.fileName);
            pending_.clear();
            if (!model_.IsSaved() && GetHandle(&theApp.mainWindow) && !theApp.mainWindow.QuerySave()) return 0;
            const int loaded = LoadPlaylist(path.c_str());
            if (!loaded) ReportError(owner, false, ("Failed to load \"" + path + "\".").c_str());
            return loaded;
        }
    }
    EndEdit();
    RunDialog dialog;
    AddFilesRun run(*this, dialog, false);
    FileList* files = fileList_ ? fileList_ : &theApp.mainWindow.GetFileList();
    if (fromFileList) {
        const int count = files->GetItemCount();
        for (int item = 0; item < count; ++item) {
            // Only selected rows are taken unless allItems is set.
            if (!allItems && !(files->GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED)) continue;
            if (const ListEntry* row = files->GetEntryOfItem(item)) run.roots.push_back(*row);
        }
    } else {
        run.roots = pending_;
    }
    fromFileList_ = fromFileList;
    allItems_ = allItems;
    collected_.clear();
    BusyHost* busy = GetBusyHost();
    // The busy state is restored to what it was before, not simply cleared.
    const bool wasBusy = busy && busy->IsBusy();
    if (busy) busy->SetBusy(true);
    adding_.store(1);
    const bool ran = RunWithDialog(*this, dialog, run, &runDialog_);
    adding_.store(0);
    // Pending paths are dropped whether or not the run could start.
    pending_.clear();
    if (busy) busy->SetBusy(wasBusy);
    if (!ran) return 0;
    if (run.limitReached) {
        run.errors.push_back("The playlist holds at most 250000 songs: the rest were not added.");
    }
    if (!run.errors.empty()) {
        std::string text;
        // All errors of the run are joined with newlines into one report.
        for (const std::string& error : run.errors) text += (text.empty() ? "" : "\n") + error;
        ReportError(owner, false, text.c_str());
    }
    if (run.noSongs) {
        MessageBoxA(owner, "No SPC files were found to be added.", theApp.productName, MB_ICONWARNING | MB_OK);
    }
    // A close requested during the run is carried out only now, after the results have been
    // reported.
    if (closeAfterRun_ && GetHandle(&theApp.mainWindow)) {
        closeAfterRun_ = 0;
        PostMessageA(GetHandle(&theApp.mainWindow), WM_CLOSE, 0, 0);
    }
    return 1;
}

void PlaylistView::ImportTags()
{
    std::vector<ListEntry>& entries = Entries();
    // Returns silently with no entries or while a run is on.
    if (entries.empty() || adding_.load()) return;
    EndEdit();
    BusyScope busy("Importing ID666 tags...");
    RunDialog dialog;
    AddFilesRun run(*this, dialog, true);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind != EntryKind::Song) continue;
        run.roots.push_back(entries[i]);
        // Records each root's playlist position so the tags can be written back afterwards.
        run.importIndex.push_back(i);
    }
    // Full paths captured before the run. A tag is applied only if the entry at the recorded index
    // still has the same path, compared case-insensitively.
    std::vector<std::string> paths;
    for (const ListEntry& song : run.roots) {
        char full[MAX_PATH] = "";
        song.GetFullPath(full);
        paths.emplace_back(full);
    }
    adding_.store(1);
    const bool ran = RunWithDialog(*this, dialog, run, &runDialog_);
    adding_.store(0);
    if (!ran) return;
    // The entries may not have moved meanwhile; each tag goes back to the
    // song it was read for.
    int changed = 0;
    for (const auto& [root, tag] : run.importedTags) {
        const size_t index = run.importIndex[root];
        // The list may have shrunk during the run.
        if (index >= entries.size()) continue;
        char full[MAX_PATH] = "";
        entries[index].GetFullPath(full);
        if (lstrcmpiA(full, paths[root].c_str()) != 0) continue;
        // Only real differences count as changes, so the playlist is marked unsaved only when a
        // tag actually differs.
        if (std::memcmp(&entries[index].tag, &tag, sizeof(tag)) != 0) ++changed;
        entries[index].tag = tag;
        entries[index].tagLoaded = 1;
    }
    if (changed) model_.SetSaved(0);
    if (handle) InvalidateRect(handle, nullptr, TRUE);
    if (theApp.settings.autoSizePlaylistColumns) ResizeColumns(-1);
    theApp.mainWindow.UpdateTitle();
    if (!run.errors.empty()) {
        std::string text;
        for (const std::string& error : run.errors) text += (text.empty() ? "" : "\n") + error;
        ReportError(GetHandle(&theApp.mainWindow) ? GetHandle(&theApp.mainWindow) : handle, false, text.c_str());
    }
}

void PlaylistView::RequestCloseAfterRun()
{
    // RunAddWorker acts on this flag after its run. When a run's dialog is up, an IDCANCEL command
    // cancels it, so the run ends first.
    closeAfterRun_ = 1;
    if (runDialog_) {
        if (HWND window = GetHandle(runDialog_)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    }
}
