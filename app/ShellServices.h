// Services several parts of the program share: the error reporter, the
// special-folder lookup, shell shortcuts and file-type registration.
#pragma once
#include <windows.h>

#include <string>

// The text ReportError shows: the message when one is given, otherwise
// "Error: <code>" and the system's description of the code; fatal errors get
// the termination notice appended.
std::string BuildErrorText(DWORD errorCode, const char* message, bool fatal);

// Shows an error box (product name as caption, error icon) for the message,
// or for the system's last error when there is none. A fatal error ends the
// process with exit code 0 and does not return.
void ReportError(HWND owner, bool fatal, const char* message);

// Special-folder kinds.
enum : int {
    kFolderDesktop = 0,
    kFolderPrograms = 2,
    kFolderAppData = 26,
    kFolderProgramFiles = 38,
};

// Fills the buffer (260 characters) with the folder's path; always leaves a
// path there, a fixed fallback when no folder service answers.
void GetSpecialFolder(int kind, char* buffer);

// Writes a shell shortcut to the target; the working directory is the
// target's folder. Returns the first failing result code, or S_OK.
HRESULT CreateShortcut(const char* shortcutPath, const char* targetPath, const char* description);

// Reads a shell shortcut and writes its target's path into the buffer.
HRESULT ResolveShortcut(const char* shortcutPath, char* buffer, int bufferSize);

// The Program page's shortcut buttons; false at the first failure.
bool AddStartMenuGroup();
bool AddDesktopIcon();
bool AddQuickLaunchIcon();

// File-type registration under HKEY_LOCAL_MACHINE\SOFTWARE\Classes;
// identifiers and extensions are used in lower case. False at the first key
// or value that cannot be written.
bool RegisterProgId(const char* identifier, const char* description, const char* iconText,
                    const char* defaultVerb);
bool RegisterVerb(const char* identifier, const char* verb, const char* command);
bool RegisterExtension(const char* extension, const char* identifier);

// Registers the program for the space-separated extensions ("PL" stands for
// playlists, any other token for songs). Every failing call is reported and
// registration goes on.
void RegisterAssociatedExtensions(const char* extensions);

// The program's own full path, and its drive and folder with a trailing
// backslash.
std::string GetProgramPath();
std::string GetProgramFolder();
