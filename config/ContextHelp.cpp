/*
 * Loads the help texts from a data resource into a map keyed by topic on first lookup, and shows
 * one text at a time in a pop-up window of its own class. ShowContextHelp closes any pop-up and
 * finds the dialog's own control behind the request and that control's identifier. It looks up the
 * text and opens a HelpPopup owned by the control's top-level window, placed by PlaceContextHelp
 * inside the monitor's work area. The pop-up measures its wrapped text, paints it in the tool-tip
 * colours, and posts itself WM_CLOSE on a click, key or deactivation; g_popup holds the one pop-up
 * object.
 */
#include "config/ContextHelp.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <unordered_map>

#include "app/Application.h"
#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"
#include "resource.h"

namespace {

constexpr const char* kClassName = "VelmoraContextHelp";
constexpr int kWrapWidth = 300;
constexpr int kMargin = 6;
// The pop-up's distance below the control it explains.
constexpr int kGap = 2;

// The texts resource: records of template (16 bits), control (16 bits) and
// a terminated text, packed without padding.
std::unordered_map<DWORD, std::string> LoadTexts()
{
    // A missing or unlockable resource gives an empty map, so every lookup then finds no text.
    std::unordered_map<DWORD, std::string> texts;
    HMODULE module = theApp.instance ? theApp.instance : GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDR_CONTEXT_HELP), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!data) return texts;
    const size_t size = SizeofResource(module, found);
    size_t at = 0;
    // A record needs its 4-byte header and at least one more byte; shorter leftovers end the scan.
    while (at + 4 < size) {
        WORD templateNumber, control;
        std::memcpy(&templateNumber, data + at, 2);
        std::memcpy(&control, data + at + 2, 2);
        at += 4;
        const char* text = data + at;
        // The length is bounded by the bytes left, so a text without a terminator cannot read past
        // the resource.
        const size_t length = strnlen(text, size - at);
        if (at + length >= size) break;  // unterminated: the record is cut
        // A repeated topic keeps the last record's text.
        texts[ControlHelpTopic(templateNumber, control)] = std::string(text, length);
        at += length + 1;
    }
    return texts;
}

class HelpPopup : public WindowObject
{
public:
    explicit HelpPopup(std::string text) : text_(std::move(text)) {}

