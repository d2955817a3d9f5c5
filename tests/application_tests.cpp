// Start-up, services and the empty main frame, in-process under Wine with the
// test prefix's registry.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Random.h"
#include "app/ShellServices.h"
#include "playback/EngineSetup.h"
#include "resource.h"

namespace {

// Reads the unnamed default value of a key under HKEY_LOCAL_MACHINE and returns "<no key>" or "<no
// value>" when either is missing. The buffer starts zeroed and the read is limited to one byte
// less than its size, so the text always ends in a zero even if the stored data lacks one. The
// type and size outputs are written only on success, so callers see the byte count the registry
// reported, terminating zero included.
std::string DefaultValue(const std::string& path, DWORD* type = nullptr, DWORD* size = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[1024] = {};
    DWORD length = sizeof(text) - 1, t = 0;
    LONG result = RegQueryValueExA(key, nullptr, nullptr, &t, reinterpret_cast<BYTE*>(text), &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return "<no value>";
    if (type) *type = t;
    if (size) *size = length;
    return text;
}

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The subkey's name as the registry spells it (key names compare without case).
std::string StoredKeyName(const char* parent, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    std::string found = "<missing>";
    char subkey[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExA overwrites the length with the name's length, so it must be reset to the
        // buffer size before each call.
        DWORD length = sizeof(subkey);
        if (RegEnumKeyExA(key, i, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (lstrcmpiA(subkey, name) == 0) {
            found = subkey;
            break;
        }
    }
    RegCloseKey(key);
    return found;
}

// Each tree is removed without checking the result, so keys that are already absent are simply
// skipped; .sp0 is listed because a test below registers it.
void DeleteFileTypeKeys()
{
    for (const char* key : {"SOFTWARE\\Classes\\spcfile", "SOFTWARE\\Classes\\plfile", "SOFTWARE\\Classes\\.spc",
                            "SOFTWARE\\Classes\\.pl", "SOFTWARE\\Classes\\.sp0"}) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
    }
}

// Deleting before and after each test means each test starts with no associations and leaves none
// behind for the next.
class FileTypes : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileTypeKeys(); }
    void TearDown() override { DeleteFileTypeKeys(); }
};

TEST_F(FileTypes, RegistersSongsAndPlaylistsWithTheirVerbs)
{
    // Two tokens: SPC maps to the song type and PL to the playlist type. Each expected entry is
    // the default value of one key that the call must create.
    RegisterAssociatedExtensions("SPC PL");
    const std::string program = GetProgramPath();
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string open = "\"" + program + "\" %1";
    struct Expected {
        const char* key;
        std::string value;
    };
    const Expected expected[] = {
        {"SOFTWARE\\Classes\\spcfile", "Super Nintendo Song"},
        {"SOFTWARE\\Classes\\spcfile\\DefaultIcon", program + ",1"},
        {"SOFTWARE\\Classes\\spcfile\\shell", "Play"},
        {"SOFTWARE\\Classes\\spcfile\\shell\\Play", "Play"},
        {"SOFTWARE\\Classes\\spcfile\\shell\\Play\\command", open},
        {"SOFTWARE\\Classes\\.spc", "spcfile"},
        {"SOFTWARE\\Classes\\plfile", "Velmora Playlist"},
        {"SOFTWARE\\Classes\\plfile\\DefaultIcon", program + ",0"},
        {"SOFTWARE\\Classes\\plfile\\shell", "Open"},
        {"SOFTWARE\\Classes\\plfile\\shell\\Open", "Open"},
        {"SOFTWARE\\Classes\\plfile\\shell\\Open\\command", open},
        {"SOFTWARE\\Classes\\plfile\\shell\\Edit With Notepad", "Edit With Notepad"},
        {"SOFTWARE\\Classes\\plfile\\shell\\Edit With Notepad\\command",
         "\"" + std::string(windows) + "\\Notepad.exe\" %1"},
        {"SOFTWARE\\Classes\\.pl", "plfile"},
    };
    // Each value must be REG_SZ, and its size must be the text length plus one. For example,
    // "spcfile" is 7 characters, so the stored size is 8.
    for (const Expected& e : expected) {
        DWORD type = 0, size = 0;
        EXPECT_EQ(e.value, DefaultValue(e.key, &type, &size)) << e.key;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type) << e.key;
        EXPECT_EQ(e.value.size() + 1, size) << e.key << ": the text with its terminating zero";
    }
    // The token was passed as "PL", yet the key must be stored in lower case; StoredKeyName is
    // needed because opening a key ignores case.
    EXPECT_EQ(".pl", StoredKeyName("SOFTWARE\\Classes", ".pl")) << "extensions are used in lower case";
}

