// The window framework on real windows and dialogs: binding, dispatch and its
// decoding, the default handlers of windows and dialogs, the modal OK/Cancel
// rules, control take-over, geometry and drawing helpers, ProgressDialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "framework/ProgressDialog.h"
#include "framework/WindowObject.h"
#include "resource.h"

namespace {

HINSTANCE Module()
{
    return GetModuleHandleA(nullptr);
}

// A previous window procedure that records what reaches it.
struct Forwarded {
    HWND window;
    UINT message;
    WPARAM first;
    LPARAM second;
};
std::vector<Forwarded> forwarded;
LRESULT createAnswer = 0;  // what the recorder answers to WM_CREATE

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM first, LPARAM second)
{
    forwarded.push_back({window, message, first, second});
    if (message == WM_CREATE) return createAnswer;
    if (message == WM_USER + 1) return static_cast<LRESULT>(first) * 100;
    if (message == WM_MEASUREITEM) return 0x55;
    return DefWindowProcA(window, message, first, second);
}

const char* const kTestClass = "FrameworkTestWindow";

void RegisterTestClass()
{
    WNDCLASSA description{};
    if (GetClassInfoA(Module(), kTestClass, &description)) return;
    description.lpfnWndProc = ObjectWindowProc;
    description.hInstance = Module();
    description.hCursor = LoadCursor(nullptr, IDC_ARROW);
    description.lpszClassName = kTestClass;
    ASSERT_NE(0, RegisterClassA(&description));
}

bool WasForwarded(UINT message, WPARAM first, LPARAM second)
{
    for (const auto& call : forwarded) {
        if (call.message == message && call.first == first && call.second == second) return true;
    }
    return false;
}

// A window whose previous procedure is the recorder.
class RecordingWindow : public WindowObject
{
public:
    RecordingWindow() { previousProc = RecordingProc; }
    ~RecordingWindow() override
    {
        if (IsWindow(GetHandle(this))) DestroyWindow(GetHandle(this));
    }
    bool Make(DWORD style = WS_OVERLAPPEDWINDOW, RECT rect = {10, 20, 310, 220}, WindowObject* owner = nullptr)
    {
        RegisterTestClass();
        return Create(kTestClass, "framework test", style, 0, rect, owner, 0, Module());
    }
};

// Runs a posted-message script in a modal dialog; a watchdog ends the dialog
// with -99 should the script fail to close it.
HWND watchedDialog = nullptr;
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD)
{
    if (watchedDialog != nullptr && IsWindow(watchedDialog)) EndDialog(watchedDialog, -99);
}

template <class Dialog>
INT_PTR RunModal(Dialog& dialog, WindowObject* owner = nullptr)
{
    UINT_PTR timer = SetTimer(nullptr, 0, 10000, Watchdog);
    INT_PTR result = dialog.DoModal(IDD_PROGRESS, owner, Module());
    KillTimer(nullptr, timer);
    watchedDialog = nullptr;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding and nesting

class NestingWindow : public RecordingWindow
{
public:
    LRESULT innerResult = 0;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override
    {
        // The nested message is dispatched and forwarded first; the base
        // handler afterwards must forward the outer WM_COMMAND, not it.
        innerResult = SendMessageA(window, WM_USER + 1, 7, 8);
        return WindowObject::OnCommand(window, identifier, control, code);
    }
};

TEST(WindowObjectDispatch, NestedMessageLeavesTheOuterOneToTheBaseHandler)
{
    NestingWindow object;
    ASSERT_TRUE(object.Make());
    HWND window = WindowObject::GetHandle(&object);
    EXPECT_EQ(&object, WindowObject::FromHandle(window));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&object), GetWindowLongPtrA(window, GWLP_USERDATA));

    forwarded.clear();
    const WPARAM first = MAKEWPARAM(4321, 3);
    const auto second = static_cast<LPARAM>(0x7654321);
    SendMessageA(window, WM_COMMAND, first, second);

    ASSERT_EQ(2u, forwarded.size());
    EXPECT_EQ(static_cast<UINT>(WM_USER + 1), forwarded[0].message);
    EXPECT_EQ(700, object.innerResult);  // OnUser1's result is passed back
    EXPECT_EQ(window, forwarded[1].window);
    EXPECT_EQ(static_cast<UINT>(WM_COMMAND), forwarded[1].message);
    EXPECT_EQ(first, forwarded[1].first);
    EXPECT_EQ(second, forwarded[1].second);
}

