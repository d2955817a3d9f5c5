// The playlist's filter and search commands: the one path that applies the
// stored filter to the playlist and the one that removes it (shared by the
// Playlist Filter dialog, the Filter View switch and the column commands),
// and the three modeless dialogs that drive them: Playlist Filter (F4),
// Find (Ctrl+F) and Go To (Ctrl+G). Owned by the main window; works on its
// playlist view.
#pragma once
#include <windows.h>

#include <memory>

class FilterDialog;
class FindDialog;
class GoToDialog;
class PlaylistView;
class WindowObject;

class PlaylistFilter
{
public:
    PlaylistFilter(PlaylistView& view, WindowObject& owner);
    ~PlaylistFilter();
    PlaylistFilter(const PlaylistFilter&) = delete;
    PlaylistFilter& operator=(const PlaylistFilter&) = delete;

    // Applies the stored filter: "Playlist filter active" set, the Filter
    // View button pressed, the items rebuilt with redraw off, sorted by the
    // playlist's sort column, sized when "Auto-size playlist columns" is on,
    // the focused (else first selected) song kept selected, the dialog's
    // caption and the status bar updated. Returns the number of items.
    int Apply();
    // Shows every entry again in the current sort order, keeps the song
    // selected, clears "Playlist filter active", releases the button,
    // updates caption and status bar. Returns the number of items.
    int Remove();
    // After a column is shown or hidden, the items are put back in vector
    // order or the View page is applied: the fields of hidden columns are
    // disabled and, while the filter is active, it is applied again.
    void Refresh();

    // The commands: each dialog is brought forward when open, else created
    // (failure reported). Find and Go To do nothing on an empty playlist.
    void OpenFilterDialog();
    void OpenFindDialog();
    void OpenGoToDialog();
    // Enables each filter field exactly when its column is shown.
    void EnableFields();
    // While the add-files worker appends to the playlist, none of the three
    // dialogs may scan or rebuild it: they are disabled meanwhile.
    void EnableDialogs(bool enable);

    PlaylistView& View() { return view_; }
    FilterDialog& Filter() { return *filterDialog_; }
    FindDialog& Find() { return *findDialog_; }
    GoToDialog& GoTo() { return *goToDialog_; }

private:
    int KeptEntry();
    void Arrange(int keptEntry);
    void Announce(int count, bool pressed);

    PlaylistView& view_;
    WindowObject& owner_;
    std::unique_ptr<FilterDialog> filterDialog_;
    std::unique_ptr<FindDialog> findDialog_;
    std::unique_ptr<GoToDialog> goToDialog_;
};

// The caption of the filter dialog after an Apply or Remove.
void FormatFilterCaption(unsigned count, char* buffer, size_t capacity);
