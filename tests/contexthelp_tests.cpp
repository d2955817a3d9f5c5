// Context help under Wine: every dialog control that can be asked for help
// has a text and every text a control (read from the program's own dialog
// resources), where the pop-up goes, and how it shows and closes; the
// warning dialog keeps 999 characters of its message.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "config/WarningDialog.h"
#include "resource.h"

namespace {

// One control of a dialog template.
struct Item {
    int id;
    DWORD helpId;
    bool label;  // a static text, picture or group box
};

struct Template {
    DWORD style;
    std::vector<Item> items;
};

// Skips a sz_Or_Ord field: 0xFFFF and an ordinal, or a terminated string.
const WORD* SkipField(const WORD* p, WORD* ordinal = nullptr)
{
    if (*p == 0xFFFF) {
        if (ordinal) *ordinal = p[1];
        return p + 2;
    }
    if (ordinal) *ordinal = 0;
    while (*p) ++p;
    return p + 1;
}

const WORD* AlignDword(const WORD* p)
{
    return reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t(3));
}

// Reads an extended dialog template (the only kind the program has).
bool ReadTemplate(const void* data, Template* out)
{
    const WORD* p = static_cast<const WORD*>(data);
    if (p[0] != 1 || p[1] != 0xFFFF) return false;
    DWORD style;
    std::memcpy(&style, p + 6, 4);
    WORD count = p[8];
    out->style = style;
    p += 13;             // dlgVer .. cy
    p = SkipField(p);    // menu
    p = SkipField(p);    // class
    p = SkipField(p);    // title
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        p += 3;          // point size, weight, italic + charset
        p = SkipField(p);
    }
    for (WORD n = 0; n < count; ++n) {
        p = AlignDword(p);
        Item item{};
        DWORD itemStyle;
        std::memcpy(&item.helpId, p, 4);
        std::memcpy(&itemStyle, p + 4, 4);
        DWORD id;
        std::memcpy(&id, p + 10, 4);
        item.id = static_cast<int>(static_cast<int32_t>(id));
        p += 12;
        WORD classOrdinal = 0;
        p = SkipField(p, &classOrdinal);
        p = SkipField(p);  // text
        const WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
        const bool isStatic = classOrdinal == 0x0082;
        const bool isGroup = classOrdinal == 0x0080 && (itemStyle & 0x0F) == BS_GROUPBOX;
        item.label = isStatic || isGroup;
        out->items.push_back(item);
    }
    return true;
}

BOOL CALLBACK CollectTemplate(HMODULE module, LPCSTR, LPSTR name, LONG_PTR found)
{
    if (!IS_INTRESOURCE(name)) return TRUE;
    HRSRC resource = FindResourceA(module, name, MAKEINTRESOURCEA(5));
    const void* data = resource ? LockResource(LoadResource(module, resource)) : nullptr;
    Template t;
    if (data && ReadTemplate(data, &t))
        (*reinterpret_cast<std::map<int, Template>*>(found))[static_cast<int>(reinterpret_cast<uintptr_t>(name))] = t;
    return TRUE;
}

std::map<int, Template> ProgramTemplates()
{
    std::map<int, Template> templates;
    EnumResourceNamesA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5), &CollectTemplate,
                       reinterpret_cast<LONG_PTR>(&templates));
    return templates;
}

}  // namespace

