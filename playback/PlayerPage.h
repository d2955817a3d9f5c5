// The "Player" page of the configuration dialog (template 111): the engine's
// output format and mixing options, the preamplification, the mixing
// thread's priority and WAV dumping. The dialog owns the page object for one
// run; the working copies survive the page window.
#pragma once
#include <windows.h>

#include <cstdint>

#include "config/ConfigPage.h"
#include "tessiva/Tessiva.h"

// Hands a configuration to the engine; true when it took it. Tests put a
// refusing one in place.
using EngineConfigurationSetter = bool (*)(const TESSIVACONFIG* config);

class PlayerPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 111;

    PlayerPage();

    // Copies the player settings into the working copies; a stored value no
    // list holds selects the list's default item.
    void Load() override;
    // Reads the controls; false (after a warning and with the focus on the
    // field) for a rate outside 8000-96000, a preamp outside 0-256, a buffer
    // outside 100-10000 or a WAV folder that does not exist. True without a
    // page window.
    bool Validate() override;
    // Stores what changed and hands it to the engine, the song playing on. A
    // refused configuration stops the song, is reported and is rolled back
    // (settings and engine). Always true.
    bool Apply() override;

    static void SetConfigurationSetter(EngineConfigurationSetter setter);

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;

private:
    void EnableWav();
    void Browse();
    bool Refuse(int field, const char* text, bool error);

    int32_t rate_;
    int32_t interpolation_;
    int32_t mode_;
    int32_t preamp_;
    int32_t buffer_;
    int32_t priorityIndex_;
    int32_t sampleSize_;
    int32_t stereo_;
    int32_t apr_;
    int32_t lowPass_;
    int32_t oldAdpcm_;
    int32_t surround_;
    int32_t reverse_;
    int32_t wav_;
    int32_t withSound_;
    char folder_[260];
};

// Whether a WAV output folder text names a usable folder: a bare drive ("X:"
// or "X:\"), else an existing folder (a trailing "\" ignored).
bool IsWavFolder(const char* text);