TEST_F(FileTypes, LowerCasePlaylistTokenAndEmptyTokens)
{
    // Taken before registration so that the empty tokens produced by the double and trailing
    // spaces can be shown not to write a bare "." extension key. This compares equal even when the
    // result is the "<no key>" marker.
    const std::string before = DefaultValue("SOFTWARE\\Classes\\.");
    // SP0 is not the playlist token and ends up under the song type; the lower-case "pl" must
    // still be recognised as the playlist token.
    RegisterAssociatedExtensions("SP0  pl ");
    EXPECT_EQ("spcfile", DefaultValue("SOFTWARE\\Classes\\.sp0"));
    EXPECT_EQ("plfile", DefaultValue("SOFTWARE\\Classes\\.pl"));
    EXPECT_EQ("Velmora Playlist", DefaultValue("SOFTWARE\\Classes\\plfile"));
    EXPECT_EQ(before, DefaultValue("SOFTWARE\\Classes\\."));
}

TEST(ReportErrorText, BuildsTheShownText)
{
    struct Case {
        DWORD code;
        const char* message;
        bool fatal;
        std::string text;
    };
    const std::string severe = "\nThis is a severe error and the program must terminate.";
    const Case cases[] = {
        {0, nullptr, false, "Error: 0\n\nAn unspecified error has occurred.\n"},
        {0, nullptr, true, "Error: 0\n\nAn unspecified error has occurred.\n" + severe},
        {ERROR_ACCESS_DENIED, "Failed to register the main window class.", false,
         "Failed to register the main window class."},
        {ERROR_ACCESS_DENIED, "Failed to register the main window class.", true,
         "Failed to register the main window class." + severe},
    };
    // With a message, the text is the message alone, without the code. A fatal error appends the
    // severe sentence in both forms.
    for (const Case& c : cases) EXPECT_EQ(c.text, BuildErrorText(c.code, c.message, c.fatal));

    // Without a message the system's description of the code follows the code.
    char description[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), description, sizeof(description), nullptr);
    // Guards against an empty description, which would let the comparison below pass for the wrong
    // reason.
    EXPECT_NE('\0', description[0]);
    EXPECT_EQ(std::string("Error: 2\n\n") + description, BuildErrorText(ERROR_FILE_NOT_FOUND, nullptr, false));
}