TEST(ContextHelpTexts, EveryControlThatAsksHasATextAndEveryTextAControl)
{
    const std::map<int, Template> templates = ProgramTemplates();
    ASSERT_GT(templates.size(), 5u);
    std::set<DWORD> controls;  // every control topic of the program
    std::vector<std::string> missing;
    for (const auto& [number, t] : templates) {
        // Dialogs with the help button answer help for their controls; the
        // controls of pages and panels name their topics in the template.
        const bool answersHelp = (t.style & DS_CONTEXTHELP) != 0;
        for (const Item& item : t.items) {
            if (item.id <= 0 || item.id == 0xFFFF) continue;
            controls.insert(ControlHelpTopic(number, item.id));
            // A template's own identifier names this control, or the same
            // control of another dialog whose text it shares.
            const DWORD topic = item.helpId ? item.helpId : ControlHelpTopic(number, item.id);
            EXPECT_EQ(static_cast<DWORD>(item.id), topic & 0xFFFF) << "template " << number << " control " << item.id;
            const bool asks = item.helpId != 0 || (answersHelp && !item.label);
            if (asks && !ContextHelpText(topic))
                missing.push_back(std::to_string(number) + "/" + std::to_string(item.id));
        }
    }
    EXPECT_TRUE(missing.empty()) << "no help text for: " << ::testing::PrintToString(missing);

    // Every text belongs to a control (read back through the records).
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_CONTEXT_HELP), MAKEINTRESOURCEA(10));
    ASSERT_TRUE(resource);
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
    const size_t size = SizeofResource(nullptr, resource);
    size_t at = 0, records = 0;
    while (at + 4 < size) {
        WORD number, control;
        std::memcpy(&number, data + at, 2);
        std::memcpy(&control, data + at + 2, 2);
        at += 4;
        const size_t length = strnlen(data + at, size - at);
        ASSERT_LT(at + length, size) << "an unterminated record";
        EXPECT_GT(length, 0u) << number << "/" << control;
        EXPECT_TRUE(controls.count(ControlHelpTopic(number, control))) << "a text for no control: " << number << "/"
                                                                       << control;
        EXPECT_STREQ(std::string(data + at, length).c_str(), ContextHelpText(ControlHelpTopic(number, control)));
        at += length + 1;
        ++records;
    }
    EXPECT_GT(records, 50u);
    EXPECT_EQ(nullptr, ContextHelpText(ControlHelpTopic(IDD_WARNING, 4242)));
}

TEST(ContextHelpPlacement, BelowTheControlOrAtTheClickInsideTheWorkArea)
{
    const RECT work{0, 0, 1000, 700};
    const SIZE size{200, 60};
    const POINT outside{-1, -1};
    const struct {
        const char* name;
        RECT control;
        POINT point;
        POINT expected;
    } cases[] = {
        {"below the control", {100, 100, 180, 120}, outside, {100, 122}},
        {"above it near the bottom", {100, 660, 180, 680}, outside, {100, 598}},
        {"pulled in from the right edge", {950, 100, 990, 120}, outside, {800, 122}},
        {"at a click inside", {100, 100, 180, 120}, {150, 110}, {150, 110}},
        {"a click near the corner stays inside", {900, 650, 999, 699}, {990, 690}, {800, 640}},
        {"pulled in from the left", {-50, 100, 10, 120}, outside, {0, 122}},
    };
    for (const auto& c : cases) {
        const POINT at = PlaceContextHelp(c.control, c.point, size, work);
        EXPECT_EQ(c.expected.x, at.x) << c.name;
        EXPECT_EQ(c.expected.y, at.y) << c.name;
    }
}

namespace {

// The steps run in the warning dialog once it is up, from a timer.
std::vector<void (*)(HWND)> g_steps;
std::vector<std::string> g_seen;

void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD)
{
    // A step pumps messages itself: the next one waits until it is done.
    static bool running = false;
    HWND dialog = FindWindowA("#32770", "WARNING");
    if (running || !dialog || !IsWindowVisible(dialog) || g_steps.empty()) return;
    running = true;
    auto step = g_steps.front();
    g_steps.erase(g_steps.begin());
    step(dialog);
    running = false;
}

void AskHelp(HWND dialog, int control, POINT at)
{
    HELPINFO help{};
    help.cbSize = sizeof(help);
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = control;
    help.hItemHandle = GetDlgItem(dialog, control);
    help.MousePos = at;
    SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
}

