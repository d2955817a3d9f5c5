// Hands the stored mixing settings to the engine library at start-up, and the
// conversions from the control panel's slider positions to engine values.
#pragma once
#include <cstdint>

class Settings;

void ConfigureEngine(const Settings& settings);

// Song speed for a "Song tempo": 2^(tempo * 0.02) * 65536, truncated.
uint32_t TempoToSpeed(int32_t tempo);
// Song pitch for a "Song pitch": 1.0145453349375235^pitch * 32000, truncated
// (one step is a quarter of a semitone).
uint32_t PitchToRate(int32_t pitch);
// Main stereo separation for a percentage: (percent * 65536) / 100, unsigned.
uint32_t MainSeparationValue(int32_t percent);
// Echo stereo separation for a percentage: (percent * 32768) / 100, signed.
int32_t EchoSeparationValue(int32_t percent);
