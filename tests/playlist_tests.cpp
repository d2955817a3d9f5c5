// The playlist file: version 12 written and read back, the older layouts
// (hand-made files below), refused and damaged files, saves that cannot
// complete, and the measurements of a large playlist.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "mainwindow/BusyScope.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"
#include "TestSupport.h"

namespace {

using testsupport::FakeBusyHost;
using testsupport::ReadAll;
using testsupport::TempFolder;

// Binary mode writes the bytes exactly as given, so the LF-only and damaged cases reach the reader
// unchanged, and trunc replaces whatever an earlier case left at the same path.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Lines joined with CR LF (the writer's line end).
std::string Crlf(const std::vector<std::string>& lines)
{
    // Every line gets CR LF, the last one included, so {"A", "B"} becomes "A\r\nB\r\n" and the
    // text ends with a line end as a saved file does.
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Everything a playlist file carries, as one text to compare.
std::string Describe(const PlaylistModel& m)
{
    // Everything goes into one string, so a whole model is checked with a single EXPECT_EQ and a
    // failure prints both states side by side.
    std::ostringstream out;
    const Skin& s = m.GetSkin();
    // The four flags are printed with no separator. With AutoRewind 1, Randomize 0,
    // DetectInactivity 1 and AutoAdvance 1 this gives "1011", which only reads back clearly while
    // each flag is 0 or 1.
    out << "mode " << static_cast<int>(m.GetPlayMode()) << " lengths " << m.GetIndividualLength() << "/"
        << m.GetIndividualFade() << "/" << m.GetUniversalLength() << "/" << m.GetUniversalFade() << " flags "
        << m.GetAutoRewind() << m.GetRandomize() << m.GetDetectInactivity() << m.GetAutoAdvance() << "\nskin "
        << s.GetUse() << " " << s.GetLayout() << " [" << s.GetFilePath() << "] " << s.GetBlend() << " "
        << s.GetBlendingColor() << " " << s.GetTextColor() << " " << s.GetBlendingLevel() << "\n";
    for (const ListEntry& e : m.Entries()) {
        // Each entry's line ends in inArchive, kind, tagLoaded and listIndex run together. For
        // example, "1211" reads as in archive, kind 2, tag loaded, index 1.
        out << e.displayName << "|" << e.fileName << "|" << e.folder << "|" << e.tag.szTitle << "|" << e.tag.szGame
            << "|" << e.tag.szArtist << "|" << e.tag.szPublisher << "|" << e.tag.szDumper << "|" << e.tag.szDate
            << "|" << e.tag.szComment << "|" << e.GetSongSeconds() << "|" << e.GetFadeSeconds() << "|"
            << e.inArchive << static_cast<int>(e.kind) << e.tagLoaded << e.listIndex << "\n";
    }
    return out.str();
}

// Builds an entry with its tag marked loaded and its display name equal to its file name. Callers
// that need the two to differ call SetFileName afterwards.
ListEntry Song(const char* name, const char* folder, const char* title, int length, int fade)
{
    ListEntry e;
    e.kind = EntryKind::Song;
    e.tagLoaded = 1;
    e.SetDisplayName(name);
    e.SetFileName(name);
    e.SetFolder(folder);
    e.SetTitle(title);
    e.SetSongSeconds(length);
    e.SetFadeSeconds(fade);
    return e;
}

// A model with a value of its own in every field the file carries; its skin
// is off, so nothing is loaded.
void Fill(PlaylistModel& m)
{
    // Every value here is set apart from the defaults and from the others, so a header line that
    // is dropped or read into the wrong field changes Describe.
    m.SetPlayMode(PlayMode::Indefinite);
    // When saved, 185 seconds is written as "3:05", 3725 as "1:02:05" and 99 as "1:39", while 12
    // stays "12". The Version12RoundTrip text pins these forms.
    m.SetIndividualLength(185);
    m.SetIndividualFade(12);
    m.SetUniversalLength(3725);
    m.SetUniversalFade(99);
    m.SetAutoRewind(1);
    m.SetRandomize(0);
    m.SetDetectInactivity(1);
    m.SetAutoAdvance(1);
    Skin& s = m.GetSkin();
    s.SetLayout(1);
    s.SetFilePath("C:\\No Such Folder\\skin.bmp");
    s.SetBlend(1);
    // RGB packs red in the low byte. RGB(1, 2, 3) is 1 + 2*256 + 3*65536 = 197121, and RGB(250,
    // 251, 252) is 16579578. These are the numbers the saved text and the older-version
    // expectations show.
    s.SetBlendingColor(RGB(1, 2, 3));
    s.SetTextColor(RGB(250, 251, 252));
    s.SetBlendingLevel(200);
    // The first entry fills every tag text. Its comment contains "=" signs, to show that only
    // header lines are split at "=".
    ListEntry first = Song("First Song.spc", "C:\\Music\\Game", "Opening", 95, 10);
    first.SetGame("The Game");
    first.SetArtist("Composer");
    first.SetPublisher("Publisher Co.");
    first.SetDumper("Dumper");
    first.SetDate("1994-05-06");
    first.SetComment("A comment, with = signs = here");
    m.Add(first);
    // The second entry has a display name that differs from its file name, an empty title and the
    // archive flag. Its 959 and 99 are the largest length and fade a load keeps: the older-version
    // cases turn "2000" and "20:00" into 959 and "2:00" into 99.
    ListEntry second = Song("Shown", "C:\\Music\\Pack.rsn\\Disc 1", "", 959, 99);
    second.SetFileName("02 File.spc");
    second.inArchive = 1;
    m.Add(second);
    // The third entry has zero lengths and a bare drive folder, so empty values and a root path
    // are also written.
    m.Add(Song("Third.sp1", "D:\\", "Third", 0, 0));
}

// Records the calls a view would get.
class RecordingObserver : public PlaylistObserver
{
public:
    // Each hook appends a fixed word, so the whole sequence of view calls a load makes can be
    // compared as one vector.
    void SetRedraw(bool on) override { calls.push_back(on ? "redraw on" : "redraw off"); }
    void OnClearing() override { calls.push_back("clear"); }
    void OnEntriesAdded(size_t first, size_t count) override
    {
        calls.push_back("added " + std::to_string(first) + "+" + std::to_string(count));
    }
    void ApplySkin() override { calls.push_back("skin"); }
    void ApplyFilter() override { calls.push_back("filter"); }
    void SortByCurrentColumn() override { calls.push_back("sort"); }
    void AutoSizeColumns() override { calls.push_back("autosize"); }
    void SelectFirstItem() override { calls.push_back("select"); }
    void UpdateTitle() override { calls.push_back("title"); }
    void Repaint() override { calls.push_back("repaint"); }
    // Problems go to a separate list, so a reported skin failure does not change the order checked
    // in calls.
    void ReportProblem(const char* text) override { problems.push_back(text); }

    std::vector<std::string> calls, problems;
};

}  // namespace

TEST(PlaylistFile, Version12RoundTrip)
{
    TempFolder folder;
    PlaylistModel saved;
    Fill(saved);
    const std::string path = folder.File("list.pl");
    // A successful save returns 1 and makes the model take the path as its file name, which the
    // next three checks confirm.
    ASSERT_EQ(1, saved.SavePlaylist(path.c_str()));
    EXPECT_STREQ(path.c_str(), saved.GetFilePath());
    EXPECT_EQ(1, saved.HasFileName());
    EXPECT_EQ(1, saved.IsSaved());
    // Only list.pl is left, so any temporary file the save writes is gone afterwards.
    EXPECT_EQ((std::vector<std::string>{"list.pl"}), folder.Contents());  // no temporary file left

    const std::string text = ReadAll(path);
    // find returns 0 only when the file starts with exactly this 18-line header followed by the
    // first entry's 12-line block. Mode=2 is PlayMode::Indefinite as Fill sets it.
    EXPECT_EQ(0u, text.find(Crlf({"RORU", "Version=12", "Mode=2", "Individual Length=3:05", "Individual Fade=12",
                                  "Universal Length=1:02:05", "Universal Fade=1:39", "AutoRewind=1", "Randomize=0",
                                  "DetectInactivity=1", "AutoAdvance=1", "UseSkin=0", "SkinLayout=1",
                                  "C:\\No Such Folder\\skin.bmp", "BlendSkin=1", "BlendingColor=197121",
                                  "TextColor=16579578", "BlendingLevel=200", "First Song.spc", "First Song.spc",
                                  "C:\\Music\\Game", "Opening", "The Game", "Composer", "Publisher Co.", "Dumper",
                                  "1994-05-06", "A comment, with = signs = here", "1:35", "10"})));
    // The header has 18 lines and each entry 12, so three entries give 54 line ends, with no
    // trailing line.
    EXPECT_EQ(18u + 3 * 12, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));

