#include "app/Settings.h"

#include <commctrl.h>

#include <cstring>
#include <iterator>

#include "filter/FilterHistory.h"

namespace {

// Colour pairs (colour, colour 2) of the 13 visualizer items, per scheme.
const COLORREF kDefaultVisualizerColors[kVisualizerColorCount] = {
    // scheme 0
    0x000000, 0xFFFFFF, 0x008000, 0x00FF00, 0x008000, 0x00FF00, 0x008000, 0x00FF00,
    0x008000, 0x00FF00, 0x008000, 0x00FF00, 0x008000, 0x00FF00, 0x008000, 0x00FF00,
    0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF, 0xA00000, 0xFF0000,
    0x0000A0, 0x0000FF,
    // scheme 1
    0x000000, 0x8080FF, 0x0073E6, 0x6CB6FF, 0xFF00FF, 0xFF71FF, 0xA4A400, 0xFFFF66,
    0x0035A4, 0x6698FF, 0xA40000, 0xFF6666, 0xA400A4, 0xFF66FF, 0x00A4A4, 0x66FFFF,
    0x000010, 0x0000FF, 0x001000, 0x00FF00, 0x100000, 0xFF0000, 0x00A4A4, 0x66FFFF,
    0xA400A4, 0xFF66FF,
    // scheme 2
    0x808040, 0xFFFFFF, 0x007900, 0x00FF00, 0xAE0000, 0xFF8080, 0x003D79, 0x0080FF,
    0x008484, 0x00FFFF, 0x750075, 0xFF00FF, 0x840000, 0xFF0000, 0x000079, 0x0000FF,
    0x640064, 0xFFFFFF, 0x640000, 0xFFFFFF, 0x006400, 0xFFFFFF, 0x003D79, 0x0080FF,
    0x930049, 0xFF0080,
    // scheme 3
    0x4D4540, 0xC0C0C0, 0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF,
    0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF,
    0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF,
    0xFFFFFF, 0x808080,
};

const int32_t kDefaultToolbarButtons[] = {8, 9, 10, 11, 0, 12, 13, 14, 0, 15, 16, 0, 19, 30, 31, 0, 33};

const char* const kFileListColumnNames[] = {"Name", "Size", "Type", "Modified"};
const char* const kPlaylistColumnNames[] = {"File",   "Title", "Game", "Artist", "Publisher",
                                            "Dumper", "Date",  "Comment", "Length", "Fade"};

void DefaultColumns(ColumnInfo (&table)[kColumnTableSize], const char* const* names, int count)
{
    std::memset(table, 0, sizeof(table));
    for (int i = 0; i < count; ++i) {
        lstrcpynA(table[i].name, names[i], sizeof(table[i].name));
        table[i].width = -1;
        table[i].order = i;
        table[i].visible = 1;
    }
}

void CopyText(char* field, size_t size, const char* text)
{
    lstrcpynA(field, text, static_cast<int>(size));
}

// Reads one value into a scratch buffer and copies it over the field only
// when it fits the field exactly as the descriptor describes it: the same
// registry type, the full size for numbers and records, and a terminated
// text for strings. Anything else leaves the field as it was.
bool ReadValue(HKEY key, const SettingDescriptor& d, std::vector<BYTE>& scratch)
{
    scratch.assign(d.size, 0);
    DWORD type = 0;
    DWORD size = d.size;
    if (RegQueryValueExA(key, d.name, nullptr, &type, scratch.data(), &size) != ERROR_SUCCESS) return false;
    if (type != d.type || size > d.size) return false;
    if (d.type == REG_SZ) {
        // Whatever follows the text is cleared, so the field always ends in a zero
        // within its own size; a text without a zero inside the field is refused.
        const void* end = std::memchr(scratch.data(), 0, size);
        if (!end) {
            if (size >= d.size) return false;
            scratch[size] = 0;
        }
        std::memset(scratch.data() + size, 0, d.size - size);
    } else if (size != d.size) {
        return false;
    }
    std::memcpy(d.field, scratch.data(), d.size);
    return true;
}

// A count above this is not a toolbar the program could have written.
constexpr DWORD kMaxToolbarButtons = 1024;

}  // namespace

