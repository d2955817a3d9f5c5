// WindowObject: window procedure, message dispatch, default handlers and the
// shared geometry and drawing helpers.
#include "framework/WindowObject.h"

namespace {

// The object whose window is being created right now. Only the main thread
// creates framework windows.
WindowObject* pendingObject = nullptr;

const ATOM kDialogClassAtom = 0x8002;  // "#32770"

bool IsDialogClass(HWND window)
{
    return static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM)) == kDialogClassAtom;
}

int SignedLow(LPARAM value)
{
    return static_cast<short>(LOWORD(value));
}

int SignedHigh(LPARAM value)
{
    return static_cast<short>(HIWORD(value));
}

DLGPROC DialogProcedure()
{
    // The same procedure serves windows and dialogs; only the declared result
    // type differs (LRESULT and INT_PTR are both pointer-sized).
    return reinterpret_cast<DLGPROC>(reinterpret_cast<void*>(&ObjectWindowProc));
}

}  // namespace

// ---------------------------------------------------------------------------
// Window procedure and free helpers

namespace {
// Close asked for by another thread (the add-files worker closing its
// progress dialog) travels to the window's own thread as this message, so
// that neither thread ends up waiting for the other.
UINT CloseRequestMessage()
{
    static const UINT message = RegisterWindowMessageA("Velmora.CloseRequest");
    return message;
}
}  // namespace

LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM first, LPARAM second)
{
    auto* object = reinterpret_cast<WindowObject*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (object == nullptr) {
        object = pendingObject;
        if (object == nullptr) {
            // A window of one of our classes that no object created: give it
            // the system's default handling rather than dereference nothing.
            if (IsDialogClass(window)) return 0;
            return DefWindowProcA(window, message, first, second);
        }
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        pendingObject = nullptr;
    }
    if (message == CloseRequestMessage() && message != 0) {
        object->Close();
        return 0;
    }
    return object->Dispatch(window, message, first, second);
}

bool ClientRectToScreen(HWND window, RECT* rect)
{
    if (rect == nullptr) return false;
    auto* corners = reinterpret_cast<POINT*>(rect);
    return ClientToScreen(window, &corners[0]) && ClientToScreen(window, &corners[1]);
}

bool ScreenRectToClient(HWND window, RECT* rect)
{
    if (rect == nullptr) return false;
    auto* corners = reinterpret_cast<POINT*>(rect);
    return ScreenToClient(window, &corners[0]) && ScreenToClient(window, &corners[1]);
}

bool DrawLine(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    if (pen == nullptr) return false;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (oldPen == nullptr || oldPen == HGDI_ERROR) {
        DeleteObject(pen);
        return false;
    }
    bool drawn = MoveToEx(dc, x1, y1, nullptr) && LineTo(dc, x2, y2);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return drawn;
}

// ---------------------------------------------------------------------------
// Construction and the static helpers

WindowObject::WindowObject()
    : handle(nullptr),
      parent(nullptr),
      id(0),
      instance(nullptr),
      open(0),
      redraw(1),
      previousProc(DefWindowProcA),
      dialogResult(0),
      modal(0),
      isDialog(0)
{
}

WindowObject::~WindowObject()
{
    // The window normally dies before its object. When it does not, leave it
    // to its previous procedure so no later message reaches a dead object.
    if (handle == nullptr || !IsWindow(handle)) return;
    if (GetWindowLongPtrA(handle, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(this)) return;
    if (isDialog) {
        SetWindowLongPtrA(handle, DWLP_DLGPROC, 0);
    } else {
        SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    }
}

HWND WindowObject::GetHandle(const WindowObject* object)
{
    return object != nullptr ? object->handle : nullptr;
}

WindowObject* WindowObject::FromHandle(HWND window)
{
    if (window == nullptr || !IsWindow(window)) return nullptr;
    const auto ours = reinterpret_cast<LONG_PTR>(&ObjectWindowProc);
    bool served = GetWindowLongPtrA(window, GWLP_WNDPROC) == ours ||
                  (IsDialogClass(window) && GetWindowLongPtrA(window, DWLP_DLGPROC) == ours);
    if (!served) return nullptr;
    return reinterpret_cast<WindowObject*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool WindowObject::RegisterControlClass(HINSTANCE module, const char* systemClassName, const char* className,
                                        UINT extraStyle)
{
    WNDCLASSEXA description{};
    description.cbSize = sizeof(description);
    if (!GetClassInfoExA(module, systemClassName, &description)) return false;
    previousProc = description.lpfnWndProc;

    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExA(module, className, &existing)) return true;

    description.lpfnWndProc = ObjectWindowProc;
    description.style |= extraStyle;
    description.hInstance = module;
    description.lpszClassName = className;
    return RegisterClassExA(&description) != 0;
}

bool WindowObject::TakeOver(HWND window)
{
    if (window == nullptr || !IsWindow(window)) return false;
    LONG_PTR bound = GetWindowLongPtrA(window, GWLP_USERDATA);
    // The user-data word is how ObjectWindowProc finds its object: a window
    // that already uses it for something else cannot be taken over.
    if (bound != 0 && bound != reinterpret_cast<LONG_PTR>(this)) return false;
    auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    if (procedure == ObjectWindowProc) return bound != 0;
    previousProc = procedure;
    handle = window;
    if (bound == 0) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (pendingObject == this) pendingObject = nullptr;
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectWindowProc));
    return true;
}