    PlaylistModel loaded;
    RecordingObserver view;
    loaded.SetObserver(&view);
    // The view is attached before the load, so every notification the load sends is recorded.
    ASSERT_EQ(1, loaded.LoadPlaylist(path.c_str()));
    EXPECT_EQ(Describe(saved), Describe(loaded));
    EXPECT_STREQ(path.c_str(), loaded.GetFilePath());
    EXPECT_EQ(1, loaded.HasFileName());
    EXPECT_EQ(1, loaded.GetSaved());
    // The skin read from the file is not marked as changed, so loading alone leaves nothing that
    // needs saving.
    EXPECT_EQ(0, loaded.GetSkin().IsChanged());
    // Each loaded entry is marked as owned by the playlist list, checked here on the last one.
    EXPECT_EQ(kPlaylistId, loaded.Entries()[2].ownerListId);
    // The skin is applied first. Clearing, adding (first index 0, count 3), filtering and sorting
    // happen with redraw off, and selection and the title follow the first repaint.
    EXPECT_EQ((std::vector<std::string>{"skin", "redraw off", "clear", "added 0+3", "filter", "sort", "redraw on",
                                        "repaint", "select", "title", "repaint"}),
              view.calls);
    EXPECT_TRUE(view.problems.empty());

    // the same bytes again, and with LF line ends
    ASSERT_EQ(1, loaded.SavePlaylist(path.c_str()));
    // Saving the loaded model gives the same bytes back, so nothing was lost or reformatted on the
    // way through.
    EXPECT_EQ(text, ReadAll(path));
    // All CRs are removed to make an LF-only copy, which must load into the same model as the CR
    // LF original.
    std::string lfOnly;
    for (char c : text)
        if (c != '\r') lfOnly += c;
    WriteText(path, lfOnly);
    PlaylistModel fromLf;
    ASSERT_EQ(1, fromLf.LoadPlaylist(path.c_str()));
    EXPECT_EQ(Describe(saved), Describe(fromLf));
}

