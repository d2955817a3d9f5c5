// The installer's work over the fixture payloads of mkfixtures, in-process:
// every registry value goes below a scratch key of the current user, every
// profile entry, file and shortcut into scratch folders.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "installer/Install.h"
#include "installer/Payload.h"
#include "tests/TestSupport.h"

using testsupport::Exists;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WindowsPath;

namespace {

// Joins the build-time VELMORA_BINARY_DIR, the fixtures/installer folder and the given name, and
// passes the result through WindowsPath. For example, "good.zip" becomes that build folder's
// fixtures/installer/good.zip.
std::string FixturePath(const std::string& name)
{
    return WindowsPath(std::string(VELMORA_BINARY_DIR) + "/fixtures/installer/" + name);
}

// One recorded call to the UI: the text and the MB_ flags it was shown with, so tests can check
// the wording and also the icon or button set.
struct Message {
    std::string text;
    UINT type;
};

class RecordingUi : public vm32::InstallUi
{
public:
    // Only Retry/Cancel prompts consult answers. Each one takes the front answer, or IDCANCEL once
    // the queue is empty, so answers {IDRETRY} gives IDRETRY to the first prompt and IDCANCEL to a
    // second. onRetry runs on every such prompt before the answer is returned, whatever the
    // answer. Every other message type gets IDOK.
    int Message(const std::string& text, UINT type) override
    {
        messages.push_back({text, type});
        // MB_TYPEMASK isolates the button set from the icon and default-button bits, so
        // MB_RETRYCANCEL|MB_ICONWARNING still matches here.
        if ((type & MB_TYPEMASK) == MB_RETRYCANCEL) {
            int answer = IDCANCEL;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (onRetry) onRetry();
            return answer;
        }
        return IDOK;
    }
    // lastPosition and lastRange stay -1 until the first report. maxPosition starts at 0, so a run
    // that reports nothing leaves it at 0.
    void Progress(int position, int range) override
    {
        lastPosition = position;
        lastRange = range;
        if (position > maxPosition) maxPosition = position;
    }
    // Text of the most recent message, or an empty string when none was shown, so assertions can
    // stream it even after a run with no messages.
    std::string Last() const { return messages.empty() ? std::string() : messages.back().text; }