class RefusingWindow : public RecordingWindow
{
public:
    int refuse = 0;  // 1: the handler refuses; 0: the base handler decides
    bool OnCreate(HWND window, CREATESTRUCTA* create) override
    {
        if (refuse) return false;
        return WindowObject::OnCreate(window, create);
    }
};

TEST(WindowObjectDispatch, OnCreateDecidesWhetherCreationSucceeds)
{
    struct Case {
        const char* what;
        int refuse;
        LRESULT previousAnswer;
        bool created;
    };
    const Case cases[] = {
        {"handler returns false", 1, 0, false},
        {"base handler, previous procedure accepts", 0, 0, true},
        {"base handler, previous procedure refuses", 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefusingWindow object;
        object.refuse = c.refuse;
        createAnswer = c.previousAnswer;
        EXPECT_EQ(c.created, object.Make());
        EXPECT_EQ(c.created, object.IsOpen());
        EXPECT_EQ(c.created, WindowObject::GetHandle(&object) != nullptr);
    }
    createAnswer = 0;

    // A refused creation leaves nothing pending: the next object binds its own window.
    RecordingWindow next;
    ASSERT_TRUE(next.Make());
    EXPECT_EQ(&next, WindowObject::FromHandle(WindowObject::GetHandle(&next)));

    // Nor does a creation the system rejects before any message: a window of
    // a framework class made without an object is left to the system.
    RecordingWindow failed;
    EXPECT_FALSE(failed.Create("NoSuchWindowClass", "", WS_POPUP, 0, {0, 0, 10, 10}, nullptr, 0, Module()));
    HWND stray = CreateWindowExA(0, kTestClass, "stray", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Module(), nullptr);
    ASSERT_NE(nullptr, stray);
    EXPECT_EQ(nullptr, WindowObject::FromHandle(stray));
    char text[8] = {};
    GetWindowTextA(stray, text, sizeof(text));
    EXPECT_STREQ("stray", text);
    DestroyWindow(stray);
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

struct Decoded {
    std::string handler;
    std::vector<std::int64_t> args;
};

std::int64_t H(const void* p)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

}  // namespace

class DecodingWindow : public RecordingWindow
{
public:
    Decoded last;
    HWND expectedWindow = nullptr;
    bool windowMatched = true;
    static const LRESULT kAnswer = 0x12345;

    LRESULT Note(HWND window, const char* handler, std::vector<std::int64_t> args)
    {
        if (window != expectedWindow) windowMatched = false;
        last = {handler, std::move(args)};
        return kAnswer;
    }
    LRESULT OnQueryEndSession(HWND w) override { return Note(w, "OnQueryEndSession", {}); }
    LRESULT OnSysCommand(HWND w, UINT command, int x, int y) override
    {
        return Note(w, "OnSysCommand", {command, x, y});
    }
    LRESULT OnMove(HWND w, int x, int y) override { return Note(w, "OnMove", {x, y}); }
    LRESULT OnChar(HWND w, UINT character, int repeat) override
    {
        return Note(w, "OnChar", {character, repeat});
    }
    LRESULT OnCtlColorBtn(HWND w, HDC dc, HWND control, int type) override
    {
        return Note(w, "OnCtlColorBtn", {H(dc), H(control), type});
    }
    LRESULT OnVScroll(HWND w, HWND bar, int request, int position) override
    {
        return Note(w, "OnVScroll", {H(bar), request, position});
    }
    LRESULT OnKey(HWND w, UINT key, BOOL down, int repeat, UINT flags) override
    {
        return Note(w, "OnKey", {key, down, repeat, flags});
    }
    LRESULT OnLButtonDown(HWND w, BOOL dbl, int x, int y, UINT keys) override
    {
        return Note(w, "OnLButtonDown", {dbl, x, y, keys});
    }
    LRESULT OnRButtonDown(HWND w, BOOL dbl, int x, int y, UINT keys) override
    {
        return Note(w, "OnRButtonDown", {dbl, x, y, keys});
    }
    LRESULT OnSetCursor(HWND w, HWND under, UINT hit, UINT mouse) override
    {
        return Note(w, "OnSetCursor", {H(under), hit, mouse});
    }
    LRESULT OnCommand(HWND w, int identifier, HWND control, UINT code) override
    {
        return Note(w, "OnCommand", {identifier, H(control), code});
    }
    LRESULT OnSize(HWND w, UINT type, int width, int height) override
    {
        return Note(w, "OnSize", {type, width, height});
    }
    LRESULT OnMenuSelect(HWND w, HMENU menu, int item, HMENU submenu, int flags) override
    {
        return Note(w, "OnMenuSelect", {H(menu), item, H(submenu), flags});
    }
    LRESULT OnActivate(HWND w, UINT state, HWND other, BOOL minimized) override
    {
        return Note(w, "OnActivate", {state, H(other), minimized});
    }
    LRESULT OnApp(WPARAM first, LPARAM second) override
    {
        return Note(expectedWindow, "OnApp", {static_cast<std::int64_t>(first), second});
    }
    LRESULT OnUser() override { return Note(expectedWindow, "OnUser", {}); }
};

TEST(WindowObjectDispatch, DecodesParametersAndPassesOrDropsResults)
{
    DecodingWindow object;
    ASSERT_TRUE(object.Make());
    HWND window = WindowObject::GetHandle(&object);
    object.expectedWindow = window;
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDR_MAINMENU));
    ASSERT_NE(nullptr, menu);
    const auto other = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    const LRESULT passed = DecodingWindow::kAnswer;

    struct Case {
        UINT message;
        WPARAM first;
        LPARAM second;
        const char* handler;
        std::vector<std::int64_t> args;
        LRESULT result;
    };
    const std::vector<Case> cases = {
        {WM_KEYDOWN, 'A', 0x001E0003, "OnKey", {'A', 1, 3, 0x1E}, 0},
        {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u), "OnKey", {'A', 0, 1, 0xC01E}, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, -5), "OnLButtonDown", {0, 10, -5, MK_LBUTTON}, 0},
        {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-2, 7), "OnLButtonDown",
         {1, -2, 7, MK_LBUTTON | MK_SHIFT}, 0},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(3, 4), "OnRButtonDown", {1, 3, 4, MK_RBUTTON}, 0},
        {WM_MENUSELECT, MAKEWPARAM(7, 0xFFFF), 0, "OnMenuSelect", {0, 7, 0, -1}, 0},
        {WM_MENUSELECT, MAKEWPARAM(2, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(menu), "OnMenuSelect",
         {H(menu), 0, H(GetSubMenu(menu, 2)), MF_POPUP | MF_HILITE}, 0},
        {WM_MENUSELECT, MAKEWPARAM(40001, MF_HILITE), reinterpret_cast<LPARAM>(menu), "OnMenuSelect",
         {H(menu), 40001, 0, MF_HILITE}, 0},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0xFFFD), reinterpret_cast<LPARAM>(other), "OnVScroll",
         {H(other), SB_THUMBTRACK, -3}, 0},
        {WM_COMMAND, MAKEWPARAM(54321, 5), reinterpret_cast<LPARAM>(other), "OnCommand", {54321, H(other), 5}, 0},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(40000, 300), "OnSize", {SIZE_RESTORED, 40000, 300}, 0},
        {WM_MOVE, 0, MAKELPARAM(-20, -30), "OnMove", {-20, -30}, 0},
        {WM_SYSCOMMAND, SC_KEYMENU, MAKELPARAM(-1, 2), "OnSysCommand", {SC_KEYMENU, -1, 2}, 0},
        {WM_CHAR, 'x', MAKELPARAM(2, 0x2D), "OnChar", {'x', 2}, 0},
        {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), reinterpret_cast<LPARAM>(other), "OnActivate",
         {WA_CLICKACTIVE, H(other), 1}, 0},
        {WM_SETCURSOR, reinterpret_cast<WPARAM>(other), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "OnSetCursor",
         {H(other), HTCLIENT, WM_MOUSEMOVE}, passed},
        {WM_CTLCOLORBTN, 0x4321, reinterpret_cast<LPARAM>(other), "OnCtlColorBtn", {0x4321, H(other), 3}, passed},
        {WM_QUERYENDSESSION, 0, 0, "OnQueryEndSession", {}, passed & 0xFFFF},
        {WM_APP, 11, 22, "OnApp", {11, 22}, 0},
        {WM_USER, 0, 0, "OnUser", {}, passed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handler << " for message 0x" << std::hex << c.message);
        object.last = {};
        EXPECT_EQ(c.result, SendMessageA(window, c.message, c.first, c.second));
        EXPECT_EQ(c.handler, object.last.handler);
        EXPECT_EQ(c.args, object.last.args);
    }
    EXPECT_TRUE(object.windowMatched);
    DestroyMenu(menu);
}