Settings::Settings()
{
    // Every field from the first to the last starts at zero until SetDefaults.
    std::memset(&autoAdvance, 0,
                reinterpret_cast<char*>(&windowPlacement + 1) - reinterpret_cast<char*>(&autoAdvance));
    std::memset(descriptors_, 0, sizeof(descriptors_));
    const DWORD n = sizeof(int32_t);
    int i = 0;
    Describe(i++, "Auto advance", REG_DWORD, n, &autoAdvance);
    Describe(i++, "Always on top", REG_DWORD, n, &alwaysOnTop);
    Describe(i++, "Filter history list", REG_BINARY, sizeof(filterHistoryList), filterHistoryList);
    Describe(i++, "System tray double-click command", REG_DWORD, n, &systemTrayDoubleClickCommand);
    Describe(i++, "Show visualizer labels", REG_DWORD, n, &showVisualizerLabels);
    Describe(i++, "Visualizer color scheme", REG_DWORD, n, &visualizerColorScheme);
    Describe(i++, "Visualizer colors", REG_BINARY, sizeof(visualizerColors), visualizerColors);
    Describe(i++, "Register file types on startup", REG_DWORD, n, &registerFileTypesOnStartup);
    Describe(i++, "Associated extensions", REG_SZ, sizeof(associatedExtensions), associatedExtensions);
    Describe(i++, "Play mode", REG_DWORD, n, &playMode);
    Describe(i++, "Default individual length", REG_DWORD, n, &defaultIndividualLength);
    Describe(i++, "Default individual fade", REG_DWORD, n, &defaultIndividualFade);
    Describe(i++, "Default universal length", REG_DWORD, n, &defaultUniversalLength);
    Describe(i++, "Default universal fade", REG_DWORD, n, &defaultUniversalFade);
    Describe(i++, "Auto rewind", REG_DWORD, n, &autoRewind);
    Describe(i++, "Randomize", REG_DWORD, n, &randomize);
    Describe(i++, "Detect inactivity", REG_DWORD, n, &detectInactivity);
    Describe(i++, "Use playlist skin", REG_DWORD, n, &usePlaylistSkin);
    Describe(i++, "Playlist skin layout", REG_DWORD, n, &playlistSkinLayout);
    Describe(i++, "Playlist skin file name", REG_SZ, sizeof(playlistSkinFileName), playlistSkinFileName);
    Describe(i++, "Blend playlist skin", REG_DWORD, n, &blendPlaylistSkin);
    Describe(i++, "Playlist skin blending color", REG_DWORD, n, &playlistSkinBlendingColor);
    Describe(i++, "Playlist skin text color", REG_DWORD, n, &playlistSkinTextColor);
    Describe(i++, "Playlist skin blending level", REG_DWORD, n, &playlistSkinBlendingLevel);
    Describe(i++, "Wrap toolbar", REG_DWORD, n, &wrapToolbar);
    Describe(i++, "List views ratio", REG_BINARY, sizeof(listViewsRatio), &listViewsRatio);
    Describe(i++, "Song tempo", REG_DWORD, n, &songTempo);
    Describe(i++, "Song pitch", REG_DWORD, n, &songPitch);
    Describe(i++, "Main stereo separation", REG_DWORD, n, &mainStereoSeparation);
    Describe(i++, "Echo stereo separation", REG_DWORD, n, &echoStereoSeparation);
    Describe(i++, "Toolbar style", REG_DWORD, n, &toolbarStyle);
    Describe(i++, "Location bar style", REG_DWORD, n, &locationBarStyle);
    Describe(i++, "Use Durovo Vudevizud", REG_DWORD, n, &useDurovoVudevizud);
    Describe(i++, "Use fast seek", REG_DWORD, n, &useFastSeek);
    Describe(i++, "Folder histroy list", REG_BINARY, sizeof(folderHistoryList), folderHistoryList);
    Describe(i++, "Toolbar band width", REG_DWORD, n, &toolbarBandWidth);
    Describe(i++, "Location bar band width", REG_DWORD, n, &locationBarBandWidth);
    Describe(i++, "Toolbar band index", REG_DWORD, n, &toolbarBandIndex);
    Describe(i++, "Location bar band index", REG_DWORD, n, &locationBarBandIndex);
    Describe(i++, "Show location bar", REG_DWORD, n, &showLocationBar);
    Describe(i++, "Warn against editing SPC in archive", REG_DWORD, n, &warnAgainstEditingSpcInArchive);
    Describe(i++, "Display tool tips", REG_DWORD, n, &displayToolTips);
    Describe(i++, "Last playing song", REG_DWORD, n, &lastPlayingSong);
    Describe(i++, "Surround sound", REG_DWORD, n, &surroundSound);
    Describe(i++, "Reverse stereo", REG_DWORD, n, &reverseStereo);
    Describe(i++, "Durovo Vudevizud thread priority", REG_DWORD, n, &durovoVudevizudThreadPriority);
    Describe(i++, "Double buffer Durovo Vudevizud", REG_DWORD, n, &doubleBufferDurovoVudevizud);
    Describe(i++, "Output to WAV", REG_DWORD, n, &outputToWav);
    Describe(i++, "Output with sound", REG_DWORD, n, &outputWithSound);
    Describe(i++, "WAV output directory", REG_SZ, sizeof(wavOutputDirectory), wavOutputDirectory);
    Describe(i++, "Durovo Vudevizud plugin", REG_SZ, sizeof(durovoVudevizudPlugin), durovoVudevizudPlugin);
    Describe(i++, "List view layout", REG_DWORD, n, &listViewLayout);
    Describe(i++, "Show control panel", REG_DWORD, n, &showControlPanel);
    Describe(i++, "Save settings on exit", REG_DWORD, n, &saveSettingsOnExit);
    Describe(i++, "Minimize to system tray", REG_DWORD, n, &minimizeToSystemTray);
    Describe(i++, "Show in taskbar", REG_DWORD, n, &showInTaskbar);
    Describe(i++, "Show in system tray", REG_DWORD, n, &showInSystemTray);
    Describe(i++, "Show menu", REG_DWORD, n, &showMenu);
    Describe(i++, "Show toolbar", REG_DWORD, n, &showToolbar);
    Describe(i++, "Toolbar has labels", REG_DWORD, n, &toolbarHasLabels);
    Describe(i++, "Toolbar has pictures", REG_DWORD, n, &toolbarHasPictures);
    Describe(i++, "Show status bar", REG_DWORD, n, &showStatusBar);
    Describe(i++, "Show file list view", REG_DWORD, n, &showFileListView);
    Describe(i++, "Show play list view", REG_DWORD, n, &showPlayListView);
    Describe(i++, "Playlist filter active", REG_DWORD, n, &playlistFilterActive);
    Describe(i++, "Playlist filter fields", REG_BINARY, sizeof(playlistFilterFields), playlistFilterFields);
    Describe(i++, "Playlist filter match whole word only", REG_DWORD, n, &playlistFilterMatchWholeWordOnly);
    Describe(i++, "Playlist filter match case", REG_DWORD, n, &playlistFilterMatchCase);
    Describe(i++, "Playlist filter logical relation", REG_DWORD, n, &playlistFilterLogicalRelation);
    Describe(i++, "File list sorting column", REG_SZ, sizeof(fileListSortingColumn), fileListSortingColumn);
    Describe(i++, "File list sorting order", REG_DWORD, n, &fileListSortingOrder);
    Describe(i++, "Playlist sorting column", REG_SZ, sizeof(playlistSortingColumn), playlistSortingColumn);
    Describe(i++, "Playlist sorting order", REG_DWORD, n, &playlistSortingOrder);
    Describe(i++, "Selected configuration tree view item", REG_DWORD, n, &selectedConfigurationTreeViewItem);
    Describe(i++, "Use skin", REG_DWORD, n, &useSkin);
    Describe(i++, "Skin layout", REG_DWORD, n, &skinLayout);
    Describe(i++, "Skin file name", REG_SZ, sizeof(skinFileName), skinFileName);
    Describe(i++, "Blend skin", REG_DWORD, n, &blendSkin);
    Describe(i++, "Skin blending color", REG_DWORD, n, &skinBlendingColor);
    Describe(i++, "Skin text color", REG_DWORD, n, &skinTextColor);
    Describe(i++, "Skin blending level", REG_DWORD, n, &skinBlendingLevel);
    Describe(i++, "Always use program skin", REG_DWORD, n, &alwaysUseProgramSkin);
    Describe(i++, "Spectrometer size", REG_DWORD, n, &spectrometerSize);
    Describe(i++, "Show title bar", REG_DWORD, n, &showTitleBar);
    Describe(i++, "Visualization rate", REG_DWORD, n, &visualizationRate);
    Describe(i++, "Visualization mode", REG_DWORD, n, &visualizationMode);
    Describe(i++, "Sound buffer length", REG_DWORD, n, &soundBufferLength);
    Describe(i++, "Show visualizer", REG_DWORD, n, &showVisualizer);
    Describe(i++, "Active DSP channels", REG_DWORD, n, &activeDspChannels);
    Describe(i++, "Auto-size playlist columns", REG_DWORD, n, &autoSizePlaylistColumns);
    Describe(i++, "Sample rate", REG_DWORD, n, &sampleRate);
    Describe(i++, "Sample size", REG_DWORD, n, &sampleSize);
    Describe(i++, "Number of channels", REG_DWORD, n, &numberOfChannels);
    Describe(i++, "Interpolation", REG_DWORD, n, &interpolation);
    Describe(i++, "Mixing mode", REG_DWORD, n, &mixingMode);
    Describe(i++, "Preamp", REG_DWORD, n, &preamp);
    Describe(i++, "Priority class", REG_DWORD, n, &priorityClass);
    Describe(i++, "Main thread priority", REG_DWORD, n, &mainThreadPriority);
    Describe(i++, "Mixing thread priority", REG_DWORD, n, &mixingThreadPriority);
    Describe(i++, "Visualizer thread priority", REG_DWORD, n, &visualizerThreadPriority);
    Describe(i++, "Full row select", REG_DWORD, n, &fullRowSelect);
    Describe(i++, "Show grid lines", REG_DWORD, n, &showGridLines);
    Describe(i++, "Read ID666 tags", REG_DWORD, n, &readId666Tags);
    Describe(i++, "Save ID666 tags", REG_DWORD, n, &saveId666Tags);
    Describe(i++, "APR", REG_DWORD, n, &apr);
    Describe(i++, "Use low-pass filter", REG_DWORD, n, &useLowPassFilter);
    Describe(i++, "Use old BRE", REG_DWORD, n, &useOldBre);
    Describe(i++, "Auto-load last playlist", REG_DWORD, n, &autoLoadLastPlaylist);
    Describe(i++, "Auto-play last song", REG_DWORD, n, &autoPlayLastSong);
    Describe(i++, "Last active directory", REG_SZ, sizeof(lastActiveDirectory), lastActiveDirectory);
    Describe(i++, "Last used playlist", REG_SZ, sizeof(lastUsedPlaylist), lastUsedPlaylist);
    Describe(i++, "File list columns information", REG_BINARY, sizeof(fileListColumns), fileListColumns);
    Describe(i++, "Playlist columns information", REG_BINARY, sizeof(playlistColumns), playlistColumns);
    Describe(i++, "Window placement", REG_BINARY, sizeof(windowPlacement), &windowPlacement);

    static_assert(sizeof(filterHistoryList) == 10000, "Filter history list");
    static_assert(sizeof(visualizerColors) == 416, "Visualizer colors");
    static_assert(sizeof(listViewsRatio) == 8, "List views ratio");
    static_assert(sizeof(folderHistoryList) == 2600, "Folder histroy list");
    static_assert(sizeof(playlistFilterFields) == 1000, "Playlist filter fields");
    static_assert(sizeof(fileListColumns) == 320 && sizeof(playlistColumns) == 320, "column tables");
    static_assert(sizeof(windowPlacement) == 44, "Window placement");
}

