// Shared by the list view and cell editor tests: a parent window that hands
// the view's notifications on as the main window does, a view that opens its
// protected switches, entries, and a guard for the settings the view uses.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "framework/WindowObject.h"
#include "listctl/MyEdit.h"
#include "listctl/MyListView.h"

namespace listtest {

inline HINSTANCE Module() { return GetModuleHandleA(nullptr); }

// A top-level window that forwards WM_NOTIFY to the view, like the main window.
class ParentWindow : public WindowObject
{
public:
    ~ParentWindow() override
    {
        if (IsWindow(GetHandle(this))) DestroyWindow(GetHandle(this));
    }
    bool Make(RECT rect = {40, 40, 640, 440})
    {
        static const char* const kClass = "ListViewTestParent";
        WNDCLASSA description{};
        if (!GetClassInfoA(Module(), kClass, &description)) {
            description.lpfnWndProc = ObjectWindowProc;
            description.hInstance = Module();
            description.hCursor = LoadCursor(nullptr, IDC_ARROW);
            description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            description.lpszClassName = kClass;
            if (!RegisterClassA(&description)) return false;
        }
        return Create(kClass, "list view test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, rect, nullptr, 0,
                      Module());
    }
    HWND Window() const { return GetHandle(this); }
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override
    {
        LRESULT result = 0;
        if (view && view->HandleNotify(header, &result)) return result;
        return WindowObject::OnNotify(window, control, header);
    }
    MyListView* view = nullptr;
};

// A view whose switches and entry vector the tests may set, recording what
// reaches its virtual operations.
class TestView : public MyListView
{
public:
    using MyListView::inserting;
    using MyListView::mapItems;
    using MyListView::syncItems;
    using MyListView::UseEntries;
    int EditCell(int item, const char* column, const char* text) override
    {
        edits.push_back({item, column, text});
        if (onEdit) onEdit();
        return MyListView::EditCell(item, column, text);
    }
    void Activate(int item) override { activated.push_back(item); }
    HWND Window() const { return GetHandle(this); }

    struct Edit {
        int item;
        std::string column;
        std::string text;
    };
    std::vector<Edit> edits;
    std::vector<int> activated;
    std::function<void()> onEdit;
};

inline ListEntry Song(const char* title, const char* game = "", int seconds = 0)
{
    ListEntry entry;
    entry.kind = EntryKind::Song;
    entry.SetTitle(title);
    entry.SetGame(game);
    entry.SetFileName((std::string(title) + ".spc").c_str());
    entry.SetDisplayName((std::string(title) + ".spc").c_str());
    entry.SetSongSeconds(seconds);
    return entry;
}

// Puts the view's settings (and the look switches) back after each test.
class SettingsGuard
{
public:
    SettingsGuard()
    {
        Settings& s = theApp.settings;
        std::memcpy(columns_, s.playlistColumns, sizeof(columns_));
        std::memcpy(sortColumn_, s.playlistSortingColumn, sizeof(sortColumn_));
        sortOrder_ = s.playlistSortingOrder;
        fullRow_ = s.fullRowSelect;
        grid_ = s.showGridLines;
    }
    ~SettingsGuard()
    {
        Settings& s = theApp.settings;
        std::memcpy(s.playlistColumns, columns_, sizeof(columns_));
        std::memcpy(s.playlistSortingColumn, sortColumn_, sizeof(sortColumn_));
        s.playlistSortingOrder = sortOrder_;
        s.fullRowSelect = fullRow_;
        s.showGridLines = grid_;
    }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    ColumnInfo columns_[kColumnTableSize];
    char sortColumn_[50];
    int32_t sortOrder_;
    int32_t fullRow_;
    int32_t grid_;
};

// The factory playlist table: ten shown columns in table order.
inline void FactoryColumns(ColumnInfo* table)
{
    static const char* const names[] = {"File",   "Title", "Game", "Artist", "Publisher",
                                        "Dumper", "Date",  "Comment", "Length", "Fade"};
    std::memset(table, 0, sizeof(ColumnInfo) * kColumnTableSize);
    for (int i = 0; i < kColumnTableSize; ++i) {
        lstrcpynA(table[i].name, names[i], sizeof(table[i].name));
        table[i].width = -1;
        table[i].order = i;
        table[i].visible = 1;
    }
}

// The names of the header's columns in display order.
inline std::vector<std::string> ShownNames(MyListView& view)
{
    std::vector<std::string> names;
    for (int column : view.DisplayOrder()) {
        char name[64];
        view.GetColumnName(column, name, sizeof(name));
        names.emplace_back(name);
    }
    return names;
}

inline std::string ItemText(HWND view, int item, int column)
{
    char text[300] = "";
    LVITEMA lv{};
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = sizeof(text);
    SendMessageA(view, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return text;
}

inline void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// A window with a view filling it, columns from the given table, and songs.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FactoryColumns(theApp.settings.playlistColumns);
        theApp.settings.playlistSortingColumn[0] = '\0';
        theApp.settings.playlistSortingOrder = 1;
        theApp.settings.fullRowSelect = 1;
        theApp.settings.showGridLines = 0;
        ASSERT_TRUE(parent.Make());
        parent.view = &view;
        ASSERT_TRUE(view.CreateListView(&parent, kPlaylistId));
        RECT client{};
        GetClientRect(parent.Window(), &client);
        MoveWindow(view.Window(), 0, 0, client.right, client.bottom, TRUE);
    }
    void TearDown() override
    {
        if (IsWindow(view.Window())) DestroyWindow(view.Window());
        parent.view = nullptr;
    }
    void Columns()
    {
        view.LoadSettings();
        view.CreateColumns();
    }
    // One by one, or as bulk changes are made: redraw and syncItems off,
    // then all items at once.
    void Fill(const std::vector<ListEntry>& songs, bool bulk = false)
    {
        const int first = view.GetEntryCount();
        if (bulk) {
            view.SetRedraw(FALSE);
            view.SetSyncItems(0);
        }
        for (const ListEntry& song : songs) ASSERT_EQ(1, view.Add(song, -1));
        if (bulk) {
            ASSERT_EQ(1, view.InsertItems(first, -1));
            view.SetSyncItems(1);
            view.SetRedraw(TRUE);
            UpdateWindow(view.Window());
        }
    }
    std::vector<std::string> TitlesInItemOrder()
    {
        std::vector<std::string> titles;
        for (int item = 0; item < view.GetItemCount(); ++item) {
            const ListEntry* entry = view.GetEntryOfItem(item);
            titles.emplace_back(entry ? entry->tag.szTitle : "?");
        }
        return titles;
    }

    SettingsGuard guard;
    ParentWindow parent;
    TestView view;
};

}  // namespace listtest
