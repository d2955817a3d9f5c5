// The toolbar window of MyToolBar: the "Standard Buttons" band of the rebar,
// a "MyToolBar" control (26) inside a horizontal pager (76).
#include "playback/MyToolBar.h"

#include <algorithm>
#include <string>

#include "app/Application.h"
#include "browse/ReBar.h"
#include "resource.h"

// The row index is what "Toolbar buttons" stores and also the label's index in the string pool,
// because Rebuild adds the labels in this order. Row 0, the separator, is the only row allowed to
// repeat. Every image index here is below kToolbarImageCount (33). "Add" shares picture 0 with the
// separator, whose picture is never used.
const ToolbarButtonRow kToolbarTable[kToolbarRowCount] = {
    {"Separator", 0, 0, kButtonSeparator},
    {"New", ID_FILE_NEW, 7, kButtonPush},
    {"Open", ID_FILE_OPEN, 8, kButtonPush},
    {"Save", ID_FILE_SAVE, 13, kButtonPush},
    {"Save As", ID_FILE_SAVE_AS, 31, kButtonPush},
    {"Import Tags", ID_FILE_IMPORT_TAGS, 19, kButtonPush},
    {"Export Tags", ID_FILE_EXPORT_TAGS, 23, kButtonPush},
    {"WAV Dump", ID_SWITCH_WAV, 22, kButtonSwitch},
    {"Add", ID_ADD, 0, kButtonPush},
    {"Remove", ID_REMOVE, 12, kButtonPush},
    {"Add All", ID_ADD_ALL, 14, kButtonPush},
    {"Remove All", ID_REMOVE_ALL, 17, kButtonPush},
    {"Play", ID_PLAY, 10, kButtonPush},
    {"Pause", ID_PAUSE, 9, kButtonPush},
    {"Stop", ID_STOP, 16, kButtonPush},
    {"Previous", ID_PREVIOUS, 1, kButtonPush},
    {"Next", ID_NEXT, 4, kButtonPush},
    {"Edit Playlist", ID_EDIT_ITEM, 26, kButtonPush},
    {"Find", ID_EDIT_FIND, 3, kButtonPush},
    {"Edit Filter", ID_VIEW_EDIT_FILTER, 24, kButtonPush},
    {"Filter View", ID_SWITCH_FILTER, 2, kButtonSwitch},
    {"Shuffle", ID_VIEW_SHUFFLE, 18, kButtonPush},
    {"Resize Columns", ID_VIEW_RESIZE_COLUMNS, 20, kButtonPush},
    {"AWP", ID_SWITCH_VUDEVIZUD, 21, kButtonSwitch},
    {"File List", ID_WINDOWS_FILE_LIST, 27, kButtonSwitch},
    {"Play List", ID_WINDOWS_PLAY_LIST, 30, kButtonSwitch},
    {"CPL", ID_WINDOWS_CONTROL, 25, kButtonSwitch},
    {"Visualizer", ID_WINDOWS_VISUALIZER, 32, kButtonSwitch},
    {"Layout", ID_SWITCH_LAYOUT, 28, kButtonPush},
    {"Vis Mode", ID_SWITCH_VISMODE, 29, kButtonPush},
    {"Refresh", ID_VIEW_REFRESH, 11, kButtonPush},
    {"Configure", ID_OPTIONS_CONFIGURE, 15, kButtonPush},
    {"Info", ID_HELP_ABOUT, 6, kButtonPush},
    {"Help", ID_HELP_CONTENTS, 5, kButtonPush},
};

#ifndef _WIN64
// On 32-bit builds the array handed to TB_ADDBUTTONS must match the layout the control expects.
// CreateToolBar also tells the control this size.
static_assert(sizeof(TBBUTTON) == 20, "the toolbar's button structure is 20 bytes on 32-bit Windows");
#endif

namespace {

// The side of each picture in both lists, and the bitmap size given to the control while pictures
// are shown.
constexpr int kPictureSize = 24;
// Rebuild sets or clears TBSTYLE_WRAPABLE from "Wrap toolbar", so this wrap bit only holds until
// the first Rebuild. With CCS_NORESIZE and CCS_NOPARENTALIGN the control does not place or size
// itself; the pager does.
constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS | TBSTYLE_WRAPABLE |
                                TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                                CCS_NORESIZE | CCS_TOP;

// When the application has stored no instance, the executable's own module is used for resources
// and class registration.
HINSTANCE Module() { return theApp.instance ? theApp.instance : GetModuleHandleA(nullptr); }

}  // namespace

