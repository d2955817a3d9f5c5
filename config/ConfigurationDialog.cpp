/*
 * Shows the program's options as seven pages picked from a tree control. A factory makes the page
 * objects at construction, and they are loaded when the dialog window initializes. Selecting an
 * item validates the shown page, closes its window and makes a modeless window for the new page;
 * if validation refuses, the old item is selected again. OK validates the shown page, then applies
 * every page in index order, and closes only if all succeed. A header band paints a cached grey
 * gradient with the item's text and the page description, and a file-scope pointer lets
 * RunConfiguration reuse a running dialog.
 */
#include "config/ConfigurationDialog.h"

#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/ContextHelp.h"
#include "resource.h"

namespace {

// A row's index is its page index; parent must be an earlier index, because OnInitDialog inserts
// rows in order and reads items_[parent] as it goes.
struct PageRow {
    const char* name;
    int parent;  // page index of the tree parent, -1 for the root
    const char* description;
    int templateNumber;
};

// Program is the root, with Player, View and Miscellaneous under it; Skin, Visualization and
// Durovo Vudevizud sit under View, which is why items 0 and 2 are the ones expanded.
const PageRow kPages[ConfigurationDialog::kPageCount] = {
    {"Program", -1, "Change general program options", 128},
    {"Player", 0, "Change options for the player", 111},
    {"View", 0, "Change program view options", 126},
    {"Skin", 2, "Change options for skin support", 112},
    {"Visualization", 2, "Change options for visualization", 116},
    {"Durovo Vudevizud", 2, "Change options for Durovo Vudevizud", 131},
    {"Miscellaneous", 0, "Change miscellaneous program options", 127},
};

// Pixel sizes: the band's height, the gap between the band and the page area, and the band text's
// inset from each end.
constexpr int kBandHeight = 25;
constexpr int kBandGap = 5;
constexpr int kTextMargin = 5;

// The factory RunConfiguration passes to each new dialog; SetConfigPageFactory replaces it.
ConfigPageFactory g_factory = &MakeConfigPage;
// Set in OnInitDialog; cleared by OnDestroy or the destructor of the dialog it points at.
ConfigurationDialog* g_current = nullptr;

bool ValidIndex(int index) { return index >= 0 && index < ConfigurationDialog::kPageCount; }

}  // namespace

// guard_ starts at 1 so selection changes are handled; shown_ at -1 means no page yet.
ConfigurationDialog::ConfigurationDialog(ConfigPageFactory factory)
    : items_{}, requested_(-1), shown_(-1), current_(nullptr), guard_(1), pageArea_{}, band_{}, bandMade_(false)
{
    // A null factory falls back to MakeConfigPage, so every slot holds an object.
    for (int i = 0; i < kPageCount; ++i) pages_[i] = (factory ? factory : &MakeConfigPage)(i);
}

ConfigurationDialog::~ConfigurationDialog()
{
    // Covers a dialog destroyed without OnDestroy having run, so Current never returns a freed
    // object.
    if (g_current == this) g_current = nullptr;
}

// Out-of-range indices, including the -1 of "no page shown", give null.
ConfigPage* ConfigurationDialog::Page(int index) const { return ValidIndex(index) ? pages_[index].get() : nullptr; }

ConfigurationDialog* ConfigurationDialog::Current() { return g_current; }

// Invalid indices give an empty string rather than null, so callers can draw the result directly.
const char* ConfigurationDialog::PageName(int index) { return ValidIndex(index) ? kPages[index].name : ""; }
const char* ConfigurationDialog::PageDescription(int index)
{
    return ValidIndex(index) ? kPages[index].description : "";
}
int ConfigurationDialog::PageTemplate(int index) { return ValidIndex(index) ? kPages[index].templateNumber : 0; }

