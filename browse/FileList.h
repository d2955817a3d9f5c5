// The file list (control 15): the left list pane. It shows one level at a
// time: the drives at the top level, the folders and supported files of a
// folder on disk, or the folders and songs inside a ZIP, RAR (".rsn") or ACE
// archive. Activating a row enters a drive, folder or archive, adds or plays
// a song, or loads a playlist file. The main window owns it and answers its
// FileListHost; the add-files worker drives it from its own thread (plain
// names, no item synchronisation) to walk folders.
//
// The current folder is empty at the top level, "X:\" for a drive root, an
// absolute path without a trailing '\' otherwise, and for a folder inside an
// archive the archive's path followed by the path inside it
// (D:\Music\Pack.rar\Disc 1). The in-archive fields are always derived from
// it with SplitArchivePath.
#pragma once
#include <windows.h>

#include "listctl/MyListView.h"

// What the file list needs from the window around it. A host with no
// location bar and no commands answers until the main window installs its own
// (tests install recording ones).
class FileListHost
{
public:
    virtual ~FileListHost() = default;
    // A notified folder change: the location bar shows the folder.
    virtual void ShowLocation(const char* /*folder*/) {}
    // A playback command (3 Add, 7 Play) of the toolbar object.
    virtual void RunCommand(int /*command*/) {}
    // The save question of an unsaved playlist; false when the user cancels
    // or a save that was asked for did not finish.
    virtual bool QuerySave() { return true; }
    // Loads a playlist file into the playlist; false on failure.
    virtual bool LoadPlaylist(const char* /*path*/) { return false; }
};

// The type text of a drive row for a GetDriveType result, and whether the
// row shows the drive's capacity (fixed, network and RAM drives).
const char* DriveTypeText(UINT driveType, bool* hasCapacity);

class FileList : public MyListView
{
public:
    // Context menu choices.
    enum Choice : int {
        kOpen = 1, kPlayOrAdd = 2, kSelectAll = 3,
        kColumnName = 4, kColumnSize = 5, kColumnType = 6, kColumnModified = 7,
        kSortName = 8, kSortSize = 9, kSortType = 10, kSortModified = 11,
        kAscending = 12, kDescending = 13, kResizeColumns = 14, kHide = 15,
    };

    FileList();

    void SetHost(FileListHost* host);
    FileListHost& Host() { return *host_; }

    // Creates the control (control 15) and hides it unless shown is set.
    bool CreateFileList(WindowObject* parentObject, bool shown);
    // The start of the view: icon list (false when it cannot be made), stored
    // settings and columns, the folder (the top level when it cannot be
    // entered), sorted and sized, first row selected.
    bool Prepare(const char* folder);

    // --- listing; usable from the add-files worker's thread ------------------
    // Resolves path (absolute, relative to the current folder, "\x" on the
    // current drive, "X:", "..", "."; null or empty: the top level) and makes
    // it current. A disk folder must exist and be enterable; a folder inside
    // an archive is accepted unchecked, but an archive entered from outside
    // must open. False, with nothing changed, when it cannot be entered, when
    // the result would be relative or longer than 259 characters, or when the
    // path holds characters no folder name has; GetLastError tells why and
    // ArchiveOpenFailed tells an archive that would not open. With notify
    // and without plain names the host shows the new folder.
    bool ChangeFolder(const char* path, bool notify);
    // At the top level: one Drive row per logical drive, in letter order.
    void ListDrives();
    // Below the top level: the folder rows, ".." first (made up when the
    // folder has none), then NameOrder.
    void ListFolders();
    // Below the top level: the supported file rows in NameOrder.
    void ListFiles();
    // Plain names: rows named by their file names, no shell information, no
    // location shown. The add-files worker sets it while it walks.
    void SetPlainNames(int flag) { plainNames_ = flag ? 1 : 0; }
    int GetPlainNames() const { return plainNames_; }
    // 1: an item's lParam names its entry; 0: item i is entry i (the worker).
    void SetMapItems(int flag) { mapItems = flag ? 1 : 0; }
    int GetMapItems() const { return mapItems; }

    const char* GetCurrentFolder() const { return currentFolder_; }
    bool InArchive() const { return inArchive_ != 0; }
    const char* GetArchivePath() const { return archivePath_; }
    const char* GetFolderInArchive() const { return folderInArchive_; }
    // The last ChangeFolder failed because an archive would not open; the
    // archive's path.
    bool ArchiveOpenFailed() const { return archiveFailed_ != 0; }
    const char* GetFailedArchive() const { return failedArchive_; }

    // --- the interface thread ----------------------------------------------
    // A complete listing: redraw off, clear, drives, folders, files, sorted by
    // the view's column and order, columns sized when "Auto-size playlist
    // columns" is on, redraw on.
    void Reload();
    // F5: the same folder read again, the remembered first selected row
    // selected again, columns sized.
    void Refresh();
    // Selects and focuses the first row whose file name is name (any case);
    // selects nothing when there is none. True when found.
    bool SelectByFileName(const char* name);
    // The file name that a step up from the current folder should select:
    // the folder left ("X:\" for a drive root); empty at the top level.
    void FolderBeingLeft(char* buffer, size_t capacity) const;
    // Tells the user why the last ChangeFolder failed (owner: the parent).
    void ReportChangeFailure();

    // By the row's kind: a drive, folder or archive is entered (Shift: Add),
    // a song added (Shift: played), a playlist file loaded.
    void Activate(int item) override;
    void ActivateRow(int item, bool shift);

    // The pop-up menu at a point in client coordinates; the choice is carried
    // out. The target row is the selected row, else the focused row.
    void ShowContextMenu(POINT point);
    // The menu as it would be shown for the target row (-1: none); the caller
    // destroys it.
    HMENU BuildContextMenu(int target);
    void RunContextChoice(int choice, int target);
    int ContextTarget();

    // The shell's system icon index of a folder path, open or closed; a path
    // into an archive asks by attributes once it is inside it.
    static int PathIconIndex(const char* path, bool open);

    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override;

private:
    struct Listing;
    bool Resolve(const char* path, char* result) const;
    void DeriveArchiveFields();
    void ShowRowMenuFromKeyboard();
    void EnterRow(const ListEntry& entry);
    void LoadPlaylistRow(const ListEntry& entry);
    void ToggleColumn(const char* name);
    void ChooseSortColumn(const char* name);
    void RebuildView(bool sort);
    void FillShellInfo(ListEntry& entry, const char* fullPath, DWORD attributes, bool byAttributes);

    FileListHost defaultHost_;
    FileListHost* host_;
    char currentFolder_[MAX_PATH];
    int plainNames_;
    int inArchive_;
    char archivePath_[MAX_PATH];
    char folderInArchive_[MAX_PATH];
    int archiveFailed_;
    char failedArchive_[MAX_PATH];
    DWORD failureCode_;
};
