// The command object of the main window: the main menu (resource 12), the
// menu-help state, the playlist clipboard of Cut, Copy and Paste, and the
// commands that menu items, accelerators, the toolbar and pop-up menus send
// as WM_COMMAND. Owned by the main window.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "playback/CustomizeToolbarDialog.h"
#include "playlist/ListEntry.h"

class MainWindow;
class MyListView;

// The Open dialog's result split into its folder and the chosen names (a
// single choice is split at its last backslash). False when there is none.
bool SplitOpenResult(const char* result, std::string* folder, std::vector<std::string>* names);
// Whether Open takes a file of that name: ".pl", ".ace", ".rar", ".rsn",
// ".zip", ".spc", ".sp0" to ".sp9", compared without regard to case.
bool IsOpenableName(const std::string& name);
// Folder and name joined with one backslash (a drive root keeps its own).
std::string JoinOpenPath(const std::string& folder, const std::string& name);

class MainMenu
{
public:
    explicit MainMenu(MainWindow& window) : window_(window) {}
    virtual ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // Loads menu 12 and attaches it; detached again unless "Show menu" is set.
    bool Attach(HWND window);
    HMENU Handle() const { return menu_; }
    // The window is going: a detached menu is freed (an attached one goes
    // with the window).
    void Release(HWND window);

    // Carries out a command; 0 when it ran, 1 when it is not known. Save and
    // Save As give 1 when the playlist was not saved.
    int ExecuteCommand(int command);
    // Check marks and grayed items of the main menu as it opens.
    void OnInitMenu(HMENU menu);

    bool IsMenuHelp() const { return menuHelp_ != 0; }
    void SetMenuHelp(bool on) { menuHelp_ = on ? 1 : 0; }
    // The message pane's text from before the menu's help took it.
    std::string& SavedPaneText() { return savedPaneText_; }

    // Edit Item (F2): the playlist's focused row (else its first selected
    // row), in the column shown first.
    void EditItem();
    // About (Alt+F1): the information dialog over the main window.
    void ShowAbout();
    // Save: 0 saved or nothing to save, 1 not saved (failure reported).
    int Save();
    // Save As: 0 saved, 1 not saved (no entries, Cancel, a failed write).
    int SaveAs();
    // The playlist clipboard (filled by Cut and Copy, read by Paste).
    const std::vector<ListEntry>& Clipboard() const { return clipboard_; }
    CustomizeToolbarDialog& Customize() { return customize_; }

private:
    void NewPlaylist();
    void OpenPlaylist();
    void CopySelection(bool cut);
    void Paste();
    void SelectRows(bool invert);
    void ToggleTitleBar();
    void ToggleMenu();
    void ToggleToolbar();
    void ToggleLabels();
    void TogglePictures();
    void ToggleWrap();
    void OpenCustomize();
    void ResizeColumns();
    void ToggleSaveOnExit();
    void SaveSettingsNow();
    void RestoreDefaults();
    void ShowHelpContents();
    void ShowProperties();
    void TogglePane(int command);
    MyListView* FocusedList();

    MainWindow& window_;
    HMENU menu_ = nullptr;
    int menuHelp_ = 0;
    int lastMenuItem_ = 0;
    std::vector<ListEntry> clipboard_;
    std::string savedPaneText_;
    CustomizeToolbarDialog customize_;
};
