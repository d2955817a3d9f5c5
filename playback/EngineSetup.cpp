#include "playback/EngineSetup.h"

#include <cmath>

#include "app/Settings.h"

void ConfigureEngine(const Settings&)
{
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
