#include "playback/EngineSetup.h"

#include <cmath>

#include "app/Settings.h"
#include "playback/Engine.h"

// The engine's results are not checked here: the engine keeps its own values
// for anything it refuses, and playing reports failures itself.
void ConfigureEngine(const Settings& settings)
{
    TESSIVACONFIG config{};
    Tessiva_GetConfiguration(&config);
    config.uSampleRate = static_cast<uint32_t>(settings.sampleRate);
    config.uBitsPerSample = static_cast<uint32_t>(settings.sampleSize);
    config.uChannels = static_cast<uint32_t>(settings.numberOfChannels);
    config.uMixingRoutine = settings.mixingMode == 0 ? TESSIVA_MIX_INTEGER : TESSIVA_MIX_FLOAT;
    config.uInterpolation = static_cast<uint32_t>(settings.interpolation);
    config.uBufferLength = static_cast<uint32_t>(settings.soundBufferLength);
    config.uAPR = static_cast<uint32_t>(settings.apr);
    config.uThreshold = 7872;
    config.fMiscOptions = (settings.useLowPassFilter ? TESSIVA_OPT_ANALOG : 0u) |
                          (settings.useOldBre ? TESSIVA_OPT_OLDBRR : 0u) |
                          (settings.surroundSound ? TESSIVA_OPT_SURROUND : 0u) |
                          (settings.reverseStereo ? TESSIVA_OPT_REVERSE : 0u);
    Tessiva_SetConfiguration(&config);

    Tessiva_SetMixingThreadPriority(settings.mixingThreadPriority);
    Tessiva_MuteChannels(~static_cast<uint32_t>(settings.activeDspChannels) & 0xFFu);
    Tessiva_SetPreAmp(static_cast<uint32_t>(settings.preamp) * 4096u);
    Tessiva_SetSongSpeed(TempoToSpeed(settings.songTempo));
    Tessiva_SetSongPitch(PitchToRate(settings.songPitch));
    Tessiva_SetMainSS(MainSeparationValue(settings.mainStereoSeparation));
    Tessiva_SetEchoSS(EchoSeparationValue(settings.echoStereoSeparation));
}

uint32_t TempoToSpeed(int32_t tempo)
{
    return static_cast<uint32_t>(std::pow(2.0, tempo * 0.02) * 65536.0);
}

uint32_t PitchToRate(int32_t pitch)
{
    return static_cast<uint32_t>(std::pow(1.0145453349375235, pitch) * 32000.0);
}

uint32_t MainSeparationValue(int32_t percent)
{
    return static_cast<uint32_t>(percent) * 65536u / 100u;
}

int32_t EchoSeparationValue(int32_t percent)
{
    return percent * 32768 / 100;
}
