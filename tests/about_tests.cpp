// The About box under Wine: the statistics text byte for byte, the core
// version line, the links (colours, the shortcut each opens through the
// shell, a missing one), and GDI objects over repeated openings.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "app/ShellServices.h"
#include "config/AboutDialog.h"
#include "resource.h"

using pltest::DialogAnswers;

namespace {

// One song's tag values for EntryOf; seconds and fade are whole seconds, and the statistics count
// the length plus the fade.
struct Row {
    const char* game;
    const char* artist;
    const char* publisher;
    const char* dumper;
    int seconds;
    int fade;
};

// Every entry gets the title "t", so only the game, artist, publisher, dumper, length and fade
// differ between rows.
ListEntry EntryOf(const Row& row)
{
    ListEntry e = listtest::Song("t", row.game, row.seconds);
    e.SetArtist(row.artist);
    e.SetPublisher(row.publisher);
    e.SetDumper(row.dumper);
    e.SetFadeSeconds(row.fade);
    return e;
}

// The expected text: a tab before each colon, CRLF between lines and none after the last, so a
// stray newline or space makes the comparison fail.
std::string Statistics(unsigned total, unsigned shown, const char* length, const char* average, unsigned games,
                       unsigned artists, unsigned publishers, unsigned dumpers)
{
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "Total songs in playlist\t: %u\r\nTotal songs displayed\t: %u\r\nTotal length of songs\t: %s\r\n"
                  "Average length of songs\t: %s\r\nNumber of different games\t: %u\r\n"
                  "Number of different artists\t: %u\r\nNumber of different publishers\t: %u\r\n"
                  "Number of different dumpers\t: %u",
                  total, shown, length, average, games, artists, publishers, dumpers);
    return text;
}

}  // namespace

// An empty playlist must print "0" for both times, so the average never divides by zero. Games and
// artists count without case (Star Quest and STAR QUEST are one game) but dumpers with it (abc and
// ABC are two). Empty tags count as one value: "", "" and "G" give two games. Times: 130 + 190 +
// 60 = 380 s = 6:20, and 380 / 3 = 126 s = 2:06 after truncation.
TEST(AboutStatistics, ExactTextForEachPlaylist)
{
    const struct Case {
        const char* name;
        std::vector<Row> rows;
        std::string expected;
    } cases[] = {
        {"empty playlist", {}, Statistics(0, 0, "0", "0", 0, 0, 0, 0)},
        {"games without case, dumpers with it",
         {{"Star Quest", "Ann", "P", "abc", 0, 0}, {"STAR QUEST", "ann", "p", "ABC", 0, 0}},
         Statistics(2, 2, "0", "0", 1, 1, 1, 2)},
        {"an empty text is one value",
         {{"", "", "", "", 0, 0}, {"", "", "", "", 0, 0}, {"G", "", "", "", 0, 0}},
         Statistics(3, 3, "0", "0", 2, 1, 1, 1)},
        {"length plus fade, integer average",
         {{"a", "", "", "", 120, 10}, {"b", "", "", "", 180, 10}, {"c", "", "", "", 60, 0}},
         Statistics(3, 3, "6:20", "2:06", 3, 1, 1, 1)},
    };
    // `shown` holds pointers into `entries`, which is complete before they are taken and never
    // grows afterwards, so the pointers stay valid.
    for (const Case& c : cases) {
        std::vector<ListEntry> entries;
        for (const Row& row : c.rows) entries.push_back(EntryOf(row));
        std::vector<const ListEntry*> shown;
        for (const ListEntry& e : entries) shown.push_back(&e);
        EXPECT_EQ(c.expected, BuildPlaylistStatistics(entries.size(), shown)) << c.name;
    }

    // The longest tag times: 501 songs of 4 294 967 s pass the 32-bit range,
    // which the total then shows; the average stays exact.
    std::vector<ListEntry> longSongs(501, EntryOf({"g", "a", "p", "d", 0, 0}));
    // Each tag holds 0xFFFFFFFF ms, about 4 294 967 s. The expected average is 49×86400 + 17×3600
    // + 2×60 + 47 = 4 294 967 s. The expected total, 24855:03:14:07, is 2 147 483 647 s written as
    // days:hours:minutes:seconds.
    for (ListEntry& e : longSongs) e.tag.uSong_ms = 0xFFFFFFFFu;
    std::vector<const ListEntry*> shown;
    for (const ListEntry& e : longSongs) shown.push_back(&e);
    EXPECT_EQ(Statistics(501, 501, "24855:03:14:07", "49:17:02:47", 1, 1, 1, 1),
              BuildPlaylistStatistics(longSongs.size(), shown));
}

TEST(AboutStatistics, CoreVersionLine)
{
    // Each whole line is compared, including the text for a zero value.
    EXPECT_EQ("SPCCORE.DLL Version: 1.0", FormatCoreVersion(0x00010000u));
    EXPECT_EQ("SPCCORE.DLL Version: 2.Aa", FormatCoreVersion(0x00020A61u));
    EXPECT_EQ("SPCCORE.DLL Version: 0.0", FormatCoreVersion(0));
}

