// The transforms behind FFT.DLL, portable: an iterative radix-2
// decimation-in-time FFT over tables of twiddle factors made once per size.
#pragma once
#include <cstddef>

namespace fft {

constexpr unsigned kMinSize = 2;
constexpr unsigned kMaxSize = 65536;

// n is a power of two from kMinSize to kMaxSize.
bool IsValidSize(unsigned n);

// The transform of n complex values (im null: zeros) into outRe/outIm, which
// may be re/im themselves; see Fft.h. False, with nothing written, for a bad
// size or a null pointer other than im.
bool Transform(unsigned n, bool inverse, const float* re, const float* im, float* outRe, float* outIm);
bool Transform(unsigned n, bool inverse, const double* re, const double* im, double* outRe, double* outIm);

double IndexToFrequency(unsigned n, unsigned k);

}  // namespace fft
