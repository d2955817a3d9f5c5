// The process's one application object: it owns the settings and the main
// window, runs the start-up, the message loop and the restart that follows
// Restore Default Settings.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/Settings.h"
#include "mainwindow/MainWindow.h"
#include "playback/Player.h"

class Application
{
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // One start-up: settings (first run only), priorities, random seed, COM,
    // common controls, names and paths, file types, engine, main window.
    bool Initialize(HINSTANCE module, LPSTR commandLineText, int showState);
    // The message loop; returns the quit message's exit code.
    int Run();

    bool IsRestart() const { return restart != 0; }
    void SetRestart(bool flag) { restart = flag ? 1 : 0; }
    const char* GetCommandLineText() const { return commandLine ? commandLine : ""; }
    // Suspends (false) or resumes (true) the translation of accelerators.
    void EnableAccelerators(bool enable) { acceleratorsSuspended = enable ? 0 : 1; }
    bool AcceleratorsSuspended() const { return acceleratorsSuspended != 0; }
    bool IsSongChange() const { return songChange != 0; }
    // Returns the previous flag so callers can put it back.
    bool SetSongChange(bool flag)
    {
        bool previous = songChange != 0;
        songChange = flag ? 1 : 0;
        return previous;
    }

    Settings settings;
    Player player;
    char productName[100];
    HINSTANCE instance;
    MainWindow mainWindow;
    char contextHelpFile[MAX_PATH];
    const char* commandLine;
    int32_t restart;
    int32_t acceleratorsSuspended;
    int32_t songChange;
};

extern Application theApp;

// The entry loop: Initialize and Run, again while a restart is asked for.
int RunApplication(HINSTANCE instance, LPSTR commandLine, int showState);
