/*
 * Builds the location bar, a rebar band that holds a "Location" label, a one-button toolbar for Up
 * One Level and a ComboBoxEx listing up to ten remembered folders, and keeps the folder history
 * those rows come from. A folder reaches the file list by one of three paths: typed into the edit
 * field and confirmed with Enter, picked from the drop-down, or reached by the Up button. Each
 * path calls FileList::ChangeFolder, reports a failure through the file list, and reloads it on
 * success. Field, which takes over the combo's edit control, and the bar share the drop-down flag,
 * and together they switch the application's accelerators off while the field has the focus or the
 * list is open.
 */
#include "browse/LocationBar.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "browse/ArchiveReader.h"
#include "browse/FileList.h"
#include "browse/ReBar.h"
#include "resource.h"

namespace {

// With a null name this is the running executable's module, which is used both for the window
// class and for the bitmap resources.
HINSTANCE Module() { return GetModuleHandleA(nullptr); }

// Only the label's width at creation; OnSize replaces it with the measured width of "Location".
constexpr int kLabelWidth = 50;
// For a CBS_DROPDOWN combo the window height also sets how tall the open list can get, so OnSize
// keeps this height on every resize.
constexpr int kDropDownHeight = 200;
// The pick from the drop-down is carried out once the combo has finished
// its own notification.
constexpr UINT kOpenPickMessage = WM_APP + 1;

// A history slot whose first character is 0 is free; there is no separate count.
bool SlotUsed(const char* slot) { return slot[0] != 0; }

}  // namespace

// --- history ------------------------------------------------------------------

bool AddToHistory(FolderHistory& history, const char* folder)
{
    // Null and empty folders are refused, and a folder already present in any case spelling is not
    // added twice; false tells the caller the history did not change.
    if (!folder || !folder[0]) return false;
    for (const char* slot : history) {
        if (SlotUsed(slot) && lstrcmpiA(slot, folder) == 0) return false;
    }
    // Slots fill from 0 upward, so the used slot with the highest index holds the newest folder.
    for (char* slot : history) {
        if (!SlotUsed(slot)) {
            lstrcpynA(slot, folder, MAX_PATH);
            return true;
        }
    }
    // All ten slots are used: slot 0, the oldest, is dropped, slots 1..9 move down one, and the
    // new folder takes slot 9.
    std::memmove(history[0], history[1], sizeof(history[0]) * 9);
    lstrcpynA(history[9], folder, MAX_PATH);
    return true;
}

// Removes every used slot whose folder, or for an archive path the archive file itself, no longer
// exists, then packs the survivors down in their old order. True when at least one slot was
// dropped.
bool PruneHistorySlots(FolderHistory& history)
{
    bool dropped = false;
    // Probing a drive with no disk must not raise the system's error box, so the previous mode is
    // saved and restored after the loop.
    const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The index advances only past a slot that is free or still exists, because after a removal
    // the same index holds the next folder and must be tested too.
    for (int slot = 0; slot < 10;) {
        if (!SlotUsed(history[slot])) {
            ++slot;
            continue;
        }
        char test[MAX_PATH] = {};
        // For "D:\Music\Pack.rar\Disc 1" only "D:\Music\Pack.rar" can be checked on disk; a path
        // that SplitArchivePath rejects is tested whole.
        if (!SplitArchivePath(history[slot], test, nullptr)) lstrcpynA(test, history[slot], MAX_PATH);
        if (GetFileAttributesA(test) != INVALID_FILE_ATTRIBUTES) {
            ++slot;
            continue;
        }
        // the later used slots move down one, keeping their order
        int to = slot;
        for (int from = slot + 1; from < 10; ++from) {
            if (SlotUsed(history[from])) std::memcpy(history[to++], history[from], MAX_PATH);
        }
        // The slots left over at the top are cleared, so a removal never leaves a copy of a folder
        // behind.
        for (; to < 10; ++to) history[to][0] = 0;
        dropped = true;
    }
    SetErrorMode(errorMode);
    return dropped;
}

// --- the edit field ---------------------------------------------------------

