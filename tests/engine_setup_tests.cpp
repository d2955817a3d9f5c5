// The engine configuration at start-up: the stored settings reach the engine
// library's record with the documented mappings.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "playback/Engine.h"
#include "playback/EngineSetup.h"

TEST(EngineSetup, SettingsReachTheEngineRecord)
{
    Settings settings;
    settings.SetDefaults();

    TESSIVACONFIG before{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&before));

    struct Case {
        int32_t rate, size, channels, mixingMode, interpolation, buffer, apr;
        int32_t lowPass, oldBre, surround, reverse;
        uint32_t routine, options;
    };
    const Case cases[] = {
        {44100, 16, 2, 1, 2, 1000, 0, 0, 0, 0, 0, TESSIVA_MIX_FLOAT, 0},
        {22050, 8, 1, 0, 3, 250, 2, 1, 1, 1, 1, TESSIVA_MIX_INTEGER, 15},
        {96000, 32, 2, 1, 0, 10000, 1, 0, 1, 0, 1, TESSIVA_MIX_FLOAT, 10},
    };
    for (const Case& c : cases) {
        settings.sampleRate = c.rate;
        settings.sampleSize = c.size;
        settings.numberOfChannels = c.channels;
        settings.mixingMode = c.mixingMode;
        settings.interpolation = c.interpolation;
        settings.soundBufferLength = c.buffer;
        settings.apr = c.apr;
        settings.useLowPassFilter = c.lowPass;
        settings.useOldBre = c.oldBre;
        settings.surroundSound = c.surround;
        settings.reverseStereo = c.reverse;
        ConfigureEngine(settings);

        TESSIVACONFIG after{};
        ASSERT_TRUE(Tessiva_GetConfiguration(&after));
        EXPECT_EQ(static_cast<uint32_t>(c.rate), after.uSampleRate);
        EXPECT_EQ(static_cast<uint32_t>(c.size), after.uBitsPerSample);
        EXPECT_EQ(static_cast<uint32_t>(c.channels), after.uChannels);
        EXPECT_EQ(c.routine, after.uMixingRoutine);
        EXPECT_EQ(static_cast<uint32_t>(c.interpolation), after.uInterpolation);
        EXPECT_EQ(static_cast<uint32_t>(c.buffer), after.uBufferLength);
        EXPECT_EQ(static_cast<uint32_t>(c.apr), after.uAPR);
        EXPECT_EQ(7872u, after.uThreshold);
        EXPECT_EQ(c.options, after.fMiscOptions);
        EXPECT_EQ(before.uVisualizationRate, after.uVisualizationRate) << "kept as the engine reported it";
    }
}

TEST(EngineSetup, PreampReachesTheEngineInItsUnits)
{
    Settings settings;
    settings.SetDefaults();
    settings.preamp = 32;
    ConfigureEngine(settings);
    EXPECT_EQ(32u * 4096u, Tessiva_GetCurrentPreamp());
    settings.preamp = 16;
    ConfigureEngine(settings);
    EXPECT_EQ(16u * 4096u, Tessiva_GetCurrentPreamp());
}
