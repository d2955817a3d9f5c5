#include "playlist/PlaylistFilter.h"

#include <commctrl.h>

#include <cstdio>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "mainwindow/BusyScope.h"
#include "playlist/FilterDialog.h"
#include "playlist/FindDialog.h"
#include "playlist/GoToDialog.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

void FormatFilterCaption(unsigned count, char* buffer, size_t capacity)
{
    std::snprintf(buffer, capacity, "Playlist Filter - Found %u match%s", count, count == 1 ? "" : "es");
}

PlaylistFilter::PlaylistFilter(PlaylistView& view, WindowObject& owner)
    : view_(view), owner_(owner), filterDialog_(new FilterDialog(*this)), findDialog_(new FindDialog(*this)),
      goToDialog_(new GoToDialog(*this))
{
}

PlaylistFilter::~PlaylistFilter() = default;

int PlaylistFilter::KeptEntry()
{
    int item = view_.GetFocusedItem();
    if (item < 0) item = view_.GetFirstSelectedItem();
    return view_.ItemToEntry(item);
}

void PlaylistFilter::Arrange(int keptEntry)
{
    const Settings& s = theApp.settings;
    if (s.playlistSortingColumn[0]) {
        char column[sizeof(s.playlistSortingColumn)];
        CopyText(column, sizeof(column), s.playlistSortingColumn);
        view_.SortBy(column, s.playlistSortingOrder);
    }
    if (s.autoSizePlaylistColumns) view_.ResizeColumns(-1);
    view_.SetRedraw(TRUE);
    if (HWND list = WindowObject::GetHandle(&view_)) InvalidateRect(list, nullptr, TRUE);
    view_.SelectOnly(view_.EntryToItem(keptEntry));
}

void PlaylistFilter::Announce(int count, bool pressed)
{
    // The Filter View switch of the toolbar shows the state.
    if (HWND toolbar = WindowObject::GetHandle(&theApp.mainWindow.Toolbar())) {
        SendMessageA(toolbar, TB_CHECKBUTTON, ID_SWITCH_FILTER, MAKELPARAM(pressed ? TRUE : FALSE, 0));
    }
    if (filterDialog_->IsShown()) {
        char caption[100];
        FormatFilterCaption(static_cast<unsigned>(count < 0 ? 0 : count), caption, sizeof(caption));
        SetWindowTextA(filterDialog_->Window(), caption);
    }
    theApp.mainWindow.RefreshStatusBar();
}

int PlaylistFilter::Apply()
{
    theApp.settings.playlistFilterActive = 1;
    view_.SetRedraw(FALSE);
    const int kept = KeptEntry();
    const int count = view_.ApplyStoredFilter();
    Arrange(kept);
    Announce(count, true);
    return count;
}

int PlaylistFilter::Remove()
{
    int count;
    {
        BusyScope busy("Removing playlist filter...");
        const int kept = KeptEntry();
        view_.SetRedraw(FALSE);
        count = view_.ShowAllEntries();
        Arrange(kept);
        theApp.settings.playlistFilterActive = 0;
    }
    Announce(count, false);
    return count;
}

void PlaylistFilter::Refresh()
{
    EnableFields();
    if (theApp.settings.playlistFilterActive) Apply();
}

void PlaylistFilter::OpenFilterDialog()
{
    if (!filterDialog_->Open(&owner_)) ReportError(WindowObject::GetHandle(&owner_), false, nullptr);
}

void PlaylistFilter::OpenFindDialog()
{
    if (view_.GetItemCount() <= 0) return;
    if (!findDialog_->Open(&owner_)) ReportError(WindowObject::GetHandle(&owner_), false, nullptr);
}

void PlaylistFilter::OpenGoToDialog()
{
    if (view_.GetItemCount() <= 0) return;
    if (!goToDialog_->Open(&owner_)) ReportError(WindowObject::GetHandle(&owner_), false, nullptr);
}

void PlaylistFilter::EnableFields() { filterDialog_->EnableFields(); }

void PlaylistFilter::EnableDialogs(bool enable)
{
    for (HWND dialog : {filterDialog_->Window(), findDialog_->Window(), goToDialog_->Window()}) {
        if (dialog) EnableWindow(dialog, enable ? TRUE : FALSE);
    }
}