    bool Open(HWND owner, const RECT& control, POINT point)
    {
        if (!Register()) return false;
        const RECT area = TextArea();
        // Text extent plus the margin on both sides, with two more pixels left for the border.
        const SIZE size{area.right + 2 * kMargin + 2, area.bottom + 2 * kMargin + 2};
        RECT work{};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        // Uses the work area of the monitor nearest the help point, falling back to the system
        // work area.
        if (GetMonitorInfoA(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &monitor))
            work = monitor.rcWork;
        else
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const POINT at = PlaceContextHelp(control, point, size, work);
        const RECT rect{at.x, at.y, at.x + size.cx, at.y + size.cy};
        // Kept for OnDestroy, which hands activation back to it.
        owner_ = owner;
        // The window text is the help text too: screen readers read it.
        if (!Create(kClassName, text_.c_str(), WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, rect, nullptr, 0,
                    theApp.instance ? theApp.instance : GetModuleHandleA(nullptr)))
            return false;
        // Owned by the dialog: no taskbar button, and it goes with it.
        SetWindowLongPtrA(handle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        ShowWindow(handle, SW_SHOW);
        // Taking activation and focus lets keys reach the pop-up and lets a deactivation close it.
        SetForegroundWindow(handle);
        SetFocus(handle);
        return true;
    }

    LRESULT OnPaint(HWND window) override
    {
        PaintScope paint(window);
        RECT client{};
        GetClientRect(window, &client);
        // The whole client area is filled here, which is why OnEraseBkgnd erases nothing.
        FillRect(paint.dc(), &client, GetSysColorBrush(COLOR_INFOBK));
        Selection font(paint.dc(), Font());
        SetBkMode(paint.dc(), TRANSPARENT);
        SetTextColor(paint.dc(), GetSysColor(COLOR_INFOTEXT));
        RECT text{kMargin, kMargin, client.right - kMargin, client.bottom - kMargin};
        DrawTextA(paint.dc(), text_.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        return 0;
    }
    LRESULT OnEraseBkgnd(HWND, HDC) override { return 1; }
    // Any click or key closes it, as does another window taking over.
    LRESULT OnLButtonDown(HWND, BOOL, int, int, UINT) override { return Dismiss(); }
    LRESULT OnRButtonDown(HWND, BOOL, int, int, UINT) override { return Dismiss(); }
    LRESULT OnKey(HWND, UINT, BOOL down, int, UINT) override { return down ? Dismiss() : 0; }
    LRESULT OnActivate(HWND, UINT state, HWND, BOOL) override { return state == WA_INACTIVE ? Dismiss() : 0; }
    LRESULT OnDestroy(HWND window) override;

private:
    static bool Register()
    {
        // Registration happens once per process; a class already registered counts as success.
        static bool registered = false;
        if (registered) return true;
        WNDCLASSA wc{};
        wc.style = CS_DROPSHADOW | CS_SAVEBITS;
        wc.lpfnWndProc = ObjectWindowProc;
        wc.hInstance = theApp.instance ? theApp.instance : GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        registered = true;
        return true;
    }
    static HFONT Font()
    {
        NONCLIENTMETRICSA metrics{};
        metrics.cbSize = sizeof(metrics);
        // The status font is created once and kept for the process; if metrics cannot be read, the
        // stock GUI font is used.
        static GdiObject<HFONT> font(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)
                                         ? CreateFontIndirectA(&metrics.lfStatusFont)
                                         : nullptr);
        return font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    // The text's wrapped extent.
    RECT TextArea() const
    {
        // Measured on the screen DC with the same font OnPaint uses, so the size matches the
        // painted text.
        ClientDC dc(nullptr);
        Selection font(dc.get(), Font());
        RECT area{0, 0, kWrapWidth, 0};
        // DT_CALCRECT keeps the 300-pixel wrap width and fills in the height; the width shrinks to
        // the longest line.
        DrawTextA(dc.get(), text_.c_str(), -1, &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        return area;
    }
    LRESULT Dismiss()
    {
        // Posting lets the current message finish before the window is destroyed.
        if (handle) PostMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
    }

    std::string text_;
    HWND owner_ = nullptr;
};

// The one pop-up object; after a dismissal it keeps a dead window until CloseContextHelp frees it,
// which is why ContextHelpWindow checks IsWindow.
HelpPopup* g_popup = nullptr;

LRESULT HelpPopup::OnDestroy(HWND window)
{
    const LRESULT result = WindowObject::OnDestroy(window);
    // The dialog asked for help gets its activation back.
    if (owner_ && IsWindow(owner_) && GetForegroundWindow() == window) SetForegroundWindow(owner_);
    return result;
}

}  // namespace

DWORD ControlHelpTopic(int templateNumber, int control)
{
    // Example: template 127, control 1000 gives 0x80000000 + 127x65536 + 1000 = 0x807F03E8.
    return 0x80000000u + static_cast<DWORD>(templateNumber) * 65536u + static_cast<DWORD>(control);
}

const char* ContextHelpText(DWORD topic)
{
    // The texts load once, on the first call, and the map stays for the process, so returned
    // pointers stay valid.
    static const std::unordered_map<DWORD, std::string> texts = LoadTexts();
    const auto found = texts.find(topic);
    return found == texts.end() ? nullptr : found->second.c_str();
}

POINT PlaceContextHelp(const RECT& control, POINT point, SIZE size, const RECT& workArea)
{
    // A point inside the control means the help cursor was clicked there; otherwise the request
    // came from the keyboard.
    const bool clicked = PtInRect(&control, point) != FALSE;
    POINT at = clicked ? point : POINT{control.left, control.bottom + kGap};
    // Below the work area's end it goes above the control instead.
    if (!clicked && at.y + size.cy > workArea.bottom) at.y = control.top - kGap - size.cy;
    // Clamps to the work area, the left and top edges winning when the pop-up is wider or taller.
    // Example: control {900,730,1000,750}, size 200x60, work area {0,0,1024,768} gives (900,752),
    // then y 668 above the control, then x 824.
    at.x = std::max(workArea.left, std::min(at.x, static_cast<LONG>(workArea.right - size.cx)));
    at.y = std::max(workArea.top, std::min(at.y, static_cast<LONG>(workArea.bottom - size.cy)));
    return at;
}

void CloseContextHelp()
{
    // g_popup is cleared before destroying, so nothing that runs during destruction sees the old
    // pop-up.
    HelpPopup* popup = std::exchange(g_popup, nullptr);
    if (!popup) return;
    HWND window = WindowObject::GetHandle(popup);
    if (window && IsWindow(window)) DestroyWindow(window);
    delete popup;
}

HWND ContextHelpWindow()
{
    HWND window = g_popup ? WindowObject::GetHandle(g_popup) : nullptr;
    return window && IsWindow(window) ? window : nullptr;
}

// The dialog's own control a help request came from: a request from inside
// a control (the edit of a combo box) names the inner window.
static HWND DialogControl(HWND window)
{
    // Climbs until the parent is a dialog window (class "#32770"); with no such ancestor, the
    // top-level window comes back.
    for (HWND parent = window ? GetParent(window) : nullptr; parent; parent = GetParent(window)) {
        char className[16] = "";
        GetClassNameA(parent, className, sizeof(className));
        if (std::strcmp(className, "#32770") == 0) break;
        window = parent;
    }
    return window;
}

void ShowContextHelp(const HELPINFO* help, int templateNumber)
{
    CloseContextHelp();
    if (!help || help->iContextType != HELPINFO_WINDOW || help->iCtrlId <= 0) return;
    HWND control = DialogControl(static_cast<HWND>(help->hItemHandle));
    int id = help->iCtrlId;
    // The climbed control's identifier wins over the request's, so the inner edit of a combo box
    // finds the combo's text.
    if (control && GetDlgCtrlID(control) > 0) id = GetDlgCtrlID(control);
    const char* text = ContextHelpText(ControlHelpTopic(templateNumber, id));
    if (!text || !*text) return;
    RECT bounds{};
    if (!control || !GetWindowRect(control, &bounds)) return;
    auto* popup = new HelpPopup(text);
    g_popup = popup;
    // A failed open frees the object at once through CloseContextHelp.
    if (!popup->Open(GetAncestor(control, GA_ROOT), bounds, help->MousePos)) CloseContextHelp();
}