    // The :: prefix is needed because the member function Message hides the struct of the same
    // name inside this class.
    std::vector<::Message> messages;
    // Scripted answers for Retry/Cancel prompts, consumed front first.
    std::deque<int> answers;
    // Called on every Retry/Cancel prompt. It is a plain function pointer, so it can only reach
    // global state such as g_held.
    void (*onRetry)() = nullptr;
    int lastPosition = -1, lastRange = -1, maxPosition = 0;
};

// Final message expected after a complete installation. It is compared exactly, character for
// character, with what the installer shows.
const char kDone[] = "Velmora has been installed successfuly. Thank you for trying it out.";

// A payload read from a fixture file and kept in memory, as the resource is.
class FixturePayload
{
public:
    // Open is only tried on non-empty contents, so a missing or unreadable fixture gives ok()
    // false. bytes_ stays a member for this object's lifetime, so the data pointer handed to Open
    // stays valid while payload_ is used.
    explicit FixturePayload(const std::string& name) : bytes_(ReadAll(FixturePath(name)))
    {
        ok_ = !bytes_.empty() && payload_.Open(bytes_.data(), bytes_.size());
    }
    bool ok() const { return ok_; }
    vm32::Payload& get() { return payload_; }

private:
    // Declared before payload_, so it is initialised before the constructor body passes its data
    // to Open.
    std::string bytes_;
    vm32::Payload payload_;
    bool ok_ = false;
};

// Each test gets an empty registry root under HKCU, named after the process, and scratch folders
// for the Windows, system, desktop, programs and Quick Launch places. Install's writes therefore
// land only inside these.
class InstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // no menu updates from Wine for the shortcuts made here
        SetEnvironmentVariableA("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
        // COM must be initialised on this thread for the shell link object used by LinkTarget.
        // TearDown pairs this with CoUninitialize.
        CoInitialize(nullptr);
        // The process id keeps concurrent test processes apart; for example, pid 4242 gives
        // Software\VelmoraInstallerTest-4242.
        keyPath_ = "Software\\VelmoraInstallerTest-" + std::to_string(GetCurrentProcessId());
        // Removes anything left by an earlier run under the same key, so tests can expect
        // Snapshot() to be "" when nothing was installed.
        SHDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                                  nullptr),
                  ERROR_SUCCESS);
        // Only these four places are created. The Quick Launch folder below appdata and the
        // installation folder are not created here.
        for (const char* sub : {"win", "sys", "desk", "progs"}) CreateDirectoryA(temp_.File(sub).c_str(), nullptr);
        // Install receives root_ as its registry root, so its values appear below the scratch key
        // rather than in the real hives.
        places_.root = root_;
        places_.windows = temp_.File("win");
        places_.system = temp_.File("sys");
        places_.desktop = temp_.File("desk");
        places_.programs = temp_.File("progs");
        places_.quickLaunch = temp_.File("appdata\\Microsoft\\Internet Explorer\\Quick Launch");
        // Default installation folder. It is left uncreated so that tests can check a failed run
        // leaves it absent.
        folder_ = temp_.File("Velmora");
    }
    // Deletes the scratch key tree after closing the handle, so no test values stay in HKCU.
    void TearDown() override
    {
        RegCloseKey(root_);
        SHDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
        CoUninitialize();
    }

    // Loads the fixture anew on each call and installs into folder, or into folder_ when folder is
    // empty; tests pass " " to reach the installer with blank text. A fixture that fails to open
    // is reported by a non-fatal EXPECT, so Install is still called.
    vm32::InstallResult Run(const std::string& fixture, unsigned options, RecordingUi& ui, std::string folder = "")
    {
        FixturePayload payload(fixture);
        EXPECT_TRUE(payload.ok()) << fixture;
        return vm32::Install(payload.get(), folder.empty() ? folder_ : folder, options, places_, ui);
    }

    // Reads one value below root_, where a null name means the key's default value. It returns
    // false when the key or value is missing, or when the data does not fit the 1024-byte buffer.
    bool ReadValue(const std::string& key, const char* name, DWORD* type, std::string* data)
    {
        HKEY h;
        if (RegOpenKeyExA(root_, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
        char buffer[1024];
        DWORD size = sizeof(buffer);
        LONG status = RegQueryValueExA(h, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(h);
        if (status != ERROR_SUCCESS) return false;
        // REG_DWORD data becomes decimal text, so 32000 reads as "32000". Other types keep their
        // raw bytes minus one terminating NUL, so REG_SZ "plfile" stored as 7 bytes compares equal
        // to "plfile".
        if (*type == REG_DWORD) {
            *data = std::to_string(*reinterpret_cast<DWORD*>(buffer));
        } else {
            *data = std::string(buffer, size && buffer[size - 1] == '\0' ? size - 1 : size);
        }
        return true;
    }

    // Every key and value below the scratch key, as "key|name|type|data" lines.
    std::string Snapshot(HKEY key = nullptr, const std::string& path = "")
    {
        // The top-level call starts at root_. Recursive calls pass an opened subkey and its path
        // relative to root_.
        if (!key) key = root_;
        std::string out;
        char name[512];
        BYTE data[2048];
        // Enumeration stops at the first failing index: normally at the end, but also at a value
        // whose name or data overflows the buffers. The sizes are reset on each pass because the
        // call overwrites them.
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = sizeof(name), dataSize = sizeof(data), type;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
            // Raw bytes are kept, so a REG_SZ line includes its terminating NUL. Root values have
            // an empty path, so their lines begin with "|".
            out += path + "|" + name + "|" + std::to_string(type) + "|" +
                   std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
        }
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = sizeof(name);
            // Each subkey emits its own "path\name" line before its contents. An empty subkey
            // therefore still shows, and "" means no values and no subkeys at all.
            if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY sub;
            // A subkey that cannot be opened for reading is omitted without notice.
            if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
                out += path + "\\" + name + "\n" + Snapshot(sub, path + "\\" + name);
                RegCloseKey(sub);
            }
        }
        return out;
    }

    // Every file below a folder with its contents.
    static std::string Tree(const std::string& folder)
    {
        std::string out;
        WIN32_FIND_DATAA data;
        // A directory gives a line ending in "\" followed by its contents; a file gives
        // "path=contents". Equality checks rely on the enumeration order being the same for
        // unchanged folders.
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        // A missing folder yields "", so Tree of an absent folder compares equal to an empty tree.
        if (find == INVALID_HANDLE_VALUE) return out;
        do {
            std::string name = data.cFileName;
            // Skips the self and parent entries, which would otherwise recurse without end.
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                out += path + "\\\n" + Tree(path);
            } else {
                out += path + "=" + ReadAll(path) + "\n";
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
        return out;
    }

    // Parent of every scratch place and of the default installation folder.
    TempFolder temp_;
    std::string keyPath_;
    // Open handle to the scratch key, passed as places_.root and also given to ProposedFolder and
    // Uninstall.
    HKEY root_ = nullptr;
    vm32::Places places_;
    std::string folder_;
};

