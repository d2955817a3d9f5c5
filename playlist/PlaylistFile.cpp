/*
 * Reads and writes the program's playlist file, a text file of one value per line. The file opens
 * with a header of play and skin settings and continues with one block of lines per song.
 * ParseFile reads a whole file into a ParsedPlaylist without touching the model, reading the
 * header first and then song blocks until the end. The file layout shifts by version, and the
 * reader skips or defaults the lines each version lacks. PrefetchPlaylist may run ParseFile early
 * on a thread of its own; LoadPlaylist takes that result if it names the same file unchanged, else
 * parses again, then moves settings and songs into the model and view. SavePlaylist writes the
 * newest layout to a temporary file and replaces the target with it.
 */
#include "playlist/PlaylistFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/Application.h"
#include "browse/ArchiveReader.h"
#include "mainwindow/BusyScope.h"
#include "playlist/PlaylistModel.h"

namespace {

// Matches the entry's 260-character name and folder fields.
constexpr size_t kLineSize = 260;  // 259 characters and the terminator

// Reads a file line by line through a buffer. A line ends at LF; its text is
// cut at the first CR (or NUL) and after 259 characters, and the rest of a
// longer line is passed over, so it never spills into the next line.
class LineReader
{
public:
    explicit LineReader(HANDLE file) : file_(file) {}

    // Returns false only at the end of the file with nothing read; an empty line still counts as a
    // line.
    bool Next(char* line)
    {
        size_t n = 0;
        bool any = false, cut = false;
        for (;;) {
            // The buffer is refilled only when used up, and a failed or empty read ends the line
            // as end of file.
            if (pos_ == filled_ && !Fill()) break;
            char c = buffer_[pos_++];
            ++consumed_;
            any = true;
            if (c == '\n') break;
            if (cut) continue;
            // Once n reaches 259 the line is cut: a 300-character line keeps its first 259
            // characters, and the other 41 are read and dropped up to the LF.
            if (c == '\r' || c == '\0' || n == kLineSize - 1)
                cut = true;
            else
                line[n++] = c;
        }
        // A line cut at CR still counts its remaining bytes in consumed_, so "abc\r\n" gives "abc"
        // and 5 bytes.
        line[n] = '\0';
        return any;
    }

    // Bytes taken so far, LF included; ParseFile compares it with the file's length to know when
    // to stop.
    uint64_t Position() const { return consumed_; }

private:
    bool Fill()
    {
        DWORD read = 0;
        // Any failure reads as end of file.
        if (!ReadFile(file_, buffer_, sizeof(buffer_), &read, nullptr) || read == 0) return false;
        pos_ = 0;
        filled_ = read;
        return true;
    }

