// The playlist view (control 16): the right list pane. A MyListView that
// shows its PlaylistModel: the model holds the entries (the view works on
// the model's vector, never a copy), the play settings and the file identity,
// and tells the view through a PlaylistObserver when its entries or skin
// change.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "listctl/MyListView.h"
#include "playlist/PlaylistModel.h"

class PlaylistView : public MyListView
{
public:
    PlaylistView();
    ~PlaylistView() override;

    // Creates the control (control 16) and hides it unless shown is set.
    bool CreatePlaylistView(WindowObject* parentObject, bool shown);

    PlaylistModel& Model() { return model_; }

    // A new untitled playlist with the default play settings.
    void ResetPlaylist();
    // 1 loaded, 0 failed (the playlist is then as it was or empty).
    int LoadPlaylist(const char* path);
    // Writes the playlist to its own file; 0 for an untitled playlist or a
    // failed write.
    int SaveToOwnFile();

    // The files waiting to be added (drops, the command line), and the run
    // that adds them: songs are appended, the first playlist is opened in
    // place of the current one. Files that are neither are skipped.
    void ClearPending() { pending_.clear(); }
    void AddPending(const char* path) { pending_.emplace_back(path); }
    const std::vector<std::string>& Pending() const { return pending_; }
    void RunAddWorker();

    // Songs only; reads the tag first when "Read ID666 tags" is on.
    int Add(const ListEntry& entry, int position) override;
    void RemoveAt(int item) override;
    void Clear() override;
    // Stops playback, makes this the current list, plays.
    void Activate(int item) override;
    int EditCell(int item, const char* column, const char* text) override;

    // The filter (PlaylistViewFilter.cpp). Shows the items of only those
    // entries whose cells match the fields (ten texts of 100 bytes in the
    // order of kFilterFieldNames) of the shown columns: all of them
    // (relation 0 And; any value but 1 reads as And) or any (1 Or); with
    // no field to evaluate every entry is shown. Stores the fields and
    // switches, keeps the first selected song selected (else item 0) and
    // stops playback when the playing song lost its item. Returns the
    // number of items; 0 and nothing done when "Playlist filter active" is 0.
    int ApplyFilter(const char (*fields)[100], int wholeWord, int matchCase, int relation);
    // ApplyFilter with the stored fields and switches.
    int ApplyStoredFilter();
    // One item for every entry, in vector order; the number of items.
    int ShowAllEntries();

private:
    class Observer;

    PlaylistModel model_;
    std::unique_ptr<Observer> observer_;
    std::vector<std::string> pending_;
};
