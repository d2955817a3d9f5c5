// The playlist's data: its file identity, play settings, skin description and
// entry vector (in the order the entries were added). The playlist view owns
// one and is told about changes through a PlaylistObserver.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "playlist/ListEntry.h"
#include "skins/Skin.h"

enum class PlayMode : int32_t {
    Individual = 0,
    Universal = 1,
    Indefinite = 2,
};

// What the model needs from the view that shows it. Every operation does
// nothing by default, except ReportProblem, which shows an error box.
class PlaylistObserver
{
public:
    virtual ~PlaylistObserver() = default;
    virtual void SetRedraw(bool /*on*/) {}
    // The entries are about to be cleared: delete the items, and stop
    // playback when this playlist is the one being played.
    virtual void OnClearing() {}
    // count entries were appended at the end of the vector, from first on.
    virtual void OnEntriesAdded(size_t /*first*/, size_t /*count*/) {}
    // The skin description was loaded or changed: rebuild and repaint it.
    virtual void ApplySkin() {}
    virtual void ApplyFilter() {}
    virtual void SortByCurrentColumn() {}
    virtual void AutoSizeColumns() {}
    virtual void SelectFirstItem() {}
    virtual void UpdateTitle() {}
    virtual void Repaint() {}
    // A problem the user must hear of; the load or save goes on.
    virtual void ReportProblem(const char* text);
};

class PlaylistModel
{
public:
    static constexpr const char* kUntitled = "Untitled.pl";

    PlaylistModel();
    PlaylistModel(const PlaylistModel&) = delete;
    PlaylistModel& operator=(const PlaylistModel&) = delete;

    // Null puts the default observer back.
    void SetObserver(PlaylistObserver* observer);
    PlaylistObserver& Observer() const { return *observer_; }

    // The model whose file path is the program's current playlist path (the
    // second place songs are looked for, LocateFile).
    static void SetProgramPlaylist(PlaylistModel* model);

    // Clear, then the play settings and skin description from the settings
    // store, "Untitled.pl", saved, no file name.
    void ResetPlaylist();
    // Tells the observer, forgets every entry, marks the playlist saved.
    void Clear();
    // Appends a song (other kinds are refused, 0); reads its tag first when
    // "Read ID666 tags" is on and it has none. Returns 1.
    int Add(const ListEntry& entry);

    // The playlist file (playlist/PlaylistFile.cpp): 1 success, 0 failure.
    int LoadPlaylist(const char* path);
    int SavePlaylist(const char* path);

    // 1 when there is nothing to save.
    int IsSaved() const;

    const char* GetFilePath() const { return filePath_; }
    void SetFilePath(const char* path);
    int32_t HasFileName() const { return hasFileName_; }
    void SetHasFileName(int32_t value) { hasFileName_ = value ? 1 : 0; }
    int32_t GetSaved() const { return saved_; }
    void SetSaved(int32_t value) { saved_ = value ? 1 : 0; }

    // Play settings; each setter clears saved when the value changes.
    PlayMode GetPlayMode() const { return playMode_; }
    int32_t GetIndividualLength() const { return individualLength_; }
    int32_t GetIndividualFade() const { return individualFade_; }
    int32_t GetUniversalLength() const { return universalLength_; }
    int32_t GetUniversalFade() const { return universalFade_; }
    int32_t GetAutoRewind() const { return autoRewind_; }
    int32_t GetRandomize() const { return randomize_; }
    int32_t GetDetectInactivity() const { return detectInactivity_; }
    int32_t GetAutoAdvance() const { return autoAdvance_; }
    void SetPlayMode(PlayMode mode);
    void SetIndividualLength(int32_t seconds) { Change(&individualLength_, seconds); }
    void SetIndividualFade(int32_t seconds) { Change(&individualFade_, seconds); }
    void SetUniversalLength(int32_t seconds) { Change(&universalLength_, seconds); }
    void SetUniversalFade(int32_t seconds) { Change(&universalFade_, seconds); }
    void SetAutoRewind(int32_t on) { Change(&autoRewind_, on ? 1 : 0); }
    void SetRandomize(int32_t on) { Change(&randomize_, on ? 1 : 0); }
    void SetDetectInactivity(int32_t on) { Change(&detectInactivity_, on ? 1 : 0); }
    void SetAutoAdvance(int32_t on) { Change(&autoAdvance_, on ? 1 : 0); }

    Skin& GetSkin() { return skin_; }
    const Skin& GetSkin() const { return skin_; }

    std::vector<ListEntry>& Entries() { return entries_; }
    const std::vector<ListEntry>& Entries() const { return entries_; }

private:
    void Change(int32_t* field, int32_t value);

    char filePath_[MAX_PATH];
    int32_t hasFileName_;
    int32_t saved_;
    PlayMode playMode_;
    int32_t individualLength_;
    int32_t universalLength_;
    int32_t individualFade_;
    int32_t universalFade_;
    int32_t autoRewind_;
    int32_t randomize_;
    int32_t detectInactivity_;
    int32_t autoAdvance_;
    Skin skin_;
    std::vector<ListEntry> entries_;
    PlaylistObserver* observer_;
};
