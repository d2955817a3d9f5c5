#include "fft/FftCore.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace fft {
namespace {

constexpr int kMaxBits = 16;  // kMaxSize = 1 << kMaxBits

// The twiddle factors of one size: w[k] = exp(-2 pi i k / n), k < n / 2,
// in both precisions, and the bit-reversal pairs to swap.
struct Tables {
    std::vector<double> cosD, sinD;
    std::vector<float> cosF, sinF;
    std::vector<std::pair<unsigned, unsigned>> swaps;
};

int BitsOf(unsigned n)
{
    int bits = 0;
    while ((1u << bits) < n) ++bits;
    return bits;
}

void Build(Tables& t, unsigned n, int bits)
{
    const unsigned half = n / 2;
    t.cosD.resize(half);
    t.sinD.resize(half);
    const double pi = std::acos(-1.0);
    // exact values at the eighths of the circle; the angle of each factor is
    // taken from the smaller of k and its complement so the error stays small
    for (unsigned k = 0; k < half; ++k) {
        double c, s;
        if (k == 0) {
            c = 1, s = 0;
        } else if (4 * k == n) {
            c = 0, s = 1;
        } else if (4 * k < n) {
            const double a = 2 * pi * k / n;
            c = std::cos(a), s = std::sin(a);
        } else {
            const double a = 2 * pi * (half - k) / n;
            c = -std::cos(a), s = std::sin(a);
        }
        t.cosD[k] = c;
        t.sinD[k] = -s;
    }
    t.cosF.assign(t.cosD.begin(), t.cosD.end());
    t.sinF.assign(t.sinD.begin(), t.sinD.end());
    for (unsigned i = 0; i < n; ++i) {
        unsigned r = 0;
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
        if (i < r) t.swaps.emplace_back(i, r);
    }
}

const Tables& TablesFor(unsigned n)
{
    static Tables tables[kMaxBits + 1];
    static std::once_flag made[kMaxBits + 1];
    const int bits = BitsOf(n);
    std::call_once(made[bits], [&] { Build(tables[bits], n, bits); });
    return tables[bits];
}

const std::vector<float>& Cos(const Tables& t, float) { return t.cosF; }
const std::vector<float>& Sin(const Tables& t, float) { return t.sinF; }
const std::vector<double>& Cos(const Tables& t, double) { return t.cosD; }
const std::vector<double>& Sin(const Tables& t, double) { return t.sinD; }

bool Overlaps(const void* a, const void* b, size_t bytes)
{
    const char* p = static_cast<const char*>(a);
    const char* q = static_cast<const char*>(b);
    return p && q && p < q + bytes && q < p + bytes;
}

template <typename T>
bool Run(unsigned n, bool inverse, const T* re, const T* im, T* outRe, T* outIm)
{
    if (!IsValidSize(n) || !re || !outRe || !outIm) return false;
    const size_t bytes = sizeof(T) * n;
    if (Overlaps(outRe, outIm, bytes)) return false;
    const Tables& t = TablesFor(n);

    // An output that overlaps the other input (not its own) would overwrite
    // it before it is read: read the inputs from a copy then.
    std::vector<T> copy;
    if (Overlaps(outRe, im, bytes) || Overlaps(outIm, re, bytes) ||
        (outRe != re && Overlaps(outRe, re, bytes)) || (im && outIm != im && Overlaps(outIm, im, bytes))) {
        copy.assign(re, re + n);
        if (im) copy.insert(copy.end(), im, im + n);
        re = copy.data();
        im = im ? copy.data() + n : nullptr;
    }
    if (outRe != re) std::memcpy(outRe, re, bytes);
    if (!im) {
        std::memset(outIm, 0, bytes);
    } else if (outIm != im) {
        std::memcpy(outIm, im, bytes);
    }
    for (const auto& s : t.swaps) {
        std::swap(outRe[s.first], outRe[s.second]);
        std::swap(outIm[s.first], outIm[s.second]);
    }

    const std::vector<T>& cosT = Cos(t, T());
    const std::vector<T>& sinT = Sin(t, T());
    const T sign = inverse ? T(-1) : T(1);
    for (unsigned span = 1; span < n; span *= 2) {
        const unsigned stride = n / (2 * span);  // table step for this stage
        for (unsigned start = 0; start < n; start += 2 * span) {
            for (unsigned j = 0; j < span; ++j) {
                const T wr = cosT[j * stride];
                const T wi = sign * sinT[j * stride];
                const unsigned a = start + j, b = a + span;
                const T xr = outRe[b] * wr - outIm[b] * wi;
                const T xi = outRe[b] * wi + outIm[b] * wr;
                outRe[b] = outRe[a] - xr;
                outIm[b] = outIm[a] - xi;
                outRe[a] += xr;
                outIm[a] += xi;
            }
        }
    }
    if (inverse) {
        const T scale = T(1) / T(n);
        for (unsigned i = 0; i < n; ++i) {
            outRe[i] *= scale;
            outIm[i] *= scale;
        }
    }
    return true;
}

}  // namespace

bool IsValidSize(unsigned n) { return n >= kMinSize && n <= kMaxSize && (n & (n - 1)) == 0; }

bool Transform(unsigned n, bool inverse, const float* re, const float* im, float* outRe, float* outIm)
{
    return Run(n, inverse, re, im, outRe, outIm);
}

bool Transform(unsigned n, bool inverse, const double* re, const double* im, double* outRe, double* outIm)
{
    return Run(n, inverse, re, im, outRe, outIm);
}

double IndexToFrequency(unsigned n, unsigned k)
{
    if (n == 0 || k >= n) return 0.0;
    if (k <= n / 2) return static_cast<double>(k) / n;
    return -static_cast<double>(n - k) / n;
}

}  // namespace fft