LRESULT ConfigurationDialog::OnInitDialog(HWND window, HWND focus, LPARAM init)
{
    g_current = this;
    shown_ = -1;
    HWND tree = GetDlgItem(window, IDC_CONFIG_TREE);
    RECT treeRect{};
    GetWindowRect(tree, &treeRect);
    ScreenRectToClient(window, &treeRect);
    RECT client{};
    GetClientRect(window, &client);
    // The tree's top offset serves as the margin on every side. Example: tree top 7, tree right
    // 150, client 600x400 gives band {157,7,593,32} and page area {157,37,593,393}.
    const int margin = treeRect.top;
    band_ = RECT{treeRect.right + margin, margin, client.right - margin, margin + kBandHeight};
    pageArea_ = RECT{band_.left, band_.bottom + kBandGap, band_.right, client.bottom - margin};

    for (int i = 0; i < kPageCount; ++i) {
        TVINSERTSTRUCTA insert{};
        // Relies on the parent's row coming earlier, so items_[parent] is already filled.
        insert.hParent = kPages[i].parent < 0 ? TVI_ROOT : items_[kPages[i].parent];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<char*>(kPages[i].name);
        // The page index rides in the item's parameter; SelectionChanged reads it back from the
        // notification.
        insert.item.lParam = i;
        items_[i] = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_[0]));
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_[2]));

    // All pages load before the first selection, because selecting makes the first page window,
    // whose OnInitDialog shows the working copies.
    for (auto& page : pages_) page->Load();

    int first = requested_ != -1 ? requested_ : theApp.settings.selectedConfigurationTreeViewItem;
    // A stored index no item holds would leave the dialog without a page,
    // where OK does nothing: the first page stands in.
    if (!ValidIndex(first)) first = 0;
    // Selecting sends the selection-change notification at once; shown_ is -1, so SelectionChanged
    // skips validation and shows the page.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items_[first]));
    return WindowObject::OnInitDialog(window, focus, init);
}

LRESULT ConfigurationDialog::OnNotify(HWND window, int control, NMHDR* header)
{
    // Both notification codes are accepted because the tree may send either, depending on its
    // character set.
    if (control == IDC_CONFIG_TREE && header && (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)) {
        // The item handles and parameters sit at the same places in both
        // character sets' records.
        const NMTREEVIEWA* change = reinterpret_cast<const NMTREEVIEWA*>(header);
        SelectionChanged(change->itemOld.hItem, change->itemNew.hItem, change->itemNew.lParam);
        return 0;
    }
    return WindowObject::OnNotify(window, control, header);
}

void ConfigurationDialog::SelectionChanged(HTREEITEM previous, HTREEITEM item, LPARAM index)
{
    // Zero only while a refused change is being undone, so the undo's own notification is ignored.
    if (!guard_) return;
    // When the shown page refuses, its previous item is selected again, and that page window stays
    // up.
    if (shown_ >= 0 && !ValidateShown()) {
        guard_ = 0;
        SendDlgItemMessageA(handle, IDC_CONFIG_TREE, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(previous));
        guard_ = 1;
        return;
    }
    const int page = static_cast<int>(index);
    // An item whose parameter is no page index changes nothing.
    if (!ValidIndex(page)) return;
    current_ = item;
    // Only the window goes; the object in pages_ keeps its working copies for Apply.
    if (shown_ >= 0) pages_[shown_]->Close();
    shown_ = page;
    ConfigPage* shown = pages_[page].get();
    // If creation fails, shown_ still names the page; ValidateShown then passes because there is
    // no window to read.
    if (shown->CreateModeless(kPages[page].templateNumber, this, theApp.instance)) {
        RECT placed{};
        GetWindowRect(GetHandle(shown), &placed);
        const int width = placed.right - placed.left;
        const int height = placed.bottom - placed.top;
        // The page keeps its own size and moves to the page area's top-left corner.
        shown->Move(RECT{pageArea_.left, pageArea_.top, pageArea_.left + width, pageArea_.top + height}, TRUE);
        shown->Show(true);
    }
    // The stored selection changes at once, whether or not OK follows.
    theApp.settings.selectedConfigurationTreeViewItem = page;
    // Redraws the band, without erasing, for the new item text and description.
    InvalidateRect(handle, &band_, FALSE);
}

bool ConfigurationDialog::ValidateShown()
{
    // A page whose window could not be made has nothing to read; refusing
    // would leave neither OK nor another page working.
    ConfigPage* shown = Page(shown_);
    // With no page shown (shown_ -1) there is nothing to validate against, so this refuses.
    if (!shown) return false;
    const HWND window = GetHandle(shown);
    if (!window || !IsWindow(window)) return true;
    return shown->Validate();
}

LRESULT ConfigurationDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDOK:
        if (code == BN_CLICKED) ApplyAll();
        // Any IDOK command counts as handled, but only a click applies.
        return 1;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