// Forward and back slashes both separate folders. Device names are refused only as a whole stem:
// COM10 and CONSOLE.txt pass, while COM1, con, Con.txt and NUL.dll fail. A colon anywhere, a
// trailing dot or space, empty or dot segments, control characters, wildcard-like characters and a
// 260-character name are refused too.
TEST(MemberNames, RefusedAndAcceptedForms)
{
    const char* accepted[] = {"Velmora.exe", "Demos/Demo.pl", "Plugins\\AW_GLINT.DLL", "Kestrin's Domain.url",
                              "a.b.c", "CONSOLE.txt", "COM10", "a/b/c/d.txt", "x.dll.bak"};
    for (const char* name : accepted) EXPECT_TRUE(vm32::IsSafeMemberName(name)) << name;
    const std::string refused[] = {"", "../x", "a/../b", "a/./b", ".", "/abs", "\\abs", "//srv/share/x",
                                   "\\\\srv\\share\\x", "C:x", "C:/x", "a:b", std::string("a\x01"), "tab\there",
                                   "a.", "a ", "dir./x", "CON", "con", "Con.txt", "AUX", "NUL.dll", "PRN",
                                   "COM1", "lpt9.txt", "CONIN$", "a/", "a//b", "a|b", "a*b", "a?b", "a\"b",
                                   std::string(260, 'x')};
    for (const std::string& name : refused) EXPECT_FALSE(vm32::IsSafeMemberName(name)) << name;
}

// The refused name each bad-NN.zip carries, in mkfixtures' order.
const char* const kBadNames[] = {
    "../evil.dll", "a/../../evil.dll", "/abs.dll", "\\abs.dll", "//server/share/x.dll", "C:evil.dll",
    "C:/evil.dll", "a.dll:stream", "ctl\x01.dll", "a.dll.", "a.dll ", "CON", "con.txt", "Demos/AUX.spc",
    "LPT1", "a/./b.dll", "TESSIVA.DLL", "unknown.dll", "Plugins/x.dll", "x.dll", "a<b.dll"};

// Installs each bad-NN fixture with all six option bits. Each run must show exactly one message
// naming the refused member, create no installation folder and write no registry value.
TEST_F(InstallerTest, DamagedPackagesInstallNothing)
{
    const std::string before = Tree(temp_.Path());
    for (size_t i = 0; i < sizeof(kBadNames) / sizeof(kBadNames[0]); ++i) {
        char fixture[32];
        // The index is formatted as two digits: i = 3 gives "bad-03.zip", whose message must name
        // kBadNames[3], "\abs.dll". The array order must therefore stay in step with the fixtures.
        std::snprintf(fixture, sizeof(fixture), "bad-%02d.zip", static_cast<int>(i));
        RecordingUi ui;
        EXPECT_EQ(Run(fixture, 0x3F, ui), vm32::InstallResult::NotInstalled) << fixture;
        ASSERT_EQ(ui.messages.size(), 1u) << fixture;
        EXPECT_EQ(ui.Last(), std::string("The installation package is damaged (") + kBadNames[i] +
                                 "). Nothing was installed.")
            << fixture;
        EXPECT_FALSE(Exists(folder_)) << fixture;
        EXPECT_EQ(Snapshot(), "") << fixture;
    }
    // Comparing the whole scratch folder catches stray files anywhere, not only inside folder_.
    EXPECT_EQ(Tree(temp_.Path()), before);
}

