/*
 * Describes one row of the file list and the playlist, and sorts rows. Every column of a row is
 * addressed by its name, and the names match in any letter case: GetColumnText formats a cell,
 * SetColumnText parses one, and CompareEntries orders two rows by a column. ResolvePlayablePath
 * turns a row into a path on disk. It searches the row's folder, the current playlist's folder and
 * the program's folder, or it extracts the song from its archive into a temporary file.
 * ReleasePlayableCopy deletes that file again. LoadTag and SaveTag read and write the song's tag
 * through that path or the row's full path.
 */
#include "playlist/ListEntry.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/ShellServices.h"
#include "browse/ArchiveReader.h"
#include "mainwindow/BusyScope.h"

namespace {

struct KindRow {
    const char* extension;
    EntryKind kind;
};

// Looked up in this order; inside an archive from ".rsn" on.
const KindRow kKindTable[] = {
    {".pl", EntryKind::PlaylistFile}, {".ace", EntryKind::AceArchive}, {".rar", EntryKind::RarArchive},
    {".rsn", EntryKind::RsnArchive},  {".zip", EntryKind::ZipArchive}, {".spc", EntryKind::Song},
    {".sp0", EntryKind::Song},        {".sp1", EntryKind::Song},       {".sp2", EntryKind::Song},
    {".sp3", EntryKind::Song},        {".sp4", EntryKind::Song},       {".sp5", EntryKind::Song},
    {".sp6", EntryKind::Song},        {".sp7", EntryKind::Song},       {".sp8", EntryKind::Song},
    {".sp9", EntryKind::Song},
};
// The first three rows (".pl", ".ace", ".rar") are skipped inside an archive, so a ".rar" inside
// an archive gives no kind while ".zip" does.
constexpr size_t kFirstArchiveRow = 3;

// Shared by every entry; LocateFile takes its folder as the second place to look while a song is
// resolved.
char g_currentPlaylistPath[MAX_PATH] = "";

// Column names and extensions are plain ASCII: compared without the
// system's locale machinery, which is slow for a sort's many comparisons.
bool Same(const char* a, const char* b)
{
    // Folds only 'A' to 'Z', so "File" equals "FILE". The texts match only when both end at the
    // same place: "Fil" against "File" is false at the fourth step.
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

// The "C" locale's classes of the 8-bit character set: letters, digits and
// white space are kept, letters compare in lower case. A table, since a sort
// asks for these a great many times.
struct TextOrderTable {
    unsigned char key[256];  // 0: left out; otherwise the byte to compare
    TextOrderTable()
    {
        for (int c = 0; c < 256; ++c) {
            // Tab through carriage return (bytes 9 to 13) count as white space, like space. Every
            // byte above 127 is left out, and so is NUL, whose key of 0 marks the end in
            // CompareReduced.
            bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' ||
                        (c >= '\t' && c <= '\r');
            key[c] = kept ? static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : 0;
        }
    }
};
// Built once, before any sort runs, by the constructor above.
const TextOrderTable kTextOrder;

// Compares two texts with every character that is neither a letter, a digit
// nor white space left out, letters folded to lower case.
int CompareReduced(const char* a, const char* b)
{
    const unsigned char* key = kTextOrder.key;
    // Skips left-out characters on both sides before each step, so "Don't Stop" and "dont stop"
    // compare equal. When one text ends first its key 0 is below any kept key, so "ab" goes before
    // "abc".
    for (;;) {
        while (*a && !key[static_cast<unsigned char>(*a)]) ++a;
        while (*b && !key[static_cast<unsigned char>(*b)]) ++b;
        unsigned char ca = key[static_cast<unsigned char>(*a)], cb = key[static_cast<unsigned char>(*b)];
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both keys are 0 here, so both texts have ended together.
        if (ca == 0) return 0;
        ++a;
        ++b;
    }
}

// The drive and folder part of a path ("C:\Music\" of "C:\Music\a.spc").
std::string FolderPart(const char* path)
{
    // The last separator wins; a colon counts only as the second character. "C:a.spc" gives "C:"
    // and a bare "a.spc" gives an empty string.
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) last = p;
    }
    return last ? std::string(path, last + 1) : std::string();
}

