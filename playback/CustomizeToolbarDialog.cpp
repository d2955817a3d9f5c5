/*
 * Runs the modeless toolbar customization dialog with two list views. Each row keeps its toolbar
 * table index in lParam. "Current" holds the button list followed by a fixed "End" row (kEndData).
 * "Available" holds, in index order, the table rows not in use plus row 0, which is always
 * offered. Add, Remove, Move and Reset edit the list views, then call Store. Store reads "current"
 * back into the settings, rebuilds the toolbar and lays out the main window again. UpdateButtons
 * enables the buttons after every change and selection change.
 */
#include "playback/CustomizeToolbarDialog.h"

#include <algorithm>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "playback/MyToolBar.h"
#include "resource.h"

namespace {

// This is the lParam of the "End" row. Data also returns it when a row cannot be read, so an
// unreadable row is skipped like "End".
constexpr int kEndData = -1;
// The default button list (Settings::SetDefaults gives the same).
const int32_t kDefaultButtons[] = {8, 9, 10, 11, 0, 12, 13, 14, 0, 15, 16, 0, 19, 30, 31, 0, 33};

}  // namespace

CustomizeToolbarDialog::~CustomizeToolbarDialog()
{
    if (images_) ImageList_Destroy(images_);
}

// The handle can outlive its window, so IsWindow is checked as well. A stale handle counts as no
// dialog.
HWND CustomizeToolbarDialog::Window() const { return handle && IsWindow(handle) ? handle : nullptr; }

bool CustomizeToolbarDialog::Open(WindowObject* owner)
{
    // A second Open shows and raises the existing dialog instead of making another.
    if (HWND open = Window()) {
        ShowWindow(open, SW_SHOW);
        SetForegroundWindow(open);
        return true;
    }
    HWND window = CreateModeless(IDD_CUSTOMIZE_TOOLBAR, owner, theApp.instance);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    return true;
}

HWND CustomizeToolbarDialog::List(int control) const { return GetDlgItem(handle, control); }

LRESULT CustomizeToolbarDialog::OnInitDialog(HWND window, HWND, LPARAM)
{
    // The image list is loaded once per object, shared by both lists and kept across reopenings;
    // the destructor frees it.
    if (!images_) images_ = LoadToolbarPictures(IDB_TOOLBAR_HOT, 18);
    for (int control : {IDC_CUSTOMIZE_AVAILABLE, IDC_CUSTOMIZE_CURRENT}) {
        HWND list = GetDlgItem(window, control);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        RECT client{};
        GetClientRect(list, &client);
        LVCOLUMNA column{};
        column.mask = LVCF_WIDTH;
        // The column takes the client width less a vertical scroll bar's width, leaving room for
        // the scroll bar when the list grows.
        column.cx = client.right - GetSystemMetrics(SM_CXVSCROLL);
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    }
    Fill(UsableButtonList(theApp.settings.toolbarButtons));
    CenterOnParent();
    return 1;
}