    HANDLE file_;
    char buffer_[65536];
    size_t pos_ = 0, filled_ = 0;
    uint64_t consumed_ = 0;
};

int32_t ToInt32(int64_t value)
{
    // Values out of range are held at the limits rather than wrapped.
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}

// An integer line: the number after the last "=", or the whole line.
int64_t IntegerValue(const char* line)
{
    // The last "=" is used, so "a=b=7" gives 7.
    const char* equals = std::strrchr(line, '=');
    return ParseDecimal(equals ? equals + 1 : line);
}

// A time line: the time text after the first "=", or the whole line.
int32_t TimeValue(const char* line)
{
    // The first "=" is used, since what follows it is a time text.
    const char* equals = std::strchr(line, '=');
    return ParseTimeText(equals ? equals + 1 : line);
}

// Everything a file holds, gathered before the model is touched.
struct ParsedPlaylist {
    // The version read from the file; it decides which lines follow in the header and in each song
    // block.
    int32_t version = 0;
    int32_t mode = 0;
    int32_t individualLength = 0, individualFade = 0, universalLength = 0, universalFade = 0;
    int32_t autoRewind = 0, randomize = 0, detectInactivity = 0, autoAdvance = 0;
    int32_t useSkin = 0, skinLayout = 0, blendSkin = 0, blendingLevel = 0;
    COLORREF blendingColor = 0, textColor = 0;
    char skinPath[kLineSize] = "";
    std::vector<ListEntry> entries;
};

// Reads the header; false for a file that is not a playlist this reader can
// take (the model keeps everything). Values an older version does not hold
// stay for the model to fill from its own (see TakeModelDefaults).
bool ReadHeader(LineReader& in, ParsedPlaylist* out)
{
    char line[kLineSize];
    // The first line must be "RORU", in any letter case.
    if (!in.Next(line) || lstrcmpiA(line, "RORU") != 0) return false;
    if (!in.Next(line)) return false;
    int64_t version = IntegerValue(line);
    // A version newer than this reader knows is refused.
    if (version < 0 || version > kPlaylistVersion) return false;
    const int v = static_cast<int>(version);
    out->version = v;
    // Versions 2 to 6 hold one more line here, read and dropped.
    if (v >= 2 && v <= 6 && !in.Next(line)) return false;
    if (!in.Next(line)) return false;
    int64_t mode = IntegerValue(line);
    // Only play modes 0 to 2 are taken; any other value refuses the file.
    if (mode < 0 || mode > 2) return false;
    out->mode = static_cast<int32_t>(mode);

    // From version 10 on the lengths are time texts; before that they are plain integers.
    auto lengthValue = [v](const char* text) { return v >= 10 ? TimeValue(text) : ToInt32(IntegerValue(text)); };
    if (!in.Next(line)) return false;
    out->individualLength = lengthValue(line);
    if (v >= 8) {
        if (!in.Next(line)) return false;
        out->individualFade = lengthValue(line);
    }
    if (v >= 11) {
        if (!in.Next(line)) return false;
        out->universalLength = TimeValue(line);
        if (!in.Next(line)) return false;
        out->universalFade = TimeValue(line);
    } else if (!in.Next(line)) {
        return false;
    }
    if (!in.Next(line)) return false;
    out->autoRewind = IntegerValue(line) != 0;
    // Versions 3 to 10 hold one more line after auto rewind, read and dropped.
    if (v >= 3 && v <= 10 && !in.Next(line)) return false;
    int32_t* flags[] = {&out->randomize, &out->detectInactivity, &out->autoAdvance};
    // The version that first holds randomize, detect inactivity and auto advance; older files
    // leave the flag at 0.
    const int firstVersion[] = {4, 5, 12};
    for (int i = 0; i < 3; ++i) {
        *flags[i] = 0;
        if (v >= firstVersion[i]) {
            if (!in.Next(line)) return false;
            *flags[i] = IntegerValue(line) != 0;
        }
    }
    if (v >= 6) {
        if (!in.Next(line)) return false;
        out->useSkin = IntegerValue(line) != 0;
        if (!in.Next(line)) return false;
        out->skinLayout = ToInt32(IntegerValue(line));
        // The skin path is read straight into its field, so it is cut at 259 characters like any
        // line.
        if (!in.Next(out->skinPath)) return false;
    }
    if (v >= 11) {
        if (!in.Next(line)) return false;
        out->blendSkin = IntegerValue(line) != 0;
        if (!in.Next(line)) return false;
        // COLORREF takes the value's low 32 bits.
        out->blendingColor = static_cast<COLORREF>(IntegerValue(line));
        if (!in.Next(line)) return false;
        out->textColor = static_cast<COLORREF>(IntegerValue(line));
        if (!in.Next(line)) return false;
        out->blendingLevel = ToInt32(IntegerValue(line));
    }
    return true;
}

// Reads one song's block; false when a line is missing (the block is dropped).
bool ReadEntry(LineReader& in, int v, ListEntry* entry)
{
    char line[kLineSize];
    if (!in.Next(line)) return false;
    entry->SetDisplayName(line);
    // Before version 9 no file-name line exists, and line still holds the display name, so both
    // names are set from it.
    if (v >= 9 && !in.Next(line)) return false;
    entry->SetFileName(line);
    if (!in.Next(line)) return false;
    entry->SetFolder(line);
    if (v >= 8) {
        void (ListEntry::*const setters[])(const char*) = {&ListEntry::SetTitle, &ListEntry::SetGame,
                                                           &ListEntry::SetArtist, &ListEntry::SetPublisher,
                                                           &ListEntry::SetDumper, &ListEntry::SetDate,
                                                           &ListEntry::SetComment};
        for (int i = 0; i < 7; ++i) {
            // A file older than 12 holds six tag lines, and the publisher stays empty.
            if (i == 3 && v < 12) continue;  // publisher since version 12
            if (!in.Next(line)) return false;
            (entry->*setters[i])(line);
        }
    }
    // From version 10 on the lengths are time texts; before that, plain integers.
    auto lengthValue = [v](const char* text) { return v >= 10 ? ParseTimeText(text) : ToInt32(ParseDecimal(text)); };
    if (!in.Next(line)) return false;
    entry->SetSongSeconds(lengthValue(line));
    if (v >= 8) {
        if (!in.Next(line)) return false;
        entry->SetFadeSeconds(lengthValue(line));
    }
    // Up to version 10 each block ends with one more line, read and dropped.
    if (v <= 10 && !in.Next(line)) return false;
    // The archive state comes from the folder, since the file does not store it.
    entry->inArchive = SplitArchivePath(entry->folder, nullptr, nullptr) ? 1 : 0;
    entry->kind = EntryKind::Song;
    // The tag texts came from the file, so the tag is not read from the song again.
    entry->tagLoaded = 1;
    return true;
}

// The header values a version before 8 (individual fade) or 11 (universal
// length and fade) does not hold are the model's own.
void TakeModelDefaults(const PlaylistModel& model, ParsedPlaylist* out)
{
    // Called after parsing, so values the file did hold stay as read.
    if (out->version < 8) out->individualFade = model.GetIndividualFade();
    if (out->version < 11) {
        out->universalLength = model.GetUniversalLength();
        out->universalFade = model.GetUniversalFade();
    }
}

// Which version of a file was read: its size and last write time.
struct FileStamp {
    uint64_t size = 0;
    FILETIME written{};
    // Equal only when both the size and the write time match.
    bool operator==(const FileStamp& other) const
    {
        return size == other.size && CompareFileTime(&written, &other.written) == 0;
    }
};

bool StampOf(const char* path, FileStamp* stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    stamp->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->written = data.ftLastWriteTime;
    return true;
}

// 1 parsed, 0 refused. Touches nothing but its arguments: it may run on a
// thread of its own. The stamp is the file's as it was opened.
int ParseFile(const char* path, ParsedPlaylist* out, FileStamp* stamp)
{
    // Other readers may share the file, but no writer may.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int result = 0;
    LARGE_INTEGER length{};
    BY_HANDLE_FILE_INFORMATION information{};
    // The stamp is taken from the open handle, so it describes the file this call reads.
    if (GetFileInformationByHandle(file, &information)) {
        stamp->size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        stamp->written = information.ftLastWriteTime;
    }
    // the reader's buffer is large: keep it off the stack
    std::unique_ptr<LineReader> in(new (std::nothrow) LineReader(file));
    // A header the reader refuses, or a failed allocation, leaves result at 0.
    if (in && GetFileSizeEx(file, &length) && ReadHeader(*in, out)) {
        result = 1;
        try {
            std::vector<ListEntry>& entries = out->entries;
            // songs take about a hundred bytes of a file or more: room for
            // that many spares most of the copying while the vector grows
            const uint64_t estimate = static_cast<uint64_t>(length.QuadPart) / 100;
            // A 1 MB file reserves 10485 entries (1048576 / 100), never more than the limit.
            entries.reserve(static_cast<size_t>(estimate < kMaxPlaylistEntries ? estimate : kMaxPlaylistEntries));
            // Stops when every byte of the length taken at the start is consumed; anything
            // appended later is not read.
            while (in->Position() < static_cast<uint64_t>(length.QuadPart)) {
                // A file with more songs than the limit is refused as a whole rather than cut.
                if (entries.size() >= kMaxPlaylistEntries) {
                    result = 0;
                    break;
                }
                entries.emplace_back();
                ListEntry& entry = entries.back();
                // A block with lines missing at the end is dropped; the songs before it are kept
                // and result stays 1.
                if (!ReadEntry(*in, out->version, &entry)) {
                    entries.pop_back();
                    break;
                }
                // Each entry is numbered by its place in the file and marked as a playlist row.
                entry.listIndex = static_cast<int32_t>(entries.size() - 1);
                entry.ownerListId = kPlaylistId;
                entry.processed = 1;
            }
        } catch (const std::bad_alloc&) {
            // Running out of memory refuses the file, along with the songs read so far.
            result = 0;
        }
    }
    CloseHandle(file);
    return result;
}

// Buffered writes through one handle; the first failure sticks.
class FileWriter
{
public:
    // Room for a full chunk and one more line, so the buffer seldom grows.
    explicit FileWriter(HANDLE file) : file_(file) { buffer_.reserve(kChunk + 4096); }