const char* NamePart(const char* path)
{
    // Points into path, past the last separator; "C:\Music\" gives an empty name.
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) name = p + 1;
    }
    return name;
}

// The texts of the columns that show a field as it is; null for the others.
const char* PlainColumnText(const ListEntry& entry, const char* column)
{
    // "File" and "Name" both show the display name; CompareEntries treats "Name" apart for drives.
    if (Same(column, "File") || Same(column, "Name")) return entry.displayName;
    if (Same(column, "Title")) return entry.tag.szTitle;
    if (Same(column, "Game")) return entry.tag.szGame;
    if (Same(column, "Artist")) return entry.tag.szArtist;
    if (Same(column, "Publisher")) return entry.tag.szPublisher;
    if (Same(column, "Dumper")) return entry.tag.szDumper;
    if (Same(column, "Date")) return entry.tag.szDate;
    if (Same(column, "Comment")) return entry.tag.szComment;
    if (Same(column, "Type")) return entry.typeText;
    return nullptr;
}

bool IsDotDot(const ListEntry& entry)
{
    // Either name may hold "..", and only a folder counts.
    return entry.kind == EntryKind::Folder && (!strcmp(entry.fileName, "..") || !strcmp(entry.displayName, ".."));
}

template <typename T>
int Sign(T a, T b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// A name fit for FindFirstFile: no wildcards, which would find some other file.
bool HasWildcard(const char* name) { return std::strpbrk(name, "*?") != nullptr; }

}  // namespace

