// The playlist view (control 16): the right list pane. A MyListView that
// shows its PlaylistModel: the model holds the entries (the view works on
// the model's vector, never a copy), the play settings and the file identity,
// and tells the view through a PlaylistObserver when its entries or skin
// change. The view adds in-place editing with the slow second click, its
// context menu, the playlist operations of the menu and toolbar (remove,
// clear, shuffle, tag import and export) and the add-files worker's runs
// (playlist/AddFilesWorker.cpp). Owned by the main window.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listctl/MyListView.h"
#include "playlist/PlaylistModel.h"

class FileList;
class ProgressDialog;

// A random order of 0..n-1 drawn from the program's generator: up to 32768
// items by rejection (each draw mod n until unused), beyond that Fisher-Yates
// with 30-bit indices from two draws (a draw in the biased tail is redrawn).
std::vector<int> ShufflePermutation(int n);

class PlaylistView : public MyListView
{
public:
    // Context menu commands.
    enum MenuCommand : int {
        kMenuPlay = 1,
        kMenuRemove = 2,
        kMenuEdit = 3,
        kMenuSelectAll = 4,
        kMenuColumnFirst = 5,    // 5..14: show or hide a column
        kMenuSortFirst = 15,     // 15..24: sort by a column
        kMenuAscending = 25,
        kMenuDescending = 26,
        kMenuResize = 27,
        kMenuProperties = 28,
        kMenuHide = 29,
    };
    static constexpr UINT_PTR kEditTimer = 1;

    PlaylistView();
    ~PlaylistView() override;

    // Creates the control (control 16) and hides it unless shown is set.
    bool CreatePlaylistView(WindowObject* parentObject, bool shown);

    PlaylistModel& Model() { return model_; }

    // A new untitled playlist with the default play settings.
    void ResetPlaylist();
    // 1 loaded, 0 failed (the playlist is then as it was or empty).
    int LoadPlaylist(const char* path);
    // Writes the playlist to its own file; 0 for an untitled playlist or a
    // failed write.
    int SaveToOwnFile();

    // --- the add-files worker (AddFilesWorker.cpp) --------------------------
    // Puts one path on the pending list: a song, playlist, folder, drive root
    // ("X:" or "X:\") or archive, also through a ".lnk" shortcut. 0 (nothing
    // added) for a missing path, a shortcut that does not resolve, wildcards
    // or an extension the lists do not take.
    int PreparePath(const char* path);
    void ClearPending() { pending_.clear(); }
    const std::vector<ListEntry>& Pending() const { return pending_; }
    // Adds what the file list shows (fromFileList 1: its selected rows, or all
    // with allItems 1) or the pending list, walking folders and archives on a
    // worker thread behind the progress dialog. A pending playlist is loaded
    // instead (the save question first when the playlist has unsaved
    // changes). 1 done (also cancelled), the load's result for a playlist, 0
    // when no run could be made (one already runs, no thread, no dialog).
    int RunAddWorker(int fromFileList, int allItems);
    // True while a run is under way (its dialog is up).
    bool IsAdding() const { return adding_ != 0; }
    // The open progress dialog of a run, or null: a close of the main window
    // presses its Cancel and closes after the run.
    ProgressDialog* RunningDialog() { return runDialog_; }
    // A close of the main window during a run: Cancel is pressed, and the
    // window is closed again once the run is over.
    void RequestCloseAfterRun();
    // Where the worker's walk reads folders: the main window's file list
    // unless set (tests set their own).
    void SetFileList(FileList* fileList) { fileList_ = fileList; }
    // Called on the worker's thread at each folder entered ("enumerate") and
    // before each song is added ("add"), with the progress dialog: lets tests
    // act at a known point of a run.
    using RunProbe = std::function<void(const char* step, HWND dialog)>;
    void SetRunProbe(RunProbe probe) { runProbe_ = std::move(probe); }

