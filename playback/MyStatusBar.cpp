#include "playback/MyStatusBar.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Application.h"
#include "playback/Engine.h"
#include "resource.h"

namespace {

constexpr UINT kHideCommand = 1;

}  // namespace

std::string SongPaneText(int row, int rows)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Song: %d of %d", row, rows);
    return text;
}

std::string TimePaneText(uint32_t playedMs, int32_t songSeconds, int32_t fadeSeconds)
{
    char elapsed[kTimeTextSize], total[kTimeTextSize];
    FormatSeconds(static_cast<int32_t>(playedMs / 1000u), elapsed);
    std::string text = std::string("Elapsed time: ") + elapsed;
    if (songSeconds > 0) {
        FormatSeconds(songSeconds + fadeSeconds, total);
        text += " of ";
        text += total;
    }
    return text;
}

std::string PreampPaneText(uint32_t preamp)
{
    char text[32];
    std::snprintf(text, sizeof(text), "Preamp: %u", preamp / 4096u);
    return text;
}

int32_t BarTotalSeconds(bool stopped, int32_t songSeconds, int32_t fadeSeconds)
{
    if (stopped) return 0;
    return songSeconds > 0 ? songSeconds + fadeSeconds : songSeconds;
}

int BarPlayedWidth(uint32_t playedMs, int32_t totalSeconds, int width)
{
    if (totalSeconds <= 0 || width <= 0) return 0;
    const int64_t played = static_cast<int64_t>(playedMs) * width / (static_cast<int64_t>(totalSeconds) * 1000);
    return static_cast<int>(std::min<int64_t>(played, width));
}

uint32_t BarSeekMs(int32_t totalSeconds, int x, int left, int right)
{
    const int64_t span = static_cast<int64_t>(right) - left - 1;
    if (totalSeconds <= 0 || span <= 0 || x < left) return 0;
    const int64_t ms = static_cast<int64_t>(totalSeconds) * (x - left) * 1000 / span;
    return static_cast<uint32_t>(std::min<int64_t>(ms, static_cast<int64_t>(totalSeconds) * 1000));
}

MyStatusBar::MyStatusBar()
    : dc_(nullptr), hovering_(0), hoverX_(0), cachedEntry_(-1), cachedRow_(-1), cachedRows_(-1), cachedList_(nullptr)
{
}

MyStatusBar::~MyStatusBar() = default;

bool MyStatusBar::CreateStatusBar(WindowObject* parentObject, bool shown)
{
    if (handle && IsWindow(handle)) return false;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const HINSTANCE module = GetModuleHandleA(nullptr);
    if (!RegisterControlClass(module, STATUSCLASSNAMEA, "MyStatusBar", CS_OWNDC)) return false;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (shown) style |= WS_VISIBLE;
    if (!Create("MyStatusBar", "", style, 0, RECT{0, 0, 100, 22}, parentObject, kId, module)) return false;
    for (std::string& text : shown_) text.clear();
    SetEdges();
    return true;
}

bool MyStatusBar::OnCreate(HWND window, CREATESTRUCTA* create)
{
    if (!WindowObject::OnCreate(window, create)) return false;
    dc_ = GetDC(window);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    invertedHighlight_.reset(CreateSolidBrush(RGB(GetRValue(highlight) ^ 255, GetGValue(highlight) ^ 255,
                                                  GetBValue(highlight) ^ 255)));
    return dc_ != nullptr && invertedHighlight_;
}

LRESULT MyStatusBar::OnDestroy(HWND window)
{
    paintedValid_ = false;
    if (dc_) ReleaseDC(window, dc_);
    dc_ = nullptr;
    canvas_.Free();
    hovering_ = 0;
    return DefaultHandler();
}

LRESULT MyStatusBar::OnSysColorChange(HWND)
{
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    invertedHighlight_.reset(CreateSolidBrush(RGB(GetRValue(highlight) ^ 255, GetGValue(highlight) ^ 255,
                                                  GetBValue(highlight) ^ 255)));
    return DefaultHandler();
}

int MyStatusBar::TextWidth(const char* text)
{
    if (!dc_) return 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0));
    Selection selected(dc_, font);
    SIZE size{};
    GetTextExtentPoint32A(dc_, text, static_cast<int>(lstrlenA(text)), &size);
    return size.cx;
}

