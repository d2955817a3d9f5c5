// The program's random number generator: the classic linear congruential
// generator, seeded once at start-up and drawn from on the main thread by the
// shuffle and by random play.
#pragma once
#include <cstdint>

// Sets the generator's state.
void SeedRandom(uint32_t seed);

// Advances the state (state * 214013 + 2531011, modulo 2^32) and returns
// (state >> 16) & 0x7FFF, a value from 0 to 32767.
int DrawRandom();