    void Line(const char* text)
    {
        // A CR or LF inside a value becomes a space, so no field can split into two lines and
        // shift what the reader expects.
        for (const char* p = text; *p; ++p) buffer_ += (*p == '\r' || *p == '\n') ? ' ' : *p;
        buffer_ += "\r\n";
        // Flushing once the buffer reaches 64 KiB bounds its size however many songs are written.
        if (buffer_.size() >= kChunk) Flush();
    }

    void Format(const char* format, long long value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), format, value);
        Line(text);
    }

    void Keyed(const char* key, const char* value)
    {
        std::string text = std::string(key) + "=" + value;
        Line(text.c_str());
    }

    void Flush()
    {
        // Once a write has failed nothing more is written, but the buffer is still emptied.
        if (ok_ && !buffer_.empty()) {
            DWORD written = 0;
            ok_ = WriteFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &written, nullptr) &&
                  written == buffer_.size();
        }
        buffer_.clear();
    }

    bool Ok() const { return ok_; }

private:
    static constexpr size_t kChunk = 1 << 16;
    HANDLE file_;
    std::string buffer_;
    bool ok_ = true;
};

void WriteContents(FileWriter& out, const PlaylistModel& model)
{
    const Skin& skin = model.GetSkin();
    char time[kTimeTextSize];
    // Writes the layout of kPlaylistVersion in full, so every field ReadHeader and ReadEntry take
    // for that version is present.
    out.Line("RORU");
    out.Format("Version=%lld", kPlaylistVersion);
    out.Format("Mode=%lld", static_cast<int32_t>(model.GetPlayMode()));
    const struct {
        const char* key;
        int32_t value;
    } times[] = {{"Individual Length", model.GetIndividualLength()},
                 {"Individual Fade", model.GetIndividualFade()},
                 {"Universal Length", model.GetUniversalLength()},
                 {"Universal Fade", model.GetUniversalFade()}};
    for (const auto& t : times) {
        FormatSeconds(t.value, time);
        out.Keyed(t.key, time);
    }
    out.Format("AutoRewind=%lld", model.GetAutoRewind());
    out.Format("Randomize=%lld", model.GetRandomize());
    out.Format("DetectInactivity=%lld", model.GetDetectInactivity());
    out.Format("AutoAdvance=%lld", model.GetAutoAdvance());
    out.Format("UseSkin=%lld", skin.GetUse());
    out.Format("SkinLayout=%lld", skin.GetLayout());
    // The skin path goes on a line of its own, without a key, as ReadHeader reads it.
    out.Line(skin.GetFilePath());
    out.Format("BlendSkin=%lld", skin.GetBlend());
    out.Format("BlendingColor=%lld", static_cast<long long>(skin.GetBlendingColor()));
    out.Format("TextColor=%lld", static_cast<long long>(skin.GetTextColor()));
    out.Format("BlendingLevel=%lld", skin.GetBlendingLevel());
    // Each block holds names, folder, seven tag texts, length and fade: the version 12 block
    // ReadEntry reads.
    for (const ListEntry& e : model.Entries()) {
        out.Line(e.displayName);
        out.Line(e.fileName);
        out.Line(e.folder);
        out.Line(e.tag.szTitle);
        out.Line(e.tag.szGame);
        out.Line(e.tag.szArtist);
        out.Line(e.tag.szPublisher);
        out.Line(e.tag.szDumper);
        out.Line(e.tag.szDate);
        out.Line(e.tag.szComment);
        FormatSeconds(e.GetSongSeconds(), time);
        out.Line(time);
        FormatSeconds(e.GetFadeSeconds(), time);
        out.Line(time);
    }
    out.Flush();
}