namespace {

// Live GDI objects of this process: the handle values Wine gives them lie in
// 1..0xFFFF.
int LiveGdiObjects()
{
    // Every object in the process is counted, the fixture's own included, so callers compare a
    // count before and after rather than expecting a fixed number.
    int count = 0;
    for (uintptr_t value = 1; value <= 0xFFFF; ++value)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(value))) ++count;
    return count;
}

// Runs each step once the About box is up (and no box covers it), from a
// timer of this thread; the last step should close it.
std::vector<std::function<void(HWND)>> g_steps;

// Does nothing until the About box exists, is enabled and a step remains. A modal message box
// owned by the About box disables it, so a step never runs while such a box is up. Only one step
// runs per tick.
void CALLBACK RunAboutStep(HWND, UINT, UINT_PTR, DWORD)
{
    HWND about = FindWindowA("#32770", "About Velmora");
    if (!about || !IsWindowEnabled(about) || g_steps.empty()) return;
    auto step = g_steps.front();
    g_steps.erase(g_steps.begin());
    step(about);
}

// The buffer starts empty, so a missing control or a failed read gives "".
std::string Text(HWND dialog, int control)
{
    char text[2048] = "";
    GetDlgItemTextA(dialog, control, text, sizeof(text));
    return text;
}

// The ink a link is drawn in (normal or pressed): the dialog draws the
// button into a bitmap of ours.
COLORREF LinkInk(HWND dialog, int control, bool pressed)
{
    HWND link = GetDlgItem(dialog, control);
    RECT r{};
    GetClientRect(link, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap has the link's client size, so the whole button is drawn into it.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(control);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = pressed ? ODS_SELECTED : 0;
    item.hwndItem = link;
    item.hDC = dc;
    item.rcItem = r;
    // The dialog's own owner-draw handler paints the link into our memory DC, so the ink can be
    // read without touching the screen.
    SendMessageA(dialog, WM_DRAWITEM, static_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&item));
    COLORREF found = CLR_INVALID;
    // Scans column by column from the left and stops at the first pure blue or pure red pixel. The
    // result stays CLR_INVALID when neither colour appears.
    for (int x = 0; x < r.right && found == CLR_INVALID; ++x)
        for (int y = 0; y < r.bottom; ++y) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == RGB(0, 0, 255) || c == RGB(255, 0, 0)) {
                found = c;
                break;
            }
        }
    // The old bitmap goes back into the DC first, so ours is not deleted while it is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return found;
}

class AboutTest : public pltest::PlaylistFixture
{
protected:
    // The timer is set before the modal Run, so the steps fire inside the dialog's own message
    // loop on this thread. It is killed afterwards so RunAboutStep cannot fire during later tests.
    // The dialog's result is returned.
    INT_PTR Run(std::vector<std::function<void(HWND)>> steps)
    {
        g_steps = std::move(steps);
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &RunAboutStep);
        AboutDialog dialog(view);
        const INT_PTR result = dialog.Run(&parent);
        KillTimer(nullptr, timer);
        return result;
    }
    void TearDown() override
    {
        // Puts back the default core-info query before the base teardown, so a failing query set
        // by one test does not reach the next.
        AboutDialog::SetCoreInfoQuery(nullptr);
        pltest::PlaylistFixture::TearDown();
    }
};

// A core-info query that always fails, which drives the dialog down its error path.
BOOL WINAPI FailingCoreInfo(UINT*, UINT*, UINT*) { return FALSE; }

}  // namespace