TEST(RandomGenerator, DrawsTheClassicSequence)
{
    // Seed 1 must reproduce these eight draws in order. After that, an extreme seed must keep
    // every one of 1000 draws within the 15-bit range 0..32767.
    SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected) EXPECT_EQ(value, DrawRandom());
    SeedRandom(0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i) {
        int value = DrawRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(EngineValues, SliderPositionsConvert)
{
    struct Speed {
        int32_t tempo;
        uint32_t speed;
    };
    // The expected values fit speed = 65536 × 2^(tempo/50), rounded down. For example, 50 doubles
    // to 131072, -50 halves to 32768, and 25 gives 65536 × 1.41421 ≈ 92681.9, so 92681.
    for (const Speed& c : {Speed{0, 65536}, Speed{50, 131072}, Speed{-50, 32768}, Speed{25, 92681}}) {
        EXPECT_EQ(c.speed, TempoToSpeed(c.tempo)) << c.tempo;
    }
    struct Rate {
        int32_t pitch;
        uint32_t rate;
    };
    // These fit rate = 32000 × 2^(pitch/48) rounded down: -48 halves to 16000 and -1 gives about
    // 31541.2, so 31541. The +48 end is expected as 63999 rather than 64000.
    for (const Rate& c : {Rate{0, 32000}, Rate{-48, 16000}, Rate{48, 63999}, Rate{-1, 31541}}) {
        EXPECT_EQ(c.rate, PitchToRate(c.pitch)) << c.pitch;
    }
    struct Separation {
        int32_t percent;
        uint32_t main;
        int32_t echo;
    };
    // Main separation scales percent to 65536 and echo separation to 32768, rounding toward zero.
    // For example, 1% gives 655.36 → 655 and 327.68 → 327.
    for (const Separation& c : {Separation{0, 0, 0}, Separation{50, 32768, 16384}, Separation{100, 65536, 32768},
                                Separation{1, 655, 327}}) {
        EXPECT_EQ(c.main, MainSeparationValue(c.percent)) << c.percent;
        EXPECT_EQ(c.echo, EchoSeparationValue(c.percent)) << c.percent;
    }
    // Echo separation accepts negative percents and truncates toward zero, so -1 gives -327 rather
    // than -328.
    EXPECT_EQ(-327, EchoSeparationValue(-1));
    EXPECT_EQ(-32768, EchoSeparationValue(-100));
}

// A damaged registry value far outside the sliders' range saturates instead
// of overflowing the conversion.
TEST(EngineValues, DamagedSettingsSaturate)
{
    // The unsigned results clamp to 0..UINT32_MAX, while echo separation clamps to the full int32
    // range at both ends.
    EXPECT_EQ(UINT32_MAX, TempoToSpeed(INT32_MAX));
    EXPECT_EQ(0u, TempoToSpeed(INT32_MIN));
    EXPECT_EQ(UINT32_MAX, PitchToRate(INT32_MAX));
    EXPECT_EQ(0u, PitchToRate(INT32_MIN));
    EXPECT_EQ(INT32_MAX, EchoSeparationValue(INT32_MAX));
    EXPECT_EQ(INT32_MIN, EchoSeparationValue(INT32_MIN));
}

TEST(Shortcuts, DesktopIconResolvesToTheProgram)
{
    // The shortcut calls need COM on this thread. Requiring S_OK makes the test fail if the thread
    // was already initialised, so each CoInitialize here pairs with the CoUninitialize at the end.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    char desktop[MAX_PATH] = {};
    GetSpecialFolder(kFolderDesktop, desktop);
    ASSERT_NE('\0', desktop[0]);
    // Creates the desktop folder if it does not exist yet; an error because it already exists is
    // ignored.
    CreateDirectoryA(desktop, nullptr);
    const std::string shortcut = std::string(desktop) + "\\Velmora.lnk";
    // Removes any shortcut left by an earlier run so that AddDesktopIcon must create it afresh.
    DeleteFileA(shortcut.c_str());
    ASSERT_TRUE(AddDesktopIcon());
    char target[MAX_PATH] = {};
    EXPECT_EQ(S_OK, ResolveShortcut(shortcut.c_str(), target, sizeof(target)));
    // Compared without case because file system paths are case-insensitive here.
    EXPECT_EQ(0, lstrcmpiA(GetProgramPath().c_str(), target)) << target;
    EXPECT_TRUE(DeleteFileA(shortcut.c_str()));

    char missing[MAX_PATH] = {};
    EXPECT_TRUE(FAILED(ResolveShortcut((std::string(desktop) + "\\no such.lnk").c_str(), missing, MAX_PATH)));

    // A damaged shortcut is refused, not followed.
    const std::string broken = std::string(desktop) + "\\broken.lnk";
    HANDLE file = CreateFileA(broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // The file holds a few bytes that are not a shell link; sizeof includes the terminating zero,
    // so that byte is written too.
    const char garbage[] = "L\0\0\0 this is not a shell link at all";
    DWORD written = 0;
    WriteFile(file, garbage, sizeof(garbage), &written, nullptr);
    CloseHandle(file);
    char nothing[MAX_PATH] = {};
    EXPECT_TRUE(FAILED(ResolveShortcut(broken.c_str(), nothing, MAX_PATH)));
    DeleteFileA(broken.c_str());
    CoUninitialize();
}

TEST(Shortcuts, StartMenuGroupHoldsTheThreeShortcuts)
{
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    char programs[MAX_PATH] = {};
    GetSpecialFolder(kFolderPrograms, programs);
    const std::string group = std::string(programs) + "\\Velmora";
    // Three shortcuts are expected in the group. Only the program's own shortcut is resolved; the
    // other two are checked only for existence.
    ASSERT_TRUE(AddStartMenuGroup());
    const char* const names[][2] = {
        {"Velmora.lnk", "Velmora.exe"}, {"My Thoughts.lnk", "My Thoughts.doc"}, {"UnInstall.lnk", "UnInstall.exe"}};
    for (const auto& name : names) {
        const std::string shortcut = group + "\\" + name[0];
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(shortcut.c_str())) << shortcut;
        if (std::strcmp(name[0], "Velmora.lnk") == 0) {
            char target[MAX_PATH] = {};
            EXPECT_EQ(S_OK, ResolveShortcut(shortcut.c_str(), target, sizeof(target)));
            EXPECT_EQ(0, lstrcmpiA((GetProgramFolder() + name[1]).c_str(), target)) << target;
        }
        DeleteFileA(shortcut.c_str());
    }
    // RemoveDirectoryA succeeds only on an empty folder, so this also proves the group held
    // nothing besides the three deleted shortcuts.
    EXPECT_TRUE(RemoveDirectoryA(group.c_str()));
    CoUninitialize();
}

TEST(SpecialFolders, EveryKindGivesAPath)
{
    // The loop also passes 5 and expects a drive-letter path for it as well.
    for (int kind : {int(kFolderDesktop), int(kFolderPrograms), int(kFolderAppData), int(kFolderProgramFiles), 5}) {
        char path[MAX_PATH];
        // Filling the buffer with 'x' means a call that writes nothing leaves no terminating zero
        // within MAX_PATH, so the length check fails instead of reading stale zeros.
        std::memset(path, 'x', sizeof(path));
        GetSpecialFolder(kind, path);
        EXPECT_LT(std::strlen(path), static_cast<size_t>(MAX_PATH)) << kind;
        EXPECT_EQ(':', path[1]) << kind << ": " << path;
    }
}

// The application object runs against the real settings key; each test
// starts without it and removes what it wrote.
class StartUp : public ::testing::Test {
protected:
    // theApp is a single global object shared by all tests, so the settings key, associations and
    // restart flag are reset before each test; otherwise one test's state would leak into the
    // next.
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        DeleteFileTypeKeys();
        theApp.SetRestart(false);
    }
    void TearDown() override
    {
        // Destroys the main window only if a test left it alive, because most tests destroy it
        // themselves before running.
        if (HWND main = WindowObject::GetHandle(&theApp.mainWindow); main && IsWindow(main)) DestroyWindow(main);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        DeleteFileTypeKeys();
    }

    // Ends the run: the quit message must be waiting, or Run would block.
    static int FinishRun()
    {
        MSG quit;
        // The check leaves WM_QUIT in the queue (PM_NOREMOVE) so that Run can still retrieve it
        // and return.
        if (!PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
            ADD_FAILURE() << "no quit message posted";
            CoUninitialize();
            return -1;
        }
        return theApp.Run();
    }

    static DWORD StoredNumber(const char* name)
    {
        // If the value is missing or not a DWORD, RegGetValueA fails and the starting value is
        // returned unchanged, so a missing value does not read as 0.
        DWORD value = 0xDEADBEEF, size = sizeof(value);
        RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    }
};