// A playlist read ahead on a thread of its own while the program starts.
struct Prefetch {
    std::string path;
    HANDLE thread = nullptr;
    std::unique_ptr<ParsedPlaylist> parsed;
    FileStamp stamp;
    int result = 0;
};

// Never destroyed: a reading thread may still run while the process ends.
Prefetch*& PendingPrefetch()
{
    // Holds at most one pending read; PrefetchPlaylist starts none while one is set.
    static Prefetch* pending = nullptr;
    return pending;
}

DWORD WINAPI PrefetchThread(void* parameter)
{
    // The thread writes only into its Prefetch, and TakePrefetched reads that only after waiting
    // for the thread to end.
    Prefetch* prefetch = static_cast<Prefetch*>(parameter);
    try {
        prefetch->result = ParseFile(prefetch->path.c_str(), prefetch->parsed.get(), &prefetch->stamp);
    } catch (...) {
        prefetch->result = 0;
    }
    return 0;
}

// The read-ahead result for this path when the file is still the one that
// was read; any read-ahead ends here either way.
std::unique_ptr<ParsedPlaylist> TakePrefetched(const char* path)
{
    // Ownership is taken back and the pointer cleared first, so the Prefetch is freed on every
    // return below.
    std::unique_ptr<Prefetch> prefetch(PendingPrefetch());
    PendingPrefetch() = nullptr;
    if (!prefetch) return nullptr;
    // Waits however long the read takes, so a result is never read half made.
    WaitForSingleObject(prefetch->thread, INFINITE);
    CloseHandle(prefetch->thread);
    FileStamp now;
    // The result is used only when it parsed, names the same path in any letter case, and the
    // file's size and write time are still as they were when it was read.
    if (prefetch->result != 1 || lstrcmpiA(prefetch->path.c_str(), path) != 0 || !StampOf(path, &now) ||
        !(now == prefetch->stamp)) {
        return nullptr;
    }
    return std::move(prefetch->parsed);
}

}  // namespace

