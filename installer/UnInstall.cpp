// UnInstall.exe: removes what VM32 recorded in the installation folder. It
// runs from a temporary copy of itself, so the installed copy can go too:
//   UnInstall.exe                          copies itself to TMP and starts the copy
//   <copy> /remove <process id> <folder>   waits for the first one, then removes
#include <windows.h>

#include <cstdlib>
#include <string>

#include "VM32.h"
#include "installer/Install.h"

namespace {

// Holds the removal caption; WinMain replaces it from the string table, reading at most 100
// characters so the terminator still fits.
char g_caption[101] = "Velmora 3.2 Removal";

int Message(const std::string& text, UINT type) { return MessageBoxA(nullptr, text.c_str(), g_caption, type); }

std::string ModulePath()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Runs when the program is started without arguments. It copies this program into the temporary
// folder and starts the copy with "/remove", this process's id and this program's folder, then
// returns at once so the copy can wait for this process to end. When any step fails, it deletes
// what it created and returns 1.
int StartCopy()
{
    char folder[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA("TMP", folder, sizeof(folder));
    // TMP is used only when it is set and fits. A result of zero, or a length of MAX_PATH or more,
    // falls back to the system's temporary path.
    if (n == 0 || n >= sizeof(folder)) GetTempPathA(sizeof(folder), folder);
    char unique[MAX_PATH] = "";
    // GetTempFileNameA creates an empty file with a unique name. The copy takes that name plus
    // ".exe", so the empty file reserves the name until Remove deletes it.
    if (!GetTempFileNameA(folder, "vmu", 0, unique)) {
        Message("Unable to create temporary file.", MB_OK | MB_ICONERROR);
        return 1;
    }
    std::string copy = std::string(unique) + ".exe";
    if (!CopyFileA(ModulePath().c_str(), copy.c_str(), FALSE)) {
        DeleteFileA(unique);
        Message("Unable to create temporary file.", MB_OK | MB_ICONERROR);
        return 1;
    }
    std::string installed = FolderOf(ModulePath());
    if (!installed.empty() && installed.back() == '\\') installed += '\\';  // a root: "C:\\" before the quote
    std::string command = "\"" + copy + "\" /remove " + std::to_string(GetCurrentProcessId()) + " \"" + installed + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The copy works in the temporary folder, so its current directory is not the installation
    // folder it is about to remove.
    if (!CreateProcessA(copy.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process)) {
        DeleteFileA(copy.c_str());
        DeleteFileA(unique);
        Message("Unable to start the removal.", MB_OK | MB_ICONERROR);
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

// Tells whether the installed program is in use. Opening it for writing with no sharing fails with
// a sharing or lock violation while another process holds it. A missing program, or any other
// error, counts as not running.
bool VelmoraRuns(const std::string& folder)
{
    std::string program = folder + "\\" + vm32::kProgramName;
    HANDLE h = CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Runs in the temporary copy. It waits up to ten seconds for the process that started it, so that
// process's program file is no longer in use. It then asks before removing anything, and returns 1
// when the removal was refused or incomplete.
int Remove(DWORD parent, const std::string& folder)
{
    if (HANDLE first = OpenProcess(SYNCHRONIZE, FALSE, parent)) {
        WaitForSingleObject(first, 10000);
        CloseHandle(first);
    }
    int result = 0;
    if (Message("Do you want to remove Velmora from this folder?\n\n" + folder +
                    "\n\nYour own files in it and Velmora's settings are kept.",
                MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (VelmoraRuns(folder)) {
            Message("Velmora is running. Close it and start the removal again.", MB_OK | MB_ICONWARNING);
            result = 1;
        } else {
            std::string problem;
            if (vm32::Uninstall(folder, HKEY_LOCAL_MACHINE, &problem)) {
                Message("Velmora has been removed.", MB_OK | MB_ICONINFORMATION);
            } else {
                Message("Velmora has been removed, but some files could not be deleted:\n" + problem,
                        MB_OK | MB_ICONWARNING);
                result = 1;
            }
        }
    }
    // this temporary copy goes when the system next starts
    MoveFileExA(ModulePath().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    // The running copy is named "<unique>.exe". Dropping its last four characters names the empty
    // file that GetTempFileNameA made: "C:\Temp\vmu1A2.tmp.exe" gives "C:\Temp\vmu1A2.tmp".
    std::string unique = ModulePath();
    if (unique.size() > 4) DeleteFileA(unique.substr(0, unique.size() - 4).c_str());
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    LoadStringA(instance, IDS_UNINSTALL_CAPTION, g_caption, 100);
    // Exactly four arguments (program, "/remove", process id, folder) select the removal; anything
    // else starts a copy.
    if (__argc == 4 && std::string(__argv[1]) == "/remove") {
        std::string folder = __argv[3];
        // The folder passed on the command line may end in a backslash. It is dropped, except on a
        // three-character root such as "C:\", which needs it.
        if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
        return Remove(static_cast<DWORD>(std::strtoul(__argv[2], nullptr, 10)), folder);
    }
    return StartCopy();
}