TEST_F(StartUp, MainWindowComesUpAndItsEndStoresThePlacement)
{
    char commandLine[] = "";
    ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL));
    HWND main = WindowObject::GetHandle(&theApp.mainWindow);
    ASSERT_TRUE(IsWindow(main));
    char className[100] = {}, title[100] = {};
    GetClassNameA(main, className, sizeof(className));
    GetWindowTextA(main, title, sizeof(title));
    EXPECT_STREQ("Velmora", className);
    EXPECT_STREQ("Untitled - Velmora", title);
    EXPECT_STREQ("Velmora", theApp.productName);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_NE(nullptr, GetMenu(main));
    EXPECT_TRUE(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    const std::string help = GetProgramFolder() + "Tips.hlp";
    EXPECT_STREQ(help.c_str(), theApp.contextHelpFile);
    EXPECT_FALSE(KeyExists("SOFTWARE\\Classes\\plfile")) << "registration is off by default";

    // Left 100, top 120, 640 wide and 480 high give a normal-position rectangle of 100,120 to
    // 740,600. Destroying the window must copy that placement into the in-memory settings before
    // Run starts.
    ASSERT_TRUE(SetWindowPos(main, nullptr, 100, 120, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE));
    DestroyWindow(main);
    const RECT stored = theApp.settings.windowPlacement.rcNormalPosition;
    EXPECT_EQ(100, stored.left);
    EXPECT_EQ(120, stored.top);
    EXPECT_EQ(740, stored.right);
    EXPECT_EQ(600, stored.bottom);
    EXPECT_EQ(0, FinishRun());

    // "Save settings on exit" is on by default: the run's end wrote the key.
    WINDOWPLACEMENT placement{};
    DWORD size = sizeof(placement);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, "Window placement", RRF_RT_REG_BINARY,
                                          nullptr, &placement, &size));
    // 44 bytes is sizeof(WINDOWPLACEMENT): three UINTs (12 bytes), two POINTs (16 bytes) and one
    // RECT (16 bytes).
    EXPECT_EQ(44u, size);
    EXPECT_EQ(100, placement.rcNormalPosition.left);
    EXPECT_EQ(600, placement.rcNormalPosition.bottom);
}