// A playlist read ahead is taken only for the same file unchanged since;
// anything else is read again, so the result is always the plain read's.
TEST(PlaylistFile, ReadAheadIsTakenOnlyForTheSameUnchangedFile)
{
    TempFolder folder;
    const std::string path = folder.File("list.pl");
    const std::string other = folder.File("other.pl");
    PlaylistModel first;
    Fill(first);
    PlaylistModel second;
    second.Entries().push_back(Song("Other.spc", "C:\\Else", "Else", 10, 1));
    ASSERT_EQ(1, second.SavePlaylist(other.c_str()));

    // The four rounds cover: reading the same file, loading a different path, the file rewritten
    // after the read-ahead, and the file deleted after it.
    enum Change { kNone, kOtherPath, kRewritten, kDeleted };
    for (Change change : {kNone, kOtherPath, kRewritten, kDeleted}) {
        SCOPED_TRACE(change);
        // Each round saves first again, which restores the file the previous round rewrote or
        // deleted.
        ASSERT_EQ(1, first.SavePlaylist(path.c_str()));
        PlaylistModel expected;  // a plain read, before the read-ahead starts
        // In the rewritten round, path ends up holding second's contents, the same as other.pl, so
        // the plain read of other.pl is the expected result for every round except kNone.
        ASSERT_EQ(1, expected.LoadPlaylist(change == kNone ? path.c_str() : other.c_str()));

        // Starts reading path ahead of time. The changes below then happen while, or after, that
        // read can have taken place.
        PrefetchPlaylist(path.c_str());
        if (change == kRewritten || change == kDeleted) {
            Sleep(50);  // most likely read by now, and a later write time
            if (change == kRewritten) {
                ASSERT_EQ(1, second.SavePlaylist(path.c_str()));
            } else {
                ASSERT_TRUE(DeleteFileA(path.c_str()));
            }
        }
        PlaylistModel loaded;
        const std::string& loadPath = change == kOtherPath ? other : path;
        if (change == kDeleted) {
            // A deleted file fails and leaves the model empty, even though the read-ahead may
            // already hold its old contents.
            EXPECT_EQ(0, loaded.LoadPlaylist(loadPath.c_str()));
            EXPECT_TRUE(loaded.Entries().empty());
        } else {
            ASSERT_EQ(1, loaded.LoadPlaylist(loadPath.c_str()));
            EXPECT_EQ(Describe(expected), Describe(loaded));
        }
    }
}

TEST(PlaylistFile, EmptyPlaylistIsTheHeaderOnly)
{
    TempFolder folder;
    PlaylistModel empty;
    const std::string path = folder.File("empty.pl");
    ASSERT_EQ(1, empty.SavePlaylist(path.c_str()));
    const std::string text = ReadAll(path);
    // An empty model writes the 18 header lines and nothing after them.
    EXPECT_EQ(18, std::count(text.begin(), text.end(), '\n'));
    PlaylistModel loaded;
    // The target is filled first, so the load must overwrite every header value and clear the
    // entries to match the empty model.
    Fill(loaded);
    ASSERT_EQ(1, loaded.LoadPlaylist(path.c_str()));
    EXPECT_TRUE(loaded.Entries().empty());
    EXPECT_EQ(Describe(empty), Describe(loaded));
}