// ---------------------------------------------------------------------------
// Default handlers: windows forward, dialogs answer 0

class PlainDialog : public WindowObject
{
public:
    PlainDialog() { previousProc = RecordingProc; }
    ~PlainDialog() override
    {
        if (IsWindow(GetHandle(this))) DestroyWindow(GetHandle(this));
    }
};

TEST(WindowObjectDispatch, UnhandledMessagesGoToThePreviousProcedureOfWindowsOnly)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Make());
    PlainDialog dialog;
    ASSERT_NE(nullptr, dialog.CreateModeless(IDD_PROGRESS, nullptr, Module()));
    HWND windows[] = {WindowObject::GetHandle(&window), WindowObject::GetHandle(&dialog)};

    struct Case {
        UINT message;
        WPARAM first;
        LPARAM second;
        LRESULT windowResult;  // what the recorder answers when it gets the message
    };
    const Case cases[] = {
        {WM_MEASUREITEM, 0x77, 0x1234567, 0x55},                    // not in the table
        {WM_USER + 1, 9, 0, 900},                                   // base handler of a listed message
        {WM_KEYDOWN, VK_F5, 0x003F0001, 0},                         // handler whose result is dropped
        {WM_CTLCOLORBTN, 0, 0, 0},                                  // never forwarded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message);
        forwarded.clear();
        EXPECT_EQ(c.windowResult, window.Dispatch(windows[0], c.message, c.first, c.second));
        EXPECT_EQ(c.message != WM_CTLCOLORBTN, WasForwarded(c.message, c.first, c.second));

        forwarded.clear();
        EXPECT_EQ(0, dialog.Dispatch(windows[1], c.message, c.first, c.second));
        EXPECT_TRUE(forwarded.empty());
    }
}

