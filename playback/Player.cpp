/*
 * Starts and controls songs through the Tessiva engine and works out what a song needs beforehand.
 * PlaylistTimes and EffectiveTimes choose the song and fade lengths, and BuildWavPath and
 * CanCreateFile prepare a WAV output path. Player keeps three flags, playing, paused and stopped,
 * which Stop, Pause and UnPause change only from the matching state. PlayEntry ties these
 * together: it resolves a playable path, picks the times, stops the current song, records the new
 * source, hands both lengths to the engine and plays.
 */
#include "playback/Player.h"

#include <windows.h>

#include <cstring>

#include "app/Application.h"
#include "listctl/MyListView.h"
#include "playlist/PlaylistModel.h"
#include "tessiva/Tessiva.h"

PlayTimes PlaylistTimes(const PlaylistModel& playlist, const ListEntry& entry)
{
    switch (playlist.GetPlayMode()) {
    case PlayMode::Individual:
        // In Individual mode a song's own length wins when it is positive. Otherwise the
        // playlist's individual defaults apply.
        if (entry.GetSongSeconds() > 0) return PlayTimes{entry.GetSongSeconds(), entry.GetFadeSeconds()};
        return PlayTimes{playlist.GetIndividualLength(), playlist.GetIndividualFade()};
    case PlayMode::Universal:
        return PlayTimes{playlist.GetUniversalLength(), playlist.GetUniversalFade()};
    default:
        return PlayTimes{0, 0};
    }
}

bool BuildWavPath(const char* folder, const char* fileName, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return false;
    buffer[0] = '\0';
    // The path never exceeds MAX_PATH - 1 characters or the buffer, less one byte for the NUL.
    const size_t limit = capacity < MAX_PATH ? capacity - 1 : MAX_PATH - 1;
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\') path += '\\';
    std::string name = fileName ? fileName : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    static const char kExtension[] = ".wav";
    const size_t fixed = path.size() + sizeof(kExtension) - 1;
    // At least one character of the name must fit. Example: folder "C:\out" becomes "C:\out\" (7
    // characters), so fixed = 11. With a capacity of 14 the limit is 13, "song" is cut to "so" and
    // the result is "C:\out\so.wav".
    if (name.empty() || fixed + 1 > limit) return false;
    if (fixed + name.size() > limit) name.resize(limit - fixed);
    path += name;
    path += kExtension;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

bool CanCreateFile(const char* path)
{
    if (!path || !path[0]) return false;
    const bool existed = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    // An existing file is opened without being truncated. A missing one is created and then
    // deleted, so the check leaves the disk as it found it.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    if (!existed) DeleteFileA(path);
    return true;
}

ListEntry* Player::PlayingEntry() const
{
    MyListView* list = PlayingList();
    return list ? list->GetEntry(sourceIndex) : nullptr;
}

int Player::Stop()
{
    // The flags change even when the engine reports failure. A second Stop returns 0 without
    // calling the engine.
    if (stopped) return 0;
    int result = Tessiva_Stop();
    playing = paused = 0;
    stopped = 1;
    return result;
}

int Player::Pause()
{
    if (!playing) return 0;
    int result = Tessiva_Pause();
    playing = 0;
    paused = 1;
    return result;
}

int Player::UnPause()
{
    if (!paused) return 0;
    int result = Tessiva_UnPause();
    paused = 0;
    playing = 1;
    return result;
}

int Player::SetSongSeconds(int32_t seconds)
{
    songSeconds = seconds;
    // Both lengths go to the engine in milliseconds each time, e.g. 180 s and 10 s become 180000
    // and 10000.
    return Tessiva_SetSongLength(static_cast<UINT>(songSeconds) * 1000u, static_cast<UINT>(fadeSeconds) * 1000u);
}

int Player::SetFadeSeconds(int32_t seconds)
{
    fadeSeconds = seconds;
    return Tessiva_SetSongLength(static_cast<UINT>(songSeconds) * 1000u, static_cast<UINT>(fadeSeconds) * 1000u);
}

PlayTimes Player::EffectiveTimes(ListEntry& entry)
{
    Settings& s = theApp.settings;
    if (entry.ownerListId == kFileListId) {
        // A file-list song is not a playlist row, so -1 is stored. Its tag is read now if tags are
        // wanted and it has not been read yet.
        s.lastPlayingSong = -1;
        if (s.readId666Tags && !entry.tagLoaded) entry.LoadTag();
        return PlayTimes{entry.GetSongSeconds(), entry.GetFadeSeconds()};
    }
    s.lastPlayingSong = entry.listIndex;
    return PlaylistTimes(theApp.mainWindow.GetPlaylist().Model(), entry);
}

int Player::PlayEntry(ListEntry& entry)
{
    MyListView* list = nullptr;
    if (entry.ownerListId == kFileListId) list = &theApp.mainWindow.GetFileList();
    if (entry.ownerListId == kPlaylistId) list = &theApp.mainWindow.GetPlaylist();
    if (!list) return 0;

    char path[MAX_PATH] = "";
    const int resolved = entry.ResolvePlayablePath(path, sizeof(path));
    if (resolved == 0) return 0;
    // A copy extracted for this call goes once the engine has read it, or
    // when the song cannot be started at all.
    struct CopyRelease {
        ListEntry& entry;
        bool owned;
        ~CopyRelease()
        {
            if (owned) entry.ReleasePlayableCopy();
        }
    } release{entry, resolved == 1};

    const PlayTimes times = EffectiveTimes(entry);
    // Stop is called only while not stopped, so its 0 is the engine's failure and the new song is
    // not started.
    if (!stopped && !Stop()) return 0;
    // The song being replaced is gone: the source now names the new one.
    sourceList = list;
    sourceIndex = entry.listIndex;
    SetSongSeconds(times.songSeconds);
    SetFadeSeconds(times.fadeSeconds);

    int result = Tessiva_Play(path) ? 1 : 0;
    if (!result && theApp.settings.outputToWav) {
        // The engine answers 0 also when only the WAV file could not be
        // made; the song then plays all the same.
        const DWORD start = GetTickCount();
        while (!Tessiva_IsPlaying() && GetTickCount() - start < 2000) Sleep(10);
        result = Tessiva_IsPlaying() ? 1 : 0;
    }
    // When playing fails, stopped stays set, because either Stop ran above or the player was
    // already stopped.
    playing = result;
    if (result) {
        stopped = 0;
        paused = 0;
    }
    return result;
}
