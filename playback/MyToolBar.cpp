#include "playback/MyToolBar.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/Application.h"
#include "app/Random.h"
#include "app/ShellServices.h"
#include "playback/Engine.h"
#include "playback/MyStatusBar.h"
#include "resource.h"

namespace {

constexpr DWORD kPlayWaitMs = 2000;
constexpr DWORD kPollMs = 10;

HWND MainHandle() { return WindowObject::GetHandle(&theApp.mainWindow); }

// Sets the song-change flag for a scope and puts the old value back.
class SongChange
{
public:
    explicit SongChange(bool flag) : previous_(theApp.SetSongChange(flag)) {}
    ~SongChange() { theApp.SetSongChange(previous_); }
    SongChange(const SongChange&) = delete;
    SongChange& operator=(const SongChange&) = delete;

private:
    bool previous_;
};

// Selects the row when it exists; false when there is no such row.
bool SelectRow(MyListView& view, int row)
{
    if (row < 0 || row >= view.GetItemCount()) return false;
    view.SelectOnly(row);
    return true;
}

void RepaintNow(MyListView& view)
{
    if (HWND window = WindowObject::GetHandle(&view)) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

}  // namespace

int DrawRandomRow(int rows)
{
    if (rows <= 0) return 0;
    if (rows <= 32768) return DrawRandom() % rows;
    const int64_t first = DrawRandom();
    const int64_t second = DrawRandom();
    return static_cast<int>((first * 32768 + second) % rows);
}

int MyToolBar::RunCommand(int command)
{
    switch (command) {
    case ID_ADD: Hooks().AddSelectedFiles(); return 0;
    case ID_REMOVE: Hooks().RemoveSelectedSongs(); return 0;
    case ID_ADD_ALL: Hooks().AddAllFiles(); return 0;
    case ID_REMOVE_ALL: Hooks().RemoveAllSongs(); return 0;
    case ID_PLAY: Play(); return 0;
    case ID_PAUSE: PauseCommand(); return 0;
    case ID_STOP: StopCommand(); return 0;
    case ID_PREVIOUS: Step(false); return 0;
    case ID_NEXT: Step(true); return 0;
    case ID_SWITCH_WAV: WavSwitch(); return 0;
    case ID_SWITCH_VUDEVIZUD: PluginSwitch(); return 0;
    case ID_SWITCH_FILTER: FilterSwitch(); return 0;
    case ID_SWITCH_LAYOUT:
        SendMessageA(MainHandle(), WM_COMMAND,
                     theApp.settings.listViewLayout == 0 ? ID_WINDOWS_TILE_HORZ : ID_WINDOWS_TILE_VERT, 0);
        return 0;
    case ID_SWITCH_VISMODE:
        theApp.settings.visualizationMode = 1 - theApp.settings.visualizationMode;
        return 0;
    default: return 1;
    }
}

bool MyToolBar::ReadSwitch(int command, bool* pressed)
{
    const int state = Hooks().SwitchState(command);
    if (state >= 0) {
        *pressed = state != 0;
        return true;
    }
    if (!handle || !IsWindow(handle)) return false;
    // A button that is not on the toolbar answers -1: no state to take.
    const LRESULT checked = SendMessageA(handle, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0);
    if (checked < 0) return false;
    *pressed = checked != 0;
    return true;
}

void MyToolBar::ShowSwitch(int command, bool pressed)
{
    if (handle && IsWindow(handle)) {
        SendMessageA(handle, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(pressed ? TRUE : FALSE, 0));
    }
    Hooks().SetSwitchState(command, pressed);
}

void MyToolBar::EnableButton(int command, bool enabled)
{
    if (handle && IsWindow(handle)) {
        SendMessageA(handle, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(enabled ? TRUE : FALSE, 0));
    }
}

// Visuals run only where they can be seen and while there is sound.
bool MyToolBar::VisualsAllowed() const
{
    const Settings& s = theApp.settings;
    return !theApp.mainWindow.IsMinimised() && (!s.outputToWav || s.outputWithSound);
}

void MyToolBar::AfterChange()
{
    theApp.mainWindow.StatusBar().Refresh();
    theApp.mainWindow.UpdateTitle();
}

bool MyToolBar::PrepareWavPath(const char* fileName, char* path, size_t capacity)
{
    Settings& s = theApp.settings;
    if (BuildWavPath(s.wavOutputDirectory, fileName, path, capacity) && CanCreateFile(path)) return true;
    // Dumping nowhere while the switch shows on would lose the recording
    // silently: the user hears of it and the song plays with sound.
    std::string shown = path[0] ? std::string(path) : std::string(s.wavOutputDirectory);
    ReportError(MainHandle(), false, ("Failed to create the WAV file \"" + shown + "\".").c_str());
    ShowSwitch(ID_SWITCH_WAV, false);
    s.outputToWav = 0;
    path[0] = '\0';
    return false;
}

void MyToolBar::Play()
{
    if (!currentList) return;
    Settings& s = theApp.settings;
    Player& player = theApp.player;
    MainWindow& main = theApp.mainWindow;
    int row = currentList->GetFocusedItem();
    if (row < 0) row = currentList->GetFirstSelectedItem();
    if (player.IsPaused()) {
        player.UnPause();
        AfterChange();
        return;
    }
    if (row < 0) return;
    ListEntry* entry = currentList->GetEntryOfItem(row);
    if (!entry) return;
    if (entry->kind != EntryKind::Song && currentList == &main.GetFileList()) {
        PlaylistView& playlist = main.GetPlaylist();
        int other = playlist.GetFocusedItem();
        if (other < 0) other = playlist.GetFirstSelectedItem();
        if (other < 0) return;
        ListEntry* song = playlist.GetEntryOfItem(other);
        if (song && song->kind == EntryKind::Song) {
            currentList = &playlist;
            entry = song;
        }
    }
    if (entry->kind != EntryKind::Song) {
        ReportError(MainHandle(), false, "Current active list selection is not an SPC.");
        return;
    }
    if (player.IsPlaying()) {
        SongChange change(true);
        StopCommand();
    }

    char wavPath[MAX_PATH] = "";
    if (s.outputToWav) PrepareWavPath(entry->fileName, wavPath, sizeof(wavPath));
    Tessiva_SetWAVOutputFileName(wavPath[0] ? wavPath : nullptr, s.outputWithSound ? TRUE : FALSE);

    const std::string fileName = entry->fileName;
    if (player.PlayEntry(*entry)) {
        ++playCount_;
        const DWORD start = GetTickCount();
        while (!Tessiva_IsPlaying() && GetTickCount() - start < kPlayWaitMs) Sleep(kPollMs);
        if (VisualsAllowed()) {
            if (s.useDurovoVudevizud) Hooks().StartPlugin();
            if (s.showVisualizer) Hooks().StartVisualizer();
        }
        AfterChange();
        return;
    }

    // The lists may have been hidden for the plugin: show them as the
    // settings say before the box comes up.
    FileList& files = main.GetFileList();
    PlaylistView& songs = main.GetPlaylist();
    if ((IsWindowVisible(GetHandle(&files)) != FALSE) != (s.showFileListView != 0)) files.Show(s.showFileListView != 0);
    if ((IsWindowVisible(GetHandle(&songs)) != FALSE) != (s.showPlayListView != 0)) songs.Show(s.showPlayListView != 0);
    main.Layout();
    AfterChange();
    ReportError(MainHandle(), false, ("Failed to load and/or play \"" + fileName + "\".").c_str());
}

void MyToolBar::StopCommand()
{
    Player& player = theApp.player;
    const Settings& s = theApp.settings;
    if (player.IsStopped()) return;
    if (VisualsAllowed()) {
        if (s.useDurovoVudevizud) Hooks().StopPlugin();
        if (s.showVisualizer) Hooks().StopVisualizer();
    }
    const bool stopped = player.Stop() != 0;
    AfterChange();
    if (s.showVisualizer) Hooks().RefreshVisualizer();
    if (!stopped) ReportError(MainHandle(), false, "Failed to stop the song.");
}

void MyToolBar::PauseCommand()
{
    Player& player = theApp.player;
    if (player.IsStopped()) return;
    if (player.IsPaused()) {
        player.UnPause();
    } else {
        player.Pause();
    }
    AfterChange();
}

void MyToolBar::Step(bool next)
{
    Player& player = theApp.player;
    PlaylistView& playlist = theApp.mainWindow.GetPlaylist();
    const PlaylistModel& model = playlist.Model();
    const bool fromPlaylist = player.PlayingList() == &playlist;
    const int reference =
        player.IsPlaying() && fromPlaylist ? playlist.EntryToItem(player.PlayingIndex()) : playlist.GetFirstSelectedItem();

    if (next && !fromPlaylist && theApp.IsSongChange()) {
        SongChange change(false);
        StopCommand();
        return;
    }

    const int rows = playlist.GetItemCount();
    if (model.GetRandomize() && rows > 1) {
        int row = DrawRandomRow(rows);
        while (row == reference) {
            Sleep(kPollMs);
            row = DrawRandomRow(rows);
        }
        SelectRow(playlist, row);
    } else if (!SelectRow(playlist, next ? reference + 1 : reference - 1)) {
        if (!next) return;
        if (theApp.IsSongChange() && model.GetAutoRewind()) {
            SelectRow(playlist, 0);
            RepaintNow(playlist);
            if (player.IsPlaying() && fromPlaylist) {
                MyListView* previous = currentList;
                currentList = &playlist;
                Play();
                currentList = previous;
            }
        } else if (theApp.IsSongChange()) {
            SongChange change(false);
            StopCommand();
        }
        return;
    }

    RepaintNow(playlist);
    if (player.IsPlaying() && fromPlaylist) {
        SongChange change(true);
        MyListView* previous = currentList;
        currentList = &playlist;
        Play();
        currentList = previous;
    }
}

void MyToolBar::OnPlaybackTimer()
{
    Player& player = theApp.player;
    if (Tessiva_HasFailed()) {
        StopCommand();
        return;
    }
    if (!player.IsPlaying()) return;
    theApp.mainWindow.StatusBar().Refresh(false);
    const PlaylistModel& model = theApp.mainWindow.GetPlaylist().Model();
    const int32_t played = static_cast<int32_t>(Tessiva_GetPlayTime());
    const int32_t length = player.SongSeconds() * 1000;
    const int32_t end = length + player.FadeSeconds() * 1000;
    const bool ended = (length > 0 && end > 0 && played >= end) || (model.GetDetectInactivity() && !Tessiva_IsActive());
    if (!ended) return;

    const bool advance = model.GetAutoAdvance() != 0;
    SongChange change(advance);
    const uint32_t before = playCount_;
    if (advance) {
        Step(true);
        // An advance that started nothing (no row to go to, a row that does
        // not play) would leave the finished song running and try again
        // at every tick: it ends in Stop.
        if (playCount_ == before && !player.IsStopped()) {
            SongChange stop(false);
            StopCommand();
        }
    } else {
        StopCommand();
    }
}

void MyToolBar::WavSwitch()
{
    Settings& s = theApp.settings;
    Player& player = theApp.player;
    bool pressed = false;
    if (ReadSwitch(ID_SWITCH_WAV, &pressed)) s.outputToWav = pressed ? 1 : 0;
    if (player.IsStopped()) return;

    char path[MAX_PATH] = "";
    if (s.outputToWav) {
        const ListEntry* entry = player.PlayingEntry();
        if (entry && PrepareWavPath(entry->fileName, path, sizeof(path))) {
            if (!theApp.IsSongChange() && !s.outputWithSound) {
                Hooks().StopVisualizer();
                Hooks().StopPlugin();
            }
            Tessiva_SetWAVOutputFileName(path, s.outputWithSound ? TRUE : FALSE);
            if (s.showVisualizer) Hooks().RefreshVisualizer();
            return;
        }
        s.outputToWav = 0;
        ShowSwitch(ID_SWITCH_WAV, false);
    }
    Tessiva_SetWAVOutputFileName(nullptr, s.outputWithSound ? TRUE : FALSE);
    if (!theApp.IsSongChange()) {
        if (s.showVisualizer && !Hooks().IsVisualizerRunning()) Hooks().StartVisualizer();
        if (s.useDurovoVudevizud && !Hooks().IsPluginRunning()) Hooks().StartPlugin();
    }
}

void MyToolBar::PluginSwitch()
{
    Settings& s = theApp.settings;
    bool pressed = false;
    if (ReadSwitch(ID_SWITCH_VUDEVIZUD, &pressed)) s.useDurovoVudevizud = pressed ? 1 : 0;
    if (theApp.player.IsStopped() || (s.outputToWav && !s.outputWithSound)) return;
    if (s.useDurovoVudevizud) {
        Hooks().ApplyPluginParameters();
        Hooks().StartPlugin();
    } else {
        Hooks().StopPlugin();
    }
}

void MyToolBar::FilterSwitch()
{
    Settings& s = theApp.settings;
    bool pressed = false;
    if (ReadSwitch(ID_SWITCH_FILTER, &pressed)) s.playlistFilterActive = pressed ? 1 : 0;
    if (s.playlistFilterActive) {
        Hooks().FilterViewOn();
    } else {
        Hooks().FilterViewOff();
    }
    theApp.mainWindow.StatusBar().Refresh();
}

void MyToolBar::ToggleChannel(int command)
{
    Settings& s = theApp.settings;
    uint32_t mask = static_cast<uint32_t>(s.activeDspChannels) & 0xFFu;
    if (command == ID_CHANNEL_TOGGLE_LAST) {
        mask ^= 0xFFu;
    } else if (command >= ID_CHANNEL_TOGGLE_FIRST && command < ID_CHANNEL_TOGGLE_LAST) {
        mask ^= 1u << (command - ID_CHANNEL_TOGGLE_FIRST);
    } else {
        return;
    }
    s.activeDspChannels = static_cast<int32_t>(mask);
    Tessiva_MuteChannels(~mask & 0xFFu);
    Hooks().ShowChannelMask(mask);
}
