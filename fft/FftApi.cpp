// The exports of FFT.DLL over the portable transforms.
#define VELMORA_FFT_BUILD
#include "fft/Fft.h"

#include "fft/FftCore.h"

extern "C" {

int fft_float(unsigned n, int inverse, const float* re, const float* im, float* outRe, float* outIm)
{
    return fft::Transform(n, inverse != 0, re, im, outRe, outIm) ? 1 : 0;
}

int fft_double(unsigned n, int inverse, const double* re, const double* im, double* outRe, double* outIm)
{
    return fft::Transform(n, inverse != 0, re, im, outRe, outIm) ? 1 : 0;
}

double Index_to_frequency(unsigned n, unsigned k) { return fft::IndexToFrequency(n, k); }

}  // extern "C"
