/* FFT.DLL: discrete Fourier transforms of power-of-two lengths.
 *
 * Three functions, exported under their plain names, called with the C
 * (cdecl) convention:
 *
 *   fft_float           transform of n single-precision complex values
 *   fft_double          the same in double precision
 *   Index_to_frequency  the frequency of output index k, in cycles per sample
 *
 * n must be a power of two from 2 to 65536; any other n returns 0 and writes
 * nothing. The forward transform is unnormalised,
 *   X[k] = sum over j of x[j] * exp(-2 pi i j k / n),
 * the inverse uses exp(+2 pi i j k / n) and divides by n, so a forward
 * transform followed by the inverse gives the input back. A null imaginary
 * input reads as zeros. Outputs may be the inputs themselves (in place);
 * the two outputs must not overlap each other. Returns 1 on success. The functions may be called from several threads at
 * once; the tables of a size are made once, at its first use.
 */
#ifndef VELMORA_FFT_H
#define VELMORA_FFT_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(VELMORA_FFT_BUILD)
#define FFT_API __declspec(dllexport)
#else
#define FFT_API
#endif

FFT_API int fft_float(unsigned n, int inverse, const float* re, const float* im, float* outRe, float* outIm);
FFT_API int fft_double(unsigned n, int inverse, const double* re, const double* im, double* outRe, double* outIm);
/* k / n for k up to n / 2, (k - n) / n above it; 0 for k >= n. */
FFT_API double Index_to_frequency(unsigned n, unsigned k);

typedef int (*fft_float_fn)(unsigned, int, const float*, const float*, float*, float*);
typedef int (*fft_double_fn)(unsigned, int, const double*, const double*, double*, double*);
typedef double (*Index_to_frequency_fn)(unsigned, unsigned);

#ifdef __cplusplus
}
#endif

#endif
