// The player's only top-level window, of class "Velmora".
#pragma once
#include <windows.h>
#include <shellapi.h>

#include "framework/WindowObject.h"

class MainWindow : public WindowObject
{
public:
    MainWindow();
    ~MainWindow() override;

    // Registers the window class "Velmora" (the product name) unless it
    // exists; a failure is fatal.
    bool RegisterClass(HINSTANCE module);

    // Creates the window and shows it as "Window placement" says; a failure
    // is fatal.
    bool CreateMainWindow();

    // Copies the window's state into the settings.
    void SaveState();

    bool OnCreate(HWND window, CREATESTRUCTA* create) override;
    LRESULT OnDestroy(HWND window) override;

private:
    void ApplyPlacement();

    int created;   // the window exists and its placement has been applied
    HMENU menu;    // menu 12, attached unless "Show menu" is clear
};