void PrefetchPlaylist(const char* path)
{
    // A second call, or an empty path, starts nothing.
    if (!path || !*path || PendingPrefetch()) return;
    std::unique_ptr<Prefetch> prefetch(new (std::nothrow) Prefetch);
    if (!prefetch) return;
    try {
        prefetch->path = path;
        prefetch->parsed.reset(new ParsedPlaylist);
    } catch (const std::bad_alloc&) {
        return;
    }
    prefetch->thread = CreateThread(nullptr, 0, PrefetchThread, prefetch.get(), 0, nullptr);
    // Only a thread that started is remembered; otherwise the Prefetch is freed here.
    if (prefetch->thread) PendingPrefetch() = prefetch.release();
}

int LoadPlaylist(PlaylistModel& model, const char* path)
{
    if (!path || !*path) return 0;
    BusyScope busy("Loading playlist...");
    // Always called, so any read-ahead is ended even when it names another file.
    std::unique_ptr<ParsedPlaylist> parsed = TakePrefetched(path);
    if (!parsed) {
        try {
            parsed.reset(new ParsedPlaylist);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        FileStamp stamp;
        // A file this reader refuses leaves the model as it was.
        if (!ParseFile(path, parsed.get(), &stamp)) return 0;
    }
    // Must come before the setters below, so a version's missing times keep the model's values.
    TakeModelDefaults(model, parsed.get());
    const ParsedPlaylist& p = *parsed;
    const int v = p.version;
    PlaylistObserver& view = model.Observer();

    // The mode is already checked to be 0 to 2 by ReadHeader.
    model.SetPlayMode(static_cast<PlayMode>(p.mode));
    model.SetIndividualLength(p.individualLength);
    model.SetIndividualFade(p.individualFade);
    model.SetUniversalLength(p.universalLength);
    model.SetUniversalFade(p.universalFade);
    model.SetAutoRewind(p.autoRewind);
    model.SetRandomize(p.randomize);
    model.SetDetectInactivity(p.detectInactivity);
    model.SetAutoAdvance(p.autoAdvance);

    Skin& skin = model.GetSkin();
    if (v >= 6) {
        // the skin file is looked for beside this playlist too
        char located[MAX_PATH];
        // Found beside the old path, beside this playlist or beside the program, in that order;
        // otherwise the stored path is kept as it stands.
        const char* skinPath = LocateFile(p.skinPath, path, located) ? located : p.skinPath;
        skin.ReleasePictures();
        skin.SetUse(p.useSkin);
        skin.SetLayout(p.skinLayout);
        skin.SetFilePath(skinPath);
        if (v >= 11) {
            skin.SetBlend(p.blendSkin);
            skin.SetBlendingColor(p.blendingColor);
            skin.SetTextColor(p.textColor);
            skin.SetBlendingLevel(p.blendingLevel);
        }
        if (!skin.LoadPicture()) {
            std::string text = std::string("Failed to load skin file \"") + skin.GetFilePath() + "\".";
            view.ReportProblem(text.c_str());
        }
        view.ApplySkin();
    }
    // Cleared even when the file holds no skin, so loading never counts as a skin change.
    skin.SetChanged(0);

    // Drawing is held off while the rows change, and turned back on only after filter, sort and
    // column sizes are done.
    view.SetRedraw(false);
    model.Clear();
    // Swapped, not copied, so a large list moves without copying its entries.
    model.Entries().swap(parsed->entries);
    parsed.reset();
    if (!model.Entries().empty()) {
        // Marked unsaved while the view takes the rows; marked saved again below once the path is
        // set.
        model.SetSaved(0);
        view.OnEntriesAdded(0, model.Entries().size());
    }
    view.ApplyFilter();
    view.SortByCurrentColumn();
    if (theApp.settings.autoSizePlaylistColumns) view.AutoSizeColumns();
    view.SetRedraw(true);
    view.Repaint();
    view.SelectFirstItem();

    model.SetFilePath(path);
    model.SetSaved(1);
    model.SetHasFileName(1);
    view.UpdateTitle();
    view.Repaint();
    return 1;
}

int SavePlaylist(PlaylistModel& model, const char* path)
{
    if (!path || !*path) return 0;
    BusyScope busy("Saving playlist...");

    char full[MAX_PATH];
    char* namePart = nullptr;
    // namePart points at the file name inside full, so the text before it is the folder.
    DWORD n = GetFullPathNameA(path, sizeof(full), full, &namePart);
    // A path too long, or one without both a folder and a file name, is refused.
    if (n == 0 || n >= sizeof(full) || !namePart || namePart == full) return 0;
    DWORD attributes = GetFileAttributesA(full);
    // A folder or a read-only file of that name is refused before anything is written.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return 0;
    std::string folder(full, namePart);

    // The new contents go to a file of their own beside the target, which
    // they replace only once every byte is written.
    char temporary[MAX_PATH];
    // The temporary file lies in the target's own folder, so the final move only replaces a name
    // there.
    if (!GetTempFileNameA(folder.c_str(), "vpl", 0, temporary)) return 0;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        try {
            std::unique_ptr<FileWriter> out(new FileWriter(file));
            WriteContents(*out, model);
            ok = out->Ok();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        // Flushed and closed even after a failed write, and either failure fails the save.
        ok = FlushFileBuffers(file) && ok;
        ok = CloseHandle(file) && ok;
    }
    // Replaces the target only now, with every byte on disk, so a failure leaves the old playlist
    // whole.
    if (ok) ok = MoveFileExA(temporary, full, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        // Any failure removes the temporary file, and the model stays unsaved.
        DeleteFileA(temporary);
        return 0;
    }

    // The model keeps the path as given, not its full form.
    model.SetFilePath(path);
    model.GetSkin().SetChanged(0);
    model.SetSaved(1);
    model.SetHasFileName(1);
    model.Observer().UpdateTitle();
    return 1;
}