// ---------------------------------------------------------------------------
// Modal dialogs: the OK and Cancel rules

class ScriptedDialog : public WindowObject
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> script;  // commands posted at start
    bool valid = true;
    int validateCalls = 0;
    struct Snapshot {
        int result;
        bool alive;
        bool open;
        int validateCalls;
    };
    std::vector<Snapshot> snapshots;

    bool Validate() override
    {
        ++validateCalls;
        return valid;
    }
    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override
    {
        watchedDialog = window;
        EXPECT_EQ(static_cast<LPARAM>(IDD_PROGRESS), init);
        for (const auto& step : script) PostMessageA(window, step.first == 0 ? WM_APP : WM_COMMAND,
                                                     step.first, step.second);
        return WindowObject::OnInitDialog(window, focus, init);
    }
    LRESULT OnApp(WPARAM, LPARAM second) override
    {
        snapshots.push_back({GetDialogResult(), IsWindow(GetHandle(this)) != 0, IsOpen(), validateCalls});
        if (second == 1) Close();
        return 0;
    }
};

namespace {
const std::pair<WPARAM, LPARAM> kSnapshot{0, 0};
const std::pair<WPARAM, LPARAM> kSnapshotThenClose{0, 1};
std::pair<WPARAM, LPARAM> Command(int identifier, int code = 0)
{
    return {MAKEWPARAM(identifier, code), 0};
}
}  // namespace