TEST_F(StartUp, StoredSettingsAreLoadedAndFileTypesRegistered)
{
    Settings stored;
    stored.SetDefaults();
    stored.registerFileTypesOnStartup = 1;
    lstrcpyA(stored.associatedExtensions, "SPC PL");
    stored.preamp = 42;
    stored.showMenu = 0;
    // Saved before Initialize, so the start-up read finds these values in the registry.
    ASSERT_TRUE(stored.Save());

    // a file the program neither opens nor adds: nothing else happens at start
    char commandLine[] = "C:\\songs\\a.txt";
    ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL));
    EXPECT_STREQ("C:\\songs\\a.txt", theApp.GetCommandLineText());
    EXPECT_EQ(42, theApp.settings.preamp);
    EXPECT_EQ("spcfile", DefaultValue("SOFTWARE\\Classes\\.spc"));
    EXPECT_EQ("plfile", DefaultValue("SOFTWARE\\Classes\\.pl"));
    HWND main = WindowObject::GetHandle(&theApp.mainWindow);
    EXPECT_EQ(nullptr, GetMenu(main)) << "\"Show menu\" is off";
    DestroyWindow(main);
    EXPECT_EQ(0, FinishRun());
}

TEST_F(StartUp, RestartKeepsTheSettingsInMemoryAndSavesNothing)
{
    char commandLine[] = "";
    ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL));
    // Switched off so that this first run leaves the registry empty for the setup that follows.
    theApp.settings.saveSettingsOnExit = 0;
    DestroyWindow(WindowObject::GetHandle(&theApp.mainWindow));
    ASSERT_EQ(0, FinishRun());

    // What Restore Default Settings leaves: the reset settings in memory, the
    // restart flag set, a different value in the registry.
    Settings other;
    other.SetDefaults();
    other.preamp = 200;
    // The registry holds 200 while memory holds 99. After the restart, 99 shows that memory was
    // kept, and 200 at the end shows the run did not save.
    ASSERT_TRUE(other.Save());
    theApp.settings.SetDefaults();
    theApp.settings.preamp = 99;
    theApp.SetRestart(true);
    ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL));
    EXPECT_EQ(99, theApp.settings.preamp) << "the registry was read again";
    // Initialize clears the restart flag once it has acted on it.
    EXPECT_FALSE(theApp.IsRestart());
    EXPECT_TRUE(IsWindowVisible(WindowObject::GetHandle(&theApp.mainWindow)));

    // A run that ends in a restart does not save.
    theApp.SetRestart(true);
    DestroyWindow(WindowObject::GetHandle(&theApp.mainWindow));
    EXPECT_EQ(0, FinishRun());
    EXPECT_EQ(200u, StoredNumber("Preamp"));
    // Cleared so that the flag does not carry into later tests through the global object.
    theApp.SetRestart(false);
}

// Filled by the hook below with the wParam of each WM_COMMAND sent on this thread; the test clears
// it before each run.
std::vector<WPARAM> sentCommands;

// A WH_CALLWNDPROC hook sees messages sent to the thread's windows, which includes the WM_COMMAND
// that accelerator translation sends. It always passes the call on to the next hook.
LRESULT CALLBACK WatchCommands(int code, WPARAM first, LPARAM second)
{
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(second);
    if (code == HC_ACTION && sent->message == WM_COMMAND) sentCommands.push_back(sent->wParam);
    return CallNextHookEx(nullptr, code, first, second);
}