// The combo's edit field, taken over: Enter opens the typed folder, Tab and
// Shift+Tab leave for the main window's next or previous control, and the
// accelerators stay suspended exactly while the field has the focus.
class LocationBar::Field : public WindowObject
{
public:
    explicit Field(LocationBar& bar) : bar_(bar) {}
    // Enter is handled here because, with the drop-down closed, no combo notification would carry
    // it.
    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override
    {
        switch (message) {
        case WM_KEYDOWN:
            if (first == VK_RETURN) {
                // With the drop-down open, Enter confirms the row picked there.
                if (!bar_.IsDropDownOpen()) bar_.EnterTypedFolder();
            } else if (first == VK_TAB) {
                // Tab order is taken from the top-level window, so the focus can leave the rebar
                // for any control of the main window.
                HWND main = GetAncestor(window, GA_ROOT);
                HWND next = main ? GetNextDlgTabItem(main, window, GetKeyState(VK_SHIFT) < 0) : nullptr;
                if (next && next != window) SetFocus(next);
            }
            break;
        case WM_CHAR:
            // Enter and Tab were already handled on WM_KEYDOWN; swallowing their characters keeps
            // them out of the text and stops the edit control's beep.
            if (first == '\r' || first == '\t' || first == '\n') return 0;
            break;
        case WM_GETDLGCODE:
            // Without DLGC_WANTALLKEYS, dialog-style navigation in the main window would take
            // Enter and Tab before the field ever saw them.
            return WindowObject::Dispatch(window, message, first, second) | DLGC_WANTALLKEYS;
        case WM_SETFOCUS:
            // The bar decides whether the accelerators return, since an open drop-down keeps them
            // off even after the field loses the focus.
            bar_.FieldFocusChanged(true);
            break;
        case WM_KILLFOCUS:
            bar_.FieldFocusChanged(false);
            break;
        default:
            break;
        }
        return WindowObject::Dispatch(window, message, first, second);
    }

private:
    LocationBar& bar_;
};

// --- the bar ------------------------------------------------------------------

LocationBar::LocationBar()
    : rebar_(nullptr), fileList_(nullptr), label_(nullptr), buttons_(nullptr), combo_(nullptr), edit_(nullptr),
      normalImages_(nullptr), hotImages_(nullptr), dropDownOpen_(0), field_(nullptr)
{
}

LocationBar::~LocationBar() { delete field_; }

// Registering a second time fails, so a class that already exists counts as success.
bool LocationBar::RegisterClass()
{
    WNDCLASSA existing{};
    if (GetClassInfoA(Module(), kClassName, &existing)) return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ObjectWindowProc;
    wc.hInstance = Module();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return ::RegisterClassA(&wc) != 0;
}

// The rebar and the file list are stored before Create because OnCreate, which runs inside Create,
// inserts the band into rebar_.
bool LocationBar::CreateLocationBar(ReBar& rebar, FileList& fileList)
{
    rebar_ = &rebar;
    fileList_ = &fileList;
    if (!RegisterClass()) return false;
    // WS_EX_CONTROLPARENT lets dialog tab navigation step into the combo inside this child window.
    return Create(kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                  RECT{0, 0, 300, 24}, &rebar, ReBar::kLocationBand, Module());
}

