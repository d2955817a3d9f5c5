// MyListView's painting over a skin: the view draws everything itself into
// an off-screen canvas (the part of the skin's background behind it, the
// rows of the current page, grid lines) and copies it to its window at once.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "listctl/MyListView.h"
#include "skins/Skin.h"

namespace {

// Pixels the selection bounds move right to clear the icon.
constexpr int kIconShift = 17;
constexpr int kFirstColumnMargin = 2;
constexpr int kColumnMargin = 6;
constexpr int kPaintTextSize = 1000;

// True only when the rectangles overlap with positive area; rectangles that merely touch do not
// meet.
bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

LRESULT MyListView::OnPaint(HWND window)
{
    // Without a skin the control paints itself.
    if (!SkinInForce()) return DefaultHandler();
    PaintSkinned(window);
    return 0;
}

void MyListView::PaintSkinned(HWND window)
{
    // Everything is drawn anew, so nothing the control scrolled on screen
    // (over a background that does not move) survives.
    ValidateRect(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    // Nothing is drawn while items are being inserted or while the client area is empty.
    if (inserting || client.right <= 0 || client.bottom <= 0) return;
    const Skin* skin = GetListViewHost().ActiveSkin();
    if (!skin) return;

    const bool focused = GetFocus() == window;
    const auto extended = static_cast<DWORD>(SendMessageA(window, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    const bool grid = (extended & LVS_EX_GRIDLINES) != 0;
    const bool fullRow = (extended & LVS_EX_FULLROWSELECT) != 0;
    const std::vector<int> order = DisplayOrder();

    HDC target = windowDC_;
    std::unique_ptr<ClientDC> fallback;
    if (!target) {
        fallback = std::make_unique<ClientDC>(window);
        target = fallback->get();
    }
    if (!target) return;
    // Tested before Ensure, which fits the canvas to the client size; a new or resized canvas also
    // gets a new pen.
    const bool remade = canvas_.dc() == nullptr || canvas_.width() != client.right || canvas_.height() != client.bottom;
    if (!canvas_.Ensure(target, client.right, client.bottom)) return;
    if (remade || !pen_) pen_.reset(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE)));
    HDC dc = canvas_.dc();
    SavedDC saved(dc);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0)));
    if (pen_) SelectObject(dc, pen_.get());
    SetBkMode(dc, TRANSPARENT);
    // R2_NOT makes each line invert the pixels beneath it, so grid lines show on any background
    // whatever the pen's colour.
    SetROP2(dc, R2_NOT);

    // The background behind the view: its client origin in the host's
    // coordinates, less the list area's corner where the background starts.
    RecordPlacement();
    const RECT area = GetListViewHost().ListArea();
    // The window colour lies under any part the background copy does not cover.
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // A view at (210, 40) in a host whose list area starts at (200, 30) copies the background from
    // (10, 10).
    BitBlt(dc, 0, 0, client.right, client.bottom, skin->GetBackgroundContext(), placement_.left - area.left,
           placement_.top - area.top, SRCCOPY);

    const int count = GetItemCount();
    const int top = static_cast<int>(SendMessageA(window, LVM_GETTOPINDEX, 0, 0));
    const int perPage = static_cast<int>(SendMessageA(window, LVM_GETCOUNTPERPAGE, 0, 0));
    const int columns = GetHeaderCount();
    std::vector<std::string> names(static_cast<size_t>(std::max(0, columns)));
    for (int c = 0; c < columns; ++c) {
        const char* name = ColumnNameOf(c);
        if (name) names[static_cast<size_t>(c)] = name;
    }
    const COLORREF skinText = skin->GetTextColor();
    char text[kPaintTextSize];

    const int first = std::max(0, top);
    // top + perPage takes in a partly shown last row; an empty list gives last -1, so no row is
    // drawn.
    const int last = std::min(top + perPage, count - 1);

    // In a report view every row has the same cells, one row height lower
    // than the row above: the cells and the icon are measured on the first
    // row and moved down for the others. Only the selection bounds follow
    // the text of column 0 (without full-row select).
    std::vector<RECT> labels(static_cast<size_t>(std::max(0, columns)));
    std::vector<bool> hasLabel(labels.size(), false);
    RECT icon{};
    bool hasIcon = false;
    RECT firstBounds{};
    int rowHeight = 0;
    if (first <= last) {
        for (int c = 0; c < columns; ++c) {
            RECT label{};
            // LVM_GETSUBITEMRECT reads the subitem from top and the part wanted from left.
            label.top = c;
            label.left = LVIR_LABEL;
            if (SendMessageA(window, LVM_GETSUBITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&label))) {
                labels[static_cast<size_t>(c)] = label;
                hasLabel[static_cast<size_t>(c)] = true;
            }
        }
        if (iconListSet_ && iconList_) {
            icon.left = LVIR_ICON;
            hasIcon = SendMessageA(window, LVM_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&icon)) != 0;
        }
        firstBounds.left = LVIR_SELECTBOUNDS;
        SendMessageA(window, LVM_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&firstBounds));
        RECT row{};
        row.left = LVIR_BOUNDS;
        if (SendMessageA(window, LVM_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&row))) {
            rowHeight = row.bottom - row.top;
        }
    }

    for (int item = first; item <= last; ++item) {
        ListEntry* entry = GetEntry(EntryOfKnownItem(item));
        // While redraw is off, only entries that have been painted before are drawn.
        if (!IsRedrawOn() && !(entry && entry->painted)) continue;

        // With rowHeight 17, the row three below the first moves down 51 pixels.
        const int dy = (item - first) * rowHeight;
        const UINT state = GetItemState(item, LVIS_SELECTED | LVIS_FOCUSED);
        const bool selected = (state & LVIS_SELECTED) != 0;

        RECT bounds = firstBounds;
        // With full-row select, the bounds span the row and move down like the cells; otherwise
        // they follow each row's column 0 text and must be asked for per item.
        if (fullRow || item == first) {
            OffsetRect(&bounds, 0, dy);
        } else {
            bounds = RECT{};
            bounds.left = LVIR_SELECTBOUNDS;
            SendMessageA(window, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds));
        }
        // With icons, the selection starts right of the icon, except with full-row select when a
        // column other than 0 is shown first.
        if (iconListSet_ && !(fullRow && !order.empty() && order[0] != 0)) bounds.left += kIconShift;

        if (selected) FillRect(dc, &bounds, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));

        if (hasIcon) {
            UINT style = ILD_TRANSPARENT;
            if (selected && focused) style |= ILD_BLEND50;
            ImageList_DrawEx(iconList_, entry ? entry->iconIndex : -1, dc, icon.left, icon.top + dy,
                             icon.right - icon.left, icon.bottom - icon.top, CLR_NONE, CLR_DEFAULT, style);
        }

        for (int c = 0; c < columns && entry; ++c) {
            if (!hasLabel[static_cast<size_t>(c)]) continue;
            RECT label = labels[static_cast<size_t>(c)];
            OffsetRect(&label, 0, dy);
            // Cells outside the client area are skipped before their text is read.
            if (!Meets(label, client)) continue;
            entry->GetColumnText(names[static_cast<size_t>(c)].c_str(), text, sizeof(text));
            if (text[0] == '\0') continue;
            COLORREF colour = skinText;
            // Only highlighted cells leave the skin's colour: column 0, or every column with
            // full-row select.
            if (selected && (c == 0 || fullRow)) colour = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            SetTextColor(dc, colour);
            label.left += c == 0 ? kFirstColumnMargin : kColumnMargin;
            DrawTextA(dc, text, -1, &label, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }

        // The focus rectangle is drawn only when the view itself has the focus.
        if ((state & LVIS_FOCUSED) && focused) {
            SetTextColor(dc, RGB(0, 0, 0));
            DrawFocusRect(dc, &bounds);
        }
        if (entry) entry->painted = 1;
    }

    if (grid) PaintGridLines(dc, client, top, perPage, count);

    // The finished canvas reaches the window in one copy.
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