// Older layouts: each file as that version wrote it. The playlist holds
// values of its own before the load, to see which lines a version lacks.
TEST(PlaylistFile, OlderVersions)
{
    // Skin values and the fade and universal lengths a version lacks keep Fill's values. Missing
    // flags, however, come back as 0: version 1 gives "1000" although Fill set DetectInactivity
    // and AutoAdvance.
    TempFolder folder;
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"version 1: no fades, no skin, lengths in seconds",
         Crlf({"RORU", "Version=1", "Mode=1", "Individual Length=120", "skipped", "AutoRewind=1", "Song One.spc",
               "C:\\Music", "95", "skipped", "Song Two.spc", "C:\\Music\\Pack.zip\\Disc 1", "2000", "skipped"}),
         "mode 1 lengths 120/12/3725/99 flags 1000\n"
         "skin 0 1 [C:\\No Such Folder\\skin.bmp] 1 197121 16579578 200\n"
         "Song One.spc|Song One.spc|C:\\Music||||||||95|0|0210\n"
         "Song Two.spc|Song Two.spc|C:\\Music\\Pack.zip\\Disc 1||||||||959|0|1211\n"},
        {"version 5: a line after the version, randomize and inactivity",
         Crlf({"roru", "Version=5", "skipped", "Mode=2", "Individual Length=200", "skipped", "AutoRewind=0",
               "skipped", "Randomize=1", "DetectInactivity=1", "Only.spc", "E:\\Songs", "61", "skipped"}),
         "mode 2 lengths 200/12/3725/99 flags 0110\n"
         "skin 0 1 [C:\\No Such Folder\\skin.bmp] 1 197121 16579578 200\n"
         "Only.spc|Only.spc|E:\\Songs||||||||61|0|0210\n"},
        {"version 9: file names, tags without publisher, fades, skin without blending",
         Crlf({"RORU", "Version=9", "Mode=0", "Individual Length=150", "Individual Fade=8", "skipped",
               "AutoRewind=1", "skipped", "Randomize=0", "DetectInactivity=1", "UseSkin=0", "SkinLayout=0",
               "C:\\Skins\\old.bmp", "Shown Name", "file.spc", "C:\\Music", "Title", "Game", "Artist", "Dumper",
               "Date", "Comment", "185", "7", "skipped"}),
         "mode 0 lengths 150/8/3725/99 flags 1010\n"
         "skin 0 0 [C:\\Skins\\old.bmp] 1 197121 16579578 200\n"
         "Shown Name|file.spc|C:\\Music|Title|Game|Artist||Dumper|Date|Comment|185|7|0210\n"},
        {"version 11: time texts, universal values, blending, no publisher, no trailing line",
         Crlf({"RORU", "Version=11", "Mode=1", "Individual Length=2:30", "Individual Fade=10",
               "Universal Length=3:00", "Universal Fade=5", "AutoRewind=0", "Randomize=1", "DetectInactivity=0",
               "UseSkin=0", "SkinLayout=1", "", "BlendSkin=0", "BlendingColor=255", "TextColor=65280",
               "BlendingLevel=77", "A", "a.spc", "C:\\M", "T", "G", "Ar", "Du", "Da", "Co", "3:05", "10", "B",
               "b.spc", "C:\\M", "", "", "", "", "", "", "20:00", "2:00"}),
         "mode 1 lengths 150/10/180/5 flags 0100\n"
         "skin 0 1 [] 0 255 65280 77\n"
         "A|a.spc|C:\\M|T|G|Ar||Du|Da|Co|185|10|0210\n"
         "B|b.spc|C:\\M||||||||959|99|0211\n"},
        {"version 0, LF line ends",
         "RORU\nVersion=0\nMode=0\nIndividual Length=30\nx\nAutoRewind=0\nS.spc\nC:\\\n45\nx\n",
         "mode 0 lengths 30/12/3725/99 flags 0000\n"
         "skin 0 1 [C:\\No Such Folder\\skin.bmp] 1 197121 16579578 200\n"
         "S.spc|S.spc|C:\\||||||||45|0|0210\n"},
    };
    // Each case writes to the same path and loads into a freshly filled model, so nothing carries
    // over from the previous case.
    for (const auto& c : cases) {
        const std::string path = folder.File("old.pl");
        WriteText(path, c.text);
        PlaylistModel m;
        Fill(m);
        EXPECT_EQ(1, m.LoadPlaylist(path.c_str())) << c.name;
        EXPECT_EQ(c.expected, Describe(m)) << c.name;
        // A load of any accepted version leaves the playlist counted as saved.
        EXPECT_EQ(1, m.GetSaved()) << c.name;
    }
}