void Settings::Describe(int index, const char* name, DWORD type, DWORD size, void* field)
{
    SettingDescriptor& d = descriptors_[index];
    lstrcpynA(d.name, name, sizeof(d.name));
    d.type = type;
    d.size = size;
    d.field = field;
}

void Settings::SetDefaults()
{
    autoAdvance = 1;
    alwaysOnTop = 0;
    std::memset(filterHistoryList, 0, sizeof(filterHistoryList));
    systemTrayDoubleClickCommand = 1;
    showVisualizerLabels = 1;
    visualizerColorScheme = 0;
    std::memcpy(visualizerColors, kDefaultVisualizerColors, sizeof(visualizerColors));
    registerFileTypesOnStartup = 0;
    CopyText(associatedExtensions, sizeof(associatedExtensions), "PL");
    playMode = 0;
    defaultIndividualLength = 0;
    defaultIndividualFade = 0;
    defaultUniversalLength = 0;
    defaultUniversalFade = 0;
    autoRewind = 0;
    randomize = 0;
    detectInactivity = 0;
    usePlaylistSkin = 0;
    playlistSkinLayout = 0;
    CopyText(playlistSkinFileName, sizeof(playlistSkinFileName), "");
    blendPlaylistSkin = 0;
    playlistSkinBlendingColor = 0xFFFFFF;
    playlistSkinTextColor = 0;
    playlistSkinBlendingLevel = 128;
    wrapToolbar = 0;
    listViewsRatio = 0.25;
    songTempo = 0;
    songPitch = 0;
    mainStereoSeparation = 50;
    echoStereoSeparation = 100;
    toolbarStyle = RBBS_CHILDEDGE;
    locationBarStyle = RBBS_BREAK | RBBS_CHILDEDGE;
    useDurovoVudevizud = 0;
    useFastSeek = 1;
    std::memset(folderHistoryList, 0, sizeof(folderHistoryList));
    toolbarBandWidth = 0;
    locationBarBandWidth = 0;
    toolbarBandIndex = 0;
    locationBarBandIndex = 1;
    showLocationBar = 1;
    warnAgainstEditingSpcInArchive = 1;
    displayToolTips = 1;
    lastPlayingSong = -1;
    surroundSound = 0;
    reverseStereo = 0;
    durovoVudevizudThreadPriority = 0;
    doubleBufferDurovoVudevizud = 1;
    outputToWav = 0;
    outputWithSound = 1;
    CopyText(wavOutputDirectory, sizeof(wavOutputDirectory), "");
    CopyText(durovoVudevizudPlugin, sizeof(durovoVudevizudPlugin), "(none)");
    listViewLayout = 0;
    showControlPanel = 0;
    saveSettingsOnExit = 1;
    minimizeToSystemTray = 0;
    showInTaskbar = 1;
    showInSystemTray = 1;
    showMenu = 1;
    showToolbar = 1;
    toolbarHasLabels = 1;
    toolbarHasPictures = 1;
    showStatusBar = 1;
    showFileListView = 1;
    showPlayListView = 1;
    playlistFilterActive = 0;
    std::memset(playlistFilterFields, 0, sizeof(playlistFilterFields));
    playlistFilterMatchWholeWordOnly = 0;
    playlistFilterMatchCase = 0;
    playlistFilterLogicalRelation = 0;
    CopyText(fileListSortingColumn, sizeof(fileListSortingColumn), "");
    fileListSortingOrder = 1;
    CopyText(playlistSortingColumn, sizeof(playlistSortingColumn), "");
    playlistSortingOrder = 1;
    selectedConfigurationTreeViewItem = 0;
    useSkin = 0;
    skinLayout = 0;
    CopyText(skinFileName, sizeof(skinFileName), "");
    blendSkin = 0;
    skinBlendingColor = 0xFFFFFF;
    skinTextColor = 0;
    skinBlendingLevel = 128;
    alwaysUseProgramSkin = 0;
    spectrometerSize = 50;
    showTitleBar = 1;
    visualizationRate = 30;
    visualizationMode = 0;
    soundBufferLength = 1000;
    showVisualizer = 1;
    activeDspChannels = 255;
    autoSizePlaylistColumns = 1;
    sampleRate = 44100;
    sampleSize = 16;
    numberOfChannels = 2;
    interpolation = 2;
    mixingMode = 1;
    preamp = 16;
    priorityClass = NORMAL_PRIORITY_CLASS;
    mainThreadPriority = THREAD_PRIORITY_NORMAL;
    mixingThreadPriority = 0;
    visualizerThreadPriority = 0;
    fullRowSelect = 1;
    showGridLines = 0;
    readId666Tags = 1;
    saveId666Tags = 0;
    apr = 0;
    useLowPassFilter = 0;
    useOldBre = 0;
    autoLoadLastPlaylist = 0;
    autoPlayLastSong = 1;
    std::memset(lastActiveDirectory, 0, sizeof(lastActiveDirectory));
    DWORD length = GetCurrentDirectoryA(sizeof(lastActiveDirectory), lastActiveDirectory);
    if (length == 0 || length >= sizeof(lastActiveDirectory)) lastActiveDirectory[0] = 0;
    CopyText(lastUsedPlaylist, sizeof(lastUsedPlaylist), "");
    DefaultColumns(fileListColumns, kFileListColumnNames, 4);
    DefaultColumns(playlistColumns, kPlaylistColumnNames, 10);

    std::memset(&windowPlacement, 0, sizeof(windowPlacement));
    windowPlacement.length = sizeof(WINDOWPLACEMENT);
    windowPlacement.flags = 0;
    windowPlacement.showCmd = SW_SHOWNORMAL;
    windowPlacement.ptMinPosition = {-1, -1};
    windowPlacement.ptMaxPosition = {-1, -1};
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    windowPlacement.rcNormalPosition = {work.left + 20, work.top + 20, work.right - 20, work.bottom - 20};

    toolbarButtons.assign(std::begin(kDefaultToolbarButtons), std::end(kDefaultToolbarButtons));
}