bool LocationBar::OnCreate(HWND window, CREATESTRUCTA*)
{
    // handle is set at once because InsertBand passes it as the band's child window before Create
    // returns.
    handle = window;
    const Settings& s = theApp.settings;
    label_ = CreateWindowExA(0, "STATIC", "&Location", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, kLabelWidth, 16, window,
                             nullptr, Module(), nullptr);
    buttons_ = CreateWindowExA(0, TOOLBARCLASSNAMEA, "",
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_TOOLTIPS |
                                   CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE,
                               0, 0, 24, 22, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonBarId)),
                               Module(), nullptr);
    if (!label_ || !buttons_) return false;
    SendMessageA(buttons_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    normalImages_ = ImageList_LoadImageA(Module(), MAKEINTRESOURCEA(IDB_UP_ONE_LEVEL), 16, 0, CLR_DEFAULT,
                                         IMAGE_BITMAP, 0);
    hotImages_ = ImageList_LoadImageA(Module(), MAKEINTRESOURCEA(IDB_UP_ONE_LEVEL_HOT), 16, 0, CLR_DEFAULT,
                                      IMAGE_BITMAP, 0);
    if (!normalImages_ || !hotImages_) return false;
    SendMessageA(buttons_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(normalImages_));
    SendMessageA(buttons_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hotImages_));
    TBBUTTON up{};
    up.iBitmap = 0;
    up.idCommand = kUpCommand;
    up.fsState = TBSTATE_ENABLED;
    up.fsStyle = BTNS_BUTTON;
    if (!SendMessageA(buttons_, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&up))) return false;
    SendMessageA(buttons_, TB_AUTOSIZE, 0, 0);

    combo_ = CreateWindowExA(0, WC_COMBOBOXEXA, "",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 0,
                             200, kDropDownHeight, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)),
                             Module(), nullptr);
    if (!combo_) return false;
    SHFILEINFOA info{};
    // An empty path with SHGFI_SYSICONINDEX returns the shell's small system image list, so the
    // indexes from PathIconIndex can be used directly as item images.
    auto icons = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (icons) SendMessageA(combo_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(icons));

    // The tooltips follow the "display tool tips" setting as it stands at creation.
    if (HWND tips = reinterpret_cast<HWND>(SendMessageA(buttons_, TB_GETTOOLTIPS, 0, 0))) {
        SendMessageA(tips, TTM_ACTIVATE, s.displayToolTips ? TRUE : FALSE, 0);
    }
    edit_ = reinterpret_cast<HWND>(SendMessageA(combo_, CBEM_GETEDITCONTROL, 0, 0));
    if (!edit_) return false;
    field_ = new Field(*this);
    // From here on the edit control's messages pass through Field::Dispatch first.
    if (!field_->TakeOver(edit_)) return false;
    font_.reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
    if (!font_) return false;
    SendMessageA(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    SendMessageA(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    // The history rows are filled before the band is inserted, and the band is shown or hidden
    // only after it exists in the rebar.
    FillHistory();
    if (!InsertBand()) return false;
    dropDownOpen_ = 0;
    rebar_->ShowBand(rebar_->BandIndex(ReBar::kLocationBand), s.showLocationBar != 0);
    return true;
}

// Measures with the bar's font, or with the default GUI font when there is none, so the result
// matches what the label draws.
int LocationBar::TextWidth(const char* text)
{
    HDC dc = GetDC(handle);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_.get()) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    return size.cx;
}

// The band's height is the taller of the toolbar and the combo, while its width, style and
// position come from the settings that SaveBand stored.
bool LocationBar::InsertBand()
{
    const Settings& s = theApp.settings;
    SIZE buttonSize{};
    SendMessageA(buttons_, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&buttonSize));
    RECT comboRect{};
    GetWindowRect(combo_, &comboRect);
    REBARBANDINFOA band{};
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
    band.fStyle = static_cast<UINT>(s.locationBarStyle);
    band.hwndChild = handle;
    band.cxMinChild = 0;
    band.cyMinChild = std::max<LONG>(buttonSize.cy, comboRect.bottom - comboRect.top);
    band.cx = static_cast<UINT>(s.locationBarBandWidth);
    band.wID = ReBar::kLocationBand;
    return rebar_->InsertBand(s.locationBarBandIndex, band);
}

// Records the band's current position, style and width in the settings. Without a rebar or a band,
// only the index is stored, as -1.
void LocationBar::SaveBand()
{
    Settings& s = theApp.settings;
    const int index = rebar_ ? rebar_->BandIndex(ReBar::kLocationBand) : -1;
    s.locationBarBandIndex = index;
    if (index < 0) return;
    REBARBANDINFOA band{};
    band.fMask = RBBIM_STYLE | RBBIM_SIZE;
    if (!rebar_->GetBandInfo(index, band)) return;
    s.locationBarStyle = static_cast<int32_t>(band.fStyle);
    s.locationBarBandWidth = static_cast<int32_t>(band.cx);
}

void LocationBar::Show(bool flag)
{
    if (!rebar_) return;
    // The field gives the focus to the file list before the band is hidden, so the focus is never
    // left on a hidden window with the accelerators still off.
    if (!flag && edit_ && GetFocus() == edit_ && fileList_) SetFocus(GetHandle(fileList_));
    rebar_->ShowBand(rebar_->BandIndex(ReBar::kLocationBand), flag);
}