void MyStatusBar::SetEdges()
{
    if (!handle) return;
    RECT client{};
    GetClientRect(handle, &client);
    int edges[kPanes];
    edges[0] = TextWidth("Song: 0000 of 0000") + 8;
    edges[1] = edges[0] + TextWidth("Elapsed time: 00:00 of 00:00") + 8;
    edges[2] = edges[1] + 100;
    edges[4] = client.right - TextWidth("Preamp: 000") - 21;
    edges[3] = edges[4] - TextWidth("Unfiltered") - 8;
    edges[5] = client.right;
    SendMessageA(handle, SB_SETPARTS, kPanes, reinterpret_cast<LPARAM>(edges));
}

LRESULT MyStatusBar::OnSize(HWND, UINT, int, int)
{
    const LRESULT result = DefaultHandler();
    SetEdges();
    return result;
}

void MyStatusBar::SetPaneText(int pane, const char* text)
{
    if (!handle || pane < 0 || pane >= kPanes) return;
    const char* shown = text ? text : "";
    if (shown_[pane] == shown && pane != kMessagePane) return;
    shown_[pane] = shown;
    SendMessageA(handle, SB_SETTEXTA, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(shown));
}

void MyStatusBar::GetPaneText(int pane, char* buffer, int capacity)
{
    if (!buffer || capacity <= 0) return;
    buffer[0] = '\0';
    if (!handle || pane < 0 || pane >= kPanes) return;
    // The length first: a pane may hold more than the caller's buffer.
    const int length = LOWORD(SendMessageA(handle, SB_GETTEXTLENGTHA, static_cast<WPARAM>(pane), 0));
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(handle, SB_GETTEXTA, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text.data()));
    lstrcpynA(buffer, text.data(), capacity);
}

int MyStatusBar::PlayingRow(bool rescan)
{
    const Player& player = theApp.player;
    MyListView* list = player.PlayingList();
    if (!list) return -1;
    const int entry = player.PlayingIndex();
    const int rows = list->GetItemCount();
    if (!rescan && list == cachedList_ && entry == cachedEntry_ && rows == cachedRows_) {
        if (cachedRow_ < 0 || list->ItemToEntry(cachedRow_) == entry) return cachedRow_;
    }
    cachedList_ = list;
    cachedEntry_ = entry;
    cachedRows_ = rows;
    cachedRow_ = list->EntryToItem(entry);
    return cachedRow_;
}

void MyStatusBar::Refresh(bool rescan)
{
    if (!handle) return;
    const Player& player = theApp.player;
    if (player.IsPlaying()) {
        if (MyListView* list = player.PlayingList()) {
            SetPaneText(0, SongPaneText(PlayingRow(rescan) + 1, list->GetItemCount()).c_str());
        }
        SetPaneText(1, TimePaneText(Tessiva_GetPlayTime(), player.SongSeconds(), player.FadeSeconds()).c_str());
        SetPaneText(5, PreampPaneText(Tessiva_GetCurrentPreamp()).c_str());
    } else if (player.IsStopped()) {
        SetPaneText(0, nullptr);
        SetPaneText(1, nullptr);
        SetPaneText(5, nullptr);
        cachedList_ = nullptr;
    }
    SetPaneText(4, theApp.settings.playlistFilterActive ? "Filtered" : "Unfiltered");
    // The timer refreshes ten times a second; the bar's picture changes far
    // less often (a pixel of a song's length), and every repaint costs the
    // window system a round trip.
    if (paintedValid_ && !hovering_ && CurrentPicture() == painted_) return;
    const RECT bar = BarRect();
    InvalidateRect(handle, &bar, FALSE);
    UpdateWindow(handle);
}

MyStatusBar::BarPicture MyStatusBar::CurrentPicture()
{
    BarPicture p{};
    p.bar = BarRect();
    const Player& player = theApp.player;
    p.total = BarTotalSeconds(player.IsStopped(), player.SongSeconds(), player.FadeSeconds());
    p.progress = !player.IsStopped() && player.SongSeconds() > 0;
    p.played = p.progress ? BarPlayedWidth(Tessiva_GetPlayTime(), p.total, p.bar.right - p.bar.left) : 0;
    return p;
}

RECT MyStatusBar::BarRect()
{
    RECT r{};
    if (!handle || !SendMessageA(handle, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r))) return RECT{};
    InflateRect(&r, -1, -1);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

