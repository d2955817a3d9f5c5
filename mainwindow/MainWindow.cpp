#include "mainwindow/MainWindow.h"

#include "app/Application.h"
#include "app/ShellServices.h"
#include "resource.h"

MainWindow::MainWindow() : created(0), menu(nullptr)
{
}

MainWindow::~MainWindow()
{
}

bool MainWindow::RegisterClass(HINSTANCE module)
{
    WNDCLASSA existing{};
    if (GetClassInfoA(module, theApp.productName, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = ObjectWindowProc;
    wc.hInstance = module;
    wc.hIcon = LoadIconA(module, MAKEINTRESOURCEA(IDI_VELMORA));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = theApp.productName;
    if (!::RegisterClassA(&wc)) {
        ReportError(nullptr, true, "Failed to register the main window class.");
        return false;
    }
    return true;
}

bool MainWindow::CreateMainWindow()
{
    created = 0;
    const RECT empty{0, 0, 0, 0};
    if (!Create(theApp.productName, theApp.productName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                WS_EX_APPWINDOW | WS_EX_ACCEPTFILES, empty, nullptr, 0, theApp.instance)) {
        ReportError(nullptr, true, nullptr);
        return false;
    }
    created = 1;
    ApplyPlacement();
    Redraw(nullptr);
    return true;
}

// A placement that is not the system's record, or one that would keep the
// window hidden, is replaced by the default one: the window must come up
// somewhere the user can reach it.
void MainWindow::ApplyPlacement()
{
    WINDOWPLACEMENT& stored = theApp.settings.windowPlacement;
    if (stored.length != sizeof(WINDOWPLACEMENT) || stored.showCmd == SW_HIDE || stored.showCmd > SW_MAX) {
        WINDOWPLACEMENT current{};
        current.length = sizeof(current);
        GetWindowPlacement(handle, &current);
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        stored = current;
        stored.flags = 0;
        stored.showCmd = SW_SHOWNORMAL;
        stored.ptMinPosition = {-1, -1};
        stored.ptMaxPosition = {-1, -1};
        stored.rcNormalPosition = {work.left + 20, work.top + 20, work.right - 20, work.bottom - 20};
    }
    if (!SetWindowPlacement(handle, &stored)) ShowWindow(handle, SW_SHOWNORMAL);
}

void MainWindow::SaveState()
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(handle, &placement)) {
        placement.length = sizeof(placement);
        theApp.settings.windowPlacement = placement;
    }
}

bool MainWindow::OnCreate(HWND window, CREATESTRUCTA*)
{
    menu = LoadMenuA(theApp.instance, MAKEINTRESOURCEA(IDR_MAINMENU));
    if (!menu || !SetMenu(window, menu)) return false;
    if (!theApp.settings.showMenu) SetMenu(window, nullptr);
    return true;
}

LRESULT MainWindow::OnDestroy(HWND window)
{
    SaveState();
    // An attached menu goes with the window; a detached one is ours to free.
    if (menu && GetMenu(window) != menu) DestroyMenu(menu);
    menu = nullptr;
    created = 0;
    PostQuitMessage(0);
    return 0;
}
