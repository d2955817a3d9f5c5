// The settings store against the real registry of the test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Settings.h"

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }

    static void Put(const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
        RegCloseKey(key);
    }
    static void PutNumber(const char* name, DWORD value) { Put(name, REG_DWORD, &value, sizeof(value)); }

    // The stored bytes and type of a value; empty when it is missing.
    static std::vector<BYTE> Get(const char* name, DWORD* type = nullptr)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
        DWORD size = 0, t = 0;
        std::vector<BYTE> data;
        if (RegQueryValueExA(key, name, nullptr, &t, nullptr, &size) == ERROR_SUCCESS) {
            data.resize(size);
            RegQueryValueExA(key, name, nullptr, &t, data.data(), &size);
        }
        RegCloseKey(key);
        if (type) *type = t;
        return data;
    }
};

TEST_F(SettingsStore, FirstStartSavesEveryValueWithItsTypeAndSize)
{
    Settings settings;
    settings.SetDefaults();
    EXPECT_FALSE(settings.Load()) << "no key yet";
    ASSERT_TRUE(settings.Save());

    // Exactly the 114 described values plus the two toolbar values, each with
    // the type and size of its descriptor.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key));
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof(name);
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    RegCloseKey(key);
    EXPECT_EQ(116u, names.size());
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingDescriptor& d = settings.Descriptors()[i];
        DWORD type = 0;
        std::vector<BYTE> stored = Get(d.name, &type);
        EXPECT_EQ(d.type, type) << d.name;
        EXPECT_EQ(d.size, stored.size()) << d.name;
    }

    // The table's fixed names, types and sizes.
    struct Expected {
        int index;
        const char* name;
        DWORD type;
        DWORD size;
    };
    const Expected expected[] = {
        {0, "Auto advance", REG_DWORD, 4},
        {2, "Filter history list", REG_BINARY, 10000},
        {6, "Visualizer colors", REG_BINARY, 416},
        {8, "Associated extensions", REG_SZ, 100},
        {25, "List views ratio", REG_BINARY, 8},
        {34, "Folder histroy list", REG_BINARY, 2600},
        {50, "Durovo Vudevizud plugin", REG_SZ, 260},
        {65, "Playlist filter fields", REG_BINARY, 1000},
        {69, "File list sorting column", REG_SZ, 50},
        {109, "Last active directory", REG_SZ, 260},
        {111, "File list columns information", REG_BINARY, 320},
        {112, "Playlist columns information", REG_BINARY, 320},
        {113, "Window placement", REG_BINARY, 44},
    };
    for (const Expected& e : expected) {
        const SettingDescriptor& d = settings.Descriptors()[e.index];
        EXPECT_STREQ(e.name, d.name);
        EXPECT_EQ(e.type, d.type) << e.name;
        EXPECT_EQ(e.size, d.size) << e.name;
    }
    DWORD type = 0;
    EXPECT_EQ(4u, Get("Number of toolbar buttons", &type).size());
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    std::vector<BYTE> buttons = Get("Toolbar buttons", &type);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    const int32_t defaultButtons[] = {8, 9, 10, 11, 0, 12, 13, 14, 0, 15, 16, 0, 19, 30, 31, 0, 33};
    ASSERT_EQ(sizeof(defaultButtons), buttons.size());
    EXPECT_EQ(0, std::memcmp(defaultButtons, buttons.data(), buttons.size()));
}