// The strip is loaded as a screen bitmap, so that its colours (not its
// palette indices) reach the 8-bit list.
HIMAGELIST LoadToolbarPictures(int resource, int initial)
{
    // Size 0 x 0 loads the strip at its own size, so it keeps every picture.
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(Module(), MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0, 0));
    if (!strip) return nullptr;
    // Magenta is the mask colour when no memory DC can be made or the corner pixel cannot be read.
    COLORREF mask = RGB(255, 0, 255);
    // Reading a pixel needs the strip selected into a DC. The DC's old object is put back before
    // the DC is deleted, which frees the strip for ImageList_AddMasked.
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, strip);
        const COLORREF corner = GetPixel(dc, 0, 0);
        if (corner != CLR_INVALID) mask = corner;
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // The list is cut into 24 x 24 pictures, so a strip 792 pixels wide gives 33 pictures.
    HIMAGELIST list = ImageList_Create(kPictureSize, kPictureSize, ILC_COLOR8 | ILC_MASK, initial, 0);
    // If the pictures cannot be added, the half-made list is destroyed and null is returned.
    if (list && ImageList_AddMasked(list, strip, mask) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    // The list holds its own copy of the pictures, so the strip is deleted on every path once it
    // has loaded.
    DeleteObject(strip);
    return list;
}

// Example: {0, 5, 5, 40, 0, -1, 12} gives {0, 5, 0, 12}. The repeated 5, the out-of-range 40 and
// the -1 are dropped, and both separators stay.
std::vector<int32_t> UsableButtonList(const std::vector<int32_t>& stored)
{
    std::vector<int32_t> usable;
    bool seen[kToolbarRowCount] = {};
    for (int32_t index : stored) {
        if (index < 0 || index >= kToolbarRowCount) continue;
        if (index != 0 && seen[index]) continue;
        seen[index] = true;
        usable.push_back(index);
    }
    return usable;
}

// Only the two picture lists are released here; the windows are left alone.
MyToolBar::~MyToolBar() { FreeImageLists(); }

// Both handles are nulled, so later calls from the fail path, CreateToolBar or the destructor do
// nothing.
void MyToolBar::FreeImageLists()
{
    if (normalImages_) ImageList_Destroy(normalImages_);
    if (hotImages_) ImageList_Destroy(hotImages_);
    normalImages_ = hotImages_ = nullptr;
}

// The order matters. The pager must exist before the toolbar, which is its child. The button
// structure size must be set before any button is added. Both picture lists must exist before
// Rebuild uses them. Rebuild must run before InsertBand, which reads the band height from the
// buttons. Show comes last, because it acts on the band.
bool MyToolBar::CreateToolBar(ReBar& rebar)
{
    rebar_ = &rebar;
    // Both are reset so a toolbar window made again gets its label pool added again.
    stringsAdded_ = 0;
    rows_ = 0;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_PAGESCROLLER_CLASS};
    InitCommonControlsEx(&controls);
    const Settings& s = theApp.settings;
    // This undoes whatever the steps got to. Each handle is checked, so it works after a failure
    // at any step. open = 0 marks the object closed.
    auto fail = [this] {
        if (handle && IsWindow(handle)) DestroyWindow(handle);
        handle = nullptr;
        open = 0;
        if (pager_) DestroyWindow(pager_);
        pager_ = nullptr;
        FreeImageLists();
        return false;
    };
    if (!pagerObject_.Create(WC_PAGESCROLLERA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | PGS_HORZ, 0,
                             RECT{0, 0, 100, 30}, &rebar, kPagerId, Module())) {
        return fail();
    }
    pager_ = GetHandle(&pagerObject_);
    if (!RegisterControlClass(Module(), TOOLBARCLASSNAMEA, kClassName)) return fail();
    if (!Create(kClassName, "", kToolbarStyle, WS_EX_TOOLWINDOW, RECT{0, 0, 100, 30}, &pagerObject_, kControlId,
                Module())) {
        return fail();
    }
    // From here on the pager scrolls this toolbar window.
    SendMessageA(pager_, PGM_SETCHILD, 0, reinterpret_cast<LPARAM>(handle));
    SendMessageA(handle, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ActivateTooltips(s.displayToolTips != 0);
    // Lists left from an earlier creation are freed before new ones are loaded.
    FreeImageLists();
    normalImages_ = LoadToolbarPictures(IDB_TOOLBAR, kToolbarImageCount);
    hotImages_ = LoadToolbarPictures(IDB_TOOLBAR_HOT, kToolbarImageCount);
    if (!normalImages_ || !hotImages_) return fail();
    Rebuild();
    if (!InsertBand()) return fail();
    Show(s.showToolbar != 0);
    return true;
}