LRESULT MyStatusBar::OnPaint(HWND)
{
    const LRESULT result = DefaultHandler();
    PaintBar();
    return result;
}

// The bar is composed off-screen and copied in one transfer, so the played
// part, the hover time and its line never flicker.
void MyStatusBar::PaintBar()
{
    const BarPicture picture = CurrentPicture();
    const RECT bar = picture.bar;
    const int w = bar.right - bar.left, h = bar.bottom - bar.top;
    if (!dc_ || w <= 0 || h <= 0 || !canvas_.Ensure(dc_, w, h)) return;
    painted_ = picture;
    paintedValid_ = true;
    HDC dc = canvas_.dc();
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));

    const int32_t total = picture.total;
    const bool progress = picture.progress;
    const int played = picture.played;
    if (progress) {
        RECT part{0, 0, played, h};
        FillRect(dc, &part, invertedHighlight_.get());
    }
    if (hovering_ && total > 0) {
        const int x = std::max(0, std::min(hoverX_ - static_cast<int>(bar.left), w - 1));
        char text[kTimeTextSize];
        FormatSeconds(w > 1 ? static_cast<int32_t>(static_cast<int64_t>(total) * x / (w - 1)) : 0, text);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0));
        Selection selected(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        DrawLine(dc, RGB(0, 0, 0), x, 0, x, h);
    }
    if (progress) {
        const int oldMode = SetROP2(dc, R2_NOT);
        Selection pen(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 0, 0, played + 1, h + 1);
        SetROP2(dc, oldMode);
    }
    BitBlt(dc_, bar.left, bar.top, w, h, dc, 0, 0, SRCCOPY);
}

void MyStatusBar::EndHover()
{
    hovering_ = 0;
    const RECT bar = BarRect();
    InvalidateRect(handle, &bar, FALSE);
    if (GetCapture() == handle) ReleaseCapture();
}

LRESULT MyStatusBar::OnMouseMove(HWND window, int x, int y, UINT)
{
    const RECT bar = BarRect();
    const POINT point{x, y};
    if (PtInRect(&bar, point)) {
        if (GetCapture() != window) SetCapture(window);
        hovering_ = 1;
        hoverX_ = x;
        InvalidateRect(window, &bar, FALSE);
    } else if (hovering_) {
        EndHover();
    }
    return DefaultHandler();
}

LRESULT MyStatusBar::OnLButtonDown(HWND, BOOL, int x, int y, UINT)
{
    if (hovering_) EndHover();
    const Player& player = theApp.player;
    const int32_t total = BarTotalSeconds(player.IsStopped(), player.SongSeconds(), player.FadeSeconds());
    const RECT bar = BarRect();
    const POINT point{x, y};
    if (PtInRect(&bar, point) && total > 0) {
        Tessiva_SetPlayTime(BarSeekMs(total, x, bar.left, bar.right), theApp.settings.useFastSeek ? TRUE : FALSE);
        MyToolBar& toolbar = theApp.mainWindow.Toolbar();
        if (!player.IsPlaying()) toolbar.RunCommand(ID_PLAY);
        if (theApp.settings.showVisualizer) toolbar.Hooks().RefreshVisualizer();
        Refresh(false);
    }
    return DefaultHandler();
}

LRESULT MyStatusBar::OnRButtonUp(HWND window, int x, int y, UINT)
{
    if (hovering_) EndHover();
    HMENU popup = CreatePopupMenu();
    if (popup) {
        AppendMenuA(popup, MF_STRING, kHideCommand, "&Hide");
        POINT screen{x, y};
        ClientToScreen(window, &screen);
        const int choice = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                          window, nullptr);
        DestroyMenu(popup);
        if (choice == static_cast<int>(kHideCommand)) {
            SendMessageA(WindowObject::GetHandle(&theApp.mainWindow), WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
        }
    }
    return DefaultHandler();
}

LRESULT MyStatusBar::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    if (message == WM_CAPTURECHANGED && hovering_ && reinterpret_cast<HWND>(second) != window) {
        // Another window took the mouse: the hover ends with it.
        hovering_ = 0;
        const RECT bar = BarRect();
        InvalidateRect(window, &bar, FALSE);
    }
    return WindowObject::Dispatch(window, message, first, second);
}