void CopyText(char* destination, size_t capacity, const char* source)
{
    // With no room even for the terminator, nothing is written at all.
    if (capacity == 0) return;
    if (!source) source = "";
    // strnlen stops at capacity - 1, so a source that is longer, or unterminated within that
    // reach, is cut and never read past it.
    size_t n = strnlen(source, capacity - 1);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

bool EntryKindOfName(const char* fileName, bool insideArchive, EntryKind* kind)
{
    const char* dot = std::strrchr(fileName, '.');
    // The last dot must lie in the last path component: in "C:\my.dir\song" the text after it
    // holds a backslash, so the name has no kind.
    if (!dot || std::strpbrk(dot, "\\/")) return false;
    // Compares all the text after the last dot, so "a.spc.bak" tests ".bak" and matches nothing.
    for (size_t i = insideArchive ? kFirstArchiveRow : 0; i < sizeof(kKindTable) / sizeof(kKindTable[0]); ++i) {
        if (Same(dot, kKindTable[i].extension)) {
            if (kind) *kind = kKindTable[i].kind;
            return true;
        }
    }
    return false;
}

void SetCurrentPlaylistPath(const char* path) { CopyText(g_currentPlaylistPath, sizeof(g_currentPlaylistPath), path); }
const char* GetCurrentPlaylistPath() { return g_currentPlaylistPath; }

// The folders are tried in order and the first match wins, so a file beside the original path
// beats one beside the playlist.
int LocateFile(const char* path, const char* playlistPath, char* found)
{
    if (!path || !*path) return 0;
    const char* name = NamePart(path);
    // An empty name would search the folder itself, and a wildcard could match another file.
    if (!*name || HasWildcard(name)) return 0;
    std::string programPath = GetProgramPath();
    std::string folders[3] = {FolderPart(path), playlistPath ? FolderPart(playlistPath) : std::string(),
                              FolderPart(programPath.c_str())};
    for (std::string& folder : folders) {
        if (folder.empty()) continue;
        // A folder without a trailing separator gets a backslash, so "C:\Music" and "a.spc" become
        // "C:\Music\a.spc".
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        std::string candidate = folder + name;
        // A path of MAX_PATH or more could not be copied whole into found, so that folder is
        // skipped.
        if (candidate.size() >= MAX_PATH) continue;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(candidate.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) continue;
        FindClose(search);
        // A folder of that name is not a hit; the next place is tried.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Built from the name the search returns, not from the name asked for.
        std::string hit = folder + data.cFileName;
        if (hit.size() >= MAX_PATH) continue;
        CopyText(found, MAX_PATH, hit.c_str());
        return 1;
    }
    return 0;
}

// A default entry is a Drive with empty texts, no index (-1) and no owning list.
ListEntry::ListEntry()
    : modified{}, typeText{}, size(0), playablePath{}, listIndex(-1), ownerListId(0), processed(0),
      useExtractedCopy(0), tagLoaded(0), inArchive(0), painted(0), tag{}, displayName{}, fileName{}, folder{},
      extractedPath{}, kind(EntryKind::Drive), iconIndex(0)
{
}

void ListEntry::SetSongSeconds(int32_t seconds)
{
    // Clamped before the multiplication, so the result fits: 1000 becomes 959, giving 959000 ms,
    // and -5 gives 0.
    if (seconds < 0) seconds = 0;
    if (seconds > kMaxSongSeconds) seconds = kMaxSongSeconds;
    tag.uSong_ms = static_cast<uint32_t>(seconds) * 1000u;
}

void ListEntry::SetFadeSeconds(int32_t seconds)
{
    if (seconds < 0) seconds = 0;
    if (seconds > kMaxFadeSeconds) seconds = kMaxFadeSeconds;
    tag.uFade_ms = static_cast<uint32_t>(seconds) * 1000u;
}

int ListEntry::GetColumnText(const char* column, char* buffer, size_t capacity) const
{
    // With no room at all, the buffer is not touched.
    if (capacity == 0) return 1;
    buffer[0] = '\0';
    if (const char* text = PlainColumnText(*this, column)) {
        CopyText(buffer, capacity, text);
        return 1;
    }
    char text[128] = "";
    if (Same(column, "Length") || Same(column, "Fade")) {
        FormatSeconds(Same(column, "Length") ? GetSongSeconds() : GetFadeSeconds(), text);
    } else if (Same(column, "Size")) {
        // Folders and floppy or CD drives show an empty cell; other drives show their size.
        bool noSize = kind == EntryKind::Folder ||
                      (kind == EntryKind::Drive &&
                       (Same(typeText, "Floppy Disk") || Same(typeText, "CD-ROM Disc")));
        if (!noSize) {
            const int64_t s = size;
            // Below 1 KiB the count is shown as it is: 500 gives "500". 2048 gives "2KB", and
            // 3,500,000 gives "3.34MB" (3500000 / 1048576 = 3.337...).
            if (s < 0 || s < 1024)
                std::snprintf(text, sizeof(text), "%" PRIu64, static_cast<uint64_t>(s));
            else if (s >= (INT64_C(1) << 30))
                std::snprintf(text, sizeof(text), "%.2fGB", static_cast<double>(s) / 1073741824.0);
            else if (s >= (INT64_C(1) << 20))
                std::snprintf(text, sizeof(text), "%.2fMB", static_cast<double>(s) / 1048576.0);
            else
                std::snprintf(text, sizeof(text), "%" PRIu64 "KB", static_cast<uint64_t>(s / 1024));
        }
    } else if (Same(column, "Modified")) {
        SYSTEMTIME time;
        // Drives and the ".." row show an empty cell, as does a time the system cannot convert.
        if (kind != EntryKind::Drive && !IsDotDot(*this) && FileTimeToSystemTime(&modified, &time)) {
            char date[100] = "", clock[100] = "";
            GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof(date));
            GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock));
            std::snprintf(text, sizeof(text), "%s %s", date, clock);
        }
    }
    // A column matching none of the names above gives an empty cell.
    CopyText(buffer, capacity, text);
    return 1;
}

int ListEntry::SetColumnText(const char* column, const char* text)
{
    if (!text) text = "";
    // A rename sets both names, so the display name and the name on disk stay equal. Columns not
    // listed here, such as "Size" or "Type", are ignored.
    if (Same(column, "File")) {
        SetDisplayName(text);
        SetFileName(text);
    } else if (Same(column, "Title")) {
        SetTitle(text);
    } else if (Same(column, "Game")) {
        SetGame(text);
    } else if (Same(column, "Artist")) {
        SetArtist(text);
    } else if (Same(column, "Publisher")) {
        SetPublisher(text);
    } else if (Same(column, "Dumper")) {
        SetDumper(text);
    } else if (Same(column, "Date")) {
        SetDate(text);
    } else if (Same(column, "Comment")) {
        SetComment(text);
    } else if (Same(column, "Length")) {
        SetSongSeconds(ParseTimeText(text));
    } else if (Same(column, "Fade")) {
        SetFadeSeconds(ParseTimeText(text));
    }
    return 1;
}