TEST(ModalDialog, FailedValidationKeepsItOpenWithResultOne)
{
    ScriptedDialog dialog;
    dialog.valid = false;
    dialog.script = {Command(IDOK, 1), Command(IDCANCEL, 5), kSnapshot, Command(IDOK), kSnapshotThenClose};
    EXPECT_EQ(1, RunModal(dialog));

    ASSERT_EQ(2u, dialog.snapshots.size());
    // Notifications other than a click neither close nor set the result.
    EXPECT_EQ(2, dialog.snapshots[0].result);
    EXPECT_TRUE(dialog.snapshots[0].alive);
    EXPECT_TRUE(dialog.snapshots[0].open);
    EXPECT_EQ(0, dialog.snapshots[0].validateCalls);
    // OK with failed validation: still open, result already 1.
    EXPECT_EQ(1, dialog.snapshots[1].result);
    EXPECT_TRUE(dialog.snapshots[1].alive);
    EXPECT_EQ(1, dialog.snapshots[1].validateCalls);
    EXPECT_FALSE(dialog.IsOpen());
}

TEST(ModalDialog, EndsWithTheCommandThatClosedIt)
{
    struct Case {
        const char* what;
        std::vector<std::pair<WPARAM, LPARAM>> script;
        INT_PTR result;
    };
    const std::vector<Case> cases = {
        {"OK, valid", {Command(IDOK)}, 1},
        {"Cancel", {Command(IDCANCEL)}, 2},
        {"other command stores its identifier", {Command(1234), kSnapshotThenClose}, 1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialog dialog;
        dialog.script = c.script;
        EXPECT_EQ(c.result, RunModal(dialog));
    }

    // The system menu's Close becomes Cancel through the dialog manager.
    struct Closer : ScriptedDialog {
        LRESULT OnApp(WPARAM, LPARAM) override
        {
            PostMessageA(GetHandle(this), WM_CLOSE, 0, 0);
            return 0;
        }
    } closer;
    closer.script = {kSnapshot};
    EXPECT_EQ(2, RunModal(closer));
}

TEST(ModalDialog, MissingTemplateFailsCleanly)
{
    PlainDialog dialog;
    EXPECT_EQ(-1, dialog.DoModal(9999, nullptr, Module()));
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(nullptr, dialog.CreateModeless(9999, nullptr, Module()));
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_FALSE(dialog.Close());

    // Nothing is left pending for the next window of a framework class.
    RegisterTestClass();
    HWND stray = CreateWindowExA(0, kTestClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Module(), nullptr);
    EXPECT_EQ(nullptr, WindowObject::FromHandle(stray));
    DestroyWindow(stray);
}

// ---------------------------------------------------------------------------
// Close, geometry

TEST(WindowObjectLifecycle, CloseOnAWindowTheSystemDestroyedChangesNothing)
{
    RecordingWindow object;
    EXPECT_FALSE(object.Close());  // never created

    ASSERT_TRUE(object.Make());
    HWND window = WindowObject::GetHandle(&object);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(object.Close());
    EXPECT_EQ(window, WindowObject::GetHandle(&object));
    EXPECT_TRUE(object.IsOpen());

    // The object can make a new window, and Close then destroys it.
    ASSERT_TRUE(object.Make());
    window = WindowObject::GetHandle(&object);
    EXPECT_TRUE(object.Close());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, WindowObject::GetHandle(&object));
    EXPECT_FALSE(object.IsOpen());

    // An object that dies before its window hands the window back to its
    // previous procedure instead of leaving it pointing at freed memory.
    auto* early = new WindowObject;
    RegisterTestClass();
    ASSERT_TRUE(early->Create(kTestClass, "left", WS_POPUP, 0, {0, 0, 50, 50}, nullptr, 0, Module()));
    window = WindowObject::GetHandle(early);
    delete early;
    EXPECT_EQ(nullptr, WindowObject::FromHandle(window));
    SetWindowTextA(window, "still");
    char text[8] = {};
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ("still", text);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST(WindowObjectGeometry, CentresOnTheParentWithTruncatingDivision)
{
    RecordingWindow owner;
    ASSERT_TRUE(owner.Make(WS_POPUP | WS_VISIBLE, {300, 200, 400, 260}));
    PlainDialog dialog;
    HWND window = dialog.CreateModeless(IDD_PROGRESS, &owner, Module());
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(dialog.IsOpen());

    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    ASSERT_GT(width, 100);  // larger than its parent

    // Give the parent odd differences so that truncation and flooring differ.
    const int parentWidth = width - 51, parentHeight = height - 31;
    MoveWindow(WindowObject::GetHandle(&owner), 300, 200, parentWidth, parentHeight, FALSE);
    EXPECT_EQ(1, dialog.CenterOnParent());
    GetWindowRect(window, &own);
    EXPECT_EQ(300 - 25, own.left);
    EXPECT_EQ(200 - 15, own.top);
    EXPECT_EQ(width, own.right - own.left);
    EXPECT_EQ(height, own.bottom - own.top);

    // Without a parent the desktop is the reference.
    PlainDialog alone;
    ASSERT_NE(nullptr, alone.CreateModeless(IDD_PROGRESS, nullptr, Module()));
    RECT desktop{}, placed{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(WindowObject::GetHandle(&alone), &placed);
    EXPECT_EQ(desktop.left + (desktop.right - desktop.left - width) / 2, placed.left);
    EXPECT_EQ(desktop.top + (desktop.bottom - desktop.top - height) / 2, placed.top);
}

TEST(WindowObjectGeometry, RectangleConversionsRoundTripAndFailOnBadWindows)
{
    RecordingWindow object;
    ASSERT_TRUE(object.Make(WS_POPUP | WS_VISIBLE, {120, 140, 320, 240}));
    HWND window = WindowObject::GetHandle(&object);
    RECT rect = {1, 2, 30, 40};
    ASSERT_TRUE(ClientRectToScreen(window, &rect));
    EXPECT_EQ(121, rect.left);
    EXPECT_EQ(142, rect.top);
    EXPECT_EQ(150, rect.right);
    EXPECT_EQ(180, rect.bottom);
    ASSERT_TRUE(ScreenRectToClient(window, &rect));
    EXPECT_EQ(1, rect.left);
    EXPECT_EQ(40, rect.bottom);

    DestroyWindow(window);
    EXPECT_FALSE(ClientRectToScreen(window, &rect));
    EXPECT_FALSE(ScreenRectToClient(window, &rect));
}

// ---------------------------------------------------------------------------
// Control classes

class ButtonObject : public WindowObject
{
public:
    int clicks = 0;
    LRESULT OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT keys) override
    {
        ++clicks;
        return WindowObject::OnLButtonDown(window, doubleClick, x, y, keys);
    }
    WNDPROC Previous() const { return previousProc; }
    ~ButtonObject() override
    {
        if (IsWindow(GetHandle(this))) DestroyWindow(GetHandle(this));
    }
};

TEST(ControlClasses, RegisteredCopyRunsTheSystemProcedureBehindTheObject)
{
    WNDCLASSEXA button{};
    button.cbSize = sizeof(button);
    ASSERT_TRUE(GetClassInfoExA(nullptr, "BUTTON", &button));

    ButtonObject object;
    EXPECT_FALSE(object.RegisterControlClass(Module(), "NoSuchSystemClass", "FrameworkNoClass"));
    ASSERT_TRUE(object.RegisterControlClass(Module(), "BUTTON", "FrameworkButton", CS_OWNDC));
    EXPECT_EQ(button.lpfnWndProc, object.Previous());
    WNDCLASSEXA copy{};
    copy.cbSize = sizeof(copy);
    ASSERT_TRUE(GetClassInfoExA(Module(), "FrameworkButton", &copy));
    EXPECT_EQ(button.style | CS_OWNDC, copy.style);
    EXPECT_EQ(button.cbWndExtra, copy.cbWndExtra);

    ButtonObject second;  // the class exists already: still learns the system procedure
    ASSERT_TRUE(second.RegisterControlClass(Module(), "BUTTON", "FrameworkButton"));
    EXPECT_EQ(button.lpfnWndProc, second.Previous());

    ASSERT_TRUE(object.Create("FrameworkButton", "Press", WS_POPUP | BS_AUTOCHECKBOX, 0, {0, 0, 80, 24}, nullptr,
                              0, Module()));
    HWND window = WindowObject::GetHandle(&object);
    EXPECT_EQ(&object, WindowObject::FromHandle(window));
    // Unlisted messages reach the button's own procedure unchanged.
    SendMessageA(window, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(BST_CHECKED, SendMessageA(window, BM_GETCHECK, 0, 0));
    char text[16] = {};
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ("Press", text);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(1, object.clicks);
}

class EditObject : public WindowObject
{
public:
    std::string typed;
    LRESULT OnChar(HWND window, UINT character, int repeat) override
    {
        typed += static_cast<char>(character);
        if (character == '\t') return 0;  // swallowed
        return WindowObject::OnChar(window, character, repeat);
    }
    ~EditObject() override
    {
        if (IsWindow(GetHandle(this))) DestroyWindow(GetHandle(this));
    }
};

TEST(ControlClasses, TakingOverASystemControlAfterCreation)
{
    RecordingWindow owner;
    ASSERT_TRUE(owner.Make(WS_POPUP | WS_VISIBLE));
    EditObject edit;
    ASSERT_TRUE(edit.Create("EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, {0, 0, 100, 20}, &owner, 75,
                            Module()));
    HWND window = WindowObject::GetHandle(&edit);
    EXPECT_EQ(75, GetDlgCtrlID(window));
    EXPECT_EQ(nullptr, WindowObject::FromHandle(window));
    ASSERT_TRUE(edit.TakeOver(window));
    EXPECT_EQ(&edit, WindowObject::FromHandle(window));

    for (char c : std::string("ab\tc")) SendMessageA(window, WM_CHAR, static_cast<WPARAM>(c), 1);
    EXPECT_EQ("ab\tc", edit.typed);
    char text[16] = {};
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ("abc", text);

    // A window whose user-data word is in other use is not taken over.
    HWND foreign = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Module(), nullptr);
    SetWindowLongPtrA(foreign, GWLP_USERDATA, 42);
    EditObject other;
    EXPECT_FALSE(other.TakeOver(foreign));
    DestroyWindow(foreign);
}

// ---------------------------------------------------------------------------
// Drawing helpers

namespace {

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* bits = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* data = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
        bits = static_cast<std::uint32_t*>(data);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i) bits[i] = 0x00FFFFFF;
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y)
    {
        GdiFlush();
        std::uint32_t p = bits[y * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

}  // namespace

TEST(DrawingHelpers, DrawLineStopsBeforeTheEndPointAndRestoresThePen)
{
    Canvas canvas(16, 4);
    HGDIOBJ pen = GetCurrentObject(canvas.dc, OBJ_PEN);
    ASSERT_TRUE(DrawLine(canvas.dc, RGB(255, 0, 0), 2, 1, 9, 1));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(1, 1));
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(2, 1));
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(8, 1));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(9, 1));
    EXPECT_EQ(pen, GetCurrentObject(canvas.dc, OBJ_PEN));
    EXPECT_FALSE(DrawLine(nullptr, 0, 0, 0, 1, 1));
}

