// Installing the payload: the installation folder's checks, the files (all
// or nothing), the registry and profile entries, the shortcuts and the
// record that UnInstall.exe works from. The dialog supplies the folders and
// answers through InstallUi; the tests supply folders and a key of their own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "installer/Payload.h"

namespace vm32 {

enum Option : unsigned {
    kMciDriver = 0x01,
    kPlaylistFiles = 0x02,
    kSongFiles = 0x04,
    kDesktopShortcut = 0x08,
    kProgramGroup = 0x10,
    kQuickLaunch = 0x20,
};

extern const char kVelmoraKey[];    // "SOFTWARE\Orvane\Velmora"
extern const char kUninstallKey[];  // "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
extern const char kPardexKey[];     // "SOFTWARE\Orvane\Pardex"
extern const char kRecordName[];    // "UnInstall.lst", in the installation folder
extern const char kProgramName[];   // "Velmora.exe"

// Where things go. The program fills it from the system; tests point it at
// folders and a registry key of their own.
struct Places {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string windows;      // Notepad, MPLAYER.EXE, system.ini, win.ini, "windows" members
    std::string system;       // "system" members
    std::string desktop;      // desktop shortcut
    std::string programs;     // the program group is made in it
    std::string quickLaunch;  // made when missing
};

class InstallUi
{
public:
    virtual ~InstallUi() = default;
    // A message box with the installer's caption; returns the button.
    virtual int Message(const std::string& text, UINT type) = 0;
    virtual void Progress(int position, int range) = 0;
    // Between files: the dialog repaints.
    virtual void Idle() {}
};

enum class InstallResult { Installed, InstalledWithProblems, NotInstalled };

// The folder text made absolute, without a trailing "\" (a drive root keeps
// it). False for an empty text.
bool NormalizeFolder(const std::string& text, std::string* folder);

// The folder proposed at start: "Installation directory" when stored, else
// the program-files folder + "\Velmora".
std::string ProposedFolder(HKEY root, const std::string& programFiles);

// Reads the folder and special folders of the system (shortcut folders
// through SHFOLDER.DLL or SHELL32.DLL, looked up at run time).
std::string SpecialFolder(int csidl, const std::string& fallback);
Places SystemPlaces();

// The full path of a member's destination.
std::string DestinationPath(const Member& member, const std::string& folder, const Places& places);

// Whether the member is installed with these options.
bool Selected(const Member& member, unsigned options);

InstallResult Install(Payload& payload, const std::string& folderText, unsigned options, const Places& places,
                      InstallUi& ui);

// Shortcut to target, working in the target's folder.
bool CreateShortcut(const std::string& link, const std::string& target);

// The system's text for an error code, without the final line break.
std::string SystemMessage(DWORD error);

// Removes what the record in the folder names (UnInstall.exe's work).
// Returns false with *problem set when something could not be removed.
bool Uninstall(const std::string& folder, HKEY root, std::string* problem);

}  // namespace vm32