TEST(PlaylistFile, RefusedFilesLeaveThePlaylistAlone)
{
    TempFolder folder;
    // The shared start for the cases that get past the magic line and the version check.
    const std::string header12 = Crlf({"RORU", "Version=12"});
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"wrong magic", Crlf({"RORO", "Version=12", "Mode=0"})},
        {"version 13", Crlf({"RORU", "Version=13", "Mode=0", "Individual Length=1", "Individual Fade=1",
                             "Universal Length=1", "Universal Fade=1", "AutoRewind=0", "Randomize=0",
                             "DetectInactivity=0", "AutoAdvance=0", "UseSkin=0", "SkinLayout=0", "", "BlendSkin=0",
                             "BlendingColor=0", "TextColor=0", "BlendingLevel=0"})},
        {"negative version", Crlf({"RORU", "Version=-1", "Mode=0"})},
        {"mode 3", header12 + Crlf({"Mode=3", "Individual Length=1", "Individual Fade=1", "Universal Length=1",
                                    "Universal Fade=1", "AutoRewind=0", "Randomize=0", "DetectInactivity=0",
                                    "AutoAdvance=0", "UseSkin=0", "SkinLayout=0", "", "BlendSkin=0",
                                    "BlendingColor=0", "TextColor=0", "BlendingLevel=0"})},
        {"mode -1", Crlf({"RORU", "Version=1", "Mode=-1", "Individual Length=1", "x", "AutoRewind=0"})},
        {"header cut short", header12 + Crlf({"Mode=0", "Individual Length=1", "Individual Fade=1"})},
        {"empty file", ""},
        {"binary", std::string("\x00\xff\xfe\x01RORU\r\n", 9)},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File("bad.pl");
        WriteText(path, c.text);
        PlaylistModel m;
        Fill(m);
        // The file path and the unsaved state are changed first, so a refused load that reset
        // either of them would show.
        m.SetFilePath("C:\\Before.pl");
        m.SetSaved(0);
        const std::string before = Describe(m);
        RecordingObserver view;
        m.SetObserver(&view);
        EXPECT_EQ(0, m.LoadPlaylist(path.c_str())) << c.name;
        EXPECT_EQ(before, Describe(m)) << c.name;
        EXPECT_STREQ("C:\\Before.pl", m.GetFilePath()) << c.name;
        EXPECT_EQ(0, m.GetSaved()) << c.name;
        // No view call at all: a refused file is rejected before anything is cleared or redrawn.
        EXPECT_TRUE(view.calls.empty()) << c.name;
    }
    PlaylistModel m;
    // A missing file, an empty path and a null path each return 0 rather than failing in another
    // way.
    EXPECT_EQ(0, m.LoadPlaylist(folder.File("missing.pl").c_str()));
    EXPECT_EQ(0, m.LoadPlaylist(""));
    EXPECT_EQ(0, m.LoadPlaylist(nullptr));
}

TEST(PlaylistFile, CutFileKeepsTheCompleteBlocks)
{
    TempFolder folder;
    PlaylistModel source;
    Fill(source);
    const std::string path = folder.File("cut.pl");
    ASSERT_EQ(1, source.SavePlaylist(path.c_str()));
    const std::string text = ReadAll(path);
    // the third block begins after 18 + 24 lines; cut inside it and at its start
    size_t thirdBlock = 0;
    // After 42 line ends, thirdBlock is the offset just past the second entry's fade line, where
    // the third block begins.
    for (int lines = 0; lines < 18 + 24; ++lines) thirdBlock = text.find('\n', thirdBlock) + 1;
    // The three cuts fall 20 bytes into the third block, at its start, and one byte earlier, which
    // drops only the last LF and leaves "99\r". All three keep exactly the first two entries.
    for (size_t cut : {thirdBlock + 20, thirdBlock, thirdBlock - 1}) {
        WriteText(path, text.substr(0, cut));
        PlaylistModel m;
        ASSERT_EQ(1, m.LoadPlaylist(path.c_str())) << cut;
        ASSERT_EQ(2u, m.Entries().size()) << cut;
        EXPECT_STREQ("Shown", m.Entries()[1].displayName);
        // The fade of 99 is still read from the last line even when that line has no LF.
        EXPECT_EQ(99, m.Entries()[1].GetFadeSeconds()) << cut;
    }
}

// Every cut of a small file, and damaged bytes: the load never fails
// half-way, and a refused file leaves the playlist as it was.
TEST(PlaylistFile, DamagedFilesNeverHalfLoad)
{
    TempFolder folder;
    PlaylistModel source;
    Fill(source);
    const std::string path = folder.File("damaged.pl");
    ASSERT_EQ(1, source.SavePlaylist(path.c_str()));
    const std::string text = ReadAll(path);
    PlaylistModel before;
    Fill(before);
    // A universal length of 1 differs from the 3725 in the file, so a refused load that still
    // copied a header value would change the description.
    before.SetUniversalLength(1);
    const std::string unchanged = Describe(before);
    unsigned seed = 12345;
    // The first text.size() + 1 rounds load every prefix, from the empty file to the complete one.
    // The remaining 200 rounds load the full file with three bytes overwritten.
    for (size_t i = 0; i <= text.size() + 200; ++i) {
        std::string damaged;
        if (i <= text.size()) {
            damaged = text.substr(0, i);
        } else {
            damaged = text;
            for (int flips = 0; flips < 3; ++flips) {
                // A fixed seed and a linear congruential step give the same damage on every run.
                // Bits above 8 pick the position, and the top byte is the value written.
                seed = seed * 1103515245u + 12345u;
                damaged[(seed >> 8) % damaged.size()] = static_cast<char>(seed >> 24);
            }
        }
        WriteText(path, damaged);
        PlaylistModel m;
        Fill(m);
        m.SetUniversalLength(1);
        RecordingObserver view;  // a damaged skin line is reported here, not in a message box
        m.SetObserver(&view);
        const int result = m.LoadPlaylist(path.c_str());
        // Whatever the damage, the result is only 0 or 1, and a 0 must leave the model exactly as
        // it was before.
        ASSERT_TRUE(result == 0 || result == 1) << i;
        if (result == 0) {
            ASSERT_EQ(unchanged, Describe(m)) << i;
        } else {
            // An accepted damaged file is checked only against a bound on the entry count, not for
            // particular contents.
            ASSERT_LE(m.Entries().size(), 20u) << i;
        }
    }
}

