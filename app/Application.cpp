#include "app/Application.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstring>
#include <ctime>
#include <string>

#include "app/Random.h"
#include "app/ShellServices.h"
#include "playback/EngineSetup.h"
#include "playlist/PlaylistFile.h"
#include "resource.h"

Application theApp;

namespace {

// The dialog (class "#32770") that holds the keyboard focus, or null.
HWND FocusDialog()
{
    for (HWND window = GetFocus(); window; window = GetParent(window)) {
        char className[100] = {};
        GetClassNameA(window, className, sizeof(className));
        if (lstrcmpiA(className, "#32770") == 0) return window;
    }
    return nullptr;
}

}  // namespace

Application::Application()
    : productName{}, instance(nullptr), contextHelpFile{}, commandLine(nullptr), restart(0),
      acceleratorsSuspended(0), songChange(0)
{
}

Application::~Application()
{
}

bool Application::Initialize(HINSTANCE module, LPSTR commandLineText, int)
{
    instance = module;
    commandLine = commandLineText;

    if (!restart) {
        settings.SetDefaults();
        settings.Load();
    }

    // The last playlist is read while the windows are made; the main window
    // then takes it (a command-line file replaces it, so nothing is read).
    const char* rest = GetCommandLineText();
    while (*rest == ' ' || *rest == '\t' || *rest == '"') ++rest;
    if (!*rest && settings.autoLoadLastPlaylist && settings.lastUsedPlaylist[0]) {
        PrefetchPlaylist(settings.lastUsedPlaylist);
    }

    SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(settings.priorityClass));
    SetThreadPriority(GetCurrentThread(), settings.mainThreadPriority);

    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));

    HRESULT com = CoInitialize(nullptr);
    if (com != S_OK) {
        if (SUCCEEDED(com)) CoUninitialize();  // already initialised: keep the count balanced
        return false;
    }

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_COOL_CLASSES | ICC_PAGESCROLLER_CLASS;
    if (!InitCommonControlsEx(&controls)) {
        CoUninitialize();
        return false;
    }

    if (LoadStringA(instance, IDS_PRODUCT_NAME, productName, sizeof(productName)) <= 0) {
        lstrcpynA(productName, "Velmora", sizeof(productName));
    }

    lstrcpynA(contextHelpFile, (GetProgramFolder() + "Tips.hlp").c_str(), sizeof(contextHelpFile));

    if (settings.registerFileTypesOnStartup) RegisterAssociatedExtensions(settings.associatedExtensions);

    ConfigureEngine(settings);

    mainWindow.RegisterClass(instance);
    mainWindow.CreateMainWindow();

    restart = 0;
    return true;
}

int Application::Run()
{
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    if (!accelerators) ReportError(WindowObject::GetHandle(&mainWindow), true, nullptr);

    MSG message{};
    for (;;) {
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        HWND foreground = GetForegroundWindow();
        HWND dialog = FocusDialog();
        HWND main = WindowObject::GetHandle(&mainWindow);
        if (!acceleratorsSuspended && main && foreground == main &&
            TranslateAcceleratorA(main, accelerators, &message)) {
            continue;
        }
        if (dialog && IsDialogMessageA(foreground, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    if (!restart && settings.saveSettingsOnExit) settings.Save();
    CoUninitialize();
    return static_cast<int>(message.wParam);
}

int RunApplication(HINSTANCE instance, LPSTR commandLine, int showState)
{
    while (theApp.Initialize(instance, commandLine, showState)) {
        int code = theApp.Run();
        if (!theApp.IsRestart()) return code;
    }
    ReportError(nullptr, false, nullptr);
    return 0;
}