void LocationBar::FocusField()
{
    // Does nothing while the bar is hidden, since a hidden field cannot take the focus.
    if (edit_ && IsWindowVisible(handle)) SetFocus(edit_);
}

// Lays out the children from left to right with 4-pixel gaps. For example, with "Location" 44
// wide, a 23-wide button and a 300-wide bar, the combo starts at 44+4+23+4 = 75 and is 225 wide.
LRESULT LocationBar::OnSize(HWND, UINT, int width, int height)
{
    const int text = TextWidth("Location");
    const int textHeight = [&] {
        HDC dc = GetDC(handle);
        TEXTMETRICA metrics{};
        HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_.get()) : GetStockObject(DEFAULT_GUI_FONT));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(handle, dc);
        return static_cast<int>(metrics.tmHeight);
    }();
    // The label is centred vertically; its text "&Location" draws no ampersand, so "Location" is
    // the width it needs.
    MoveWindow(label_, 0, (height - textHeight) / 2, text, textHeight, TRUE);
    SIZE buttonSize{};
    SendMessageA(buttons_, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&buttonSize));
    MoveWindow(buttons_, text + 4, 0, buttonSize.cx, buttonSize.cy, TRUE);
    const int x = text + 4 + buttonSize.cx + 4;
    MoveWindow(combo_, x, 0, std::max(0, width - x), kDropDownHeight, TRUE);
    return 0;
}