TEST_F(StartUp, AcceleratorsReachTheMainWindowUnlessSuspended)
{
    // The same run is done twice, first with accelerators enabled and then suspended, and each
    // pass starts from a fresh Initialize.
    for (bool suspended : {false, true}) {
        char commandLine[] = "";
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL));
        theApp.settings.saveSettingsOnExit = 0;
        HWND main = WindowObject::GetHandle(&theApp.mainWindow);
        SetForegroundWindow(main);
        ASSERT_EQ(main, GetForegroundWindow());
        theApp.EnableAccelerators(!suspended);
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchCommands, nullptr, GetCurrentThreadId());
        ASSERT_NE(nullptr, hook);
        sentCommands.clear();
        // F7 (Resize Columns): its menu item is never grayed, and a grayed
        // item's key is not translated.
        PostMessageA(main, WM_KEYDOWN, VK_F7, 1);
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(0, theApp.Run());
        UnhookWindowsHookEx(hook);
        const bool translated =
            std::find(sentCommands.begin(), sentCommands.end(), MAKEWPARAM(ID_VIEW_RESIZE_COLUMNS, 1)) != sentCommands.end();
        EXPECT_EQ(!suspended, translated) << (suspended ? "suspended" : "enabled");
    }
    // Re-enabled because the suspended pass would otherwise leave the global object with
    // accelerators off.
    theApp.EnableAccelerators(true);
}

// Returns TRUE only for WM_INITDIALOG, which lets the dialog manager give focus to the first
// control; every other message gets default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// A modeless dialog with two tab stops, built in memory.
HWND CreateTwoButtonDialog()
{
    // The buffer is static and reused on each call, so it is zeroed first; 256 WORDs is far more
    // than the header plus two items need. The alignment is needed because DLGITEMTEMPLATE entries
    // must start on a DWORD boundary, and the loop rounds up to 4 bytes before each item.
    alignas(4) static WORD memory[256];
    std::memset(memory, 0, sizeof(memory));
    DLGTEMPLATE* dialog = reinterpret_cast<DLGTEMPLATE*>(memory);
    dialog->style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
    dialog->cdit = 2;
    dialog->cx = 120;
    dialog->cy = 40;
    WORD* p = reinterpret_cast<WORD*>(dialog + 1);
    p += 3;  // no menu, default class, empty title
    for (int i = 0; i < 2; ++i) {
        p = reinterpret_cast<WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3));
        DLGITEMTEMPLATE* item = reinterpret_cast<DLGITEMTEMPLATE*>(p);
        item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        // In dialog units, the buttons start at x 5 and 60 and are 50 wide, which leaves a 5-unit
        // margin at each end of the 120-unit width. Their ids, 100 and 101, are what the dialog
        // test looks up.
        item->x = static_cast<short>(5 + 55 * i);
        item->y = 10;
        item->cx = 50;
        item->cy = 14;
        item->id = static_cast<WORD>(100 + i);
        p = reinterpret_cast<WORD*>(item + 1);
        *p++ = 0xFFFF;
        *p++ = 0x0080;  // button class
        *p++ = 0;       // empty text
        *p++ = 0;       // no creation data
    }
    return CreateDialogIndirectA(GetModuleHandleA(nullptr), dialog, nullptr, PlainDialog);
}

TEST_F(StartUp, KeysInADialogGoToTheDialogManager)
{
    char commandLine[] = "";
    ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL));
    theApp.settings.saveSettingsOnExit = 0;
    HWND dialog = CreateTwoButtonDialog();
    ASSERT_NE(nullptr, dialog);
    SetForegroundWindow(dialog);
    SetFocus(GetDlgItem(dialog, 100));
    ASSERT_EQ(GetDlgItem(dialog, 100), GetFocus());
    // The test expects Run's loop to hand this Tab key to the dialog manager, which moves focus
    // from button 100 to button 101. If the key were dispatched normally instead, the focus would
    // stay put.
    PostMessageA(GetDlgItem(dialog, 100), WM_KEYDOWN, VK_TAB, 1);
    PostMessageA(WindowObject::GetHandle(&theApp.mainWindow), WM_CLOSE, 0, 0);
    EXPECT_EQ(0, theApp.Run());
    EXPECT_EQ(GetDlgItem(dialog, 101), GetFocus()) << "Tab moves to the next control";
    DestroyWindow(dialog);
}

TEST(ApplicationFlags, SongChangeReturnsThePreviousFlag)
{
    // The first assertion assumes the flag is still false because no earlier test set it; the last
    // call puts it back to false, so the test leaves the flag as it found it.
    EXPECT_FALSE(theApp.SetSongChange(true));
    EXPECT_TRUE(theApp.IsSongChange());
    EXPECT_TRUE(theApp.SetSongChange(false));
    theApp.EnableAccelerators(false);
    EXPECT_TRUE(theApp.AcceleratorsSuspended());
    theApp.EnableAccelerators(true);
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
}

}  // namespace