TEST(DrawingHelpers, ColourButtonSwatchFollowsTheButtonState)
{
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_POPUP | BS_OWNERDRAW, 0, 0, 40, 24, nullptr, nullptr,
                                  Module(), nullptr);
    ASSERT_NE(nullptr, button);
    SetWindowLongPtrA(button, GWLP_USERDATA, RGB(0, 128, 255));
    WindowObject object;

    struct Case {
        UINT state;
        int shift;
    };
    for (const Case c : {Case{0, 0}, Case{ODS_SELECTED, 1}, Case{ODS_FOCUS, 0}}) {
        SCOPED_TRACE(c.state);
        Canvas canvas(40, 24);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.hwndItem = button;
        item.hDC = canvas.dc;
        item.rcItem = {0, 0, 40, 24};
        item.itemState = c.state;
        object.DrawColorButton(&item);
        const int s = c.shift;
        // Black outline at the inset edges, the colour inside, frame outside.
        EXPECT_EQ(RGB(0, 0, 0), canvas.At(5 + s, 12));
        EXPECT_EQ(RGB(0, 0, 0), canvas.At(34 + s, 12));
        EXPECT_EQ(RGB(0, 0, 0), canvas.At(20, 4 + s));
        EXPECT_EQ(RGB(0, 0, 0), canvas.At(20, 19 + s));
        EXPECT_EQ(RGB(0, 128, 255), canvas.At(6 + s, 5 + s));
        EXPECT_EQ(RGB(0, 128, 255), canvas.At(33 + s, 18 + s));
        EXPECT_NE(RGB(0, 0, 0), canvas.At(4 + s, 12));
        EXPECT_NE(RGB(0, 128, 255), canvas.At(35 + s, 12));
        // The focus rectangle, dotted, sits 3 pixels in.
        bool dotted = false;
        for (int x = 3; x < 37; ++x) dotted |= canvas.At(x, 3) != GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ((c.state & ODS_FOCUS) != 0, dotted);
    }
    DestroyWindow(button);
}