void ConfigurationDialog::ApplyAll()
{
    // Without a shown page, or when it refuses, OK leaves the dialog open and applies nothing.
    if (shown_ < 0 || !ValidateShown()) return;
    for (auto& page : pages_) {
        // Pages apply in index order; a page returning false stops here with the earlier pages'
        // changes already stored and the dialog still open.
        if (!page->Apply()) return;
    }
    dialogResult = IDOK;
    Close();
}

LRESULT ConfigurationDialog::OnPaint(HWND window)
{
    PaintScope paint(window);
    if (paint.dc()) PaintBand(paint.dc());
    return 0;
}

void ConfigurationDialog::PaintBand(HDC dc)
{
    const int width = band_.right - band_.left;
    const int height = band_.bottom - band_.top;
    // A band not yet laid out (before OnInitDialog) paints nothing.
    if (width <= 0 || height <= 0) return;
    // The gradient is drawn once per window into the canvas; OnDestroy frees the canvas and clears
    // the flag.
    if (!bandMade_) {
        if (!bandCanvas_.Ensure(dc, width, height)) return;
        for (int x = 0; x < width; ++x) {
            // Grey runs from (0-116)&255 = 140 at x=0 up to (49-116)&255 = 189 at the right end,
            // since 50*x/width stays below 50.
            const int g = ((50 * x / width) - 116) & 255;
            DrawLine(bandCanvas_.dc(), RGB(g, g, g), x, 0, x, height);
        }
        bandMade_ = true;
    }
    BitBlt(dc, band_.left, band_.top, width, height, bandCanvas_.dc(), 0, 0, SRCCOPY);

    // Stays empty when no item is current; it holds up to 100 characters plus the terminator.
    char text[101] = "";
    if (current_) {
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = current_;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendDlgItemMessageA(handle, IDC_CONFIG_TREE, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    RECT inner = band_;
    InflateRect(&inner, -kTextMargin, 0);
    SavedDC saved(dc);
    SetBkMode(dc, TRANSPARENT);
    // The item text is drawn left in the dialog's font, and the description right in the stock
    // variable font; both are centred vertically inside the 5-pixel insets.
    DrawTextA(dc, text, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    DrawTextA(dc, PageDescription(shown_), -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
}

LRESULT ConfigurationDialog::OnHelp(HWND, HELPINFO* help)
{
    // A request from a page that left it unanswered carries the page's
    // control: its identifier is the page template's.
    int templateNumber = kTemplate;
    ConfigPage* shown = Page(shown_);
    // A window request whose control is a direct child of the shown page window takes the page's
    // template number.
    if (help && shown && help->iContextType == HELPINFO_WINDOW &&
        GetParent(static_cast<HWND>(help->hItemHandle)) == GetHandle(shown)) {
        templateNumber = kPages[shown_].templateNumber;
    }
    ShowContextHelp(help, templateNumber);
    return 1;
}

LRESULT ConfigurationDialog::OnDestroy(HWND window)
{
    // Closes the shown page's window before the dialog's own window goes.
    if (ConfigPage* shown = Page(shown_)) shown->Close();
    bandCanvas_.Free();
    bandMade_ = false;
    if (g_current == this) g_current = nullptr;
    return WindowObject::OnDestroy(window);
}

// Null restores MakeConfigPage, so g_factory is never null.
void SetConfigPageFactory(ConfigPageFactory factory) { g_factory = factory ? factory : &MakeConfigPage; }

bool RunConfiguration(HWND owner, int page)
{
    // A running dialog with a live window is restored if minimized and brought to the foreground
    // instead of opening a second one.
    if (ConfigurationDialog* open = ConfigurationDialog::Current()) {
        // A second dialog would apply copies loaded before the first one's OK.
        const HWND window = WindowObject::GetHandle(open);
        if (window && IsWindow(window)) {
            if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            return true;
        }
    }
    // The dialog and its pages live only for this modal run.
    ConfigurationDialog dialog(g_factory);
    dialog.SetRequestedPage(page);
    const INT_PTR result = dialog.DoModal(ConfigurationDialog::kTemplate, WindowObject::FromHandle(owner), theApp.instance);
    // A DoModal result of -1 or 0 counts as the dialog not being shown.
    if (result == -1 || result == 0) {
        ReportError(owner, false, nullptr);
        return false;
    }
    return true;
}
