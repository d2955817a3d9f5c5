#include "playlist/PlaylistModel.h"

#include "app/Application.h"
#include "app/ShellServices.h"
#include "playlist/PlaylistFile.h"

namespace {

PlaylistObserver g_quietObserver;
PlaylistModel* g_programPlaylist = nullptr;

}  // namespace

void PlaylistObserver::ReportProblem(const char* text) { ReportError(Skin::GetHostWindow(), false, text); }

PlaylistModel::PlaylistModel()
    : filePath_{}, hasFileName_(0), saved_(1), playMode_(PlayMode::Individual), individualLength_(0),
      universalLength_(0), individualFade_(0), universalFade_(0), autoRewind_(0), randomize_(0),
      detectInactivity_(0), autoAdvance_(0), observer_(&g_quietObserver)
{
    CopyText(filePath_, sizeof(filePath_), kUntitled);
}

void PlaylistModel::SetObserver(PlaylistObserver* observer) { observer_ = observer ? observer : &g_quietObserver; }

void PlaylistModel::SetProgramPlaylist(PlaylistModel* model)
{
    g_programPlaylist = model;
    SetCurrentPlaylistPath(model ? model->filePath_ : "");
}

void PlaylistModel::SetFilePath(const char* path)
{
    CopyText(filePath_, sizeof(filePath_), path);
    if (g_programPlaylist == this) SetCurrentPlaylistPath(filePath_);
}

void PlaylistModel::Change(int32_t* field, int32_t value)
{
    if (*field != value) saved_ = 0;
    *field = value;
}

void PlaylistModel::SetPlayMode(PlayMode mode)
{
    int32_t value = static_cast<int32_t>(mode);
    if (value < 0 || value > 2) value = 0;
    if (static_cast<int32_t>(playMode_) != value) saved_ = 0;
    playMode_ = static_cast<PlayMode>(value);
}

void PlaylistModel::ResetPlaylist()
{
    Clear();
    const Settings& s = theApp.settings;
    SetPlayMode(static_cast<PlayMode>(s.playMode));
    SetIndividualLength(s.defaultIndividualLength);
    SetIndividualFade(s.defaultIndividualFade);
    SetUniversalLength(s.defaultUniversalLength);
    SetUniversalFade(s.defaultUniversalFade);
    SetAutoRewind(s.autoRewind);
    SetRandomize(s.randomize);
    SetDetectInactivity(s.detectInactivity);
    SetAutoAdvance(s.autoAdvance);
    skin_.ResetSkin();
    skin_.SetUse(s.usePlaylistSkin);
    skin_.SetLayout(s.playlistSkinLayout);
    skin_.SetFilePath(s.playlistSkinFileName);
    skin_.SetBlend(s.blendPlaylistSkin);
    skin_.SetBlendingColor(s.playlistSkinBlendingColor);
    skin_.SetTextColor(s.playlistSkinTextColor);
    skin_.SetBlendingLevel(s.playlistSkinBlendingLevel);
    skin_.LoadPicture();
    skin_.SetChanged(0);
    observer_->ApplySkin();
    SetFilePath(kUntitled);
    saved_ = 1;
    hasFileName_ = 0;
}

void PlaylistModel::Clear()
{
    observer_->OnClearing();
    entries_.clear();
    saved_ = 1;
}

int PlaylistModel::Add(const ListEntry& entry)
{
    if (entry.kind != EntryKind::Song) return 0;
    entries_.push_back(entry);
    ListEntry& added = entries_.back();
    if (theApp.settings.readId666Tags && !added.tagLoaded) added.LoadTag();
    added.listIndex = static_cast<int32_t>(entries_.size() - 1);
    added.ownerListId = kPlaylistId;
    added.processed = 1;
    added.painted = 0;
    saved_ = 0;
    observer_->OnEntriesAdded(entries_.size() - 1, 1);
    return 1;
}

int PlaylistModel::IsSaved() const
{
    if (entries_.empty()) return 1;
    if (skin_.IsChanged()) return 0;
    return saved_;
}

int PlaylistModel::LoadPlaylist(const char* path) { return ::LoadPlaylist(*this, path); }
int PlaylistModel::SavePlaylist(const char* path) { return ::SavePlaylist(*this, path); }