bool ListEntry::GetFullPath(char* buffer) const
{
    std::string path = folder;
    // An empty folder still gets the backslash, giving "\" followed by the file name.
    if (path.empty() || path.back() != '\\') path += '\\';
    path += fileName;
    if (path.size() >= MAX_PATH) {
        buffer[0] = '\0';
        return false;
    }
    CopyText(buffer, MAX_PATH, path.c_str());
    return true;
}

int ListEntry::ResolvePlayablePath(char* buffer, size_t capacity)
{
    // Return 2 tells a caller the path already existed before this call, so it is not the caller's
    // to release; LoadTag releases only a path it got as 1.
    if (playablePath[0]) {
        CopyText(buffer, capacity, playablePath);
        return 2;
    }
    if (inArchive) {
        // A copy the add-files worker already extracted is used as it is when useExtractedCopy is
        // set; otherwise this value is replaced below.
        SetPlayablePath(extractedPath);
        if (!useExtractedCopy) {
            char archive[MAX_PATH] = "", inside[MAX_PATH] = "", located[MAX_PATH] = "";
            // The entry's folder names the archive file and a folder inside it. The archive is
            // then looked for like any other file, so a playlist that was moved still finds an
            // archive lying beside it.
            if (!SplitArchivePath(folder, archive, inside) ||
                !LocateFile(archive, GetCurrentPlaylistPath(), located)) {
                playablePath[0] = '\0';
                return 0;
            }
            bool ok = false;
            // Only a file made here is ever deleted here: the path handed over
            // by the add-files worker may by now name somebody else's file.
            char temporary[MAX_PATH] = "";
            {
                BusyScope busy("Extracting song from archive...");
                ArchiveReader reader;
                char tempFolder[MAX_PATH] = "";
                // TMP is taken only when it fits the buffer; otherwise the system temp path is
                // used.
                DWORD n = GetEnvironmentVariableA("TMP", tempFolder, sizeof(tempFolder));
                if (n == 0 || n >= sizeof(tempFolder)) GetTempPathA(sizeof(tempFolder), tempFolder);
                if (reader.OpenArchive(located, 0)) {
                    reader.SetFolder(inside);
                    // With a unique number of 0 the call creates an empty file under a new name.
                    // That file is then the one the extraction writes, and the one deleted if
                    // anything fails.
                    if (GetTempFileNameA(tempFolder, "", 0, temporary)) {
                        SetPlayablePath(temporary);
                        ok = reader.ExtractByName(fileName, temporary);
                    } else {
                        temporary[0] = '\0';
                    }
                    // A failed close makes the extraction count as failed too.
                    if (!reader.CloseArchive()) ok = false;
                }
            }
            if (!ok) {
                if (temporary[0]) DeleteFileA(temporary);
                playablePath[0] = '\0';
                return 0;
            }
        }
        // Reached with a copy handed over by the worker: an empty extractedPath means there is
        // nothing to play.
        if (!playablePath[0]) return 0;
    } else {
        // Not in an archive: the full path is located, and the file found may lie in another
        // folder than the entry's own.
        char path[MAX_PATH], located[MAX_PATH];
        if (!GetFullPath(path) || !LocateFile(path, GetCurrentPlaylistPath(), located)) return 0;
        SetPlayablePath(located);
    }
    CopyText(buffer, capacity, playablePath);
    return 1;
}

void ListEntry::ReleasePlayableCopy()
{
    // Only a copy this entry extracted itself is deleted, so a worker's copy stays. For a file on
    // disk only the remembered path is cleared.
    if (inArchive && !useExtractedCopy && playablePath[0]) DeleteFileA(playablePath);
    playablePath[0] = '\0';
}

