// PlaylistView: entries in and out, in-place editing and its slow second
// click, the messages of the view. The context menu, sorting, shuffling and
// the tag operations are in PlaylistViewMenu.cpp, the add-files worker in
// AddFilesWorker.cpp.
#include "playlist/PlaylistView.h"

#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/WarningDialog.h"
#include "listctl/MyEdit.h"
#include "resource.h"

namespace {

// A call the worker hands the view's thread (lParam: the std::function).
constexpr UINT kRunCallMessage = WM_APP + 5;

// Compares column names without regard to case, so "length" and "Length" name the same column.
bool SameColumn(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

}  // namespace

// The model's view of the playlist window.
class PlaylistView::Observer : public PlaylistObserver
{
public:
    // The view owns this observer through observer_, so the reference it holds lives exactly as
    // long as the observer does.
    explicit Observer(PlaylistView& view) : view_(view) {}

    void SetRedraw(bool on) override { view_.SetRedraw(on ? TRUE : FALSE); }
    // The editor is closed and this list's playback is stopped before the control loses its items,
    // so neither is left pointing at a row that no longer exists.
    void OnClearing() override
    {
        view_.EndEdit();
        GetListViewHost().StopIfPlaying(&view_);
        if (view_.handle) ListView_DeleteAllItems(view_.handle);
    }
    // Stamps each added entry with its vector index, the playlist's id, processed 1 and painted 0.
    // The loop also stops at the vector's end, so a count that runs past it is cut short.
    void OnEntriesAdded(size_t first, size_t count) override
    {
        std::vector<ListEntry>& entries = view_.Entries();
        for (size_t i = first; i < first + count && i < entries.size(); ++i) {
            entries[i].listIndex = static_cast<int32_t>(i);
            entries[i].ownerListId = kPlaylistId;
            entries[i].processed = 1;
            entries[i].painted = 0;
        }
        // The last item is inclusive: first 3 with count 2 inserts items 3..4. Nothing is inserted
        // when syncItems is off, when there is no control yet or when count is 0.
        if (view_.syncItems && view_.handle && count) {
            view_.InsertItems(static_cast<int>(first), static_cast<int>(first + count - 1));
        }
    }
    void ApplySkin() override { theApp.mainWindow.SkinChanged(); }
    void ApplyFilter() override { view_.ApplyStoredFilter(); }
    // Sorts by the column and order stored in the settings. The name is first copied into a local
    // buffer.
    void SortByCurrentColumn() override
    {
        char column[50];
        CopyText(column, sizeof(column), theApp.settings.playlistSortingColumn);
        view_.SortBy(column, theApp.settings.playlistSortingOrder);
    }
    void AutoSizeColumns() override { view_.ResizeColumns(-1); }
    void SelectFirstItem() override { view_.SelectOnly(0); }
    void UpdateTitle() override { theApp.mainWindow.UpdateTitle(); }
    void Repaint() override
    {
        if (view_.handle) InvalidateRect(view_.handle, nullptr, TRUE);
    }

private:
    PlaylistView& view_;
};

PlaylistView::PlaylistView()
    : observer_(new Observer(*this)), fileList_(nullptr), fromFileList_(0), allItems_(0), adding_(0),
      runDialog_(nullptr), pendingItem_(-1), pendingColumn_(-1), menuOpen_(0), closeAfterRun_(0)
{
    // mapItems 1 turns on the item-to-entry mapping. UseEntries points the list at the model's own
    // vector.
    mapItems = 1;
    UseEntries(&model_.Entries());
    model_.SetObserver(observer_.get());
}

PlaylistView::~PlaylistView()
{
    // The observer is detached first, so the model makes no call into a view that is being torn
    // down.
    model_.SetObserver(nullptr);
    PlaylistModel::SetProgramPlaylist(nullptr);
}

bool PlaylistView::CreatePlaylistView(WindowObject* parentObject, bool shown)
{
    if (!CreateListView(parentObject, kPlaylistId)) return false;
    if (!shown) Show(false);
    return true;
}

void PlaylistView::ResetPlaylist()
{
    // A pending slow-click cell is dropped, so a timer that fires after the reset finds
    // pendingItem_ below 0 and opens no editor on a row of the old playlist.
    pendingItem_ = pendingColumn_ = -1;
    model_.ResetPlaylist();
}

int PlaylistView::LoadPlaylist(const char* path)
{
    // Any open edit is ended before the load replaces the entries it would write into.
    EndEdit();
    return model_.LoadPlaylist(path);
}

int PlaylistView::SaveToOwnFile()
{
    // An untitled playlist returns 0 without writing anything.
    if (!model_.HasFileName()) return 0;
    return model_.SavePlaylist(model_.GetFilePath());
}

// ---------------------------------------------------------------------------
// Entries

int PlaylistView::Add(const ListEntry& entry, int position)
{
    // Only songs are taken; any other kind returns 0. The tag is loaded into a copy because the
    // caller's entry is const.
    if (entry.kind != EntryKind::Song) return 0;
    int result;
    if (theApp.settings.readId666Tags && !entry.tagLoaded) {
        ListEntry copy = entry;
        copy.LoadTag();
        result = MyListView::Add(copy, position);
    } else {
        result = MyListView::Add(entry, position);
    }
    model_.SetSaved(0);
    return result ? 1 : 0;
}

void PlaylistView::RemoveAt(int item)
{
    if (item < 0) return;
    // The entry index is read before the item goes, because the removal changes the item-to-entry
    // mapping.
    const int entry = ItemToEntry(item);
    MyListView::RemoveAt(item);
    Player& player = theApp.player;
    // Keeps the player on the same song. With song 5 playing, removing entry 2 makes it 4,
    // removing entry 5 stops playback, and removing entry 7 leaves it unchanged.
    if (player.PlayingList() == this && entry >= 0) {
        if (entry < player.PlayingIndex()) {
            player.SetPlayingIndex(player.PlayingIndex() - 1);
        } else if (entry == player.PlayingIndex()) {
            StopPlayback();
        }
    }
    model_.SetSaved(0);
}

void PlaylistView::StopPlayback()
{
    theApp.mainWindow.Toolbar().RunCommand(ID_STOP);
    // The Stop command may not reach the player (no toolbar yet): the song
    // that went must not go on playing all the same.
    if (!theApp.player.IsStopped()) theApp.player.Stop();
}

void PlaylistView::Clear()
{
    // An emptied playlist is marked saved, whereas Add and RemoveAt mark the playlist unsaved.
    MyListView::Clear();
    model_.SetSaved(1);
}

void PlaylistView::Activate(int)
{
    MyToolBar& toolbar = theApp.mainWindow.Toolbar();
    // Stop comes first, then this list becomes the toolbar's current list, so the Play that
    // follows starts on this playlist.
    toolbar.RunCommand(ID_STOP);
    toolbar.currentList = this;
    toolbar.RunCommand(ID_PLAY);
}

// ---------------------------------------------------------------------------
// Editing

void PlaylistView::HandPlayerTimes(const ListEntry& entry)
{
    // The player takes the song's own times, or the playlist's individual
    // ones for a song without a length.
    const PlayTimes times = PlaylistTimes(model_, entry);
    theApp.player.SetSongSeconds(times.songSeconds);
    theApp.player.SetFadeSeconds(times.fadeSeconds);
}

int PlaylistView::EditCell(int item, const char* column, const char* text)
{
    // The result is 0 only for a missing entry, column or text. An unchanged text returns 1
    // without redrawing, saving or marking anything.
    const int index = ItemToEntry(item);
    ListEntry* entry = GetEntry(index);
    if (!entry || !column || !text) return 0;
    const bool fileColumn = SameColumn(column, "File");
    // A song whose tag was never read gets it first: the edit changes one
    // field of the real tag, not a tag made of the playlist's texts.
    if (!fileColumn && !entry->tagLoaded && !entry->inArchive) entry->LoadTag();
    char before[1000];
    entry->GetColumnText(column, before, sizeof(before));
    if (std::strcmp(before, text) == 0) return 1;

    entry->SetColumnText(column, text);
    // Passing the item as both ends of the range redraws that one row only.
    if (handle) SendMessageA(handle, LVM_REDRAWITEMS, static_cast<WPARAM>(item), item);
    const int shown = ColumnIndex(column);
    if (theApp.settings.autoSizePlaylistColumns && shown >= 0) ResizeColumns(shown);

    // Only an edit of Length or Fade on the song that is playing from this list, in Individual
    // mode, changes the player's times at once.
    const bool times = SameColumn(column, "Length") || SameColumn(column, "Fade");
    Player& player = theApp.player;
    if (times && player.PlayingList() == this && player.PlayingIndex() == index &&
        model_.GetPlayMode() == PlayMode::Individual) {
        HandPlayerTimes(*entry);
    }

    Settings& s = theApp.settings;
    // The tag is written only when "save ID666 tags" is on and the edit is not a File edit. A song
    // inside an archive gets a warning that can be switched off; a failed write is reported with
    // the song's path.
    if (s.saveId666Tags && !fileColumn) {
        if (entry->inArchive) {
            if (s.warnAgainstEditingSpcInArchive) {
                WarningDialog warning(
                    "You are editing an SPC file that is inside an archive, therefore, ID666 tag information "
                    "cannot be saved for this SPC file.");
                warning.Run(this);
                s.warnAgainstEditingSpcInArchive = warning.DoNotShowAgain() ? 0 : 1;
            }
        } else if (!entry->SaveTag()) {
            char path[MAX_PATH] = "";
            entry->GetFullPath(path);
            std::string message = std::string("Failed to update ID666 tag for \"") + path + "\".";
            ReportError(GetHandle(&theApp.mainWindow), false, message.c_str());
        }
    }
    // Any change, saved to the tag or not, marks the playlist unsaved and refreshes the title.
    model_.SetSaved(0);
    theApp.mainWindow.UpdateTitle();
    return 1;
}

void PlaylistView::OnHeaderClick(int column)
{
    // The edit is ended before the header click is handled, so no editor is left over a row that
    // moves.
    EndEdit();
    MyListView::OnHeaderClick(column);
}

// The slow second click: a click on an item that is already selected, in a
// view that has the focus, opens the editor on that cell once the
// double-click time has passed without a second click.
LRESULT PlaylistView::OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT)
{
    // A double click cancels any slow-click edit that is waiting, so the item is activated rather
    // than edited.
    if (doubleClick) {
        KillTimer(window, kEditTimer);
        pendingItem_ = pendingColumn_ = -1;
        return DefaultHandler();
    }
    // This is read before EndEdit. A click that ends an edit counts as a second click even if the
    // item is not selected.
    const bool wasEditing = IsEditing();
    EndEdit();
    pendingItem_ = pendingColumn_ = -1;
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    SendMessageA(window, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // The editor is scheduled only for a click on an item while the view already has the focus, so
    // the first click that focuses the view opens nothing.
    if (hit.iItem >= 0 && (hit.flags & LVHT_ONITEM) && GetFocus() == window &&
        (wasEditing || (GetItemState(hit.iItem, LVIS_SELECTED) & LVIS_SELECTED))) {
        pendingItem_ = hit.iItem;
        pendingColumn_ = hit.iSubItem;
    }
    const LRESULT result = DefaultHandler();
    // The timer lasts the double-click time, so a second click arriving within it reaches the
    // double-click branch and cancels the edit.
    if (pendingItem_ >= 0) SetTimer(window, kEditTimer, GetDoubleClickTime(), nullptr);
    return result;
}

LRESULT PlaylistView::OnTimer(HWND window, UINT_PTR timer)
{
    if (timer != kEditTimer || pendingItem_ < 0) return DefaultHandler();
    KillTimer(window, kEditTimer);
    // While the left button is still held, as in a drag, no editor opens. The timer is already
    // killed, so this click opens none later either.
    if (GetKeyState(VK_LBUTTON) < 0) return 0;
    const int item = pendingItem_, column = pendingColumn_;
    pendingItem_ = pendingColumn_ = -1;
    BeginEdit(item, column);
    return 0;
}

void PlaylistView::RunOnViewThread(const std::function<void()>& call)
{
    // Runs the call at once when there is no window yet or the caller is already on the view's
    // thread.
    if (!handle || GetWindowThreadProcessId(handle, nullptr) == GetCurrentThreadId()) {
        call();
        return;
    }
    // SendMessage blocks until the view's thread has run the call, so handing over the address of
    // the caller's function object is enough.
    SendMessageA(handle, kRunCallMessage, 0, reinterpret_cast<LPARAM>(&call));
}

LRESULT PlaylistView::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    switch (message) {
    case kRunCallMessage:
        (*reinterpret_cast<const std::function<void()>*>(second))();
        return 0;
    case WM_CONTEXTMENU:
        // A WM_CONTEXTMENU that arrives while the menu is already open is ignored.
        if (menuOpen_) return 0;
        // An lParam of -1 means the menu was asked for from the keyboard. Otherwise the screen
        // coordinates are read as signed shorts, since they can be negative on multiple monitors.
        if (second == -1) {
            OpenContextMenuFromKey();
        } else {
            ShowContextMenu(POINT{static_cast<short>(LOWORD(second)), static_cast<short>(HIWORD(second))});
        }
        return 0;
    default:
        return MyListView::Dispatch(window, message, first, second);
    }
}
