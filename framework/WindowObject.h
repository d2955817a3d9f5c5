// WindowObject: the base class of every window, control and dialog of the
// player. One window procedure (ObjectWindowProc) serves them all: it finds
// the object through the window's user-data word and calls its Dispatch,
// which decodes the message into one of the virtual handlers below.
//
// Handlers left alone by a derived class forward the exact message they were
// called for to the previous window procedure (windows and controls) or
// answer 0 so the dialog manager does its own processing (dialogs).
//
// The order of the virtual operations is fixed (slots 0..63); derived classes
// that add virtual operations of their own add them after slot 63.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <vector>

class WindowObject;

// The window procedure of every framework window class and the dialog
// procedure of every framework dialog.
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);

// Convert both corners of a rectangle in place; false as soon as one
// conversion fails (the rectangle may then be half converted).
bool ClientRectToScreen(HWND window, RECT* rect);
bool ScreenRectToClient(HWND window, RECT* rect);

// Draw a one-pixel solid line of the colour from (x1, y1) to (x2, y2), the end
// point excluded. False when the pen cannot be made or selected or a move fails.
bool DrawLine(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2);

class WindowObject
{
public:
    WindowObject();

    // The handle of an object's window, or null for a null object.
    static HWND GetHandle(const WindowObject* object);

    // The object bound to a window, or null when the window is none of ours.
    static WindowObject* FromHandle(HWND window);

    // Registers className as a copy of the system class systemClassName (read
    // from instance) with ObjectWindowProc as its procedure and extraStyle
    // added to the class style. The system class's procedure becomes this
    // object's previous procedure, also when className is already registered.
    bool RegisterControlClass(HINSTANCE instance, const char* systemClassName, const char* className,
                              UINT extraStyle = 0);

    // Takes over a window that was created directly from a system class: its
    // current procedure becomes the previous procedure and ObjectWindowProc
    // its procedure; the window is bound to this object.
    bool TakeOver(HWND window);

    // The value a modal dialog ends with (DoModal starts it at 2, Cancel).
    int GetDialogResult() const { return dialogResult; }

    // The default OnInitDialog: moves the window, unresized and without a
    // change of Z order, to the centre of its parent (the desktop when it has
    // none). Returns 1.
    LRESULT CenterOnParent();