// ---------------------------------------------------------------------------
// Slots 0..14

void WindowObject::DrawColorButton(const DRAWITEMSTRUCT* item)
{
    if (item == nullptr) return;
    HDC dc = item->hDC;
    const RECT& area = item->rcItem;
    const bool pushed = (item->itemState & ODS_SELECTED) != 0;

    UINT frameState = DFCS_BUTTONPUSH;
    if (pushed) frameState |= DFCS_PUSHED;
    if (item->itemState & ODS_DISABLED) frameState |= DFCS_INACTIVE;
    if (item->itemState & ODS_DEFAULT) frameState |= DFCS_MONO;
    RECT frame = area;
    DrawFrameControl(dc, &frame, DFC_BUTTON, frameState);

    auto colour = static_cast<COLORREF>(GetWindowLongPtrA(item->hwndItem, GWLP_USERDATA));
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = brush != nullptr ? SelectObject(dc, brush) : nullptr;
    const int shift = pushed ? 1 : 0;
    Rectangle(dc, area.left + 5 + shift, area.top + 4 + shift, area.right - 5 + shift, area.bottom - 4 + shift);
    if (oldBrush != nullptr) SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (brush != nullptr) DeleteObject(brush);

    if (item->itemState & ODS_FOCUS) {
        RECT focus = {area.left + 3, area.top + 3, area.right - 3, area.bottom - 3};
        DrawFocusRect(dc, &focus);
    }
}

void WindowObject::SetRedraw(BOOL flag)
{
    redraw = flag;
    if (handle != nullptr) SendMessageA(handle, WM_SETREDRAW, static_cast<WPARAM>(flag), 0);
}

bool WindowObject::Apply()
{
    return true;
}

bool WindowObject::Validate()
{
    return true;
}

bool WindowObject::Create(const char* className, const char* title, DWORD style, DWORD exStyle, const RECT& rect,
                          WindowObject* parentObject, int identifier, HINSTANCE module)
{
    parent = parentObject;
    id = identifier;
    instance = module;
    isDialog = 0;
    modal = 0;
    pendingObject = this;
    HWND window = CreateWindowExA(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, GetHandle(parentObject),
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifier)), module, nullptr);
    if (window == nullptr) {
        if (pendingObject == this) pendingObject = nullptr;
        handle = nullptr;
        open = 0;
        return false;
    }
    // A window of a plain system class never reaches ObjectWindowProc while
    // it is made: the object stays pending so that TakeOver can follow.
    handle = window;
    open = 1;
    return true;
}

HWND WindowObject::CreateModeless(int templateNumber, WindowObject* parentObject, HINSTANCE module)
{
    parent = parentObject;
    id = templateNumber;
    instance = module;
    isDialog = 1;
    modal = 0;
    pendingObject = this;
    HWND window = CreateDialogParamA(module, MAKEINTRESOURCEA(templateNumber), GetHandle(parentObject),
                                     DialogProcedure(), static_cast<LPARAM>(templateNumber));
    if (pendingObject == this) pendingObject = nullptr;
    handle = window;
    open = window != nullptr ? 1 : 0;
    return window;
}

INT_PTR WindowObject::DoModal(int templateNumber, WindowObject* parentObject, HINSTANCE module)
{
    parent = parentObject;
    id = templateNumber;
    instance = module;
    isDialog = 1;
    modal = 1;
    open = 1;
    dialogResult = 2;
    pendingObject = this;
    INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(templateNumber), GetHandle(parentObject),
                                     DialogProcedure(), static_cast<LPARAM>(templateNumber));
    if (pendingObject == this) pendingObject = nullptr;
    open = 0;
    return result;
}

