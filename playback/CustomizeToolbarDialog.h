// The Customize Toolbar dialog (template 124), modeless, one at a time:
// "Available" lists the separator and every button not on the toolbar,
// "Current" the toolbar's buttons in order and a last, fixed "End". Every
// change writes "Toolbar buttons" and rebuilds the toolbar at once. Owned by
// the main window's command object.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "framework/WindowObject.h"

class CustomizeToolbarDialog : public WindowObject
{
public:
    CustomizeToolbarDialog() = default;
    ~CustomizeToolbarDialog() override;

    // Creates and shows the dialog, or brings an open one forward; false
    // when it cannot be created.
    bool Open(WindowObject* owner);
    HWND Window() const;

    // The buttons of the Customize dialog, as its controls do them.
    void Add();
    void Remove();
    void Move(int delta);
    void Reset();

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;
    LRESULT OnDestroy(HWND window) override;

private:
    HWND List(int control) const;
    void Fill(const std::vector<int32_t>& buttons);
    // Puts a table row into a list at a position; -1 data is "End".
    void InsertRow(HWND list, int position, int index);
    int Selected(HWND list) const;
    void Select(HWND list, int item);
    int Data(HWND list, int item) const;
    // Available: the item before which a row of that table index belongs.
    int AvailablePosition(int index) const;
    void UpdateButtons();
    void Store();

    HIMAGELIST images_ = nullptr;
};