TEST(PlaylistFile, LongLineIsCutWithoutShiftingTheRest)
{
    TempFolder folder;
    const std::string path = folder.File("long.pl");
    const std::string longName(300, 'N');
    // The display name has 300 characters, the title 400 and the skin path 260, all longer than
    // the fields that receive them.
    WriteText(path, Crlf({"RORU", "Version=12", "Mode=0", "Individual Length=1", "Individual Fade=1",
                          "Universal Length=1", "Universal Fade=1", "AutoRewind=0", "Randomize=0",
                          "DetectInactivity=0", "AutoAdvance=0", "UseSkin=0", "SkinLayout=0", std::string(260, 'S'),
                          "BlendSkin=0", "BlendingColor=0", "TextColor=0", "BlendingLevel=0", longName, "file.spc",
                          "C:\\M", std::string(400, 'T'), "G", "A", "P", "D", "Da", "C", "1:00", "5"}));
    PlaylistModel m;
    ASSERT_EQ(1, m.LoadPlaylist(path.c_str()));
    ASSERT_EQ(1u, m.Entries().size());
    const ListEntry& e = m.Entries()[0];
    // The 300-character name is cut to 259 and the 400-character title to 255, while the following
    // lines (file name, game, "1:00" read as 60, fade 5) still land in their own fields.
    EXPECT_EQ(longName.substr(0, 259), e.displayName);
    EXPECT_STREQ("file.spc", e.fileName);
    EXPECT_EQ(std::string(255, 'T'), e.tag.szTitle);
    EXPECT_STREQ("G", e.tag.szGame);
    EXPECT_EQ(60, e.GetSongSeconds());
    EXPECT_EQ(5, e.GetFadeSeconds());
    EXPECT_EQ(std::string(259, 'S'), m.GetSkin().GetFilePath());
}

TEST(PlaylistFile, LineBreaksInTextsDoNotShiftTheFile)
{
    TempFolder folder;
    PlaylistModel m;
    // This entry holds a lone CR in the name, CR LF in the title and a trailing LF in the comment,
    // and the skin path below holds an LF.
    ListEntry e = Song("Name\rwith CR.spc", "C:\\Music", "Line one\r\nLine two", 100, 5);
    e.SetComment("ends with LF\n");
    m.Add(e);
    m.Add(Song("After.spc", "C:\\Music", "After", 200, 6));
    m.GetSkin().SetFilePath("C:\\skin\n.bmp");
    const std::string path = folder.File("breaks.pl");
    ASSERT_EQ(1, m.SavePlaylist(path.c_str()));
    PlaylistModel loaded;
    ASSERT_EQ(1, loaded.LoadPlaylist(path.c_str()));
    ASSERT_EQ(2u, loaded.Entries().size());
    EXPECT_STREQ("Name with CR.spc", loaded.Entries()[0].displayName);
    // Each CR or LF is saved as a space, so CR LF becomes two spaces and every later line keeps
    // its place. The second entry's title and 200 seconds prove this.
    EXPECT_STREQ("Line one  Line two", loaded.Entries()[0].tag.szTitle);
    EXPECT_STREQ("ends with LF ", loaded.Entries()[0].tag.szComment);
    EXPECT_EQ(100, loaded.Entries()[0].GetSongSeconds());
    EXPECT_STREQ("After", loaded.Entries()[1].tag.szTitle);
    EXPECT_EQ(200, loaded.Entries()[1].GetSongSeconds());
    EXPECT_STREQ("C:\\skin .bmp", loaded.GetSkin().GetFilePath());
}

TEST(PlaylistFile, FailedSaveKeepsTheOldFile)
{
    TempFolder folder;
    PlaylistModel m;
    Fill(m);
    m.SetSaved(0);
    // A path in a missing folder, an empty path and the temporary folder itself all fail to save
    // and return 0.
    const std::string missingFolder = folder.Path() + "\\no such folder\\list.pl";
    EXPECT_EQ(0, m.SavePlaylist(missingFolder.c_str()));
    EXPECT_EQ(0, m.SavePlaylist(""));
    EXPECT_EQ(0, m.SavePlaylist(folder.Path().c_str()));  // a folder, not a file

    const std::string readOnly = folder.File("read-only.pl");
    WriteText(readOnly, "old contents");
    // The old file is marked read-only before the save attempt.
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0, m.SavePlaylist(readOnly.c_str()));
    // The read-only file keeps its old text, and no temporary file is left beside it.
    EXPECT_EQ("old contents", ReadAll(readOnly));
    EXPECT_EQ((std::vector<std::string>{"read-only.pl"}), folder.Contents());
    // After failed saves the model keeps the untitled name, stays unsaved and has no file name.
    EXPECT_STREQ(PlaylistModel::kUntitled, m.GetFilePath());
    EXPECT_EQ(0, m.GetSaved());
    EXPECT_EQ(0, m.HasFileName());

    // an ordinary old file is replaced as a whole
    const std::string writable = folder.File("writable.pl");
    // 100000 bytes is far more than the new playlist, so any "xxx" left over would mean the old
    // file was overwritten in place rather than replaced.
    WriteText(writable, std::string(100000, 'x'));
    ASSERT_EQ(1, m.SavePlaylist(writable.c_str()));
    EXPECT_EQ(0u, ReadAll(writable).find("RORU\r\n"));
    EXPECT_EQ(std::string::npos, ReadAll(writable).find("xxx"));
}