    // --- slots 0..15 -------------------------------------------------------
    /*  0 */ virtual void DrawColorButton(const DRAWITEMSTRUCT* item);
    /*  1 */ virtual void SetRedraw(BOOL flag);
    /*  2 */ virtual bool Apply();
    /*  3 */ virtual bool Validate();
    /*  4 */ virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                                 const RECT& rect, WindowObject* parentObject, int identifier, HINSTANCE module);
    /*  5 */ virtual HWND CreateModeless(int templateNumber, WindowObject* parentObject, HINSTANCE module);
    /*  6 */ virtual INT_PTR DoModal(int templateNumber, WindowObject* parentObject, HINSTANCE module);
    /*  7 */ virtual bool IsVisible();
    /*  8 */ virtual void Show(bool flag);
    /*  9 */ virtual bool IsOpen();
    /* 10 */ virtual bool Close();
    /* 11 */ virtual void Redraw(const RECT* rect);
    /* 12 */ virtual void Move(const RECT& rect, BOOL repaint);
    /* 13 */ virtual int GetId();
    /* 14 */ virtual LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second);
    /* 15 */ virtual ~WindowObject();

    // --- slots 16..63: message handlers ------------------------------------
    /* 16 */ virtual LRESULT OnHelp(HWND window, HELPINFO* help);
    /* 17 */ virtual LRESULT OnEndSession(HWND window, BOOL ending);
    /* 18 */ virtual LRESULT OnQueryEndSession(HWND window);
    /* 19 */ virtual LRESULT OnDropFiles(HWND window, HDROP drop);
    /* 20 */ virtual LRESULT OnSysCommand(HWND window, UINT command, int x, int y);
    /* 21 */ virtual LRESULT OnSizing(HWND window, UINT edge, RECT* rect);
    /* 22 */ virtual LRESULT OnNcCalcSize(HWND window, WPARAM first, LPARAM second);
    /* 23 */ virtual LRESULT OnNcPaint(HWND window, HRGN region);
    /* 24 */ virtual LRESULT OnWindowPosChanged(HWND window, WINDOWPOS* position);
    /* 25 */ virtual LRESULT OnWindowPosChanging(HWND window, WINDOWPOS* position);
    /* 26 */ virtual LRESULT OnApp(WPARAM first, LPARAM second);
    /* 27 */ virtual LRESULT OnListDeleteItem(WPARAM first);
    /* 28 */ virtual LRESULT OnMove(HWND window, int x, int y);
    /* 29 */ virtual LRESULT OnChar(HWND window, UINT character, int repeat);
    /* 30 */ virtual LRESULT OnKillFocus(HWND window, HWND newFocus);
    /* 31 */ virtual LRESULT OnCtlColorBtn(HWND window, HDC dc, HWND control, int type);
    /* 32 */ virtual LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init);
    /* 33 */ virtual LRESULT OnListEnsureVisible(WPARAM first, LPARAM second);
    /* 34 */ virtual LRESULT OnListScroll(WPARAM first, LPARAM second);
    /* 35 */ virtual LRESULT OnVScroll(HWND window, HWND scrollBar, int request, int position);
    /* 36 */ virtual LRESULT OnHScroll(HWND window, HWND scrollBar, int request, int position);
    /* 37 */ virtual LRESULT OnKey(HWND window, UINT key, BOOL down, int repeat, UINT flags);
    /* 38 */ virtual LRESULT OnEraseBkgnd(HWND window, HDC dc);
    /* 39 */ virtual LRESULT OnClose(HWND window);
    /* 40 */ virtual LRESULT OnLButtonUp(HWND window, int x, int y, UINT keys);
    /* 41 */ virtual LRESULT OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT keys);
    /* 42 */ virtual LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys);
    /* 43 */ virtual LRESULT OnRButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT keys);
    /* 44 */ virtual LRESULT OnSetCursor(HWND window, HWND cursorWindow, UINT hitTest, UINT mouseMessage);
    /* 45 */ virtual LRESULT OnMouseMove(HWND window, int x, int y, UINT keys);
    /* 46 */ virtual LRESULT OnSysColorChange(HWND window);
    /* 47 */ virtual LRESULT OnGetMinMaxInfo(HWND window, MINMAXINFO* limits);
    /* 48 */ virtual LRESULT OnNextDlgCtl(HWND window, WPARAM first, LPARAM second);
    /* 49 */ virtual LRESULT OnGetDlgCode(HWND window, MSG* message);
    /* 50 */ virtual LRESULT OnDrawItem(HWND window, const DRAWITEMSTRUCT* item);
    /* 51 */ virtual LRESULT OnSetFocus(HWND window, HWND lostFocus);
    /* 52 */ virtual LRESULT OnPaint(HWND window);
    /* 53 */ virtual LRESULT OnNotify(HWND window, int control, NMHDR* header);
    /* 54 */ virtual LRESULT OnInitMenu(HWND window, HMENU menu);
    /* 55 */ virtual LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code);
    /* 56 */ virtual LRESULT OnSize(HWND window, UINT type, int width, int height);
    /* 57 */ virtual LRESULT OnDestroy(HWND window);
    // flags is -1 when the menu closed (0xFFFF); item is 0 and submenu set for a pop-up.
    /* 58 */ virtual LRESULT OnMenuSelect(HWND window, HMENU menu, int item, HMENU submenu, int flags);
    /* 59 */ virtual LRESULT OnActivate(HWND window, UINT state, HWND other, BOOL minimized);
    /* 60 */ virtual LRESULT OnUser1(WPARAM first);
    /* 61 */ virtual LRESULT OnUser();
    /* 62 */ virtual LRESULT OnTimer(HWND window, UINT_PTR timer);
    // Return false to refuse the window's creation.
    /* 63 */ virtual bool OnCreate(HWND window, CREATESTRUCTA* create);

    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;

protected:
    // The default handling of the message on top of the stacks: forwarded to
    // the previous procedure for a window, 0 for a dialog.
    LRESULT DefaultHandler();

    HWND handle;            // the window; follows every dispatched message
    WindowObject* parent;   // owner object, may be null
    int id;                 // control identifier, or dialog template number
    HINSTANCE instance;     // module of the window class or dialog template
    int open;               // created (modal: while it runs)
    int redraw;             // last value given to SetRedraw
    WNDPROC previousProc;   // where unhandled window messages go
    int dialogResult;       // what a modal dialog ends with
    int modal;              // a modal dialog
    int isDialog;           // a dialog, modal or modeless

    // The messages being dispatched to this object, innermost last. Held at
    // full width so nothing is cut on 64-bit builds.
    std::vector<HWND> windowStack;
    std::vector<UINT> messageStack;
    std::vector<WPARAM> firstStack;
    std::vector<LPARAM> secondStack;
};