int ListEntry::LoadTag()
{
    char path[MAX_PATH];
    int resolved = ResolvePlayablePath(path, sizeof(path));
    if (resolved == 0) return 0;
    ID666TAG read{};
    BOOL ok = Tessiva_LoadID666Tag(path, &read);
    // The engine has read the file by now, so a temporary copy made by this call can go. A path
    // made before (2) is kept for whoever made it.
    if (resolved == 1) ReleasePlayableCopy();
    if (ok) {
        // The entry's tag is replaced only on success, and is otherwise left as it was.
        tag = read;
        tagLoaded = 1;
    }
    return ok ? 1 : 0;
}

int ListEntry::SaveTag()
{
    if (inArchive) return 0;
    char path[MAX_PATH];
    if (!GetFullPath(path)) return 0;
    // The file's own tag is the start: the playlist holds only the column
    // fields, in whole seconds, so everything else (the extended items,
    // times below a second) stays as the file has it.
    ID666TAG written{};
    // The file must already carry a readable tag; without one nothing is written.
    if (!Tessiva_LoadID666Tag(path, &written)) return 0;
    struct Text {
        char* file;
        const char* mine;
        size_t size;
    } texts[] = {{written.szTitle, tag.szTitle, sizeof(tag.szTitle)},
                 {written.szGame, tag.szGame, sizeof(tag.szGame)},
                 {written.szArtist, tag.szArtist, sizeof(tag.szArtist)},
                 {written.szPublisher, tag.szPublisher, sizeof(tag.szPublisher)},
                 {written.szDumper, tag.szDumper, sizeof(tag.szDumper)},
                 {written.szDate, tag.szDate, sizeof(tag.szDate)},
                 {written.szComment, tag.szComment, sizeof(tag.szComment)}};
    for (const Text& text : texts) {
        // strncmp within the field's size, so only the texts that differ are copied into the
        // file's tag.
        if (std::strncmp(text.file, text.mine, text.size) != 0) CopyText(text.file, text.size, text.mine);
    }
    // Times are compared in whole seconds: a file holding 185500 ms against an entry holding
    // 185000 ms keeps its 185500.
    if (written.uSong_ms / 1000u != tag.uSong_ms / 1000u) written.uSong_ms = tag.uSong_ms;
    if (written.uFade_ms / 1000u != tag.uFade_ms / 1000u) written.uFade_ms = tag.uFade_ms;
    return Tessiva_SaveID666Tag(path, &written) ? 1 : 0;
}

int CompareEntries(const ListEntry& a, const ListEntry& b, const char* column, bool ascending)
{
    bool aFolder = a.kind == EntryKind::Folder, bFolder = b.kind == EntryKind::Folder;
    // Decided before the direction is applied, so folders come first in both ascending and
    // descending sorts.
    if (aFolder != bFolder) return aFolder ? -1 : 1;
    const int sign = ascending ? 1 : -1;
    if (Same(column, "Length")) return sign * Sign(a.GetSongSeconds(), b.GetSongSeconds());
    if (Same(column, "Fade")) return sign * Sign(a.GetFadeSeconds(), b.GetFadeSeconds());
    if (Same(column, "Size")) return sign * Sign(a.size, b.size);
    if (Same(column, "Modified")) return sign * CompareFileTime(&a.modified, &b.modified);
    if (Same(column, "Name")) {
        // Drives compare by their file name, other rows by what the Name column shows.
        const char* ta = a.kind == EntryKind::Drive ? a.fileName : a.displayName;
        const char* tb = b.kind == EntryKind::Drive ? b.fileName : b.displayName;
        return sign * CompareReduced(ta, tb);
    }
    const char* ta = PlainColumnText(a, column);
    const char* tb = PlainColumnText(b, column);
    // Tag and name columns compare straight from the fields, without copying.
    if (ta && tb) return sign * CompareReduced(ta, tb);
    // Covers columns no branch above names; GetColumnText gives both rows an empty cell, so they
    // compare equal.
    char bufferA[1000], bufferB[1000];
    a.GetColumnText(column, bufferA, sizeof(bufferA));
    b.GetColumnText(column, bufferB, sizeof(bufferB));
    return sign * CompareReduced(bufferA, bufferB);
}

// A strict "less than", fit for a standard sort; names that differ only in case or punctuation
// count as equal.
bool NameOrder(const ListEntry& a, const ListEntry& b) { return CompareReduced(a.displayName, b.displayName) < 0; }