TEST_F(SettingsStore, DefaultsAsStored)
{
    Settings settings;
    settings.SetDefaults();
    ASSERT_TRUE(settings.Save());

    const BYTE quarter[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F};
    std::vector<BYTE> ratio = Get("List views ratio");
    ASSERT_EQ(8u, ratio.size());
    EXPECT_EQ(0, std::memcmp(quarter, ratio.data(), 8));

    EXPECT_STREQ("PL", reinterpret_cast<const char*>(Get("Associated extensions").data()));
    EXPECT_STREQ("(none)", reinterpret_cast<const char*>(Get("Durovo Vudevizud plugin").data()));
    struct Number {
        const char* name;
        DWORD value;
    };
    const Number numbers[] = {
        {"Last playing song", 0xFFFFFFFF}, {"Location bar style", 5}, {"Toolbar style", 4},
        {"Sample rate", 44100},            {"Active DSP channels", 255}, {"Priority class", 32},
        {"Skin blending color", 0xFFFFFF}, {"Echo stereo separation", 100}, {"Auto-play last song", 1},
    };
    for (const Number& n : numbers) {
        std::vector<BYTE> value = Get(n.name);
        ASSERT_EQ(4u, value.size()) << n.name;
        DWORD stored;
        std::memcpy(&stored, value.data(), 4);
        EXPECT_EQ(n.value, stored) << n.name;
    }

    std::vector<BYTE> colours = Get("Visualizer colors");
    ASSERT_EQ(416u, colours.size());
    auto colour = [&](int scheme, int item, int second) {
        COLORREF c;
        std::memcpy(&c, colours.data() + 4 * (scheme * 26 + item * 2 + second), 4);
        return c;
    };
    EXPECT_EQ(0xFFFFFFu, colour(0, 0, 1));   // Background/Labels, scheme 0
    EXPECT_EQ(0x0073E6u, colour(1, 1, 0));   // Channel, scheme 1
    EXPECT_EQ(0x640064u, colour(2, 8, 0));   // Envelope, scheme 2
    EXPECT_EQ(0xFFFFFFu, colour(3, 12, 0));  // Right, scheme 3
    EXPECT_EQ(0x808080u, colour(3, 12, 1));

    std::vector<BYTE> files = Get("File list columns information");
    std::vector<BYTE> songs = Get("Playlist columns information");
    ASSERT_EQ(320u, files.size());
    ASSERT_EQ(320u, songs.size());
    const ColumnInfo* fileColumns = reinterpret_cast<const ColumnInfo*>(files.data());
    const ColumnInfo* songColumns = reinterpret_cast<const ColumnInfo*>(songs.data());
    EXPECT_STREQ("Modified", fileColumns[3].name);
    EXPECT_EQ(-1, fileColumns[3].width);
    EXPECT_EQ(3, fileColumns[3].order);
    EXPECT_EQ(1, fileColumns[3].visible);
    const ColumnInfo zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &fileColumns[4], sizeof(zero)));
    EXPECT_STREQ("Fade", songColumns[9].name);
    EXPECT_EQ(9, songColumns[9].order);

    std::vector<BYTE> stored = Get("Window placement");
    ASSERT_EQ(44u, stored.size());
    WINDOWPLACEMENT placement;
    std::memcpy(&placement, stored.data(), sizeof(placement));
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(44u, placement.length);
    EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), placement.showCmd);
    EXPECT_EQ(-1, placement.ptMinPosition.x);
    EXPECT_EQ(-1, placement.ptMaxPosition.y);
    EXPECT_EQ(work.left + 20, placement.rcNormalPosition.left);
    EXPECT_EQ(work.bottom - 20, placement.rcNormalPosition.bottom);
}

TEST_F(SettingsStore, LoadKeepsSampleRateAndPreampInRange)
{
    struct Case {
        const char* name;
        DWORD stored;
        int32_t loaded;
    };
    const Case cases[] = {
        {"Sample rate", 4000, 8000},     {"Sample rate", 200000, 96000}, {"Sample rate", 0xFFFFFFFF, 96000},
        {"Sample rate", 22050, 22050},   {"Preamp", 300, 256},           {"Preamp", 0xFFFFFFFF, 256},
        {"Preamp", 256, 256},
    };
    for (const Case& c : cases) {
        PutNumber(c.name, c.stored);
        Settings settings;
        settings.SetDefaults();
        ASSERT_TRUE(settings.Load());
        int32_t loaded = std::strcmp(c.name, "Preamp") == 0 ? settings.preamp : settings.sampleRate;
        EXPECT_EQ(c.loaded, loaded) << c.name << " stored as " << c.stored;
    }
}