// ---------------------------------------------------------------------------
// ProgressDialog

class WatchedProgress : public ProgressDialog
{
public:
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
    bool barVisible = true;
    ~WatchedProgress() override { CloseHandle(ready); }
    LRESULT OnInitDialog(HWND w, HWND focus, LPARAM init) override
    {
        LRESULT result = ProgressDialog::OnInitDialog(w, focus, init);
        window = w;
        watchedDialog = w;
        barVisible = IsWindowVisible(GetDlgItem(w, IDC_PROGRESS_BAR)) != 0;
        SetEvent(ready);
        return result;
    }
};

TEST(ProgressDialogTest, CancelOnlyRaisesTheFlagAndTheWorkerCloses)
{
    RecordingWindow owner;
    ASSERT_TRUE(owner.Make(WS_POPUP | WS_VISIBLE, {100, 100, 700, 500}));
    WatchedProgress dialog;
    bool cancelledSeen = false, stillOpen = false;
    char text[64] = {};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        if (WaitForSingleObject(dialog.ready, 10000) == WAIT_OBJECT_0) {
            SetDlgItemTextA(dialog.window, IDC_PROGRESS_TEXT, "Adding files...");
            SendMessageA(GetDlgItem(dialog.window, IDCANCEL), BM_CLICK, 0, 0);
            cancelledSeen = dialog.IsCancelled();
            stillOpen = IsWindow(dialog.window) != 0;
            GetDlgItemTextA(dialog.window, IDC_PROGRESS_TEXT, text, sizeof(text));
            dialog.Close();
        }
        workerDone = true;
    });
    INT_PTR result = RunModal(dialog, &owner);
    // Should the watchdog have ended the dialog first, the worker may still
    // be sending to this thread: keep answering until it is through.
    while (!workerDone) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(1);
    }
    worker.join();

    EXPECT_EQ(2, result);
    EXPECT_FALSE(dialog.barVisible);
    EXPECT_TRUE(cancelledSeen);
    EXPECT_TRUE(stillOpen);
    EXPECT_STREQ("Adding files...", text);
    EXPECT_FALSE(dialog.IsOpen());

    // A new run starts uncancelled; a Cancel command from the dialog manager counts too.
    struct EscapeProgress : WatchedProgress {
        bool clearedAtStart = false;
        LRESULT OnInitDialog(HWND w, HWND focus, LPARAM init) override
        {
            LRESULT result = WatchedProgress::OnInitDialog(w, focus, init);
            clearedAtStart = !IsCancelled();
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            PostMessageA(w, WM_APP, 0, 0);
            return result;
        }
        LRESULT OnApp(WPARAM, LPARAM) override
        {
            Close();
            return 0;
        }
    } again;
    EXPECT_EQ(2, RunModal(again, &owner));
    EXPECT_TRUE(again.clearedAtStart);
    EXPECT_TRUE(again.IsCancelled());
}
