// The cell editor on a real list view under Wine: committing and dropping
// text, walking the cells with Tab in display order, and the ways it ends
// (focus loss, scrolling, sorting, its own commit closing it).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListViewTestSupport.h"

using listtest::Song;

namespace {

// Key-down as the message loop delivers it, with modifier keys held.
void Press(HWND window, UINT key, bool shift = false, bool control = false)
{
    // Press copies the whole keyboard state and sets only Shift and Control to the requested held
    // or released state, so the editor's key-state checks see exactly the modifiers a case asks
    // for.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageA(window, WM_KEYDOWN, key, 1);
    // Tab is the only key that also gets its character, as TranslateMessage would deliver it, and
    // only while the window still exists, since the key-down may already have closed the editor.
    if (key == VK_TAB && IsWindow(window)) SendMessageA(window, WM_CHAR, '\t', 1);
    // Both modifiers are released afterwards whatever was asked, so one press's Shift or Control
    // never carries into the next.
    keys[VK_SHIFT] = 0;
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

void Type(HWND window, const std::string& text)
{
    // Only WM_CHAR is sent, with no key-down; going through unsigned char keeps bytes above 127
    // from sign-extending into a huge WPARAM. An empty string sends nothing, which the untyped
    // cases rely on.
    for (char c : text) SendMessageA(window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

std::string Text(HWND window)
{
    // At most 599 characters come back, enough for the 255-character limit checked later.
    char text[600] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// The fixture builds a view with three shown columns and three songs, plus a second control
// outside the view to take the focus away.
class Editor : public listtest::ViewFixture
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, so the view and its parent exist before the columns are
        // set.
        ViewFixture::SetUp();
        // Shown: Title, Game, Length, in display order Length, Title, Game.
        ColumnInfo* table = theApp.settings.playlistColumns;
        // Every column is hidden first, so only the three set below are shown.
        for (int i = 0; i < kColumnTableSize; ++i) table[i].visible = 0;
        table[1] = ColumnInfo{"Title", 120, 1, 1};
        table[2] = ColumnInfo{"Game", 120, 2, 1};
        table[8] = ColumnInfo{"Length", 80, 0, 1};
        Columns();
        // With Length given 0, Title 1 and Game 2 in the third field, the shown order must come
        // out as Length, Title, Game before any test runs.
        ASSERT_EQ((std::vector<std::string>{"Length", "Title", "Game"}), listtest::ShownNames(view));
        // The lengths are 61, 62 and 63 seconds, so row 0 shows its length as "1:01".
        Fill({Song("one", "G1", 61), Song("two", "G2", 62), Song("three", "G3", 63)});
        other_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 500, 10, 60, 20, parent.Window(), nullptr,
                                 listtest::Module(), nullptr);
        // The focus starts on the view, so the tests can check that the editor takes it and hands
        // it back.
        SetFocus(view.Window());
    }
    // Edit gives null while nothing is being edited, so a test never holds a stale handle;
    // otherwise it finds the editor as the view's child with the editor's id.
    HWND Edit() { return view.IsEditing() ? GetDlgItem(view.Window(), MyListView::kEditorId) : nullptr; }
    int Column(const char* name) { return view.ColumnIndex(name); }
    // Where the editor stands: item and column name.
    std::pair<int, std::string> At()
    {
        char name[64] = "";
        // The column index is turned into a name, so the expected positions are written as names
        // rather than indexes.
        view.GetColumnName(view.Editor().GetColumn(), name, sizeof(name));
        return {view.Editor().GetItem(), name};
    }

    HWND other_ = nullptr;
};

}  // namespace

TEST_F(Editor, OpensOnTheCellWithItsTextSelected)
{
    view.BeginEdit(1, Column("Title"));
    ASSERT_TRUE(view.IsEditing());
    HWND edit = Edit();
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(edit, GetFocus());
    EXPECT_EQ("two", Text(edit));
    // EM_GETSEL fills both ends; 0 to 3 means all of "two" is selected.
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(3u, end);
    EXPECT_TRUE(theApp.AcceleratorsSuspended());
    // exactly over the cell's label
    RECT cell{};
    // On input LVM_GETSUBITEMRECT takes the subitem in top and the kind of rectangle in left.
    cell.top = Column("Title");
    cell.left = LVIR_LABEL;
    SendMessageA(view.Window(), LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
    RECT placed{};
    GetWindowRect(edit, &placed);
    // The editor's screen rectangle is mapped into the view's client coordinates, the same space
    // as the subitem rectangle.
    MapWindowPoints(nullptr, view.Window(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(cell.left, placed.left);
    EXPECT_EQ(cell.top, placed.top);
    EXPECT_EQ(cell.right, placed.right);
    EXPECT_EQ(cell.bottom, placed.bottom);
    // the view's font
    EXPECT_EQ(SendMessageA(view.Window(), WM_GETFONT, 0, 0), SendMessageA(edit, WM_GETFONT, 0, 0));
    // Another BeginEdit closes this one without committing.
    Type(edit, "x");
    view.BeginEdit(2, Column("Game"));
    EXPECT_TRUE(view.edits.empty());
    EXPECT_EQ("G3", Text(Edit()));
    // Escape ends editing, the accelerators resume, and the focus goes back to the view.
    Press(Edit(), VK_ESCAPE);
    EXPECT_FALSE(view.IsEditing());
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
    EXPECT_EQ(view.Window(), GetFocus());
}

TEST_F(Editor, EnterEscapeAndTypedText)
{
    // Enter with text equal to the old title counts as unchanged, so no edit is recorded.
    const struct Case {
        const char* what;
        std::string typed;  // replaces the selected text; empty: nothing typed
        UINT key;
        bool edited;
        const char* title;
    } cases[] = {
        {"Enter unchanged", "", VK_RETURN, false, "two"},
        {"Enter after typing the same text", "two", VK_RETURN, false, "two"},
        {"Escape after typing", "changed", VK_ESCAPE, false, "two"},
        {"Enter after typing", "changed", VK_RETURN, true, "changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The title and the edit list are reset each case, so no case depends on the one before.
        view.GetEntry(1)->SetTitle("two");
        view.edits.clear();
        view.BeginEdit(1, Column("Title"));
        ASSERT_TRUE(view.IsEditing());
        Type(Edit(), c.typed);
        Press(Edit(), c.key);
        EXPECT_FALSE(view.IsEditing());
        EXPECT_FALSE(theApp.AcceleratorsSuspended());
        EXPECT_EQ(c.edited ? 1u : 0u, view.edits.size());
        EXPECT_STREQ(c.title, view.GetEntry(1)->tag.szTitle);
        // Both the entry and the text the list shows must agree.
        EXPECT_EQ(c.title, listtest::ItemText(view.Window(), 1, Column("Title")));
    }
}

TEST_F(Editor, TabWalksTheCellsInDisplayOrder)
{
    // display order: Length, Title, Game; three rows
    const struct Case {
        const char* what;
        int item;
        const char* column;
        bool shift;
        bool control;
        int toItem;
        const char* toColumn;
    } cases[] = {
        {"Tab", 0, "Length", false, false, 0, "Title"},
        {"Tab to the next row", 1, "Game", false, false, 2, "Length"},
        {"Tab from the last cell wraps to the first", 2, "Game", false, false, 0, "Length"},
        {"Shift+Tab", 1, "Title", true, false, 1, "Length"},
        {"Shift+Tab to the row above", 1, "Length", true, false, 0, "Game"},
        {"Shift+Tab from the first cell wraps to the last", 0, "Length", true, false, 2, "Game"},
        {"Ctrl+Tab", 0, "Title", false, true, 1, "Title"},
        {"Ctrl+Tab wraps to the first row", 2, "Title", false, true, 0, "Title"},
        {"Ctrl+Shift+Tab wraps to the last row", 0, "Game", true, true, 2, "Game"},
    };
    // Each case opens a fresh editor and ends with Escape, so moving with Tab never records an
    // edit. For example, Tab from row 1 Game, the last shown column, goes to row 2 Length;
    // Ctrl+Tab keeps the column and moves one row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.BeginEdit(c.item, Column(c.column));
        ASSERT_TRUE(view.IsEditing());
        Press(Edit(), VK_TAB, c.shift, c.control);
        ASSERT_TRUE(view.IsEditing());
        EXPECT_EQ(std::make_pair(c.toItem, std::string(c.toColumn)), At());
        char expected[64];
        view.CellText(c.toItem, Column(c.toColumn), expected, sizeof(expected));
        EXPECT_EQ(expected, Text(Edit()));  // the Tab character went nowhere
        Press(Edit(), VK_ESCAPE);
    }
    EXPECT_TRUE(view.edits.empty());
}

TEST_F(Editor, LengthTypedAsMinutesAndSecondsThenTab)
{
    view.BeginEdit(0, Column("Length"));
    // 61 seconds shows as one minute and one second.
    EXPECT_EQ("1:01", Text(Edit()));
    // "3:30" replaces the selection; Tab commits it as 3 × 60 + 30 = 210 seconds and moves to
    // Title on the same row.
    Type(Edit(), "3:30");
    Press(Edit(), VK_TAB);
    EXPECT_EQ(210, view.GetEntry(0)->GetSongSeconds());
    ASSERT_EQ(1u, view.edits.size());
    EXPECT_EQ("Length", view.edits[0].column);
    EXPECT_EQ(std::make_pair(0, std::string("Title")), At());
    EXPECT_EQ("3:30", listtest::ItemText(view.Window(), 0, Column("Length")));
    // typed past the limit: cut at 255
    Type(Edit(), std::string(300, 'q'));
    EXPECT_EQ(255u, Text(Edit()).size());
    Press(Edit(), VK_RETURN);
    // The Tab above left the editor on Title, so Enter commits the 255 characters there.
    EXPECT_EQ(std::string(255, 'q'), view.GetEntry(0)->tag.szTitle);
}

TEST_F(Editor, EndsAndCommitsWhenTheListMovesOrLosesIt)
{
    const struct Case {
        const char* what;
        void (*end)(listtest::TestView& view, HWND other);
    } cases[] = {
        {"focus loss", [](listtest::TestView&, HWND other) { SetFocus(other); }},
        {"scrolling",
         [](listtest::TestView& view, HWND) { SendMessageA(view.Window(), WM_VSCROLL, SB_LINEDOWN, 0); }},
        {"wheel",
         [](listtest::TestView& view, HWND) {
             SendMessageA(view.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(50, 50));
         }},
        {"header click", [](listtest::TestView& view, HWND) { view.OnHeaderClick(view.ColumnIndex("Game")); }},
        {"sort", [](listtest::TestView& view, HWND) { view.SortBy("Title", 1); }},
        {"bulk change", [](listtest::TestView& view, HWND) { view.SetRedraw(FALSE); }},
        {"columns made anew", [](listtest::TestView& view, HWND) { view.CreateColumns(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Redrawing is switched back on, undoing the bulk-change case of the pass before.
        view.SetRedraw(TRUE);
        view.GetEntryOfItem(2)->SetGame("G3");  // (a sort may have put another entry there)
        view.edits.clear();
        SetFocus(view.Window());
        view.BeginEdit(2, Column("Game"));
        ASSERT_TRUE(view.IsEditing());
        Type(Edit(), "new game");
        // The entry is taken before the ending step, because a sort can move it off item 2; the
        // commit is checked on the entry itself.
        const ListEntry* edited = view.GetEntryOfItem(2);
        // Each way of ending must close the editor and commit exactly once.
        c.end(view, other_);
        EXPECT_FALSE(view.IsEditing());
        EXPECT_FALSE(theApp.AcceleratorsSuspended());
        EXPECT_EQ(1u, view.edits.size());
        EXPECT_STREQ("new game", edited->tag.szGame);
    }
    view.SetRedraw(TRUE);

    // The view going takes the editor along; the keys work again.
    view.BeginEdit(0, Column("Title"));
    ASSERT_TRUE(theApp.AcceleratorsSuspended());
    // Destroying the view must end the editing and resume the accelerators as well.
    DestroyWindow(view.Window());
    EXPECT_FALSE(view.IsEditing());
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
}

TEST_F(Editor, ItsOwnCommitNeitherRepeatsNorOutlivesTheCell)
{
    // A commit that takes the focus away (as a message box does) is not
    // handed over a second time.
    view.onEdit = [this] { SetFocus(other_); };
    view.BeginEdit(0, Column("Title"));
    Type(Edit(), "first");
    Press(Edit(), VK_RETURN);
    EXPECT_EQ(1u, view.edits.size());
    EXPECT_FALSE(view.IsEditing());
    EXPECT_STREQ("first", view.GetEntry(0)->tag.szTitle);

    // A Tab whose commit closed the editor (the list was rebuilt) stops there.
    view.edits.clear();
    // This commit sorts, which closes the editor, so the Tab must not open the next cell.
    view.onEdit = [this] { view.SortBy("Game", 0); };
    SetFocus(view.Window());
    view.BeginEdit(0, Column("Title"));
    Type(Edit(), "second");
    Press(Edit(), VK_TAB);
    EXPECT_EQ(1u, view.edits.size());
    EXPECT_FALSE(view.IsEditing());
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
    view.onEdit = nullptr;

    // The item now shows another entry, or is gone: the text is dropped.
    view.SortBy("Title", 1);
    const struct {
        const char* what;
        void (*change)(HWND view);
    } changes[] = {
        {"items reordered under the editor",
         [](HWND window) {
             // The rows are reordered by their lParam, largest first, behind the editor, so row 0
             // need not show the entry it opened on.
             SendMessageA(window, LVM_SORTITEMS, 0,
                          reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) -> int {
                              return static_cast<int>(b - a);
                          }));
         }},
        {"items deleted under the editor", [](HWND window) { SendMessageA(window, LVM_DELETEALLITEMS, 0, 0); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> titles;
        // The titles are recorded first, to show that the Enter after the change wrote into no
        // entry.
        for (int i = 0; i < view.GetEntryCount(); ++i) titles.emplace_back(view.GetEntry(i)->tag.szTitle);
        view.edits.clear();
        SetFocus(view.Window());
        view.BeginEdit(0, Column("Title"));
        ASSERT_TRUE(view.IsEditing());
        Type(Edit(), "lost");
        c.change(view.Window());
        Press(Edit(), VK_RETURN);
        EXPECT_TRUE(view.edits.empty());
        for (int i = 0; i < view.GetEntryCount(); ++i) EXPECT_EQ(titles[i], view.GetEntry(i)->tag.szTitle);
        EXPECT_FALSE(theApp.AcceleratorsSuspended());
    }

    // Nothing to edit: no items, no shown columns, rows or columns outside.
    view.BeginEdit(0, 0);
    EXPECT_FALSE(view.IsEditing());
    view.InsertItems(-1, -1);
    // Row -1, row 3 (there are three rows), column 3 and column -1 all lie outside and must open
    // nothing.
    for (auto cell : {std::make_pair(-1, 0), std::make_pair(3, 0), std::make_pair(0, 3), std::make_pair(0, -1)}) {
        view.BeginEdit(cell.first, cell.second);
        EXPECT_FALSE(view.IsEditing()) << cell.first << "," << cell.second;
    }
    // Every column is hidden and the columns are rebuilt, so no cell is shown to edit.
    for (int i = 0; i < kColumnTableSize; ++i) view.Columns()[i].visible = 0;
    view.CreateColumns();
    view.BeginEdit(0, 0);
    EXPECT_FALSE(view.IsEditing());
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
}
