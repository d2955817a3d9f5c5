// PluginHost: the host of one Durovo Vudevizud plugin (plugins/AW1Plugin.h).
// The main window owns one for its whole life: it loads the chosen plugin,
// hides the two list views while the plugin draws in their place and feeds
// it the engine's visualization records from a render thread. The
// configuration page owns a second one, only to list, configure and show
// the About box of plugins.
//
// Every function runs on the main thread. The render thread calls only
// AW1_SafeToRender and AW1_Render; it is stopped (cooperatively, see
// DrawingThread.h) before any other plugin call.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/AW1Plugin.h"
#include "visualization/VisWindow.h"

class PluginHost
{
public:
    // The private message the render thread posts to the main window when
    // AW1_Render fails (wParam: the thread's generation).
    static constexpr UINT kRenderFailedMessage = WM_APP + 20;

    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads "Plugins\<name>" beside the program. False when a plugin is
    // loaded already, the name is not a plain file name (no "\", "/", ":",
    // ".."), the path is too long, the file is no regular file, the library
    // cannot be loaded, AW1_GetVersion is missing or above 1 (compared
    // unsigned) or any other export is missing; the library is released then.
    bool Load(const char* name);
    // Stops a running plugin, releases the library. A plugin whose render
    // thread had to be killed is never called or released again.
    void Unload();
    // Sends the plugin the list area, the engine's configuration and the
    // double-buffer flag, the render thread stopped around it and started
    // again when it ran. False when not loaded or the plugin refuses.
    bool ApplyParameters();
    // Starts the plugin and hides the list views (not during a song change);
    // when it cannot run (stopped, dumping without sound, a stop that failed)
    // shows the lists as the settings say; a running plugin is left as it
    // is. 1 when started.
    int Start();
    // Stops the render thread and the plugin and shows the lists again (not
    // during a song change). 1 when stopped.
    int Stop();
    // Stores the render thread's priority and applies it to a running one.
    void SetPriority(int priority);
    bool IsRunning() const { return running.load() != 0; }
    bool IsLoaded() const { return loaded.load() != 0; }
    // The plugin's display name, cleared and terminated here; empty when
    // nothing is loaded.
    void GetName(char* buffer, int capacity);
    // The plugin's own dialogs; false when it fails (or nothing is loaded).
    bool Configure(HWND owner);
    bool About(HWND owner);
    // Pauses a running render thread (no AW1_ call) and starts it again:
    // another host's dialogs may call into the same library meanwhile.
    void PauseRendering();
    void ResumeRendering();

    // The render thread posted kRenderFailedMessage: the plugin is stopped
    // and the message shown once.
    void OnRenderFailed(WPARAM generation);

    // Seams: the record source (null: the engine), the window that owns the
    // plugin (null: the main window).
    void SetRecordSource(VisRecordSource* source) { source_ = source ? source : &engineSource_; }
    void SetWindow(HWND window) { window_ = window; }
    // The render thread (tests read its priority), or null.
    HANDLE ThreadHandle() const { return thread; }
    HMODULE Module() const { return module; }
    bool WasTerminated() const { return killed_; }

    // Whether a stored plugin name is a plain file name that fits a path.
    static bool IsPlainFileName(const char* name);
    // The folder plugins are loaded and listed from, ending in "\":
    // "Plugins\" beside the program unless set (tests and benchmarks give a
    // folder of their own; an empty text sets the default back).
    static std::string Folder();
    static void SetFolder(const std::string& folder) { folder_ = folder; }

private:
    HWND Owner() const;
    RECT Area() const;
    bool SendParameters();
    bool LaunchThread();
    // Tells the thread to stop and waits; false when it had to be killed.
    bool EndThread();
    void AfterKill();
    void ShowLists();
    void HideLists();
    void SetListButtons();
    static DWORD WINAPI ThreadMain(void* self);
    void RenderLoop(uint32_t generation);
    void Release();
    // Drops the module and its entry points without calling it.
    void ForgetModule();

public:
    // The host's record, in this order.
    int32_t priority;
    HWND savedFocus;
    HANDLE thread;
    HMODULE module;
    std::atomic<int32_t> running;
    std::atomic<int32_t> loaded;
    std::atomic<int32_t> stopRequested;
    AW1_SetParametersProc setParameters;
    AW1_RenderProc render;
    AW1_StartProc start;
    AW1_StopProc stop;
    AW1_GetNameProc getName;
    AW1_GetVersionProc getVersion;
    AW1_ConfigureProc configure;
    AW1_AboutProc about;
    AW1_SafeToRenderProc safeToRender;

private:
    VisRecordSource engineSource_;
    VisRecordSource* source_;
    HWND window_;
    HANDLE stopEvent_;
    std::atomic<uint32_t> generation_;
    bool stopPending_;   // AW1_Stop failed: the next Stop or Unload tries again
    bool killed_;        // the render thread was terminated: no more calls
    bool paused_;        // PauseRendering stopped a running thread
    static std::string folder_;
    // Libraries whose render thread was killed, in any host: never used again.
    static std::vector<HMODULE> killedModules_;
    // What AW1_SetParameters got last.
    bool sentValid_;
    RECT sentArea_;
    TESSIVACONFIG sentConfig_;
    int32_t sentFlag_;
    // The render thread's records and its copy of the PCM block.
    TESSIVAVISPARAMS last_;
    TESSIVAVISPARAMS current_;
    std::vector<uint8_t> pcm_;
};
