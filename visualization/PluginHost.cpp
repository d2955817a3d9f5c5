#include "visualization/PluginHost.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "playlist/ListEntry.h"
#include "resource.h"
#include "visualization/DrawingThread.h"

namespace {

// LoadLibraryEx search flags of Windows 7 with KB2533623 and later.
constexpr DWORD kSearchDllLoadDir = 0x00000100;
constexpr DWORD kSearchSystem32 = 0x00000800;

constexpr char kWontCooperate[] = "The Durovo Vudevizud thread won't cooperate. Press OK to terminate.";
constexpr char kFailedToStart[] = "Failed to start the Durovo Vudevizud plugin.";
constexpr char kFailedToStop[] = "Failed to stop the Durovo Vudevizud plugin.";
constexpr char kFailedToRender[] = "The Durovo Vudevizud plugin has failed to render.";

bool Visible(HWND window) { return window && IsWindowVisible(window); }

template <typename T>
bool Resolve(HMODULE module, const char* name, T* entry)
{
    *entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *entry != nullptr;
}

}  // namespace

std::vector<HMODULE> PluginHost::killedModules_;
std::string PluginHost::folder_;

std::string PluginHost::Folder() { return folder_.empty() ? GetProgramFolder() + "Plugins\\" : folder_; }

PluginHost::PluginHost()
    : priority(0), savedFocus(nullptr), thread(nullptr), module(nullptr), running(0), loaded(0), stopRequested(0),
      setParameters(nullptr), render(nullptr), start(nullptr), stop(nullptr), getName(nullptr), getVersion(nullptr),
      configure(nullptr), about(nullptr), safeToRender(nullptr), source_(&engineSource_), window_(nullptr),
      stopEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), generation_(0), stopPending_(false), killed_(false),
      paused_(false), sentValid_(false), sentArea_{}, sentConfig_{}, sentFlag_(0), last_{}, current_{}
{
}

PluginHost::~PluginHost()
{
    // Only at the process's end: the main window unloads its plugin when it
    // is destroyed. A thread still running is told to stop, nothing more.
    if (thread) {
        stopRequested = 1;
        if (stopEvent_) SetEvent(stopEvent_);
        WaitForSingleObject(thread, kDrawingThreadStopWait);
        CloseHandle(thread);
        thread = nullptr;
    }
    if (stopEvent_) CloseHandle(stopEvent_);
}

bool PluginHost::IsPlainFileName(const char* name)
{
    if (!name || !name[0]) return false;
    if (std::strlen(name) >= MAX_PATH) return false;
    if (std::strpbrk(name, "\\/:")) return false;
    return std::strstr(name, "..") == nullptr;
}

HWND PluginHost::Owner() const { return window_ ? window_ : theApp.mainWindow.HostWindow(); }

RECT PluginHost::Area() const { return theApp.mainWindow.GetListArea(); }