void Pump(int ms)
{
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

std::string Describe(HWND dialog, int control)
{
    HWND popup = ContextHelpWindow();
    if (!popup || !IsWindowVisible(popup)) return "none";
    RECT box{}, owner{};
    GetWindowRect(popup, &box);
    GetWindowRect(GetDlgItem(dialog, control), &owner);
    // The box's inside is drawn in the tool-tip background colour.
    UpdateWindow(popup);
    HDC dc = GetDC(popup);
    const COLORREF inside = GetPixel(dc, 3, 3);
    ReleaseDC(popup, dc);
    std::string where = box.top >= owner.bottom ? "below" : "elsewhere";
    if (box.left <= owner.left + 1 && box.left >= owner.left - 1 && where == "below") where += " aligned";
    return where + (inside == GetSysColor(COLOR_INFOBK) ? " info" : " other");
}

}  // namespace

TEST(ContextHelpPopup, ShowsOneAtATimeAndClosesOnClickKeyOrDeactivation)
{
    g_seen.clear();
    g_steps = {
        // F1 on the box: below it, in the info colours.
        [](HWND d) {
            AskHelp(d, IDC_WARNING_DONT_SHOW, POINT{-1, -1});
            Pump(100);
            g_seen.push_back(Describe(d, IDC_WARNING_DONT_SHOW));
        },
        // Another request replaces it; a key closes it.
        [](HWND d) {
            HWND first = ContextHelpWindow();
            AskHelp(d, IDC_WARNING_TEXT, POINT{-1, -1});
            g_seen.push_back(IsWindow(first) ? "two" : "one");
            PostMessageA(ContextHelpWindow(), WM_KEYDOWN, VK_SPACE, 0);
            Pump(100);
            g_seen.push_back(ContextHelpWindow() ? "open" : "closed by key");
        },
        // A click closes it.
        [](HWND d) {
            AskHelp(d, IDOK, POINT{-1, -1});
            PostMessageA(ContextHelpWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            Pump(100);
            g_seen.push_back(ContextHelpWindow() ? "open" : "closed by click");
        },
        // So does the dialog taking the activation back.
        [](HWND d) {
            AskHelp(d, IDCANCEL, POINT{-1, -1});
            Pump(50);
            SetForegroundWindow(d);
            SetActiveWindow(d);
            Pump(200);
            g_seen.push_back(ContextHelpWindow() ? "open" : "closed on deactivation");
        },
        // A control without a text shows nothing.
        [](HWND d) {
            HELPINFO help{};
            help.cbSize = sizeof(help);
            help.iContextType = HELPINFO_WINDOW;
            help.iCtrlId = 4242;
            help.hItemHandle = d;
            SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
            g_seen.push_back(ContextHelpWindow() ? "shown" : "nothing");
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        },
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 60, &RunStep);
    WarningDialog dialog("A message.");
    EXPECT_EQ(IDCANCEL, dialog.Run(nullptr));
    KillTimer(nullptr, timer);
    CloseContextHelp();
    EXPECT_EQ((std::vector<std::string>{"below aligned info", "one", "closed by key", "closed by click",
                                        "closed on deactivation", "nothing"}),
              g_seen);
}

TEST(WarningDialogText, ALongMessageIsCutAt999Characters)
{
    std::string message;
    for (int i = 0; i < 1200; ++i) message += static_cast<char>('a' + i % 26);
    static size_t shown = 0;
    shown = 0;
    g_steps = {[](HWND d) {
        shown = static_cast<size_t>(GetWindowTextLengthA(GetDlgItem(d, IDC_WARNING_TEXT)));
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    }};
    const UINT_PTR timer = SetTimer(nullptr, 0, 60, &RunStep);
    WarningDialog dialog(message.c_str());
    EXPECT_EQ(IDOK, dialog.Run(nullptr));
    KillTimer(nullptr, timer);
    EXPECT_EQ(999u, shown);
    EXPECT_FALSE(dialog.DoNotShowAgain());
}
