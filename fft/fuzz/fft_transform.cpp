// Random sizes, directions, inputs and buffer sharing: the transform agrees
// with a plain DFT, the round trip gives the input back, and a refused call
// writes nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fft/Fft.h"
#include "../tests/FftReference.h"

// Each run picks a size, a direction, whether the input has an imaginary part and whether the
// output goes onto the input buffers. A refused size must return 0 and leave every buffer as it
// was. A valid size must return 1, agree with the plain DFT and give the input back when
// transformed the other way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const unsigned bits = data[0] % 14;  // 0, 1 refused; up to 8192 points
    // Bits 13 gives n = 3 + data[1], so 3 to 258; only its powers of two (4, 8, ..., 256) are
    // accepted, e.g. data[1] = 5 gives n = 8. Bits 0 gives n = 1.
    const unsigned n = bits == 13 ? 3u + data[1] : 1u << bits;
    const bool inverse = data[1] & 1;
    const bool complexInput = data[1] & 2;
    const bool inPlace = data[1] & 4;
    data += 2;
    size -= 2;

    std::vector<double> re(n), im(n);
    for (unsigned i = 0; i < n; ++i) {
        // 16-bit values from the input, repeated: finite, like samples
        const size_t at = size ? (2 * i) % size : 0;
        // Samples take two bytes at an even offset, wrapping over the remaining input: with 3
        // bytes, point 1 reads bytes 2 and 0. No bytes left gives all zeros.
        const int16_t a = size ? static_cast<int16_t>(data[at] | (data[(at + 1) % size] << 8)) : 0;
        re[i] = a;
        im[i] = complexInput ? -a / 3.0 : 0.0;
    }
    // Both outputs start at 7.0 so a refused call that writes them is caught below.
    std::vector<double> outRe(n, 7.0), outIm(n, 7.0);
    double* targetRe = inPlace ? re.data() : outRe.data();
    double* targetIm = inPlace ? im.data() : outIm.data();
    // Copies are taken first because an in-place call overwrites re and im.
    const std::vector<double> inRe = re, inIm = im;
    const int result = fft_double(n, inverse, re.data(), complexInput ? im.data() : nullptr, targetRe, targetIm);
    // The sizes the transform accepts: powers of two from 2 to 65536. Here n never exceeds 8192.
    const bool valid = n >= 2 && n <= 65536 && (n & (n - 1)) == 0;
    if (!valid) {
        if (result != 0 || re != inRe || im != inIm) abort();
        for (unsigned i = 0; i < n; ++i)
            if (outRe[i] != 7.0 || outIm[i] != 7.0) abort();
        return 0;
    }
    if (result != 1) abort();
    std::vector<fft_reference::Complex> x(n);
    for (unsigned i = 0; i < n; ++i) x[i] = fft_reference::Complex(inRe[i], complexInput ? inIm[i] : 0.0);
    const std::vector<double> gotRe(targetRe, targetRe + n), gotIm(targetIm, targetIm + n);
    // Only up to 1024 points, since the plain DFT costs n squared steps.
    if (n <= 1024 && fft_reference::RelativeRms(fft_reference::Dft(x, inverse), gotRe, gotIm) > 1e-12) abort();

    std::vector<double> backRe(n), backIm(n);
    // The opposite direction applied to the output must give the input back within 1e-6 on samples
    // of up to 32768.
    if (fft_double(n, !inverse, gotRe.data(), gotIm.data(), backRe.data(), backIm.data()) != 1) abort();
    for (unsigned i = 0; i < n; ++i) {
        if (std::abs(backRe[i] - x[i].real()) > 1e-6 || std::abs(backIm[i] - x[i].imag()) > 1e-6) abort();
    }
    return 0;
}