void MyToolBar::ActivateTooltips(bool flag)
{
    if (!handle) return;
    if (HWND tips = reinterpret_cast<HWND>(SendMessageA(handle, TB_GETTOOLTIPS, 0, 0))) {
        SendMessageA(tips, TTM_ACTIVATE, flag ? TRUE : FALSE, 0);
    }
}

// Buttons made again start unchecked, which is why the switch states are reapplied after
// TB_ADDBUTTONS. The pager then measures again, and the band height follows the new rows.
void MyToolBar::Rebuild()
{
    if (!handle) return;
    Settings& s = theApp.settings;
    SendMessageA(handle, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(showPictures_ ? normalImages_ : nullptr));
    SendMessageA(handle, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(showPictures_ ? hotImages_ : nullptr));
    // Without pictures the buttons keep no room for one.
    if (!showPictures_) SendMessageA(handle, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    else SendMessageA(handle, TB_SETBITMAPSIZE, 0, MAKELPARAM(kPictureSize, kPictureSize));

    // Deleting from the last index down keeps the index of every remaining button valid.
    for (int i = static_cast<int>(SendMessageA(handle, TB_BUTTONCOUNT, 0, 0)) - 1; i >= 0; --i) {
        SendMessageA(handle, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
    }
    // Unwrapped, the buttons stay on one row however narrow the pager is, so
    // that its full size (and the pager's arrows) reach every button; a
    // wrapable toolbar would fold them into rows the band then cuts off.
    const LONG_PTR style = GetWindowLongPtrA(handle, GWL_STYLE);
    const LONG_PTR wanted = s.wrapToolbar ? (style | TBSTYLE_WRAPABLE) : (style & ~static_cast<LONG_PTR>(TBSTYLE_WRAPABLE));
    if (wanted != style) SetWindowLongPtrA(handle, GWL_STYLE, wanted);
    // The labels enter the string pool once per window: the buttons refer
    // to the first 34 strings, so adding them again would only grow the pool.
    if (!stringsAdded_) {
        // The pool is each label followed by a NUL, and the whole list ends with one more NUL,
        // e.g. "Separator\0New\0...Help\0\0", which is the form TB_ADDSTRING takes.
        std::string pool;
        for (const ToolbarButtonRow& row : kToolbarTable) {
            pool += row.label;
            pool.push_back('\0');
        }
        pool.push_back('\0');
        SendMessageA(handle, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(pool.data()));
        stringsAdded_ = 1;
    }

    // The cleaned list is written back, so the settings keep only indices that address a row.
    s.toolbarButtons = UsableButtonList(s.toolbarButtons);
    std::vector<TBBUTTON> buttons;
    for (int32_t index : s.toolbarButtons) {
        const ToolbarButtonRow& row = kToolbarTable[index];
        TBBUTTON button{};
        button.iBitmap = showPictures_ && row.style != kButtonSeparator ? row.image : I_IMAGENONE;
        // For a separator, iBitmap is its width; 0 gives the control's default width.
        if (row.style == kButtonSeparator) button.iBitmap = 0;
        button.idCommand = row.command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = static_cast<BYTE>(row.style == kButtonSeparator ? BTNS_SEP
                                           : row.style == kButtonSwitch ? BTNS_CHECK
                                                                         : BTNS_BUTTON);
        // The table index is also the pool index of the label, and -1 leaves the button without
        // text.
        button.iString = showLabels_ && row.style != kButtonSeparator ? index : -1;
        buttons.push_back(button);
    }
    if (!buttons.empty()) {
        SendMessageA(handle, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    }
    SendMessageA(handle, TB_AUTOSIZE, 0, 0);
    ApplySwitchStates();
    RecalculateSize();
    // While wrapping with buttons, the band is as tall as the bottom of the last button. Otherwise
    // it gets one row, one button high.
    SetBandHeight(s.wrapToolbar && !buttons.empty() ? RowsBottom() : ButtonHeight());
    // Remembered so that OnSize resizes the band only when the row count changes.
    rows_ = static_cast<int32_t>(SendMessageA(handle, TB_GETROWS, 0, 0));
}

void MyToolBar::ApplySwitchStates()
{
    const Settings& s = theApp.settings;
    CheckButton(ID_SWITCH_WAV, s.outputToWav != 0);
    CheckButton(ID_SWITCH_FILTER, s.playlistFilterActive != 0);
    CheckButton(ID_SWITCH_VUDEVIZUD, s.useDurovoVudevizud != 0);
    // The AWP switch can only be pressed when a plugin is chosen, that is, when the setting is
    // anything but "(none)", compared without regard to case.
    EnableButton(ID_SWITCH_VUDEVIZUD, lstrcmpiA(s.durovoVudevizudPlugin, "(none)") != 0);
    CheckButton(ID_WINDOWS_FILE_LIST, s.showFileListView != 0);
    CheckButton(ID_WINDOWS_PLAY_LIST, s.showPlayListView != 0);
    CheckButton(ID_WINDOWS_CONTROL, s.showControlPanel != 0);
    CheckButton(ID_WINDOWS_VISUALIZER, s.showVisualizer != 0);
}

bool MyToolBar::SetShowLabels(bool flag)
{
    // The stored int32 is compared as a bool, so any nonzero value counts as on, and an unchanged
    // value causes no rebuild.
    if ((showLabels_ != 0) == flag) return false;
    showLabels_ = flag ? 1 : 0;
    Rebuild();
    return true;
}

bool MyToolBar::SetShowPictures(bool flag)
{
    if ((showPictures_ != 0) == flag) return false;
    showPictures_ = flag ? 1 : 0;
    Rebuild();
    return true;
}

void MyToolBar::CheckButton(int command, bool state)
{
    if (handle) SendMessageA(handle, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(state ? TRUE : FALSE, 0));
}

bool MyToolBar::IsButtonChecked(int command)
{
    // Without a window this is false. A command that is not on the toolbar does not give a
    // positive answer.
    return handle && SendMessageA(handle, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) > 0;
}

int MyToolBar::ButtonHeight()
{
    if (!handle) return 0;
    // TB_GETBUTTONSIZE packs the width in the low word and the height in the high word.
    return HIWORD(static_cast<DWORD>(SendMessageA(handle, TB_GETBUTTONSIZE, 0, 0)));
}

int MyToolBar::RowsBottom()
{
    const int count = handle ? static_cast<int>(SendMessageA(handle, TB_BUTTONCOUNT, 0, 0)) : 0;
    RECT last{};
    // The last button's rectangle is in the toolbar's client coordinates, so its bottom is the
    // height of every row together. Without buttons, or if the rectangle cannot be read, one
    // button's height is used.
    if (count <= 0 || !SendMessageA(handle, TB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last))) {
        return ButtonHeight();
    }
    return last.bottom;
}

void MyToolBar::SetBandHeight(int height)
{
    if (!rebar_) return;
    const int index = rebar_->BandIndex(ReBar::kToolbarBand);
    if (index < 0) return;
    REBARBANDINFOA band{};
    // Only the minimum child height changes. A negative height becomes 0, and nothing happens
    // while the band is not in the rebar.
    band.fMask = RBBIM_CHILDSIZE;
    band.cxMinChild = 0;
    band.cyMinChild = static_cast<UINT>(std::max(height, 0));
    rebar_->SetBandInfo(index, band);
}

void MyToolBar::RecalculateSize()
{
    if (pager_) SendMessageA(pager_, PGM_RECALCSIZE, 0, 0);
}

void MyToolBar::AnswerPagerSize(NMPGCALCSIZE* size)
{
    if (!size || !handle) return;
    SIZE whole{};
    // Only the dimensions the pager asks for are written. While wrapping, the zeroed size is sent
    // unchanged.
    if (!theApp.settings.wrapToolbar) SendMessageA(handle, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&whole));
    if (size->dwFlag & PGF_CALCWIDTH) size->iWidth = whole.cx;
    if (size->dwFlag & PGF_CALCHEIGHT) size->iHeight = whole.cy;
}

bool MyToolBar::InsertBand()
{
    if (!rebar_ || !pager_) return false;
    const Settings& s = theApp.settings;
    REBARBANDINFOA band{};
    // The band's wID is what every later BandIndex lookup finds. The stored index, style and width
    // restore the band as SaveBand last left it.
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
    band.fStyle = static_cast<UINT>(s.toolbarStyle);
    band.hwndChild = pager_;
    band.cxMinChild = 0;
    band.cyMinChild = static_cast<UINT>(s.wrapToolbar && !s.toolbarButtons.empty() ? RowsBottom() : ButtonHeight());
    band.cx = static_cast<UINT>(s.toolbarBandWidth);
    band.wID = ReBar::kToolbarBand;
    return rebar_->InsertBand(s.toolbarBandIndex, band);
}

void MyToolBar::SaveBand()
{
    if (!rebar_) return;
    Settings& s = theApp.settings;
    const int index = rebar_->BandIndex(ReBar::kToolbarBand);
    // The index is stored even when it is -1 (no band). Style and width are then left as they
    // were.
    s.toolbarBandIndex = index;
    if (index < 0) return;
    REBARBANDINFOA band{};
    band.fMask = RBBIM_STYLE | RBBIM_SIZE;
    if (!rebar_->GetBandInfo(index, band)) return;
    s.toolbarStyle = static_cast<int32_t>(band.fStyle);
    s.toolbarBandWidth = static_cast<int32_t>(band.cx);
}

void MyToolBar::RemoveBand()
{
    if (!rebar_) return;
    const int index = rebar_->BandIndex(ReBar::kToolbarBand);
    if (index >= 0) rebar_->DeleteBand(index);
}

bool MyToolBar::IsVisible()
{
    // Visible means the band exists and is not hidden. The toolbar window's own visibility is not
    // asked.
    if (!rebar_ || !handle) return false;
    const int index = rebar_->BandIndex(ReBar::kToolbarBand);
    if (index < 0) return false;
    REBARBANDINFOA band{};
    band.fMask = RBBIM_STYLE;
    return rebar_->GetBandInfo(index, band) && !(band.fStyle & RBBS_HIDDEN);
}

void MyToolBar::Show(bool flag)
{
    if (!rebar_) return;
    const int index = rebar_->BandIndex(ReBar::kToolbarBand);
    if (index >= 0) rebar_->ShowBand(index, flag);
}

LRESULT MyToolBar::OnSize(HWND, UINT, int, int)
{
    // The default handler lets the control lay its buttons out again first, so the row count read
    // next is the new one. The band height follows the rows only while wrapping.
    const LRESULT result = DefaultHandler();
    const int rows = static_cast<int>(SendMessageA(handle, TB_GETROWS, 0, 0));
    if (rows != rows_) {
        rows_ = rows;
        if (theApp.settings.wrapToolbar) SetBandHeight(RowsBottom());
    }
    return result;
}

LRESULT MyToolBar::OnRButtonUp(HWND window, int x, int y, UINT)
{
    const LRESULT result = DefaultHandler();
    HMENU main = theApp.mainWindow.Menu().Handle();
    HMENU view = main ? GetSubMenu(main, 2) : nullptr;
    HMENU toolbars = view ? GetSubMenu(view, 2) : nullptr;
    // The popup is the main menu's third submenu, and within that its third submenu. When either
    // is missing, no menu appears.
    if (!toolbars) return result;
    const Settings& s = theApp.settings;
    auto check = [&](int command, int32_t on) {
        CheckMenuItem(toolbars, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(ID_VIEW_TOOLBAR, s.showToolbar);
    check(ID_VIEW_LOCATION_BAR, s.showLocationBar);
    check(ID_VIEW_TEXT_LABELS, s.toolbarHasLabels);
    check(ID_VIEW_PICTURES, s.toolbarHasPictures);
    check(ID_VIEW_WRAP, s.wrapToolbar);
    POINT screen{x, y};
    ClientToScreen(window, &screen);
    HWND owner = GetHandle(&theApp.mainWindow);
    // TPM_RETURNCMD returns the chosen command instead of posting it, and it is sent on as
    // WM_COMMAND so the main window handles it like a menu pick. 0 means the menu was dismissed.
    const int choice = TrackPopupMenu(toolbars, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                      owner, nullptr);
    if (choice) SendMessageA(owner, WM_COMMAND, static_cast<WPARAM>(choice), 0);
    return result;
}

LRESULT MyToolBar::OnDestroy(HWND)
{
    const LRESULT result = DefaultHandler();
    handle = nullptr;
    open = 0;
    pager_ = nullptr;
    rebar_ = nullptr;
    // The next CreateToolBar starts without a window, a pager or a pool. The picture lists stay
    // until CreateToolBar or the destructor frees them.
    stringsAdded_ = 0;
    return result;
}