// Draws a vertical line at each header item's right edge, from the header's bottom down, and
// horizontal lines at each row boundary, spaced by the top row's height.
void MyListView::PaintGridLines(HDC dc, const RECT& client, int top, int perPage, int count)
{
    HWND window = handle;
    const int columns = GetHeaderCount();
    for (int c = 0; c < columns; ++c) {
        RECT item{};
        if (!SendMessageA(header_, HDM_GETITEMRECT, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item))) continue;
        // Header rectangles are mapped into the view's coordinates so they line up with the
        // canvas.
        MapWindowPoints(header_, window, reinterpret_cast<POINT*>(&item), 2);
        const int x = item.right - 1;
        if (x < 0 || x >= client.right) continue;
        MoveToEx(dc, x, item.bottom, nullptr);
        LineTo(dc, x, client.bottom);
    }
    if (count <= 0) return;
    RECT row{};
    row.left = LVIR_BOUNDS;
    if (!SendMessageA(window, LVM_GETITEMRECT, static_cast<WPARAM>(std::max(0, top)), reinterpret_cast<LPARAM>(&row)))
        return;
    const int height = row.bottom - row.top;
    if (height <= 0) return;
    // Up to perPage + 1 lines: with 20 rows per page, the top and bottom edges of every full row.
    for (int i = 0; i <= perPage; ++i) {
        const int y = row.top + i * height;
        if (y >= client.bottom) break;
        MoveToEx(dc, client.left, y, nullptr);
        LineTo(dc, client.right, y);
    }
}