// A member that is missing or fails its CRC: over an earlier installation
// nothing is replaced or registered, into a new folder nothing is left.
TEST_F(InstallerTest, MissingOrDamagedMemberInstallsNothing)
{
    RecordingUi first;
    // A complete first installation provides the state that a broken package must leave untouched.
    ASSERT_EQ(Run("good.zip", 0x3F, first), vm32::InstallResult::Installed) << first.Last();
    const std::string files = Tree(temp_.Path());
    const std::string keys = Snapshot();
    const struct {
        const char* fixture;
        const char* member;
        DWORD error;
    } cases[] = {{"missing.zip", "Tessiva.dll", ERROR_FILE_NOT_FOUND}, {"badcrc.zip", "Demos/Demo.pl", ERROR_CRC}};
    for (const auto& c : cases) {
        // Each broken package runs twice: over the existing folder_ and into a "Fresh" folder that
        // does not exist yet. Because the whole tree must match both times, the fresh folder must
        // not be left behind.
        for (bool fresh : {false, true}) {
            RecordingUi ui;
            std::string folder = fresh ? temp_.File("Fresh") : folder_;
            EXPECT_EQ(Run(c.fixture, 0x3F, ui, folder), vm32::InstallResult::NotInstalled) << c.fixture;
            ASSERT_EQ(ui.messages.size(), 1u) << c.fixture;
            // For missing.zip this is "Failed to extract and/or install: Tessiva.dll\n", then
            // SystemMessage(ERROR_FILE_NOT_FOUND), then "\nNothing was installed.".
            EXPECT_EQ(ui.Last(), std::string("Failed to extract and/or install: ") + c.member + "\n" +
                                     vm32::SystemMessage(c.error) + "\nNothing was installed.");
            EXPECT_EQ(ui.messages[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
            // Requires that progress was reported and that its last report was position 0.
            EXPECT_EQ(ui.lastPosition, 0);
            EXPECT_EQ(Tree(temp_.Path()), files) << c.fixture << (fresh ? " fresh" : " over");
            EXPECT_EQ(Snapshot(), keys) << c.fixture;
        }
    }
}

// Global because RecordingUi::onRetry is a plain function pointer and cannot capture a local
// handle.
HANDLE g_held = INVALID_HANDLE_VALUE;
// Resets to INVALID_HANDLE_VALUE, so a second call, as made after Run below, does nothing.
void CloseHeld()
{
    if (g_held != INVALID_HANDLE_VALUE) CloseHandle(g_held);
    g_held = INVALID_HANDLE_VALUE;
}

// A destination held open (as a running program is): Retry/Cancel; Cancel
// leaves everything as it was, Retry once it is closed installs the new
// contents over the old (a re-installation).
TEST_F(InstallerTest, FileInUseAsksAndReinstallReplacesAll)
{
    RecordingUi first;
    // The first installation uses only kSongFiles. The tree and registry after it are the baseline
    // that a cancelled run must keep.
    ASSERT_EQ(Run("good.zip", vm32::kSongFiles, first), vm32::InstallResult::Installed) << first.Last();
    const std::string files = Tree(temp_.Path());
    const std::string keys = Snapshot();
    const std::string last = folder_ + "\\Plugins\\Sample Plugin.dll";
    // Share mode 0 opens the file exclusively, so no other open of it succeeds while g_held stays
    // open.
    g_held = CreateFileA(last.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(g_held, INVALID_HANDLE_VALUE);

    RecordingUi cancel;
    // Unlike the first run, this one uses all option bits. An unchanged Snapshot then shows that
    // no option wrote anything before the cancel.
    EXPECT_EQ(Run("good2.zip", 0x3F, cancel), vm32::InstallResult::NotInstalled);
    ASSERT_EQ(cancel.messages.size(), 1u);
    // No answers are scripted, so this prompt receives IDCANCEL.
    EXPECT_EQ(cancel.Last(), "Velmora is running. Close it and click Retry.");
    EXPECT_EQ(cancel.messages[0].type & MB_TYPEMASK, static_cast<UINT>(MB_RETRYCANCEL));
    // Closed before the comparisons because Tree reads every file, and the exclusive handle would
    // block reading this one.
    CloseHeld();
    EXPECT_EQ(Tree(temp_.Path()), files);
    EXPECT_EQ(Snapshot(), keys);

    // Held again. This time the prompt answers IDRETRY and onRetry closes the handle during that
    // prompt, so the installer's next attempt finds the file free.
    g_held = CreateFileA(last.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    RecordingUi retry;
    retry.answers = {IDRETRY};
    retry.onRetry = CloseHeld;
    EXPECT_EQ(Run("good2.zip", vm32::kSongFiles, retry), vm32::InstallResult::Installed) << retry.Last();
    // Releases the handle in case the prompt never came.
    CloseHeld();
    // Two messages are expected: the Retry/Cancel prompt and the completion message.
    EXPECT_EQ(retry.messages.size(), 2u);
    // Each of these members in good2.zip contains "version 2", so finding it proves each file was
    // replaced.
    for (const char* name : {"Velmora.exe", "Demos\\Demo.pl", "Plugins\\Sample Plugin.dll", "ReadMe.txt"})
        EXPECT_NE(ReadAll(folder_ + "\\" + name).find("version 2"), std::string::npos) << name;
    // nothing left beside the files: no staged or old copies
    std::string tree = Tree(folder_);
    EXPECT_EQ(tree.find(".tmp"), std::string::npos) << tree;
}

// The limit is 259 characters for folder + "\" + longest member, since MAX_PATH is 260. The loop
// stacks 100-character folders while parent + "\" + 100 + "\" + 28 stays below 259.
TEST_F(InstallerTest, FolderNameLength)
{
    // "Demos\01-lantern-morning.spc" is the longest member: 28 characters
    const size_t longest = 28;
    std::string parent = temp_.File("p");
    CreateDirectoryA(parent.c_str(), nullptr);
    while (parent.size() + 1 + 100 + 1 + longest < MAX_PATH - 1) {
        parent += "\\" + std::string(100, 'd');
        ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
    }
    // 260 - 1 - 28 - 1 = 230 characters for the folder itself, so 230 + 1 + 28 = 259.
    const size_t atLimit = MAX_PATH - 1 - longest - 1;  // folder + "\" + member = 259
    ASSERT_GT(atLimit, parent.size() + 1);
    // Pads the last component with 'v' characters so the folder is exactly 230 characters long.
    std::string folder = parent + "\\" + std::string(atLimit - parent.size() - 1, 'v');
    ASSERT_EQ(folder.size() + 1 + longest, 259u);

    RecordingUi over;
    // One more character makes the longest member path 260 characters. It must be refused before
    // the folder or any value is created, which Exists and the empty Snapshot confirm.
    EXPECT_EQ(Run("good.zip", 0, over, folder + "w"), vm32::InstallResult::NotInstalled);
    EXPECT_EQ(over.Last(), "The installation folder name is too long.");
    EXPECT_FALSE(Exists(folder + "w"));
    EXPECT_EQ(Snapshot(), "");

    RecordingUi fits;
    EXPECT_EQ(Run("good.zip", 0, fits, folder), vm32::InstallResult::Installed) << fits.Last();
    EXPECT_TRUE(Exists(folder + "\\Demos\\01-lantern-morning.spc"));
}

TEST_F(InstallerTest, FolderTexts)
{
    const struct {
        const char* text;
        bool ok;
        const char* folder;
    } cases[] = {{"C:\\", true, "C:\\"},       {"C:", true, "C:\\"},
                 {"C:\\x\\", true, "C:\\x"},   {"C:\\a\\..\\b", true, "C:\\b"},
                 {"C:\\x\\\\", true, "C:\\x"}, {"", false, ""},
                 {"   ", false, ""}};
    char saved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA("C:\\");
    // Trailing separators are dropped except after the drive root, ".." segments are resolved, and
    // empty or space-only text is refused.
    for (const auto& c : cases) {
        std::string folder;
        EXPECT_EQ(vm32::NormalizeFolder(c.text, &folder), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(folder, c.folder) << c.text;
        }
    }
    // a relative text is taken from the current folder
    SetCurrentDirectoryA(temp_.Path().c_str());
    RecordingUi ui;
    EXPECT_EQ(Run("good.zip", 0, ui, "Relative\\"), vm32::InstallResult::Installed) << ui.Last();
    EXPECT_TRUE(Exists(temp_.File("Relative\\Velmora.exe")));
    DWORD type;
    std::string value;
    ASSERT_TRUE(ReadValue(vm32::kVelmoraKey, "Installation directory", &type, &value));
    EXPECT_EQ(value, temp_.File("Relative"));
    RecordingUi empty;
    // A single space reaches Install as blank text and is refused; an empty string would have
    // meant folder_ instead.
    EXPECT_EQ(Run("good.zip", 0, empty, " "), vm32::InstallResult::NotInstalled);
    SetCurrentDirectoryA(saved);

    // only the last folder is made
    RecordingUi deep;
    // Neither "no" nor "such" exists, and only the last folder may be created, so this fails.
    EXPECT_EQ(Run("good.zip", 0, deep, temp_.File("no\\such")), vm32::InstallResult::NotInstalled);
    EXPECT_EQ(deep.Last(),
              "Unable to create the installation directory. Make sure that only the last directory needs to be "
              "created.");
    // a file where "Plugins" should be
    std::string blocked = temp_.File("Blocked");
    CreateDirectoryA(blocked.c_str(), nullptr);
    // A file named Plugins occupies the name, so the plugins folder cannot be created even though
    // the main folder exists.
    CloseHandle(CreateFileA((blocked + "\\Plugins").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    RecordingUi plugins;
    EXPECT_EQ(Run("good.zip", 0, plugins, blocked), vm32::InstallResult::NotInstalled);
    EXPECT_EQ(plugins.Last(),
              "Unable to create the installation directory for the plugins. Make sure that only the last directory "
              "needs to be created.");
}

TEST_F(InstallerTest, ProposesTheStoredFolder)
{
    // With no stored directory, the proposal is the given base plus "\Velmora". After an
    // installation it is the stored installation directory, folder_.
    EXPECT_EQ(vm32::ProposedFolder(root_, "D:\\Programs"), "D:\\Programs\\Velmora");
    RecordingUi ui;
    ASSERT_EQ(Run("good.zip", 0, ui), vm32::InstallResult::Installed);
    EXPECT_EQ(vm32::ProposedFolder(root_, "D:\\Programs"), folder_);
}

// Each registry and profile value, with its type, for each option bit.
TEST_F(InstallerTest, EntriesPerOption)
{
    const std::string f = folder_;
    const std::string w = places_.windows;
    // One expected value: bit is the option that must write it, a null name means the key's
    // default value, and DWORD values are compared as decimal text.
    struct Entry {
        unsigned bit;  // 0: always
        const char* key;
        const char* name;
        DWORD type;
        std::string value;
    };
    // Values are compared exactly, so case matters: the .pl play command uses "Velmora.EXE" while
    // spcfile's uses "Velmora.exe". The two DefaultIcon values differ too, using icon index 0 for
    // plfile and 1 for spcfile.
    std::vector<Entry> entries = {
        {0x01, "SOFTWARE\\Orvane\\Pardex", "Engine", REG_DWORD, "0"},
        {0x01, "SOFTWARE\\Orvane\\Pardex", "SampleRate", REG_DWORD, "32000"},
        {0x01, "SOFTWARE\\Orvane\\Pardex", "SampleSize", REG_DWORD, "16"},
        {0x01, "SOFTWARE\\Orvane\\Pardex", "Channels", REG_DWORD, "2"},
        {0x01, "SOFTWARE\\Orvane\\Pardex", "VolumeMultiplier", REG_DWORD, "4"},
        {0x01, "SOFTWARE\\Orvane\\Pardex", "PriorityClass", REG_DWORD, "32"},
        {0x01, "SOFTWARE\\Orvane\\Pardex", "SongLength", REG_DWORD, "120"},
        {0x02, "SOFTWARE\\Classes\\.pl", nullptr, REG_SZ, "plfile"},
        {0x02, "SOFTWARE\\Classes\\plfile", nullptr, REG_SZ, "Velmora Playlist"},
        {0x02, "SOFTWARE\\Classes\\plfile\\shell", nullptr, REG_SZ, "Play"},
        {0x02, "SOFTWARE\\Classes\\plfile\\shell\\play", nullptr, REG_SZ, "Play"},
        {0x02, "SOFTWARE\\Classes\\plfile\\shell\\play\\command", nullptr, REG_SZ, "\"" + f + "\\Velmora.EXE\" %1"},
        {0x02, "SOFTWARE\\Classes\\plfile\\shell\\edit", nullptr, REG_SZ, "Edit With Notepad"},
        {0x02, "SOFTWARE\\Classes\\plfile\\shell\\edit\\command", nullptr, REG_SZ, "\"" + w + "\\Notepad.EXE\" %1"},
        {0x02, "SOFTWARE\\Classes\\plfile\\DefaultIcon", nullptr, REG_SZ, f + "\\Velmora.exe,0"},
        {0x04, "SOFTWARE\\Classes\\spcfile", nullptr, REG_SZ, "Super Nintendo Song"},
        {0x04, "SOFTWARE\\Classes\\spcfile\\shell", nullptr, REG_SZ, "Play"},
        {0x04, "SOFTWARE\\Classes\\spcfile\\shell\\play", nullptr, REG_SZ, "Play"},
        {0x04, "SOFTWARE\\Classes\\spcfile\\shell\\play\\command", nullptr, REG_SZ, "\"" + f + "\\Velmora.exe\" %1"},
        {0x04, "SOFTWARE\\Classes\\spcfile\\DefaultIcon", nullptr, REG_SZ, f + "\\Velmora.exe,1"},
        {0x04, "SOFTWARE\\Classes\\MIME\\Database\\Content Type\\audio/spc", "Extension", REG_SZ, ".spc"},
        {0, "SOFTWARE\\Orvane\\Velmora", "Installation directory", REG_SZ, f},
        {0, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora", "DisplayName", REG_SZ,
         "Velmora (Remove Only)"},
        {0, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora", "UninstallString", REG_SZ,
         "\"" + f + "\\UnInstall.exe\""},
    };
    // d from -1 to 9 covers .spc and .sp0 to .sp9: 11 keys, each with a default value of "spcfile"
    // and a Content Type value.
    for (int d = -1; d <= 9; ++d) {
        static std::vector<std::string> keys;
        keys.push_back(d < 0 ? "SOFTWARE\\Classes\\.spc" : "SOFTWARE\\Classes\\.sp" + std::to_string(d));
        entries.push_back({0x04, keys.back().c_str(), nullptr, REG_SZ, "spcfile"});
        entries.push_back({0x04, keys.back().c_str(), "Content Type", REG_SZ, "audio/spc"});
    }
    // Covers option 0, each single bit, and all three bits together.
    for (unsigned options : {0u, 0x01u, 0x02u, 0x04u, 0x07u}) {
        SCOPED_TRACE("options " + std::to_string(options));
        // Clears the values and profile files of the previous round; each round re-installs over
        // the same folder_.
        SHDeleteKeyA(root_, "SOFTWARE");
        DeleteFileA((w + "\\system.ini").c_str());
        DeleteFileA((w + "\\win.ini").c_str());
        RecordingUi ui;
        ASSERT_EQ(Run("good.zip", options, ui), vm32::InstallResult::Installed) << ui.Last();
        for (const Entry& e : entries) {
            DWORD type = 0;
            std::string value;
            bool present = ReadValue(e.key, e.name, &type, &value);
            // Presence must match exactly: values of unselected bits must be absent, not only
            // those of selected bits present.
            bool wanted = e.bit == 0 || (options & e.bit);
            EXPECT_EQ(present, wanted) << e.key << " " << (e.name ? e.name : "(default)");
            if (present && wanted) {
                EXPECT_EQ(type, e.type) << e.key;
                EXPECT_EQ(value, e.value) << e.key;
            }
        }
        DWORD type;
        std::string value;
        // The option bits are stored as a DWORD, so 0x07 reads back as "7".
        ASSERT_TRUE(ReadValue(vm32::kVelmoraKey, "Installation options", &type, &value));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value, std::to_string(options));
        // the profile entries of the MCI driver, and its stand-in members
        char text[64];
        GetPrivateProfileStringA("mci", "corvix", "", text, sizeof(text), (w + "\\system.ini").c_str());
        EXPECT_EQ(std::string(text), options & 1 ? "pardex.drv" : "");
        for (const char* ext : {"spc", "sp0", "sp5", "sp9"}) {
            GetPrivateProfileStringA("mci extensions", ext, "", text, sizeof(text), (w + "\\win.ini").c_str());
            EXPECT_EQ(std::string(text), options & 1 ? "corvix" : "") << ext;
        }
        EXPECT_EQ(Exists(places_.system + "\\Corvix.DLL"), (options & 1) != 0);
        // With bit 0x01, both the highest position and the range are 9 instead of 7.
        EXPECT_EQ(ui.maxPosition, options & 1 ? 9 : 7);
        EXPECT_EQ(ui.lastRange, options & 1 ? 9 : 7);
        // Removes the driver files so that the next round without bit 0x01 can check that
        // Corvix.DLL is absent.
        DeleteFileA((places_.system + "\\Corvix.DLL").c_str());
        DeleteFileA((places_.system + "\\Pardex.drv").c_str());
    }

    // without MCI members the MCI bit does nothing
    SHDeleteKeyA(root_, "SOFTWARE");
    RecordingUi ui;
    // nomci.zip has no MCI members, so no Pardex values appear and the stored options read "0".
    ASSERT_EQ(Run("nomci.zip", 0x01, ui), vm32::InstallResult::Installed);
    DWORD type;
    std::string value;
    EXPECT_FALSE(ReadValue(vm32::kPardexKey, "Engine", &type, &value));
    ASSERT_TRUE(ReadValue(vm32::kVelmoraKey, "Installation options", &type, &value));
    EXPECT_EQ(value, "0");

    // with the driver and a media player the songs play through it
    SHDeleteKeyA(root_, "SOFTWARE");
    // An empty MPLAYER.EXE in the scratch Windows folder. With 0x05 the spcfile play command
    // points at it with /PLAY /CLOSE instead of at Velmora.exe.
    CloseHandle(CreateFileA((w + "\\MPLAYER.EXE").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    RecordingUi mci;
    ASSERT_EQ(Run("good.zip", 0x05, mci), vm32::InstallResult::Installed);
    ASSERT_TRUE(ReadValue("SOFTWARE\\Classes\\spcfile\\shell\\play\\command", nullptr, &type, &value));
    EXPECT_EQ(value, "\"" + w + "\\MPLAYER.EXE\" /PLAY /CLOSE %1");
}

// Loads a .lnk through the shell link object and returns its raw target path, with no environment
// expansion because of SLGP_RAWPATH. The working directory goes to working. Any failure gives ""
// for both because the buffers start empty.
std::string LinkTarget(const std::string& link, std::string* working)
{
    IShellLinkA* shellLink = nullptr;
    IPersistFile* file = nullptr;
    char path[MAX_PATH] = "";
    char folder[MAX_PATH] = "";
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shellLink)))) {
        if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            WCHAR wide[MAX_PATH];
            // IPersistFile::Load takes a wide path, so the text is converted with the ANSI code
            // page.
            MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
            if (SUCCEEDED(file->Load(wide, STGM_READ))) {
                shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
                shellLink->GetWorkingDirectory(folder, MAX_PATH);
            }
            file->Release();
        }
        shellLink->Release();
    }
    *working = folder;
    return path;
}

TEST_F(InstallerTest, ShortcutsAndUninstall)
{
    RecordingUi ui;
    // All option bits are used, so every shortcut below is expected, and each must start in
    // folder_.
    ASSERT_EQ(Run("good.zip", 0x3F, ui), vm32::InstallResult::Installed) << ui.Last();
    EXPECT_EQ(ui.Last(), kDone);
    const struct {
        std::string link, target;
    } links[] = {
        {places_.desktop + "\\Velmora.lnk", folder_ + "\\Velmora.exe"},
        {places_.programs + "\\Velmora\\Velmora.lnk", folder_ + "\\Velmora.exe"},
        {places_.programs + "\\Velmora\\UnInstall.lnk", folder_ + "\\UnInstall.exe"},
        {places_.programs + "\\Velmora\\ReadMe.lnk", folder_ + "\\ReadMe.txt"},
        {places_.quickLaunch + "\\Velmora.lnk", folder_ + "\\Velmora.exe"},
    };
    for (const auto& l : links) {
        std::string working;
        EXPECT_EQ(LinkTarget(l.link, &working), l.target) << l.link;
        EXPECT_EQ(working, folder_) << l.link;
    }

    // a user's file stays, and so does the folder holding it; settings stay
    std::string user = folder_ + "\\Demos\\Mine.pl";
    // Mine.pl does not come from the package. Uninstall must keep it and its Demos folder while
    // removing everything else.
    CloseHandle(CreateFileA(user.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    HKEY settings;
    RegCreateKeyExA(root_, vm32::kVelmoraKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &settings, nullptr);
    // Size 2 covers "1" and its NUL.
    RegSetValueExA(settings, "Auto advance", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(settings);
    // a type that another program took over is left to it
    HKEY pl;
    RegCreateKeyExA(root_, "SOFTWARE\\Classes\\plfile\\DefaultIcon", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &pl,
                    nullptr);
    // Size 22 is the 21 characters of "C:\Other\Player.exe,0" plus its NUL.
    RegSetValueExA(pl, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\Other\\Player.exe,0"), 22);
    RegCloseKey(pl);

    std::string problem;
    // problem receives the failure text when Uninstall returns false.
    EXPECT_TRUE(vm32::Uninstall(folder_, root_, &problem)) << problem;
    for (const auto& l : links) EXPECT_FALSE(Exists(l.link)) << l.link;
    EXPECT_FALSE(Exists(places_.programs + "\\Velmora"));
    EXPECT_FALSE(Exists(folder_ + "\\Velmora.exe"));
    EXPECT_FALSE(Exists(folder_ + "\\Plugins"));
    EXPECT_FALSE(Exists(places_.system + "\\Corvix.DLL"));
    EXPECT_TRUE(Exists(user));
    // Only the Demos directory line and the user's empty file may remain.
    EXPECT_EQ(Tree(folder_), folder_ + "\\Demos\\\n" + user + "=\n");
    DWORD type;
    std::string value;
    // The user's setting survives, while the installer's own two values are removed.
    EXPECT_TRUE(ReadValue(vm32::kVelmoraKey, "Auto advance", &type, &value));
    EXPECT_FALSE(ReadValue(vm32::kVelmoraKey, "Installation directory", &type, &value));
    EXPECT_FALSE(ReadValue(vm32::kVelmoraKey, "Installation options", &type, &value));
    EXPECT_FALSE(ReadValue(vm32::kUninstallKey, "UninstallString", &type, &value));
    EXPECT_FALSE(ReadValue(vm32::kPardexKey, "Engine", &type, &value));
    EXPECT_FALSE(ReadValue("SOFTWARE\\Classes\\.spc", nullptr, &type, &value));
    EXPECT_FALSE(ReadValue("SOFTWARE\\Classes\\spcfile", nullptr, &type, &value));
    // Because plfile's icon was changed, the .pl and plfile keys stay in place, while the spc keys
    // are removed.
    EXPECT_TRUE(ReadValue("SOFTWARE\\Classes\\.pl", nullptr, &type, &value));
    EXPECT_TRUE(ReadValue("SOFTWARE\\Classes\\plfile\\shell\\play\\command", nullptr, &type, &value));
    char text[64];
    // The MCI profile entry written for option 0x01 is gone after uninstalling.
    GetPrivateProfileStringA("mci", "corvix", "", text, sizeof(text), (places_.windows + "\\system.ini").c_str());
    EXPECT_EQ(std::string(text), "");
}

}  // namespace