TEST(PlaylistFile, SkinIsLookedUpBesideThePlaylistAndFailuresReported)
{
    TempFolder folder;
    // An 8-by-8 bitmap is written beside the playlist. The stored skin path below points to a
    // folder that no longer exists, with the file name in a different case.
    testsupport::WriteBitmap(folder.File("skin.bmp"), 8, 8, [](int, int) { return RGB(10, 20, 30); });
    auto file = [](const std::string& skinPath) {
        return Crlf({"RORU", "Version=12", "Mode=0", "Individual Length=1", "Individual Fade=1", "Universal Length=1",
                     "Universal Fade=1", "AutoRewind=0", "Randomize=0", "DetectInactivity=0", "AutoAdvance=0",
                     "UseSkin=1", "SkinLayout=1", skinPath, "BlendSkin=0", "BlendingColor=0", "TextColor=0",
                     "BlendingLevel=0", "S", "s.spc", "C:\\", "", "", "", "", "", "", "", "1", "1"});
    };
    const std::string path = folder.File("skinned.pl");
    WriteText(path, file("C:\\Folder That Is Gone\\SKIN.BMP"));
    PlaylistModel m;
    RecordingObserver view;
    m.SetObserver(&view);
    ASSERT_EQ(1, m.LoadPlaylist(path.c_str()));
    // The skin is found beside the playlist file. The comparison ignores case, since the stored
    // name is in capitals.
    EXPECT_EQ(0, lstrcmpiA(folder.File("skin.bmp").c_str(), m.GetSkin().GetFilePath()));
    EXPECT_EQ(1, m.GetSkin().GetUse());
    // A picture width of 8 shows the bitmap was really loaded, not just its path replaced.
    EXPECT_EQ(8, m.GetSkin().GetPictureWidth());
    // Swapping in the found path does not mark the skin as changed.
    EXPECT_EQ(0, m.GetSkin().IsChanged());
    EXPECT_TRUE(view.problems.empty());

    WriteText(path, file("C:\\Folder That Is Gone\\missing.bmp"));
    view.calls.clear();
    ASSERT_EQ(1, m.LoadPlaylist(path.c_str()));
    // A skin found neither at its stored path nor beside the playlist is reported through the
    // observer, and the skin is switched off.
    EXPECT_EQ((std::vector<std::string>{"Failed to load skin file \"C:\\Folder That Is Gone\\missing.bmp\"."}),
              view.problems);
    EXPECT_EQ(0, m.GetSkin().GetUse());
    EXPECT_EQ(0, m.GetSkin().IsChanged());
    EXPECT_EQ(1u, m.Entries().size());  // the load went on
}

TEST(PlaylistFile, StatusPaneAndBusyStateAreRestored)
{
    TempFolder folder;
    FakeBusyHost host;
    // The previous host is kept and put back before the checks, so later tests see the usual host
    // even if an expectation fails.
    BusyHost* previous = GetBusyHost();
    SetBusyHost(&host);
    PlaylistModel m;
    const std::string path = folder.File("busy.pl");
    EXPECT_EQ(1, m.SavePlaylist(path.c_str()));
    EXPECT_EQ(1, m.LoadPlaylist(path.c_str()));
    WriteText(path, "not a playlist");
    EXPECT_EQ(0, m.LoadPlaylist(path.c_str()));
    EXPECT_EQ(0, m.SavePlaylist((folder.Path() + "\\missing\\x.pl").c_str()));
    SetBusyHost(previous);
    // Each save and load, including the refused load and the failed save, shows its text and then
    // "Ready", and the busy state ends cleared.
    EXPECT_EQ((std::vector<std::string>{"Saving playlist...", "Ready", "Loading playlist...", "Ready",
                                        "Loading playlist...", "Ready", "Saving playlist...", "Ready"}),
              host.shown);
    EXPECT_FALSE(host.busy);
}

