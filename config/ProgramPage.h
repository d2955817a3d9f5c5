// The "Program" page of the configuration dialog (template 128): the main
// thread's and the process's priority, the file extensions the program is
// registered for, registration at start-up, and three buttons that make
// shortcuts at once.
#pragma once
#include <windows.h>

#include <cstdint>

#include "config/ConfigPage.h"

class ProgramPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 128;
    static constexpr int kExtensionCount = 12;

    ProgramPage();

    // Copies the settings; a stored priority no list holds shows Normal.
    void Load() override;
    // Reads the lists and the box; always true (nothing without a window).
    bool Validate() override;
    // Gives the changed priorities to the thread and the process at once,
    // rebuilds "Associated extensions" and registers or unregisters the rows
    // that changed; each failed call is reported and the rest go on. True.
    bool Apply() override;

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;

private:
    void Shortcut(bool (*make)(), const char* failure);

    int32_t threadIndex_;
    int32_t processIndex_;
    int32_t registerOnStart_;
    bool wanted_[kExtensionCount];
    bool registered_[kExtensionCount];
};

// Deletes HKLM\SOFTWARE\Classes\.<extension in lower case> with its subkeys
// while it names "plfile" or "spcfile"; another program's association is left
// alone. False when the key is ours and cannot be deleted.
bool UnregisterExtension(const char* extension);