TEST_F(AboutTest, ShowsTheShownRowsVersionAndLinks)
{
    const Row rows[] = {{"Star Quest", "A", "P", "abc", 120, 10},
                        {"Other", "B", "Q", "abc", 180, 10},
                        {"STAR QUEST", "a", "p", "ABC", 60, 0},
                        {"Hidden", "C", "R", "xyz", 300, 0}};
    for (const Row& row : rows) ASSERT_EQ(1, view.Add(EntryOf(row), -1));
    // A filter shows entries 0, 1 and 2 only.
    ListView_DeleteAllItems(Window());
    // Only entries 2, 0 and 1 become items, so Hidden counts in the total (4) but not in what is
    // shown (3). Shown: games Star Quest/STAR QUEST/Other give 2; artists A/a/B give 2; publishers
    // P/p/Q give 2; dumpers abc/abc/ABC give 2. Times are 380 s = 6:20 and 126 s = 2:06.
    ASSERT_EQ(1, view.InsertEntryItems({2, 0, 1}));

    std::string version, statistics, captions;
    COLORREF ink = 0, pressedInk = 0;
    EXPECT_EQ(IDOK, Run({[&](HWND d) {
        version = Text(d, IDC_ABOUT_CORE_VERSION);
        statistics = Text(d, IDC_ABOUT_STATISTICS);
        for (int id : {IDC_ABOUT_HOMEPAGE, IDC_ABOUT_EMAIL, IDC_ABOUT_SPC_ARCHIVE, IDC_ABOUT_VERERAR})
            captions += Text(d, id) + "|";
        ink = LinkInk(d, IDC_ABOUT_HOMEPAGE, false);
        pressedInk = LinkInk(d, IDC_ABOUT_VERERAR, true);
        // Posted rather than sent, so the step returns before the dialog closes.
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    }}));
    UINT core = 0, minimum = 0, options = 0;
    // The expected line comes from the real query, not a fixed version.
    ASSERT_TRUE(Tessiva_GetCoreInfo(&core, &minimum, &options));
    EXPECT_EQ(FormatCoreVersion(core), version);
    EXPECT_EQ(Statistics(4, 3, "6:20", "2:06", 2, 2, 2, 2), statistics);
    // Captions from the shortcuts built beside the program.
    EXPECT_EQ("velmora.example.org|orvane@example.org|Goto Kestrin's Domain SPC Archive|vererar.example.com|",
              captions);
    // A link is drawn blue normally and red while pressed.
    EXPECT_EQ(RGB(0, 0, 255), ink);
    EXPECT_EQ(RGB(255, 0, 0), pressedInk);
}

TEST_F(AboutTest, LinksOpenTheirShortcutsAndAMissingOneIsReported)
{
    testsupport::TempFolder scratch;
    testsupport::ShortcutRecorder recorder(scratch.File("opened.txt"));
    // One at a time: recorders writing at once would lose lines.
    EXPECT_EQ(IDOK, Run({[&](HWND d) {
        size_t clicked = 0;
        for (int id : {IDC_ABOUT_HOMEPAGE, IDC_ABOUT_EMAIL, IDC_ABOUT_SPC_ARCHIVE, IDC_ABOUT_VERERAR}) {
            SendDlgItemMessageA(d, id, BM_CLICK, 0, 0);
            // Waits until that many lines are recorded before the next click, so two recorder
            // commands never append at the same time.
            recorder.Wait(++clicked);
        }
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    }}));
    const std::string folder = GetProgramFolder();
    const std::vector<std::string> expected = {
        folder + "Velmora Homepage.url", folder + "EMail Orvane.url", folder + "Kestrin's Domain SPC Archive.url",
        folder + "VERErar Homepage.url"};
    EXPECT_EQ(expected, recorder.Wait(4));

    // One shortcut gone: a message, and the dialog stays open.
    const std::string gone = folder + "VERErar Homepage.url";
    const std::string kept = scratch.File("kept.url");
    // Moving the shortcut away makes the next click fail. It is moved back after the block.
    ASSERT_TRUE(MoveFileA(gone.c_str(), kept.c_str()));
    std::string afterBox;
    {
        // The About box itself is left alone; only the error box that appears over it gets OK.
        DialogAnswers answers({DialogAnswers::Press(IDOK)}, "About Velmora");
        // The click is posted so the first step returns before the error box opens. The second
        // step runs only after that box is answered and the About box is enabled again.
        EXPECT_EQ(IDOK, Run({[&](HWND d) { PostMessageA(GetDlgItem(d, IDC_ABOUT_VERERAR), BM_CLICK, 0, 0); },
                             [&](HWND d) {
                                 afterBox = IsWindowVisible(d) ? "open" : "closed";
                                 PostMessageA(d, WM_COMMAND, IDOK, 0);
                             }}));
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_EQ("Failed to open URL file.", answers.Texts()[0]);
    }
    ASSERT_TRUE(MoveFileA(kept.c_str(), gone.c_str()));
    EXPECT_EQ("open", afterBox);
}

TEST_F(AboutTest, AFailedVersionQueryIsReportedAndObjectsStayFlat)
{
    AboutDialog::SetCoreInfoQuery(&FailingCoreInfo);
    std::string version;
    {
        DialogAnswers answers({DialogAnswers::Press(IDOK)}, "About Velmora");
        EXPECT_EQ(IDOK, Run({[&](HWND d) {
            version = Text(d, IDC_ABOUT_CORE_VERSION);
            PostMessageA(d, WM_COMMAND, IDOK, 0);
        }}));
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_EQ("Failed to get version information for SPCCORE.DLL.", answers.Texts()[0]);
    }
    // When the query fails, the version line falls back to 0.0.
    EXPECT_EQ("SPCCORE.DLL Version: 0.0", version);

    AboutDialog::SetCoreInfoQuery(nullptr);
    auto openOnce = [&] { Run({[](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); }}); };
    // One opening happens before the count, so objects created once on the first opening are not
    // counted as growth.
    openOnce();
    const int before = LiveGdiObjects();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 20; ++i) openOnce();
    // Twenty more openings may leave at most two objects beyond the baseline.
    EXPECT_LE(LiveGdiObjects(), before + 2);
}