TEST(PlaylistModel, SavedStateAndReset)
{
    PlaylistModel m;
    // A new model is named "Untitled.pl" and counts as saved.
    EXPECT_STREQ("Untitled.pl", m.GetFilePath());
    EXPECT_EQ(1, m.IsSaved());
    m.SetIndividualLength(m.GetIndividualLength());
    // Setting a value to what it already is does not clear the saved flag.
    EXPECT_EQ(1, m.GetSaved());  // the same value changes nothing
    m.SetIndividualLength(m.GetIndividualLength() + 1);
    EXPECT_EQ(0, m.GetSaved());
    // GetSaved is 0 here, but IsSaved still reports 1 because there are no entries to lose.
    EXPECT_EQ(1, m.IsSaved());  // nothing to save without entries

    ListEntry folder;
    folder.kind = EntryKind::Folder;
    // Adding a Folder entry returns 0, while adding a song returns 1 and marks the playlist as
    // needing a save.
    EXPECT_EQ(0, m.Add(folder));
    EXPECT_EQ(1, m.Add(Song("a.spc", "C:\\", "", 1, 1)));
    EXPECT_EQ(0, m.IsSaved());
    EXPECT_EQ(0, m.Entries()[0].listIndex);
    m.SetSaved(1);
    m.GetSkin().SetBlend(1);
    // Changing the skin makes IsSaved 0 again, even right after SetSaved(1).
    EXPECT_EQ(0, m.IsSaved());  // a changed skin needs saving

    // The reset clears the entries, goes back to the untitled name, marks the playlist saved and
    // clears the skin's changed state.
    m.ResetPlaylist();
    EXPECT_TRUE(m.Entries().empty());
    EXPECT_STREQ("Untitled.pl", m.GetFilePath());
    EXPECT_EQ(1, m.GetSaved());
    EXPECT_EQ(0, m.HasFileName());
    EXPECT_EQ(0, m.GetSkin().IsChanged());
}

TEST(PlaylistModel, SongsAreLookedForBesideTheProgramPlaylist)
{
    TempFolder folder;
    WriteText(folder.File("moved.spc"), "x");
    ListEntry song = Song("moved.spc", "C:\\Folder That Is Gone", "", 1, 1);
    char path[MAX_PATH];
    PlaylistModel m;
    // Registers m as the program's playlist, the one whose folder is searched when a song's own
    // folder is gone.
    PlaylistModel::SetProgramPlaylist(&m);
    // Before m has been saved it has no folder, so the song cannot be found.
    EXPECT_EQ(0, song.ResolvePlayablePath(path, sizeof(path)));
    ASSERT_EQ(1, m.SavePlaylist(folder.File("list.pl").c_str()));
    // Once m is saved into the temporary folder, the song is found there, beside list.pl.
    EXPECT_EQ(1, song.ResolvePlayablePath(path, sizeof(path)));
    EXPECT_EQ(folder.File("moved.spc"), path);
    song.ReleasePlayableCopy();
    PlaylistModel::SetProgramPlaylist(nullptr);
    // With no program playlist registered, the lookup fails again.
    EXPECT_EQ(0, song.ResolvePlayablePath(path, sizeof(path)));
    // The file is unchanged after ReleasePlayableCopy.
    EXPECT_TRUE(ReadAll(folder.File("moved.spc")) == "x");  // a song on disk is never deleted
}

// Not a pass mark: prints how long the large cases take here.
TEST(PlaylistMeasurements, FiftyThousandEntries)
{
    TempFolder folder;
    PlaylistModel m;
    m.Entries().reserve(50000);
    char name[64], title[64];
    for (int i = 0; i < 50000; ++i) {
        std::snprintf(name, sizeof(name), "Song %05d.spc", i);
        // 7919 shares no factor with 50000, so (i * 7919) % 50000 visits every number from 0 to
        // 49999 once, in scattered order. For example, i = 0 gives "a Title 0" and i = 1 gives
        // "The Title 7919".
        std::snprintf(title, sizeof(title), "%s Title %d", (i % 3) ? "The" : "a", (i * 7919) % 50000);
        ListEntry e = Song(name, "C:\\Music\\Some Game\\Disc 1", title, i % 900, i % 90);
        e.SetGame("Some Game");
        e.SetArtist("Some Composer");
        m.Add(e);
    }
    const std::string path = folder.File("large.pl");
    using Clock = std::chrono::steady_clock;
    // Returns the milliseconds elapsed since a given start, as a double.
    auto ms = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };
    auto start = Clock::now();
    ASSERT_EQ(1, m.SavePlaylist(path.c_str()));
    const double save = ms(start);
    PlaylistModel loaded;
    start = Clock::now();
    ASSERT_EQ(1, loaded.LoadPlaylist(path.c_str()));
    const double load = ms(start);
    ASSERT_EQ(50000u, loaded.Entries().size());
    std::vector<const ListEntry*> items;
    for (const ListEntry& e : loaded.Entries()) items.push_back(&e);
    start = Clock::now();
    // The sort uses pointers, so entries are not moved, and only the Title comparison is timed.
    std::sort(items.begin(), items.end(), [](const ListEntry* a, const ListEntry* b) {
        return CompareEntries(*a, *b, "Title", true) < 0;
    });
    const double sort = ms(start);
    // Every neighbouring pair compares as less than or equal, so the comparison gives a consistent
    // order over all 50000 entries.
    for (size_t i = 1; i < items.size(); ++i) ASSERT_LE(CompareEntries(*items[i - 1], *items[i], "Title", true), 0);
    // Prints the file size and the three times. The test checks only that the operations succeed
    // and the order holds, not how fast they run.
    std::printf("50000 entries (%u bytes): save %.0f ms, load %.0f ms, sort by Title %.0f ms\n",
                static_cast<unsigned>(ReadAll(path).size()), save, load, sort);
}
