// The settings store: every persistent setting of the player as a plain
// field, described by a table of registry value descriptors, loaded from and
// saved to "SOFTWARE\Orvane\Velmora" under HKEY_LOCAL_MACHINE.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

// One persisted list view column (the column tables hold ten of them).
struct ColumnInfo {
    char name[20];     // column name, header text and column key
    int32_t width;     // pixels; -1 fits the header text
    int32_t order;     // position in the header's display order
    int32_t visible;   // 1 when shown
};
static_assert(sizeof(ColumnInfo) == 32, "ColumnInfo is stored as 32 bytes");

// One registry value of the store.
struct SettingDescriptor {
    char name[100];    // registry value name
    DWORD type;        // REG_SZ, REG_BINARY or REG_DWORD
    DWORD size;        // field size in bytes
    void* field;       // where the value lives
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SettingDescriptor) == 112, "descriptor record is 112 bytes on 32-bit Windows");
static_assert(sizeof(WINDOWPLACEMENT) == 44, "Window placement is stored as 44 bytes");
#endif

constexpr int kSettingCount = 114;
constexpr int kColumnTableSize = 10;
constexpr int kVisualizerColorCount = 104;  // 4 schemes x 13 items x 2 colours
constexpr const char* kSettingsKey = "SOFTWARE\\Orvane\\Velmora";

class Settings {
public:
    Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Sets every setting and the toolbar button list to the factory defaults.
    void SetDefaults();
    // Reads the key; false (nothing changed) when it cannot be opened.
    bool Load();
    // Writes the key; false when it cannot be created or a value not written.
    bool Save();
    // Keeps "Sample rate" within 8000..96000 and "Preamp" at most 256.
    void ApplyLimits();

    const SettingDescriptor* Descriptors() const { return descriptors_; }

    // Fields, in descriptor order.
    int32_t autoAdvance;
    int32_t alwaysOnTop;
    char filterHistoryList[10][10][100];
    int32_t systemTrayDoubleClickCommand;
    int32_t showVisualizerLabels;
    int32_t visualizerColorScheme;
    COLORREF visualizerColors[kVisualizerColorCount];
    int32_t registerFileTypesOnStartup;
    char associatedExtensions[100];
    int32_t playMode;
    int32_t defaultIndividualLength;
    int32_t defaultIndividualFade;
    int32_t defaultUniversalLength;
    int32_t defaultUniversalFade;
    int32_t autoRewind;
    int32_t randomize;
    int32_t detectInactivity;
    int32_t usePlaylistSkin;
    int32_t playlistSkinLayout;
    char playlistSkinFileName[260];
    int32_t blendPlaylistSkin;
    COLORREF playlistSkinBlendingColor;
    COLORREF playlistSkinTextColor;
    int32_t playlistSkinBlendingLevel;
    int32_t wrapToolbar;
    double listViewsRatio;
    int32_t songTempo;
    int32_t songPitch;
    int32_t mainStereoSeparation;
    int32_t echoStereoSeparation;
    int32_t toolbarStyle;
    int32_t locationBarStyle;
    int32_t useDurovoVudevizud;
    int32_t useFastSeek;
    char folderHistoryList[10][260];  // "Folder histroy list"
    int32_t toolbarBandWidth;
    int32_t locationBarBandWidth;
    int32_t toolbarBandIndex;
    int32_t locationBarBandIndex;
    int32_t showLocationBar;
    int32_t warnAgainstEditingSpcInArchive;
    int32_t displayToolTips;
    int32_t lastPlayingSong;
    int32_t surroundSound;
    int32_t reverseStereo;
    int32_t durovoVudevizudThreadPriority;
    int32_t doubleBufferDurovoVudevizud;
    int32_t outputToWav;
    int32_t outputWithSound;
    char wavOutputDirectory[260];
    char durovoVudevizudPlugin[260];
    int32_t listViewLayout;
    int32_t showControlPanel;
    int32_t saveSettingsOnExit;
    int32_t minimizeToSystemTray;
    int32_t showInTaskbar;
    int32_t showInSystemTray;
    int32_t showMenu;
    int32_t showToolbar;
    int32_t toolbarHasLabels;
    int32_t toolbarHasPictures;
    int32_t showStatusBar;
    int32_t showFileListView;
    int32_t showPlayListView;
    int32_t playlistFilterActive;
    char playlistFilterFields[10][100];
    int32_t playlistFilterMatchWholeWordOnly;
    int32_t playlistFilterMatchCase;
    int32_t playlistFilterLogicalRelation;
    char fileListSortingColumn[50];
    int32_t fileListSortingOrder;
    char playlistSortingColumn[50];
    int32_t playlistSortingOrder;
    int32_t selectedConfigurationTreeViewItem;
    int32_t useSkin;
    int32_t skinLayout;
    char skinFileName[260];
    int32_t blendSkin;
    COLORREF skinBlendingColor;
    COLORREF skinTextColor;
    int32_t skinBlendingLevel;
    int32_t alwaysUseProgramSkin;
    int32_t spectrometerSize;
    int32_t showTitleBar;
    int32_t visualizationRate;
    int32_t visualizationMode;
    int32_t soundBufferLength;
    int32_t showVisualizer;
    int32_t activeDspChannels;
    int32_t autoSizePlaylistColumns;
    int32_t sampleRate;
    int32_t sampleSize;
    int32_t numberOfChannels;
    int32_t interpolation;
    int32_t mixingMode;
    int32_t preamp;
    int32_t priorityClass;
    int32_t mainThreadPriority;
    int32_t mixingThreadPriority;
    int32_t visualizerThreadPriority;
    int32_t fullRowSelect;
    int32_t showGridLines;
    int32_t readId666Tags;
    int32_t saveId666Tags;
    int32_t apr;
    int32_t useLowPassFilter;
    int32_t useOldBre;
    int32_t autoLoadLastPlaylist;
    int32_t autoPlayLastSong;
    char lastActiveDirectory[260];
    char lastUsedPlaylist[260];
    ColumnInfo fileListColumns[kColumnTableSize];
    ColumnInfo playlistColumns[kColumnTableSize];
    WINDOWPLACEMENT windowPlacement;

    // "Number of toolbar buttons" and "Toolbar buttons": button numbers of the
    // toolbar's button table, 0 for a separator.
    std::vector<int32_t> toolbarButtons;

private:
    void Describe(int index, const char* name, DWORD type, DWORD size, void* field);

    SettingDescriptor descriptors_[kSettingCount];
};
