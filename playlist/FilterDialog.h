// The Playlist Filter dialog (template 123), modeless: one combo box with a
// history per playlist column, the whole-word and case switches, And/Or,
// Apply, Remove and Close. Closing leaves the filter applied. Owned by
// PlaylistFilter, which carries out Apply and Remove.
#pragma once
#include "framework/WindowObject.h"

class PlaylistFilter;

class FilterDialog : public WindowObject
{
public:
    explicit FilterDialog(PlaylistFilter& filter) : filter_(filter) {}

    // Creates the dialog, or brings it forward when it is open; false when
    // it cannot be created.
    bool Open(WindowObject* owner);
    bool IsShown() const { return Window() != nullptr; }
    // The dialog window while it exists, else null.
    HWND Window() const;
    // Enables each field's combo box exactly when its column is shown in
    // the stored playlist column table.
    void EnableFields();

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;

private:
    // Each field's text joins its history; the lists are refilled newest
    // first and the texts put back, selected.
    void UpdateHistories();
    void ApplyPressed();
    void EnableApplyFromEdits();
    void EnableApplyFromLists();

    PlaylistFilter& filter_;
};

// The combo box of each filter field, in field order.
extern const int kFilterFieldControls[10];