// Rebuilds the drop-down from the settings' history; each row gets its folder's closed icon.
void LocationBar::FillHistory()
{
    if (!combo_) return;
    SendMessageA(combo_, CB_RESETCONTENT, 0, 0);
    const FolderHistory& history = theApp.settings.folderHistoryList;
    // Rows are appended from slot 9 down to slot 0, so the newest folder is listed first.
    for (int slot = 9; slot >= 0; --slot) {
        if (!SlotUsed(history[slot])) continue;
        char text[MAX_PATH];
        lstrcpynA(text, history[slot], MAX_PATH);
        COMBOBOXEXITEMA item{};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = -1;
        item.pszText = text;
        item.iImage = item.iSelectedImage = FileList::PathIconIndex(text, false);
        SendMessageA(combo_, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// Shows folder in the field. Every row's icon is refreshed, and only a row matching folder in any
// case gets the open icon. A matching row is selected; otherwise the field shows the text on its
// own.
void LocationBar::SetLocation(const char* folder)
{
    if (!combo_) return;
    if (!folder) folder = "";
    FillHistory();
    const int count = static_cast<int>(SendMessageA(combo_, CB_GETCOUNT, 0, 0));
    int selected = -1;
    for (int row = 0; row < count; ++row) {
        char text[MAX_PATH] = {};
        COMBOBOXEXITEMA item{};
        item.mask = CBEIF_TEXT;
        item.iItem = row;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(combo_, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        const bool same = lstrcmpiA(text, folder) == 0;
        item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iImage = item.iSelectedImage = FileList::PathIconIndex(text, same);
        SendMessageA(combo_, CBEM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        // With duplicate rows, only the first match is selected.
        if (same && selected < 0) selected = row;
    }
    if (selected >= 0) {
        SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    } else {
        SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        char text[MAX_PATH];
        lstrcpynA(text, folder, MAX_PATH);
        COMBOBOXEXITEMA item{};
        // iItem -1 addresses the combo's edit item, so the icon beside the field matches the
        // folder even though no row is selected.
        item.iItem = -1;
        item.pszText = text;
        item.mask = CBEIF_TEXT;
        if (folder[0]) {
            item.mask |= CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
            item.iImage = item.iSelectedImage = FileList::PathIconIndex(folder, true);
        }
        SendMessageA(combo_, CBEM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        SetWindowTextA(edit_, folder);
    }
    RedrawWindow(combo_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The top level (an empty folder) has no level above it, so the Up button is disabled there.
    SendMessageA(buttons_, TB_ENABLEBUTTON, kUpCommand, MAKELONG(folder[0] ? TRUE : FALSE, 0));
}

void LocationBar::PruneHistory()
{
    // Skips the rebuild when no slot was dropped. Otherwise the field's text is saved first,
    // because refilling the combo can lose what the field shows.
    if (!PruneHistorySlots(theApp.settings.folderHistoryList)) return;
    char text[MAX_PATH] = {};
    GetFieldText(text, sizeof(text));
    FillHistory();
    SetLocation(text);
}

void LocationBar::GetFieldText(char* buffer, int capacity) const
{
    // A capacity of zero or less leaves buffer untouched, not even terminated.
    if (capacity <= 0) return;
    buffer[0] = 0;
    if (edit_) GetWindowTextA(edit_, buffer, capacity);
}

void LocationBar::ReloadFileList()
{
    fileList_->Reload();
    // After a complete reload the first row is selected on its own.
    fileList_->SelectOnly(0);
}

void LocationBar::EnterTypedFolder()
{
    if (!fileList_) return;
    // A typed path longer than any folder can only fail; it is read whole
    // so that it is not cut into another folder's name.
    const int length = edit_ ? GetWindowTextLengthA(edit_) : 0;
    std::string typed(static_cast<size_t>(length) + 1, '\0');
    if (edit_) GetWindowTextA(edit_, &typed[0], length + 1);
    // GetWindowTextA can copy fewer characters than the length it reported, so the string is cut
    // back to its terminator.
    typed.resize(std::strlen(typed.c_str()));
    // notify is false, so the host does not show the location; the bar shows it itself below,
    // after the history holds the new folder, so that its row can be found and selected.
    if (!fileList_->ChangeFolder(typed.c_str(), false)) {
        fileList_->ReportChangeFailure();
        return;
    }
    ReloadFileList();
    const std::string folder = fileList_->GetCurrentFolder();
    // The top level has an empty path and never enters the history.
    if (!folder.empty()) AddToHistory(theApp.settings.folderHistoryList, folder.c_str());
    SetLocation(folder.c_str());
}

void LocationBar::OpenPickedFolder()
{
    if (!fileList_) return;
    // Runs from the posted message, once the combo has set its final selection.
    const int row = static_cast<int>(SendMessageA(combo_, CB_GETCURSEL, 0, 0));
    if (row < 0) return;
    char text[MAX_PATH] = {};
    COMBOBOXEXITEMA item{};
    item.mask = CBEIF_TEXT;
    item.iItem = row;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(combo_, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (!text[0]) return;
    // notify is true, so the host shows the new folder, which is already a history row.
    if (!fileList_->ChangeFolder(text, true)) {
        fileList_->ReportChangeFailure();
        // The combo still shows the failed pick, so the field goes back to the folder that is
        // still current.
        SetLocation(fileList_->GetCurrentFolder());
        return;
    }
    ReloadFileList();
}

void LocationBar::UpOneLevel()
{
    if (!fileList_) return;
    char select[MAX_PATH] = {};
    // The name has to be taken before the change. In D:\Music\Pack it is "Pack", which is then
    // selected in D:\Music; at a drive root it is "X:\", which is selected among the drive rows.
    fileList_->FolderBeingLeft(select, sizeof(select));
    if (!fileList_->ChangeFolder("..", true)) {
        fileList_->ReportChangeFailure();
        return;
    }
    fileList_->Reload();
    fileList_->SelectByFileName(select);
}

void LocationBar::FieldFocusChanged(bool gained)
{
    if (gained) {
        theApp.EnableAccelerators(false);
    } else if (!dropDownOpen_) {
        theApp.EnableAccelerators(true);
    }
}

LRESULT LocationBar::OnCommand(HWND, int identifier, HWND, UINT code)
{
    // Code 0 is a click of the toolbar button.
    if (identifier == kUpCommand && code == 0) {
        UpOneLevel();
        return 0;
    }
    if (identifier == kComboId) {
        switch (code) {
        case CBN_DROPDOWN:
            dropDownOpen_ = 1;
            theApp.EnableAccelerators(false);
            // Folders that have vanished are removed before the list is shown, so no dead folder
            // can be picked.
            PruneHistory();
            return 0;
        case CBN_CLOSEUP:
            dropDownOpen_ = 0;
            // the field may keep the focus: its keys must not reach the
            // accelerators then
            if (GetFocus() != edit_) theApp.EnableAccelerators(true);
            return 0;
        case CBN_SELENDOK:
            PostMessageA(handle, kOpenPickMessage, 0, 0);
            return 0;
        default:
            return 0;
        }
    }
    return DefaultHandler();
}

LRESULT LocationBar::OnNotify(HWND window, int control, NMHDR* header)
{
    // The toolbar has only one button, so every tooltip request, ANSI or wide, gets the same text.
    if (header && (header->code == TTN_GETDISPINFOA || header->code == TTN_GETDISPINFOW)) {
        if (header->code == TTN_GETDISPINFOA) {
            auto* tip = reinterpret_cast<NMTTDISPINFOA*>(header);
            tip->lpszText = const_cast<char*>("Up One Level");
        } else {
            auto* tip = reinterpret_cast<NMTTDISPINFOW*>(header);
            tip->lpszText = const_cast<wchar_t*>(L"Up One Level");
        }
        return 0;
    }
    return WindowObject::OnNotify(window, control, header);
}

LRESULT LocationBar::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    if (message == kOpenPickMessage) {
        OpenPickedFolder();
        return 0;
    }
    return WindowObject::Dispatch(window, message, first, second);
}

// Only a right click on the bar's own background lands here; the child controls handle their own
// clicks.
LRESULT LocationBar::OnRButtonUp(HWND, int, int, UINT)
{
    ShowToolbarsMenu();
    return 0;
}

void LocationBar::ShowToolbarsMenu()
{
    // A fresh copy of the main menu is loaded, so setting the check marks changes nothing in the
    // window's own menu bar.
    HMENU menu = LoadMenuA(theApp.instance ? theApp.instance : Module(), MAKEINTRESOURCEA(IDR_MAINMENU));
    if (!menu) return;
    HMENU toolbars = nullptr;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && !toolbars; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        const int subCount = sub ? GetMenuItemCount(sub) : 0;
        for (int j = 0; j < subCount && !toolbars; ++j) {
            HMENU inner = GetSubMenu(sub, j);
            // The toolbars submenu is the first nested submenu, two levels down, that holds
            // ID_VIEW_LOCATION_BAR; GetMenuState returns 0xFFFFFFFF for a command that is absent.
            if (inner && GetMenuState(inner, ID_VIEW_LOCATION_BAR, MF_BYCOMMAND) != 0xFFFFFFFF) toolbars = inner;
        }
    }
    if (toolbars) {
        const Settings& s = theApp.settings;
        auto check = [&](int command, int32_t on) {
            CheckMenuItem(toolbars, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        };
        check(ID_VIEW_TOOLBAR, s.showToolbar);
        check(ID_VIEW_LOCATION_BAR, s.showLocationBar);
        check(ID_VIEW_TEXT_LABELS, s.toolbarHasLabels);
        check(ID_VIEW_PICTURES, s.toolbarHasPictures);
        check(ID_VIEW_WRAP, s.wrapToolbar);
        POINT cursor{};
        GetCursorPos(&cursor);
        HWND main = GetAncestor(handle, GA_ROOT);
        // TPM_RETURNCMD returns the choice instead of sending it to the bar; 0 means the menu was
        // dismissed.
        const int choice = TrackPopupMenu(toolbars, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y,
                                          0, handle, nullptr);
        // The choice goes to the main window as an ordinary menu command, so these commands have a
        // single handler.
        if (choice && main) SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(choice), 0);
    }
    // Destroying the loaded menu also destroys its submenus, toolbars included.
    DestroyMenu(menu);
}

LRESULT LocationBar::OnDestroy(HWND)
{
    // The band is deleted only while the rebar window still exists.
    if (rebar_ && WindowObject::GetHandle(rebar_)) {
        const int index = rebar_->BandIndex(ReBar::kLocationBand);
        if (index >= 0) rebar_->DeleteBand(index);
    }
    font_.reset();
    if (normalImages_) ImageList_Destroy(normalImages_);
    if (hotImages_) ImageList_Destroy(hotImages_);
    normalImages_ = hotImages_ = nullptr;
    // Turns the accelerators back on if the field or the drop-down left them off, since no focus
    // or close-up message is guaranteed after this point.
    if (GetFocus() == edit_ || dropDownOpen_) theApp.EnableAccelerators(true);
    dropDownOpen_ = 0;
    return 0;
}
