// The Go To dialog (template 103), modeless: selects the playlist's song of
// a position typed in (1 for the first item). Owned by PlaylistFilter.
#pragma once
#include <cstdint>

#include "framework/WindowObject.h"

class PlaylistFilter;

class GoToDialog : public WindowObject
{
public:
    explicit GoToDialog(PlaylistFilter& filter) : filter_(filter) {}

    // Creates the dialog, or brings it forward when it is open; false when
    // it cannot be created.
    bool Open(WindowObject* owner);
    HWND Window() const;

    // Go To: the typed number against the item count at this moment; the
    // item selected, or -1 after "Song number is out of range." was shown.
    int GoTo();
    int64_t LastNumber() const { return lastNumber_; }

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;

private:
    int64_t TypedNumber();

    PlaylistFilter& filter_;
    int64_t lastNumber_ = 0;
};