TEST_F(SettingsStore, ToolbarButtonList)
{
    struct Case {
        const char* what;
        DWORD count;
        std::vector<int32_t> stored;
        std::vector<int32_t> loaded;  // empty with keep: the default list stays
        bool keep;
    };
    const Case cases[] = {
        {"count 0", 0, {}, {}, false},
        {"two buttons", 2, {12, 14}, {12, 14}, false},
        {"fewer numbers than the count", 3, {12, 14}, {}, true},
        {"more numbers than the count", 1, {12, 14}, {}, true},
        {"absurd count", 0xFFFFFFFF, {12}, {}, true},
    };
    const std::vector<int32_t> defaults = {8, 9, 10, 11, 0, 12, 13, 14, 0, 15, 16, 0, 19, 30, 31, 0, 33};
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        PutNumber("Number of toolbar buttons", c.count);
        const int32_t none = 0;
        Put("Toolbar buttons", REG_BINARY, c.stored.empty() ? &none : c.stored.data(),
            static_cast<DWORD>(c.stored.size() * 4));
        Settings settings;
        settings.SetDefaults();
        ASSERT_TRUE(settings.Load());
        EXPECT_EQ(c.keep ? defaults : c.loaded, settings.toolbarButtons) << c.what;
    }

    // An empty list survives a save and a load.
    Settings settings;
    settings.SetDefaults();
    settings.toolbarButtons.clear();
    ASSERT_TRUE(settings.Save());
    Settings again;
    again.SetDefaults();
    ASSERT_TRUE(again.Load());
    EXPECT_TRUE(again.toolbarButtons.empty());
}

TEST_F(SettingsStore, LongerTextIsSavedWhole)
{
    Settings first;
    first.SetDefaults();
    lstrcpyA(first.lastActiveDirectory, "C:\\songs");
    ASSERT_TRUE(first.Save());

    Settings second;
    second.SetDefaults();
    ASSERT_TRUE(second.Load());
    EXPECT_STREQ("C:\\songs", second.lastActiveDirectory);
    const std::string longer = "C:\\Music\\Super Nintendo\\Collections\\A rather long folder name";
    lstrcpyA(second.lastActiveDirectory, longer.c_str());
    ASSERT_TRUE(second.Save());

    std::vector<BYTE> stored = Get("Last active directory");
    ASSERT_EQ(260u, stored.size());
    EXPECT_EQ(longer, reinterpret_cast<const char*>(stored.data()));
    Settings third;
    third.SetDefaults();
    ASSERT_TRUE(third.Load());
    EXPECT_EQ(longer, third.lastActiveDirectory);
}

TEST_F(SettingsStore, MisfitValuesNeverOverflowTheirFields)
{
    const std::string tooLong(300, 'A');
    const std::string exactlyFull(100, 'B');
    const DWORD number = 0x41414141;
    const BYTE oneByte = 7;
    const double eight = 2.0;
    struct Case {
        const char* what;
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        const char* extensions;  // expected "Associated extensions" afterwards
    };
    const Case cases[] = {
        {"too long a text", "Associated extensions", REG_SZ, tooLong.c_str(), 301, "PL"},
        {"a text filling the field with no end", "Associated extensions", REG_SZ, exactlyFull.data(), 100, "PL"},
        {"a number where a text belongs", "Associated extensions", REG_DWORD, &number, 4, "PL"},
        {"a text stored without its zero", "Associated extensions", REG_SZ, "SPC", 3, "SPC"},
        {"a short text", "Associated extensions", REG_SZ, "SPC PL", 7, "SPC PL"},
        {"one byte of a placement", "Window placement", REG_BINARY, &oneByte, 1, "PL"},
        {"a number stored as binary", "Play mode", REG_BINARY, &eight, 8, "PL"},
        {"a short number", "Play mode", REG_DWORD, &oneByte, 1, "PL"},
    };
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        Put(c.name, c.type, c.data, c.size);
        Settings settings;
        settings.SetDefaults();
        const WINDOWPLACEMENT placement = settings.windowPlacement;
        settings.playMode = 0x5A5A5A5A;  // the field right after "Associated extensions"
        ASSERT_TRUE(settings.Load()) << c.what;
        EXPECT_STREQ(c.extensions, settings.associatedExtensions) << c.what;
        EXPECT_EQ(0x5A5A5A5A, settings.playMode) << c.what;
        EXPECT_EQ(0, std::memcmp(&placement, &settings.windowPlacement, sizeof(placement))) << c.what;
        EXPECT_EQ(17u, settings.toolbarButtons.size()) << c.what;
    }
}

}  // namespace
