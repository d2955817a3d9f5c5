// The command object of the main window: the main menu (resource 12), the
// menu-help state, and the commands that menu items, accelerators and pop-up
// menus send as WM_COMMAND. Owned by the main window.
#pragma once
#include <windows.h>

class MainWindow;

class MainMenu
{
public:
    explicit MainMenu(MainWindow& window) : window_(window) {}
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // Loads menu 12 and attaches it; detached again unless "Show menu" is set.
    bool Attach(HWND window);
    HMENU Handle() const { return menu_; }
    // The window is going: a detached menu is freed (an attached one goes
    // with the window).
    void Release(HWND window);

    // Carries out a command; 0 when handled, 1 when it is not known.
    int ExecuteCommand(int command);
    // Check marks and grayed items of the menu being opened.
    void OnInitMenu(HMENU menu);

    bool IsMenuHelp() const { return menuHelp_ != 0; }
    void SetMenuHelp(bool on) { menuHelp_ = on ? 1 : 0; }

    // Edit Item (F2): the playlist's focused row (else its first selected
    // row), in the column shown first.
    void EditItem();
    // About (Alt+F1): the information dialog over the main window.
    void ShowAbout();

private:
    MainWindow& window_;
    HMENU menu_ = nullptr;
    int menuHelp_ = 0;
};
