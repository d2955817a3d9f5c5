// The Find dialog (template 102), modeless: searches the playlist's cells for
// a filter expression, in one column or in every shown column ("Any"),
// downwards or upwards from the first selected song, and selects the song
// found. Its state lasts for the program's run. Owned by PlaylistFilter.
#pragma once
#include <cstdint>

#include "framework/WindowObject.h"

class PlaylistFilter;

class FindDialog : public WindowObject
{
public:
    explicit FindDialog(PlaylistFilter& filter);

    // Creates the dialog, or brings it forward when it is open; false when
    // it cannot be created.
    bool Open(WindowObject* owner);
    HWND Window() const;

    // Find Next: stores the dialog's state and searches. The item selected,
    // or -1 after "Search string not found." was shown.
    int FindNext();

    // The stored state.
    const char* Text() const { return text_; }
    const char* ColumnName() const { return columnName_; }
    int ColumnChoice() const { return column_; }

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;

private:
    void StoreState();
    int Search();

    PlaylistFilter& filter_;
    char text_[1000];
    int column_;            // 0 "Any", else the place in the column box
    char columnName_[64];   // the name shown there when Find Next was pressed
    int32_t wholeWord_;
    int32_t matchCase_;
    int32_t down_;
};