void CustomizeToolbarDialog::InsertRow(HWND list, int position, int index)
{
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = position;
    if (index == kEndData) {
        item.pszText = const_cast<char*>("End");
        item.iImage = I_IMAGENONE;
    } else {
        const ToolbarButtonRow& row = kToolbarTable[index];
        item.pszText = const_cast<char*>(row.label);
        // Separator rows show no picture.
        item.iImage = row.style == kButtonSeparator ? I_IMAGENONE : row.image;
    }
    item.lParam = index;
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void CustomizeToolbarDialog::Fill(const std::vector<int32_t>& buttons)
{
    HWND available = List(IDC_CUSTOMIZE_AVAILABLE);
    HWND current = List(IDC_CUSTOMIZE_CURRENT);
    SendMessageA(available, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(current, LVM_DELETEALLITEMS, 0, 0);
    bool used[kToolbarRowCount] = {};
    int position = 0;
    for (int32_t index : buttons) {
        used[index] = true;
        InsertRow(current, position++, index);
    }
    InsertRow(current, position, kEndData);
    position = 0;
    for (int index = 0; index < kToolbarRowCount; ++index) {
        // Row 0 stays in "available" even when used, so it can be added any number of times.
        if (index == 0 || !used[index]) InsertRow(available, position++, index);
    }
    Select(available, 0);
    // Selects the "End" row, so an Add with nothing else chosen inserts before it.
    Select(current, static_cast<int>(SendMessageA(current, LVM_GETITEMCOUNT, 0, 0)) - 1);
    UpdateButtons();
}

int CustomizeToolbarDialog::Selected(HWND list) const
{
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CustomizeToolbarDialog::Select(HWND list, int item)
{
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    if (item < 0) return;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

int CustomizeToolbarDialog::Data(HWND list, int item) const
{
    LVITEMA row{};
    row.mask = LVIF_PARAM;
    row.iItem = item;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&row))) return kEndData;
    return static_cast<int>(row.lParam);
}

int CustomizeToolbarDialog::AvailablePosition(int index) const
{
    HWND available = List(IDC_CUSTOMIZE_AVAILABLE);
    const int count = static_cast<int>(SendMessageA(available, LVM_GETITEMCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
        // "Available" is kept in index order, so a row goes back before the first larger index.
        // For indices 0, 3 and 7, index 5 goes to position 2.
        if (Data(available, item) > index) return item;
    }
    return count;
}

void CustomizeToolbarDialog::UpdateButtons()
{
    HWND available = List(IDC_CUSTOMIZE_AVAILABLE);
    HWND current = List(IDC_CUSTOMIZE_CURRENT);
    const int s = Selected(current);
    const int n = static_cast<int>(SendMessageA(current, LVM_GETITEMCOUNT, 0, 0));
    EnableWindow(GetDlgItem(handle, IDC_CUSTOMIZE_ADD), Selected(available) >= 0);
    // Remove is disabled on the "End" row (n - 1) and with no selection.
    EnableWindow(GetDlgItem(handle, IDC_CUSTOMIZE_REMOVE), s >= 0 && s < n - 1);
    EnableWindow(GetDlgItem(handle, IDC_CUSTOMIZE_UP), s > 0 && s < n - 1);
    // Down stops at n - 2, so the last button cannot pass "End". With 4 buttons plus "End" (n =
    // 5), row 3 cannot move down.
    EnableWindow(GetDlgItem(handle, IDC_CUSTOMIZE_DOWN), s >= 0 && s < n - 2);
}

void CustomizeToolbarDialog::Store()
{
    HWND current = List(IDC_CUSTOMIZE_CURRENT);
    const int count = static_cast<int>(SendMessageA(current, LVM_GETITEMCOUNT, 0, 0));
    std::vector<int32_t> buttons;
    for (int item = 0; item < count; ++item) {
        const int index = Data(current, item);
        if (index != kEndData) buttons.push_back(index);
    }
    theApp.settings.toolbarButtons = buttons;
    // The toolbar is rebuilt from the new settings before the main window lays out its panes
    // again.
    theApp.mainWindow.Toolbar().Rebuild();
    theApp.mainWindow.Layout();
    UpdateButtons();
}

void CustomizeToolbarDialog::Add()
{
    HWND available = List(IDC_CUSTOMIZE_AVAILABLE);
    HWND current = List(IDC_CUSTOMIZE_CURRENT);
    const int from = Selected(available);
    if (from < 0) return;
    const int index = Data(available, from);
    // Row 0 is not taken out of "available"; any other row moves over.
    if (index != 0) {
        SendMessageA(available, LVM_DELETEITEM, static_cast<WPARAM>(from), 0);
        const int left = static_cast<int>(SendMessageA(available, LVM_GETITEMCOUNT, 0, 0));
        // Selects the row that took its place, or the new last row. With no rows left, -1 clears
        // the selection.
        Select(available, from < left ? from : left - 1);
    }
    int to = Selected(current);
    // With nothing selected in "current", the new row goes just before "End".
    if (to < 0) to = static_cast<int>(SendMessageA(current, LVM_GETITEMCOUNT, 0, 0)) - 1;
    // Inserting at the selected position puts the new row above the selected one.
    InsertRow(current, to, index);
    Select(current, to);
    Store();
}

void CustomizeToolbarDialog::Remove()
{
    HWND available = List(IDC_CUSTOMIZE_AVAILABLE);
    HWND current = List(IDC_CUSTOMIZE_CURRENT);
    const int from = Selected(current);
    if (from < 0) return;
    const int index = Data(current, from);
    if (index == kEndData) return;
    SendMessageA(current, LVM_DELETEITEM, static_cast<WPARAM>(from), 0);
    const int left = static_cast<int>(SendMessageA(current, LVM_GETITEMCOUNT, 0, 0));
    Select(current, from < left ? from : left - 1);
    // Row 0 never left "available", so it is not inserted again; only the selection returns to the
    // top.
    if (index != 0) {
        const int at = AvailablePosition(index);
        InsertRow(available, at, index);
        Select(available, at);
    } else {
        Select(available, 0);
    }
    Store();
}

void CustomizeToolbarDialog::Move(int delta)
{
    HWND current = List(IDC_CUSTOMIZE_CURRENT);
    const int from = Selected(current);
    const int count = static_cast<int>(SendMessageA(current, LVM_GETITEMCOUNT, 0, 0));
    const int to = from + delta;
    // "End" stays last: it neither moves nor has anything moved below it.
    if (from < 0 || from >= count - 1 || to < 0 || to >= count - 1) return;
    const int index = Data(current, from);
    SendMessageA(current, LVM_DELETEITEM, static_cast<WPARAM>(from), 0);
    InsertRow(current, to, index);
    Select(current, to);
    Store();
}

void CustomizeToolbarDialog::Reset()
{
    Fill(std::vector<int32_t>(std::begin(kDefaultButtons), std::end(kDefaultButtons)));
    // Fill selects "End"; this moves the selection to the first button. Store then applies the
    // defaults.
    Select(List(IDC_CUSTOMIZE_CURRENT), 0);
    Store();
}

LRESULT CustomizeToolbarDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    // Only button clicks are handled here; other notifications go to the base class.
    if (code != BN_CLICKED) return WindowObject::OnCommand(window, identifier, control, code);
    switch (identifier) {
    case IDC_CUSTOMIZE_ADD: Add(); return 1;
    case IDC_CUSTOMIZE_REMOVE: Remove(); return 1;
    case IDC_CUSTOMIZE_UP: Move(-1); return 1;
    case IDC_CUSTOMIZE_DOWN: Move(1); return 1;
    case IDC_CUSTOMIZE_RESET: Reset(); return 1;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

LRESULT CustomizeToolbarDialog::OnNotify(HWND, int control, NMHDR* header)
{
    if (header && header->code == LVN_ITEMCHANGED &&
        (control == IDC_CUSTOMIZE_AVAILABLE || control == IDC_CUSTOMIZE_CURRENT)) {
        UpdateButtons();
    }
    return 0;
}

LRESULT CustomizeToolbarDialog::OnHelp(HWND, HELPINFO* help)
{
    ShowContextHelp(help, IDD_CUSTOMIZE_TOOLBAR);
    return 1;
}

LRESULT CustomizeToolbarDialog::OnDestroy(HWND)
{
    // With handle cleared, Window() returns null, so the next Open creates a new dialog.
    handle = nullptr;
    open = 0;
    return 0;
}
