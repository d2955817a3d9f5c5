// The row record of both list views (file list and playlist): drives,
// folders, archives, playlist files and songs, with the song's ID666 tag,
// the column texts, the column sort order and the time texts.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "filter/TextNumbers.h"
#include "tessiva/Tessiva.h"

enum class EntryKind : int32_t {
    Drive = 0,
    Folder = 1,
    Song = 2,
    RarArchive = 3,
    RsnArchive = 4,
    AceArchive = 5,
    PlaylistFile = 6,
    // A ZIP file is entered like the other archives.
    ZipArchive = 7,
};

// Identifiers of the two list views, kept in `ownerListId`.
constexpr int32_t kFileListId = 15;
constexpr int32_t kPlaylistId = 16;

// Limits of a song's length and fade, in seconds.
constexpr int32_t kMaxSongSeconds = 959;
constexpr int32_t kMaxFadeSeconds = 99;

// The kind a file's name gives by its extension (any letter case). Inside an
// archive only archives and songs count. False for a name the lists do not
// take at all.
bool EntryKindOfName(const char* fileName, bool insideArchive, EntryKind* kind);

// Finds a file by its name in three places: its own folder, the folder of
// the playlist (playlistPath may be null or empty), the program's folder.
// On a hit writes the found path (MAX_PATH buffer) and returns 1; otherwise
// returns 0 and leaves found untouched.
int LocateFile(const char* path, const char* playlistPath, char* found);

// The path of the program's playlist file, the second place LocateFile looks
// in when a song is resolved. Kept by the playlist that the program shows.
void SetCurrentPlaylistPath(const char* path);
const char* GetCurrentPlaylistPath();

// Copies at most capacity - 1 characters of source and terminates.
void CopyText(char* destination, size_t capacity, const char* source);

class ListEntry
{
public:
    ListEntry();

    // Text setters cut long input (259 characters for names and paths, 499
    // for the type text, 255 for the tag texts).
    void SetTypeText(const char* text) { CopyText(typeText, sizeof(typeText), text); }
    void SetPlayablePath(const char* text) { CopyText(playablePath, sizeof(playablePath), text); }
    void SetDisplayName(const char* text) { CopyText(displayName, sizeof(displayName), text); }
    void SetFileName(const char* text) { CopyText(fileName, sizeof(fileName), text); }
    void SetFolder(const char* text) { CopyText(folder, sizeof(folder), text); }
    void SetExtractedPath(const char* text) { CopyText(extractedPath, sizeof(extractedPath), text); }
    void SetTitle(const char* text) { CopyText(tag.szTitle, sizeof(tag.szTitle), text); }
    void SetGame(const char* text) { CopyText(tag.szGame, sizeof(tag.szGame), text); }
    void SetArtist(const char* text) { CopyText(tag.szArtist, sizeof(tag.szArtist), text); }
    void SetPublisher(const char* text) { CopyText(tag.szPublisher, sizeof(tag.szPublisher), text); }
    void SetDumper(const char* text) { CopyText(tag.szDumper, sizeof(tag.szDumper), text); }
    void SetDate(const char* text) { CopyText(tag.szDate, sizeof(tag.szDate), text); }
    void SetComment(const char* text) { CopyText(tag.szComment, sizeof(tag.szComment), text); }

    // Length and fade in seconds, held at 959 and 99; negative values count
    // as 0. The getters return whole seconds.
    void SetSongSeconds(int32_t seconds);
    void SetFadeSeconds(int32_t seconds);
    int32_t GetSongSeconds() const { return static_cast<int32_t>(tag.uSong_ms / 1000u); }
    int32_t GetFadeSeconds() const { return static_cast<int32_t>(tag.uFade_ms / 1000u); }

    // The text of a column cell ("File", "Title", ..., "Modified"; any letter
    // case), at most capacity - 1 characters. Returns 1.
    int GetColumnText(const char* column, char* buffer, size_t capacity) const;
    // Sets what a column shows: "File" renames the entry, the tag columns
    // set the tag, "Length" and "Fade" parse a time text. Returns 1.
    int SetColumnText(const char* column, const char* text);

    // folder + "\" + fileName into a MAX_PATH buffer; false when it does not fit.
    bool GetFullPath(char* buffer) const;

    // A path the engine can open: the file found on disk, or a temporary copy
    // extracted from the entry's archive. 0 failure, 1 a new path, 2 the path
    // made before (kept in playablePath).
    int ResolvePlayablePath(char* buffer, size_t capacity);
    // Deletes a temporary copy this entry extracted itself and forgets the path.
    void ReleasePlayableCopy();
    // Reads the song's tag through the engine; the engine's result.
    int LoadTag();
    // Writes the tag into the song file; 0 for a song inside an archive.
    int SaveTag();

    // Fields, in this order.
    FILETIME modified;
    char typeText[500];
    int64_t size;
    char playablePath[260];
    int32_t listIndex;
    int32_t ownerListId;
    int32_t processed;
    int32_t useExtractedCopy;
    int32_t tagLoaded;
    int32_t inArchive;
    int32_t painted;
    ID666TAG tag;
    char displayName[260];
    char fileName[260];
    char folder[260];
    char extractedPath[260];
    EntryKind kind;
    int32_t iconIndex;
};

// The order of a column sort: negative, 0 or positive as a goes before, with
// or after b. Folders go before everything else in either direction; Length
// and Fade compare as times, Size as numbers, Modified as times, all other
// columns as text without regard to letter case and punctuation.
int CompareEntries(const ListEntry& a, const ListEntry& b, const char* column, bool ascending);

// The order in which a freshly listed folder's entries are added: display
// names without punctuation, any letter case.
bool NameOrder(const ListEntry& a, const ListEntry& b);