bool WindowObject::IsVisible()
{
    return handle != nullptr && IsWindowVisible(handle);
}

void WindowObject::Show(bool flag)
{
    if (handle != nullptr) ShowWindow(handle, flag ? SW_SHOW : SW_HIDE);
}

bool WindowObject::IsOpen()
{
    return open != 0;
}

bool WindowObject::Close()
{
    if (handle == nullptr || !IsWindow(handle)) return false;
    if (GetWindowThreadProcessId(handle, nullptr) != GetCurrentThreadId()) {
        // Ending a dialog from another thread makes the system send messages
        // to the dialog's thread and wait; were that thread waiting for this
        // one, both would hang. The window's thread does it instead.
        return PostMessageA(handle, CloseRequestMessage(), 0, 0) != 0;
    }
    if (modal) {
        EndDialog(handle, dialogResult);
    } else {
        DestroyWindow(handle);
    }
    handle = nullptr;
    open = 0;
    return true;
}

void WindowObject::Redraw(const RECT* rect)
{
    if (handle == nullptr || !IsWindow(handle)) return;
    RedrawWindow(handle, rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void WindowObject::Move(const RECT& rect, BOOL repaint)
{
    if (handle == nullptr || !IsWindow(handle)) return;
    MoveWindow(handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

int WindowObject::GetId()
{
    return id;
}

// ---------------------------------------------------------------------------
// Dispatch

LRESULT WindowObject::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    handle = window;
    windowStack.push_back(window);
    messageStack.push_back(message);
    firstStack.push_back(first);
    secondStack.push_back(second);

    const auto firstLow = static_cast<UINT>(LOWORD(first));
    const auto firstHigh = static_cast<UINT>(HIWORD(first));
    const auto secondLow = static_cast<UINT>(LOWORD(second));
    const auto secondHigh = static_cast<UINT>(HIWORD(second));
    const int x = SignedLow(second);
    const int y = SignedHigh(second);
    const auto keys = static_cast<UINT>(first);

    LRESULT result = 0;
    switch (message) {
    case WM_HELP:
        result = OnHelp(window, reinterpret_cast<HELPINFO*>(second));
        break;
    case WM_ENDSESSION:
        OnEndSession(window, static_cast<BOOL>(first));
        break;
    case WM_QUERYENDSESSION:
        result = OnQueryEndSession(window) & 0xFFFF;
        break;
    case WM_DROPFILES:
        OnDropFiles(window, reinterpret_cast<HDROP>(first));
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(window, static_cast<UINT>(first), x, y);
        break;
    case WM_SIZING:
        result = OnSizing(window, static_cast<UINT>(first), reinterpret_cast<RECT*>(second));
        break;
    case WM_NCCALCSIZE:
        result = OnNcCalcSize(window, first, second);
        break;
    case WM_NCPAINT:
        OnNcPaint(window, reinterpret_cast<HRGN>(first));
        break;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(window, reinterpret_cast<WINDOWPOS*>(second));
        break;
    case WM_WINDOWPOSCHANGING:
        result = OnWindowPosChanging(window, reinterpret_cast<WINDOWPOS*>(second));
        break;
    case WM_APP:
        OnApp(first, second);
        break;
    case 0x1008:  // LVM_DELETEITEM
        result = OnListDeleteItem(first);
        break;
    case WM_MOVE:
        OnMove(window, x, y);
        break;
    case WM_CHAR:
        OnChar(window, static_cast<UINT>(first), static_cast<int>(secondLow));
        break;
    case WM_KILLFOCUS:
        OnKillFocus(window, reinterpret_cast<HWND>(first));
        break;
    case WM_CTLCOLORBTN:
        result = OnCtlColorBtn(window, reinterpret_cast<HDC>(first), reinterpret_cast<HWND>(second), CTLCOLOR_BTN);
        break;
    case WM_INITDIALOG:
        result = OnInitDialog(window, reinterpret_cast<HWND>(first), second);
        break;
    case 0x1013:  // LVM_ENSUREVISIBLE
        result = OnListEnsureVisible(first, second);
        break;
    case 0x1014:  // LVM_SCROLL
        result = OnListScroll(first, second);
        break;
    case WM_VSCROLL:
        OnVScroll(window, reinterpret_cast<HWND>(second), static_cast<int>(firstLow), static_cast<short>(firstHigh));
        break;
    case WM_HSCROLL:
        OnHScroll(window, reinterpret_cast<HWND>(second), static_cast<int>(firstLow), static_cast<short>(firstHigh));
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        OnKey(window, static_cast<UINT>(first), message == WM_KEYDOWN ? TRUE : FALSE, static_cast<int>(secondLow),
              secondHigh);
        break;
    case WM_ERASEBKGND:
        result = OnEraseBkgnd(window, reinterpret_cast<HDC>(first));
        break;
    case WM_CLOSE:
        OnClose(window);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(window, x, y, keys);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(window, message == WM_LBUTTONDBLCLK ? TRUE : FALSE, x, y, keys);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(window, x, y, keys);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        OnRButtonDown(window, message == WM_RBUTTONDBLCLK ? TRUE : FALSE, x, y, keys);
        break;
    case WM_SETCURSOR:
        result = OnSetCursor(window, reinterpret_cast<HWND>(first), secondLow, secondHigh);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(window, x, y, keys);
        break;
    case WM_SYSCOLORCHANGE:
        OnSysColorChange(window);
        break;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(window, reinterpret_cast<MINMAXINFO*>(second));
        break;
    case WM_NEXTDLGCTL:
        result = OnNextDlgCtl(window, first, second);
        break;
    case WM_GETDLGCODE:
        result = OnGetDlgCode(window, reinterpret_cast<MSG*>(second));
        break;
    case WM_DRAWITEM:
        OnDrawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(second));
        break;
    case WM_SETFOCUS:
        OnSetFocus(window, reinterpret_cast<HWND>(first));
        break;
    case WM_PAINT:
        OnPaint(window);
        break;
    case WM_NOTIFY:
        result = OnNotify(window, static_cast<int>(first), reinterpret_cast<NMHDR*>(second));
        break;
    case WM_INITMENU:
        OnInitMenu(window, reinterpret_cast<HMENU>(first));
        break;
    case WM_COMMAND:
        OnCommand(window, static_cast<int>(firstLow), reinterpret_cast<HWND>(second), firstHigh);
        break;
    case WM_SIZE:
        OnSize(window, static_cast<UINT>(first), static_cast<int>(secondLow), static_cast<int>(secondHigh));
        break;
    case WM_DESTROY:
        OnDestroy(window);
        break;
    case WM_MENUSELECT: {
        auto menu = reinterpret_cast<HMENU>(second);
        const int flags = firstHigh == 0xFFFF ? -1 : static_cast<int>(firstHigh);
        if (flags != -1 && (flags & MF_POPUP)) {
            OnMenuSelect(window, menu, 0, GetSubMenu(menu, static_cast<int>(firstLow)), flags);
        } else {
            OnMenuSelect(window, menu, static_cast<int>(firstLow), nullptr, flags);
        }
        break;
    }
    case WM_ACTIVATE:
        OnActivate(window, firstLow, reinterpret_cast<HWND>(second), static_cast<BOOL>(firstHigh));
        break;
    case WM_USER + 1:
        result = OnUser1(first);
        break;
    case WM_USER:
        result = OnUser();
        break;
    case WM_TIMER:
        OnTimer(window, static_cast<UINT_PTR>(first));
        break;
    case WM_CREATE:
        result = OnCreate(window, reinterpret_cast<CREATESTRUCTA*>(second)) ? 0 : -1;
        break;
    default:
        result = isDialog ? 0 : CallWindowProcA(previousProc, window, message, first, second);
        break;
    }

    windowStack.pop_back();
    messageStack.pop_back();
    firstStack.pop_back();
    secondStack.pop_back();
    return result;
}

// ---------------------------------------------------------------------------
// Default handlers

LRESULT WindowObject::DefaultHandler()
{
    if (isDialog || windowStack.empty()) return 0;
    return CallWindowProcA(previousProc, windowStack.back(), messageStack.back(), firstStack.back(),
                           secondStack.back());
}

LRESULT WindowObject::CenterOnParent()
{
    HWND window = handle;
    HWND parentWindow = GetParent(window);
    if (parentWindow == nullptr) parentWindow = GetDesktopWindow();
    RECT own{}, outer{};
    GetWindowRect(window, &own);
    GetWindowRect(parentWindow, &outer);
    const int ownWidth = own.right - own.left, ownHeight = own.bottom - own.top;
    const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
    // Integer division truncates toward zero, also for a window larger than
    // its parent (negative offsets).
    POINT corner = {outer.left + (outerWidth - ownWidth) / 2, outer.top + (outerHeight - ownHeight) / 2};
    // A child window is placed in its parent's client coordinates.
    if ((GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) && parentWindow != GetDesktopWindow()) {
        ScreenToClient(parentWindow, &corner);
    }
    SetWindowPos(window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 1;
}

LRESULT WindowObject::OnHelp(HWND, HELPINFO*) { return DefaultHandler(); }
LRESULT WindowObject::OnEndSession(HWND, BOOL) { return DefaultHandler(); }
LRESULT WindowObject::OnQueryEndSession(HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnDropFiles(HWND, HDROP) { return DefaultHandler(); }
LRESULT WindowObject::OnSysCommand(HWND, UINT, int, int) { return DefaultHandler(); }
LRESULT WindowObject::OnSizing(HWND, UINT, RECT*) { return DefaultHandler(); }
LRESULT WindowObject::OnNcCalcSize(HWND, WPARAM, LPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnNcPaint(HWND, HRGN) { return DefaultHandler(); }
LRESULT WindowObject::OnWindowPosChanged(HWND, WINDOWPOS*) { return DefaultHandler(); }
LRESULT WindowObject::OnWindowPosChanging(HWND, WINDOWPOS*) { return DefaultHandler(); }
LRESULT WindowObject::OnApp(WPARAM, LPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnListDeleteItem(WPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnMove(HWND, int, int) { return DefaultHandler(); }
LRESULT WindowObject::OnChar(HWND, UINT, int) { return DefaultHandler(); }
LRESULT WindowObject::OnKillFocus(HWND, HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnCtlColorBtn(HWND, HDC, HWND, int) { return 0; }

LRESULT WindowObject::OnInitDialog(HWND, HWND, LPARAM)
{
    return CenterOnParent();
}

LRESULT WindowObject::OnListEnsureVisible(WPARAM, LPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnListScroll(WPARAM, LPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnVScroll(HWND, HWND, int, int) { return DefaultHandler(); }
LRESULT WindowObject::OnHScroll(HWND, HWND, int, int) { return DefaultHandler(); }
LRESULT WindowObject::OnKey(HWND, UINT, BOOL, int, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnEraseBkgnd(HWND, HDC) { return DefaultHandler(); }
LRESULT WindowObject::OnClose(HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnLButtonUp(HWND, int, int, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnLButtonDown(HWND, BOOL, int, int, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnRButtonUp(HWND, int, int, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnRButtonDown(HWND, BOOL, int, int, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnSetCursor(HWND, HWND, UINT, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnMouseMove(HWND, int, int, UINT) { return DefaultHandler(); }
LRESULT WindowObject::OnSysColorChange(HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnGetMinMaxInfo(HWND, MINMAXINFO*) { return DefaultHandler(); }
LRESULT WindowObject::OnNextDlgCtl(HWND, WPARAM, LPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnGetDlgCode(HWND, MSG*) { return DefaultHandler(); }
LRESULT WindowObject::OnDrawItem(HWND, const DRAWITEMSTRUCT*) { return DefaultHandler(); }
LRESULT WindowObject::OnSetFocus(HWND, HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnPaint(HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnNotify(HWND, int, NMHDR*) { return DefaultHandler(); }
LRESULT WindowObject::OnInitMenu(HWND, HMENU) { return DefaultHandler(); }

LRESULT WindowObject::OnCommand(HWND, int identifier, HWND, UINT code)
{
    if (!isDialog) return DefaultHandler();
    if (code != 0) return 0;
    dialogResult = identifier;
    if (identifier == IDOK) {
        if (Validate()) Close();
        return 1;
    }
    if (identifier == IDCANCEL) {
        Close();
        return 1;
    }
    return 0;
}

LRESULT WindowObject::OnSize(HWND, UINT, int, int) { return DefaultHandler(); }
LRESULT WindowObject::OnDestroy(HWND) { return DefaultHandler(); }
LRESULT WindowObject::OnMenuSelect(HWND, HMENU, int, HMENU, int) { return DefaultHandler(); }
LRESULT WindowObject::OnActivate(HWND, UINT, HWND, BOOL) { return DefaultHandler(); }
LRESULT WindowObject::OnUser1(WPARAM) { return DefaultHandler(); }
LRESULT WindowObject::OnUser() { return DefaultHandler(); }
LRESULT WindowObject::OnTimer(HWND, UINT_PTR) { return DefaultHandler(); }

bool WindowObject::OnCreate(HWND, CREATESTRUCTA*)
{
    // A dialog lets the dialog manager create it as usual.
    if (isDialog) return true;
    return DefaultHandler() == 0;
}