void Settings::ApplyLimits()
{
    if (static_cast<uint32_t>(sampleRate) < 8000u) sampleRate = 8000;
    if (static_cast<uint32_t>(sampleRate) > 96000u) sampleRate = 96000;
    if (static_cast<uint32_t>(preamp) > 256u) preamp = 256;
}

bool Settings::Load()
{
    // Reading needs no more than read access: an account that may not write
    // under the machine root still gets its stored settings.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;

    std::vector<BYTE> scratch;
    for (const SettingDescriptor& d : descriptors_) ReadValue(key, d, scratch);
    // The filter's texts load as whole binary blocks: a value without zeros
    // would leave its slots without an end.
    EndTextSlots(&playlistFilterFields[0][0], sizeof(playlistFilterFields[0]), 10);
    EndTextSlots(&filterHistoryList[0][0][0], sizeof(filterHistoryList[0][0]), 100);

    DWORD count = 0, type = 0, size = sizeof(count);
    if (RegQueryValueExA(key, "Number of toolbar buttons", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(count) && count <= kMaxToolbarButtons) {
        std::vector<int32_t> buttons(count + 1);  // never a zero-length buffer
        DWORD expected = count * sizeof(int32_t);
        size = expected;
        if (RegQueryValueExA(key, "Toolbar buttons", nullptr, &type, reinterpret_cast<BYTE*>(buttons.data()),
                             &size) == ERROR_SUCCESS &&
            type == REG_BINARY && size == expected) {
            buttons.resize(count);
            toolbarButtons = std::move(buttons);
        }
    }

    RegCloseKey(key);
    ApplyLimits();
    return true;
}

bool Settings::Save()
{
    ApplyLimits();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (const SettingDescriptor& d : descriptors_) {
        if (d.type == REG_SZ) static_cast<char*>(d.field)[d.size - 1] = 0;
        ok &= RegSetValueExA(key, d.name, 0, d.type, static_cast<const BYTE*>(d.field), d.size) == ERROR_SUCCESS;
    }
    DWORD count = static_cast<DWORD>(toolbarButtons.size());
    ok &= RegSetValueExA(key, "Number of toolbar buttons", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                         sizeof(count)) == ERROR_SUCCESS;
    static const int32_t none = 0;
    const int32_t* buttons = toolbarButtons.empty() ? &none : toolbarButtons.data();
    ok &= RegSetValueExA(key, "Toolbar buttons", 0, REG_BINARY, reinterpret_cast<const BYTE*>(buttons),
                         count * sizeof(int32_t)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}
