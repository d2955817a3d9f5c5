// Shared by the playlist view and add-files tests: a PlaylistView in a
// window of its own, the demo songs, the settings the view reads put back
// after each test, and an answerer for the dialogs a step opens.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ListViewTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "playlist/PlaylistView.h"

namespace pltest {

inline std::string DemoFolder() { return testsupport::WindowsPath(VELMORA_BINARY_DIR "/demos"); }
inline std::string DemoSong(int n)
{
    static const char* names[] = {"01-lantern-morning.spc", "02-glass-orchard.spc", "03-copper-clockwork.spc",
                                  "04-harbor-waltz.spc"};
    return DemoFolder() + "\\" + names[n];
}
inline std::string Fixtures() { return testsupport::WindowsPath(VELMORA_BINARY_DIR "/fixtures"); }

// A song entry for a file on disk (nothing read yet).
inline ListEntry SongAt(const std::string& path)
{
    ListEntry e;
    e.kind = EntryKind::Song;
    const size_t slash = path.find_last_of('\\');
    e.SetFolder(path.substr(0, slash).c_str());
    e.SetFileName(path.substr(slash + 1).c_str());
    e.SetDisplayName(path.substr(slash + 1).c_str());
    return e;
}

// Answers the dialogs of this thread as they come up: each answer gets the
// dialog and may press its buttons; the dialog's message texts are kept.
class DialogAnswers
{
public:
    using Answer = std::function<void(HWND)>;
    // A dialog captioned `leave` (one the test drives itself) is never answered.
    explicit DialogAnswers(std::vector<Answer> answers, std::string leave = {})
        : answers_(std::move(answers)), leave_(std::move(leave))
    {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 40, &DialogAnswers::Tick);
    }
    ~DialogAnswers()
    {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // The message of each dialog answered (a box's text or the warning's).
    const std::vector<std::string>& Texts() const { return texts_; }

    static Answer Press(int button)
    {
        return [button](HWND box) { PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); };
    }
    // Ticks the warning's "Do not show" box, then presses the button.
    static Answer TickAndPress(int button)
    {
        return [button](HWND box) {
            CheckDlgButton(box, 1001, BST_CHECKED);
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        };
    }

private:
    static BOOL CALLBACK Find(HWND window, LPARAM found)
    {
        char className[32] = {};
        GetClassNameA(window, className, sizeof(className));
        if (std::strcmp(className, "#32770") == 0 && IsWindowVisible(window)) {
            // The progress dialog of a run is not answered here.
            if (GetDlgItem(window, 1010)) return TRUE;
            char caption[128] = {};
            GetWindowTextA(window, caption, sizeof(caption));
            if (current_ && !current_->leave_.empty() && current_->leave_ == caption) return TRUE;
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        DialogAnswers* self = current_;
        if (!self) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &DialogAnswers::Find, reinterpret_cast<LPARAM>(&box));
        if (!box || box == self->last_) return;
        self->last_ = box;
        char text[2048] = {};
        if (!GetDlgItemTextA(box, 1089, text, sizeof(text))) GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        self->texts_.push_back(text);
        if (self->answers_.empty()) {
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        Answer answer = self->answers_.front();
        self->answers_.erase(self->answers_.begin());
        answer(box);
    }

    static inline DialogAnswers* current_ = nullptr;
    std::vector<Answer> answers_;
    std::vector<std::string> texts_;
    std::string leave_;
    HWND last_ = nullptr;
    UINT_PTR timer_ = 0;
};

// Puts back the settings the playlist operations read and write.
class PlaylistSettingsGuard
{
public:
    PlaylistSettingsGuard() : saved_(new Settings) { Copy(*saved_, theApp.settings); }
    ~PlaylistSettingsGuard() { Copy(theApp.settings, *saved_); }
    PlaylistSettingsGuard(const PlaylistSettingsGuard&) = delete;
    PlaylistSettingsGuard& operator=(const PlaylistSettingsGuard&) = delete;

private:
    static void Copy(Settings& to, const Settings& from)
    {
        to.readId666Tags = from.readId666Tags;
        to.saveId666Tags = from.saveId666Tags;
        to.warnAgainstEditingSpcInArchive = from.warnAgainstEditingSpcInArchive;
        to.autoSizePlaylistColumns = from.autoSizePlaylistColumns;
        to.playMode = from.playMode;
        to.defaultIndividualLength = from.defaultIndividualLength;
        to.defaultIndividualFade = from.defaultIndividualFade;
        to.defaultUniversalLength = from.defaultUniversalLength;
        to.defaultUniversalFade = from.defaultUniversalFade;
        to.autoRewind = from.autoRewind;
        to.randomize = from.randomize;
        to.detectInactivity = from.detectInactivity;
        to.autoAdvance = from.autoAdvance;
        to.usePlaylistSkin = from.usePlaylistSkin;
        to.playlistSkinLayout = from.playlistSkinLayout;
        std::memcpy(to.playlistSkinFileName, from.playlistSkinFileName, sizeof(to.playlistSkinFileName));
        to.blendPlaylistSkin = from.blendPlaylistSkin;
        to.playlistSkinBlendingColor = from.playlistSkinBlendingColor;
        to.playlistSkinTextColor = from.playlistSkinTextColor;
        to.playlistSkinBlendingLevel = from.playlistSkinBlendingLevel;
    }
    std::unique_ptr<Settings> saved_;
};

// A playlist view filling a window, with the factory columns and no sort.
class PlaylistFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listtest::FactoryColumns(theApp.settings.playlistColumns);
        theApp.settings.playlistSortingColumn[0] = '\0';
        theApp.settings.playlistSortingOrder = 1;
        theApp.settings.readId666Tags = 1;
        theApp.settings.saveId666Tags = 1;
        theApp.settings.warnAgainstEditingSpcInArchive = 1;
        theApp.settings.autoSizePlaylistColumns = 0;
        ASSERT_TRUE(parent.Make());
        parent.view = &view;
        ASSERT_TRUE(view.CreatePlaylistView(&parent, true));
        RECT client{};
        GetClientRect(parent.Window(), &client);
        MoveWindow(WindowObject::GetHandle(&view), 0, 0, client.right, client.bottom, TRUE);
        view.LoadSettings();
        view.CreateColumns();
    }
    void TearDown() override
    {
        theApp.player = Player();
        if (IsWindow(Window())) DestroyWindow(Window());
        parent.view = nullptr;
    }
    HWND Window() const { return WindowObject::GetHandle(&view); }
    std::vector<std::string> TitlesInItemOrder()
    {
        std::vector<std::string> titles;
        for (int item = 0; item < view.GetItemCount(); ++item) {
            const ListEntry* entry = view.GetEntryOfItem(item);
            titles.emplace_back(entry ? entry->tag.szTitle : "?");
        }
        return titles;
    }
    std::vector<std::string> TitlesInVectorOrder()
    {
        std::vector<std::string> titles;
        for (const ListEntry& e : view.Entries()) titles.emplace_back(e.tag.szTitle);
        return titles;
    }
    void AddTitles(const std::vector<std::string>& titles)
    {
        for (const std::string& t : titles) {
            ListEntry e = listtest::Song(t.c_str());
            e.tagLoaded = 1;
            ASSERT_EQ(1, view.Add(e, -1));
        }
    }

    listtest::SettingsGuard columnsGuard;
    PlaylistSettingsGuard guard;
    listtest::ParentWindow parent;
    PlaylistView view;
};

}  // namespace pltest