    // --- operations --------------------------------------------------------
    // Removes the selected items in one pass (the playing song kept current,
    // or playback stopped when it goes), selects the item at the first
    // removed position.
    void RemoveSelected();
    // Clears, auto-sizes and updates the title.
    void ClearPlaylist();
    // Shows the shown entries in a random item order (the vector keeps its
    // order); the sort arrow goes.
    void Shuffle();
    // Reads every song's tag again from its file (also with "Read ID666
    // tags" off), behind the progress dialog; songs keep their places, those
    // that cannot be read and those after a Cancel keep their old tags.
    void ImportTags();
    // Writes every song's tag into its file (songs in archives and songs
    // whose tag was never read are skipped); failures are listed in one box.
    void ExportTags();
    // Opens the Playlist Properties dialog; false when it cannot be shown.
    bool ShowProperties();
    // Shows exactly the columns whose flag is set (ten flags in the order of
    // the column table: File, Title, ... Fade). Each column shown moves those
    // at or after its place one up, each one hidden those after it one down,
    // so the order stays dense. When any changed: the table is stored, the
    // filter dialog's fields follow and the items are built again (filter,
    // sort, auto-size, the selected row kept). True when any changed.
    bool ShowColumns(const int32_t* visible);
    // The context menu at a point in screen coordinates; the sub-item under
    // it is the one Edit opens.
    void ShowContextMenu(POINT screen);
    // Carries out a context menu command (clickPoint in client coordinates,
    // for Edit).
    void RunMenuCommand(int command, POINT clickPoint);
    // The pending cell of a slow second click (-1 when none).
    int PendingEditItem() const { return pendingItem_; }

    // Songs only; reads the tag first when "Read ID666 tags" is on.
    int Add(const ListEntry& entry, int position) override;
    void RemoveAt(int item) override;
    void Clear() override;
    // Stops playback, makes this the current list, plays.
    void Activate(int item) override;
    int EditCell(int item, const char* column, const char* text) override;
    void OnHeaderClick(int column) override;

    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override;
    LRESULT OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT keys) override;
    LRESULT OnTimer(HWND window, UINT_PTR timer) override;

    // Runs a call on the view's thread and waits for it (the worker's way to
    // change the lists); a call made on that thread runs at once.
    void RunOnViewThread(const std::function<void()>& call);

    // The filter (PlaylistViewFilter.cpp). Shows the items of only those
    // entries whose cells match the fields (ten texts of 100 bytes in the
    // order of kFilterFieldNames) of the shown columns: all of them
    // (relation 0 And; any value but 1 reads as And) or any (1 Or); with
    // no field to evaluate every entry is shown. Stores the fields and
    // switches, keeps the first selected song selected (else item 0) and
    // stops playback when the playing song lost its item. Returns the
    // number of items; 0 and nothing done when "Playlist filter active" is 0.
    int ApplyFilter(const char (*fields)[100], int wholeWord, int matchCase, int relation);
    // ApplyFilter with the stored fields and switches.
    int ApplyStoredFilter();
    // One item for every entry, in vector order; the number of items.
    int ShowAllEntries();

private:
    class Observer;
    friend class AddFilesRun;

    void ToggleColumn(int column);
    void SortFromMenu(int column);
    // Deletes and inserts every item again (entry-vector order), re-applies
    // the filter, then selects the remembered position.
    void RebuildItems(bool sorted);
    void HandPlayerTimes(const ListEntry& entry);
    void StopPlayback();
    void OpenContextMenuFromKey();
    // Reads every song's tag on a worker; applies what was read.
    void RunImport();

    PlaylistModel model_;
    std::unique_ptr<Observer> observer_;
    std::vector<ListEntry> pending_;
    std::vector<ListEntry> collected_;
    FileList* fileList_;
    int fromFileList_;
    int allItems_;
    std::atomic<int> adding_;
    ProgressDialog* runDialog_;
    int pendingItem_;
    int pendingColumn_;
    int menuOpen_;
    int closeAfterRun_;
    RunProbe runProbe_;
};
