#include "playback/EngineSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

namespace {

// Truncates toward zero; a value the setting could only hold when damaged
// saturates rather than overflowing the conversion.
uint32_t TruncateUnsigned(double value)
{
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t TempoToSpeed(int32_t tempo)
{
    return TruncateUnsigned(std::pow(2.0, tempo * 0.02) * 65536.0);
}

uint32_t PitchToRate(int32_t pitch)
{
    return TruncateUnsigned(std::pow(1.0145453349375235, pitch) * 32000.0);
}

uint32_t MainSeparationValue(int32_t percent)
{
    return static_cast<uint32_t>(percent) * 65536u / 100u;
}

int32_t EchoSeparationValue(int32_t percent)
{
    const int64_t value = static_cast<int64_t>(percent) * 32768 / 100;
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
}
