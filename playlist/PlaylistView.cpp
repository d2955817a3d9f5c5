#include "playlist/PlaylistView.h"

#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "resource.h"

// The model's view of the playlist window.
class PlaylistView::Observer : public PlaylistObserver
{
public:
    explicit Observer(PlaylistView& view) : view_(view) {}

    void SetRedraw(bool on) override { view_.SetRedraw(on ? TRUE : FALSE); }
    void OnClearing() override
    {
        view_.EndEdit();
        GetListViewHost().StopIfPlaying(&view_);
        if (view_.handle) ListView_DeleteAllItems(view_.handle);
    }
    void OnEntriesAdded(size_t first, size_t count) override
    {
        std::vector<ListEntry>& entries = view_.Entries();
        for (size_t i = first; i < first + count && i < entries.size(); ++i) {
            entries[i].listIndex = static_cast<int32_t>(i);
            entries[i].ownerListId = kPlaylistId;
            entries[i].processed = 1;
            entries[i].painted = 0;
        }
        if (view_.syncItems && view_.handle && count) {
            view_.InsertItems(static_cast<int>(first), static_cast<int>(first + count - 1));
        }
    }
    void ApplySkin() override { theApp.mainWindow.SkinChanged(); }
    void ApplyFilter() override { view_.ApplyStoredFilter(); }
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

PlaylistView::PlaylistView() : observer_(new Observer(*this))
{
    mapItems = 1;
    UseEntries(&model_.Entries());
    model_.SetObserver(observer_.get());
}

PlaylistView::~PlaylistView()
{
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
    model_.ResetPlaylist();
}

int PlaylistView::LoadPlaylist(const char* path)
{
    EndEdit();
    return model_.LoadPlaylist(path);
}

int PlaylistView::SaveToOwnFile()
{
    if (!model_.HasFileName()) return 0;
    return model_.SavePlaylist(model_.GetFilePath());
}

namespace {

bool HasExtension(const char* path, const char* extension)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    return dot && (!slash || dot > slash) && lstrcmpiA(dot, extension) == 0;
}

bool IsSongPath(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    if (!dot || (slash && dot < slash)) return false;
    if (lstrcmpiA(dot, ".spc") == 0) return true;
    return std::strlen(dot) == 4 && (dot[1] == 's' || dot[1] == 'S') && (dot[2] == 'p' || dot[2] == 'P') &&
           dot[3] >= '0' && dot[3] <= '9';
}

}  // namespace

void PlaylistView::RunAddWorker()
{
    std::vector<std::string> files;
    files.swap(pending_);
    for (const std::string& file : files) {
        if (HasExtension(file.c_str(), ".pl")) {
            if (!LoadPlaylist(file.c_str())) {
                std::string text = "Failed to load playlist: " + file;
                ReportError(WindowObject::GetHandle(&theApp.mainWindow), false, text.c_str());
            }
            return;
        }
    }
    SetRedraw(FALSE);
    for (const std::string& file : files) {
        if (!IsSongPath(file.c_str())) continue;
        DWORD attributes = GetFileAttributesA(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        char full[MAX_PATH];
        char* name = nullptr;
        DWORD n = GetFullPathNameA(file.c_str(), sizeof(full), full, &name);
        if (n == 0 || n >= sizeof(full) || !name || name == full) continue;
        ListEntry entry;
        entry.kind = EntryKind::Song;
        entry.SetFileName(name);
        entry.SetDisplayName(name);
        name[-1] = '\0';
        entry.SetFolder(full);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) {
            entry.modified = data.ftLastWriteTime;
            entry.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
        Add(entry, -1);
    }
    if (theApp.settings.autoSizePlaylistColumns) ResizeColumns(-1);
    SetRedraw(TRUE);
    if (handle) InvalidateRect(handle, nullptr, TRUE);
    theApp.mainWindow.UpdateTitle();
}

int PlaylistView::Add(const ListEntry& entry, int position)
{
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
    const int entry = ItemToEntry(item);
    MyListView::RemoveAt(item);
    Player& player = theApp.player;
    if (player.PlayingList() == this && entry >= 0) {
        if (entry < player.PlayingIndex()) {
            player.SetPlayingIndex(player.PlayingIndex() - 1);
        } else if (entry == player.PlayingIndex()) {
            theApp.mainWindow.Toolbar().RunCommand(ID_STOP);
        }
    }
    model_.SetSaved(0);
}

void PlaylistView::Clear()
{
    MyListView::Clear();
    model_.SetSaved(1);
}

void PlaylistView::Activate(int)
{
    MyToolBar& toolbar = theApp.mainWindow.Toolbar();
    toolbar.RunCommand(ID_STOP);
    toolbar.currentList = this;
    toolbar.RunCommand(ID_PLAY);
}

int PlaylistView::EditCell(int item, const char* column, const char* text)
{
    const int entry = ItemToEntry(item);
    ListEntry* target = GetEntry(entry);
    if (!target) return 0;
    char before[1000];
    target->GetColumnText(column, before, sizeof(before));
    if (std::strcmp(before, text) == 0) return 1;
    if (!MyListView::EditCell(item, column, text)) return 0;
    model_.SetSaved(0);
    theApp.mainWindow.UpdateTitle();
    return 1;
}