bool PluginHost::Load(const char* name)
{
    if (loaded.load() || module) return false;
    if (!IsPlainFileName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::string path = Folder() + name;
    if (path.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    // Dependencies come from the plugin's folder and the system, never from
    // the current folder or PATH; no system box for a bad file.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, kSearchDllLoadDir | kSearchSystem32);
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
        library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    SetErrorMode(mode);
    if (!library) return false;
    if (std::find(killedModules_.begin(), killedModules_.end(), library) != killedModules_.end()) {
        // Its killed render thread may hold its locks: not called again.
        FreeLibrary(library);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return false;
    }
    module = library;
    bool ok = Resolve(module, "AW1_GetVersion", &getVersion) &&
              static_cast<uint32_t>(getVersion()) <= static_cast<uint32_t>(AW1_INTERFACE_VERSION);
    ok = ok && Resolve(module, "AW1_SetParameters", &setParameters) && Resolve(module, "AW1_Render", &render) &&
         Resolve(module, "AW1_Start", &start) && Resolve(module, "AW1_Stop", &stop) &&
         Resolve(module, "AW1_GetName", &getName) && Resolve(module, "AW1_Configure", &configure) &&
         Resolve(module, "AW1_About", &about) && Resolve(module, "AW1_SafeToRender", &safeToRender);
    if (!ok) {
        Release();
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    sentValid_ = false;
    stopPending_ = false;
    killed_ = false;
    loaded = 1;
    return true;
}

void PluginHost::Release()
{
    if (module) FreeLibrary(module);
    ForgetModule();
}

void PluginHost::ForgetModule()
{
    module = nullptr;
    setParameters = nullptr;
    render = nullptr;
    start = nullptr;
    stop = nullptr;
    getName = nullptr;
    getVersion = nullptr;
    configure = nullptr;
    about = nullptr;
    safeToRender = nullptr;
    loaded = 0;
}

void PluginHost::Unload()
{
    if (!loaded.load()) return;
    if (thread || stopPending_) Stop();
    if (!loaded.load()) return;  // the render thread had to be killed
    if (thread) return;          // still running: never release code in use
    Release();
    stopPending_ = false;
    sentValid_ = false;
}

bool PluginHost::SendParameters()
{
    TESSIVACONFIG config{};
    if (!source_->GetConfiguration(&config)) {
        const Settings& s = theApp.settings;
        config.uBitsPerSample = static_cast<uint32_t>(s.sampleSize);
        config.uChannels = static_cast<uint32_t>(s.numberOfChannels);
    }
    const RECT area = Area();
    const int32_t flag = theApp.settings.doubleBufferDurovoVudevizud ? 1 : 0;
    sentValid_ = false;
    if (!setParameters(Owner(), &area, &config, flag)) return false;
    sentValid_ = true;
    sentArea_ = area;
    sentConfig_ = config;
    sentFlag_ = flag;
    return true;
}

bool PluginHost::ApplyParameters()
{
    if (!loaded.load()) return false;
    const bool was = thread != nullptr;
    if (was && !EndThread()) return false;
    if (!SendParameters()) {
        if (was) {
            // Nothing draws any more: the plugin is stopped and the lists
            // come back.
            if (!stop()) stopPending_ = true;
            running = 0;
            if (!theApp.IsSongChange()) ShowLists();
        }
        return false;
    }
    if (was) {
        if (!LaunchThread()) {
            if (!stop()) stopPending_ = true;
            running = 0;
            if (!theApp.IsSongChange()) ShowLists();
            return false;
        }
    }
    return true;
}

int PluginHost::Start()
{
    if (!loaded.load()) return 0;
    const Settings& s = theApp.settings;
    // Already drawing: the lists stay hidden behind it.
    if (thread) return 0;
    if (stopPending_ || theApp.player.IsStopped() || (s.outputToWav && !s.outputWithSound)) {
        ShowLists();
        return 0;
    }
    // A new format, area or flag since the last parameters must reach the
    // plugin before it starts.
    TESSIVACONFIG config{};
    const bool haveConfig = source_->GetConfiguration(&config);
    const RECT area = Area();
    const int32_t flag = s.doubleBufferDurovoVudevizud ? 1 : 0;
    if (!sentValid_ || !EqualRect(&area, &sentArea_) || flag != sentFlag_ ||
        (haveConfig && std::memcmp(&config, &sentConfig_, sizeof(config)) != 0)) {
        if (!SendParameters()) {
            ShowLists();
            return 0;
        }
    }
    if (!start()) {
        ShowLists();
        ReportError(Owner(), false, kFailedToStart);
        return 0;
    }
    if (!LaunchThread()) {
        stop();
        ShowLists();
        return 0;
    }
    running = 1;
    if (theApp.IsSongChange()) return 1;
    HideLists();
    return 1;
}

int PluginHost::Stop()
{
    if (!loaded.load() || (!thread && !stopPending_)) return 0;
    if (!EndThread()) return 1;
    running = 0;
    if (!stop()) {
        // Kept for the next Stop or Unload to try again; nothing draws.
        stopPending_ = true;
        if (!theApp.IsSongChange()) ShowLists();
        ReportError(Owner(), false, kFailedToStop);
        return 0;
    }
    stopPending_ = false;
    if (theApp.IsSongChange()) return 1;
    ShowLists();
    return 1;
}

void PluginHost::SetPriority(int value)
{
    priority = value;
    if (thread) SetThreadPriority(thread, priority);
}

void PluginHost::GetName(char* buffer, int capacity)
{
    if (!buffer || capacity <= 0) return;
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    if (loaded.load() && getName) getName(buffer, capacity);
    buffer[capacity - 1] = 0;
}

bool PluginHost::Configure(HWND owner) { return loaded.load() && configure && configure(owner) != 0; }

bool PluginHost::About(HWND owner) { return loaded.load() && about && about(owner) != 0; }

void PluginHost::PauseRendering()
{
    if (paused_ || !thread) return;
    paused_ = EndThread();
}

void PluginHost::ResumeRendering()
{
    if (!paused_) return;
    paused_ = false;
    if (loaded.load() && running.load() && !thread && !LaunchThread()) {
        if (!stop()) stopPending_ = true;
        running = 0;
        ShowLists();
    }
}

void PluginHost::OnRenderFailed(WPARAM generation)
{
    if (!thread || generation != generation_.load()) return;
    const bool change = theApp.SetSongChange(false);
    Stop();
    theApp.SetSongChange(change);
    ReportError(Owner(), false, kFailedToRender);
}

// --- the render thread ---------------------------------------------------------

bool PluginHost::LaunchThread()
{
    if (!stopEvent_) return false;
    stopRequested = 0;
    ResetEvent(stopEvent_);
    ++generation_;
    thread = CreateThread(nullptr, 0, &PluginHost::ThreadMain, this, 0, nullptr);
    if (!thread) return false;
    SetThreadPriority(thread, priority);
    return true;
}

bool PluginHost::EndThread()
{
    if (!thread) return true;
    stopRequested = 1;
    SetEvent(stopEvent_);
    const bool cooperative = FinishDrawingThread(thread, Owner(), kWontCooperate);
    CloseHandle(thread);
    thread = nullptr;
    if (!cooperative) AfterKill();
    return cooperative;
}

void PluginHost::AfterKill()
{
    // The killed thread may have died inside the plugin holding its locks:
    // the library is neither called nor released again.
    killed_ = true;
    killedModules_.push_back(module);
    ForgetModule();
    running = 0;
    stopPending_ = false;
    paused_ = false;
    ShowLists();
}

DWORD WINAPI PluginHost::ThreadMain(void* self)
{
    PluginHost* host = static_cast<PluginHost*>(self);
    NameThisThread(L"plugin-render");
    host->RenderLoop(host->generation_.load());
    return 0;
}

void PluginHost::RenderLoop(uint32_t generation)
{
    source_->GetVisParams(&last_);
    while (!stopRequested.load()) {
        source_->GetVisParams(&current_);
        if ((current_.uCount != last_.uCount || theApp.player.IsPaused()) && safeToRender()) {
            // The plugin gets a block of our own, valid through the call.
            if (current_.lpPCMBuffer && current_.uPCMBufferLength) {
                const uint8_t* block = static_cast<const uint8_t*>(current_.lpPCMBuffer);
                pcm_.assign(block, block + current_.uPCMBufferLength);
                current_.lpPCMBuffer = pcm_.data();
            } else {
                current_.lpPCMBuffer = nullptr;
                current_.uPCMBufferLength = 0;
            }
            if (!loaded.load() || !render(&current_)) {
                PostMessageA(Owner(), kRenderFailedMessage, generation, 0);
                return;
            }
            last_ = current_;
        }
        if (WaitForSingleObject(stopEvent_, 10) == WAIT_OBJECT_0) break;
    }
}

// --- the list views --------------------------------------------------------------

void PluginHost::SetListButtons()
{
    MainWindow& main = theApp.mainWindow;
    MyToolBar& toolbar = main.Toolbar();
    const bool drawing = running.load() != 0;
    toolbar.ShowSwitch(ID_WINDOWS_FILE_LIST, Visible(main.PaneWindow(kFileListId)));
    toolbar.ShowSwitch(ID_WINDOWS_PLAY_LIST, Visible(main.PaneWindow(kPlaylistId)));
    toolbar.EnableButton(ID_WINDOWS_FILE_LIST, !drawing);
    toolbar.EnableButton(ID_WINDOWS_PLAY_LIST, !drawing);
}

void PluginHost::ShowLists()
{
    MainWindow& main = theApp.mainWindow;
    const Settings& s = theApp.settings;
    const HWND files = main.PaneWindow(kFileListId);
    const HWND songs = main.PaneWindow(kPlaylistId);
    if (files && Visible(files) != (s.showFileListView != 0)) ShowWindow(files, s.showFileListView ? SW_SHOW : SW_HIDE);
    if (songs && Visible(songs) != (s.showPlayListView != 0)) ShowWindow(songs, s.showPlayListView ? SW_SHOW : SW_HIDE);
    if (savedFocus && (savedFocus == files || savedFocus == songs) && Visible(savedFocus)) SetFocus(savedFocus);
    savedFocus = nullptr;
    // Only the list area changed: the toolbar, status bar and other panes
    // are not painted again.
    main.Layout(true);
    SetListButtons();
}

void PluginHost::HideLists()
{
    MainWindow& main = theApp.mainWindow;
    const Settings& s = theApp.settings;
    const HWND files = main.PaneWindow(kFileListId);
    const HWND songs = main.PaneWindow(kPlaylistId);
    // With the lists already hidden (a restore, a song change) the focus
    // remembered when they were hidden stays.
    if (Visible(files) || Visible(songs)) {
        const HWND focus = GetFocus();
        savedFocus = focus && (focus == files || focus == songs) ? focus : nullptr;
    }
    if (files && s.showFileListView) ShowWindow(files, SW_HIDE);
    if (songs && s.showPlayListView) ShowWindow(songs, SW_HIDE);
    SetListButtons();
}
