// The transforms against a plain DFT, their known shapes, the round trip,
// in-place use, refused sizes and the frequency of an index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "fft/Fft.h"
#include "fft/FftCore.h"
#include "FftReference.h"

namespace {

using fft_reference::Complex;
using fft_reference::Dft;
using fft_reference::RelativeRms;

// Two arrays of equal length; im stays zero for real input.
template <typename T>
struct Signal {
    std::vector<T> re, im;
};

template <typename T>
Signal<T> Random(unsigned n, unsigned seed, bool complexInput)
{
    // A fixed seed makes each case repeat exactly; values span the 16-bit sample range.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-32768.0, 32768.0);
    // im starts at zero, so AsComplex gets a full pair even for real input.
    Signal<T> s{std::vector<T>(n), std::vector<T>(n, T(0))};
    for (unsigned i = 0; i < n; ++i) {
        s.re[i] = static_cast<T>(value(generator));
        if (complexInput) s.im[i] = static_cast<T>(value(generator));
    }
    return s;
}

template <typename T>
std::vector<Complex> AsComplex(const Signal<T>& s)
{
    std::vector<Complex> x(s.re.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = Complex(s.re[i], s.im[i]);
    return x;
}

// The overloads let the templated check choose fft_float or fft_double by the pointer type.
int Call(unsigned n, int inverse, const float* re, const float* im, float* outRe, float* outIm)
{
    return fft_float(n, inverse, re, im, outRe, outIm);
}
int Call(unsigned n, int inverse, const double* re, const double* im, double* outRe, double* outIm)
{
    return fft_double(n, inverse, re, im, outRe, outIm);
}

template <typename T>
void CheckAgainstDft(double bound)
{
    // Sizes 2 to 4096, both directions and both input kinds: 48 cases.
    for (unsigned n = 2; n <= 4096; n *= 2) {
        for (int inverse = 0; inverse < 2; ++inverse) {
            for (bool complexInput : {false, true}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " inverse " << inverse << " complex " << complexInput);
                // Each case gets its own seed, e.g. n 8, inverse, complex gives 8 * 4 + 2 + 1 =
                // 35.
                const Signal<T> in = Random<T>(n, n * 4 + inverse * 2 + complexInput, complexInput);
                Signal<T> out{std::vector<T>(n), std::vector<T>(n)};
                ASSERT_EQ(1, Call(n, inverse, in.re.data(), complexInput ? in.im.data() : nullptr, out.re.data(),
                                  out.im.data()));
                EXPECT_LE(RelativeRms(Dft(AsComplex(in), inverse != 0), out.re, out.im), bound);
            }
        }
    }
}

// Float is held to 1e-6 relative RMS, double to 1e-13.
TEST(Fft, FloatMatchesThePlainTransform) { CheckAgainstDft<float>(1e-6); }

TEST(Fft, DoubleMatchesThePlainTransform) { CheckAgainstDft<double>(1e-13); }

// An impulse at m gives the factors of m; a constant all in bin 0; a cosine
// at bin k half its n at k and n - k; sizes 2 to 65536.
TEST(Fft, KnownShapes)
{
    const double pi = std::acos(-1.0);
    for (unsigned n = 2; n <= fft::kMaxSize; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<double> re(n, 0.0), outRe(n), outIm(n);
        // The impulse sits at n / 2 - 1, so it is at 0 for n = 2 and gives every bin 1.
        const unsigned m = n / 2 - 1;
        re[m] = 1.0;
        ASSERT_EQ(1, fft_double(n, 0, re.data(), nullptr, outRe.data(), outIm.data()));
        double worst = 0;
        for (unsigned k = 0; k < n; ++k) {
            // Taking m * k mod n first keeps the angle within one turn, so cos and sin keep their
            // precision.
            const double a = -2 * pi * static_cast<double>((static_cast<unsigned long long>(m) * k) % n) / n;
            worst = std::max(worst, std::abs(outRe[k] - std::cos(a)) + std::abs(outIm[k] - std::sin(a)));
        }
        EXPECT_LT(worst, 1e-12);

        std::fill(re.begin(), re.end(), 3.0);
        ASSERT_EQ(1, fft_double(n, 0, re.data(), nullptr, outRe.data(), outIm.data()));
        // Every sample of 3 adds to bin 0: 3n. Every other bin must stay near zero.
        EXPECT_DOUBLE_EQ(3.0 * n, outRe[0]);
        worst = 0;
        for (unsigned k = 1; k < n; ++k) worst = std::max(worst, std::abs(outRe[k]) + std::abs(outIm[k]));
        EXPECT_LT(worst, 1e-9);

        if (n < 8) continue;
        // Requiring n >= 8 keeps bin below n / 2: n = 8 gives bin 2, with peaks at 2 and 6.
        const unsigned bin = n / 8 + 1;
        std::vector<float> wave(n), fr(n), fi(n);
        for (unsigned i = 0; i < n; ++i) wave[i] = static_cast<float>(std::cos(2 * pi * bin * i / n));
        ASSERT_EQ(1, fft_float(n, 0, wave.data(), nullptr, fr.data(), fi.data()));
        for (unsigned k = 0; k < n; ++k) {
            const double magnitude = std::hypot(fr[k], fi[k]);
            if (k == bin || k == n - bin) {
                // A unit cosine puts half of n into each of its two bins.
                EXPECT_NEAR(n / 2.0, magnitude, n * 1e-5);
            } else {
                ASSERT_LT(magnitude, n * 1e-5) << k;
            }
        }
    }
}

TEST(Fft, RoundTripAndInPlace)
{
    // The list includes the largest accepted size, 65536.
    for (unsigned n : {2u, 64u, 1024u, 65536u}) {
        SCOPED_TRACE(n);
        const Signal<float> in = Random<float>(n, n, true);
        Signal<float> separate{std::vector<float>(n), std::vector<float>(n)};
        ASSERT_EQ(1, fft_float(n, 0, in.re.data(), in.im.data(), separate.re.data(), separate.im.data()));

        Signal<float> inPlace = in;
        // Writing over the inputs must give bit for bit the same result as separate output
        // buffers.
        ASSERT_EQ(1, fft_float(n, 0, inPlace.re.data(), inPlace.im.data(), inPlace.re.data(), inPlace.im.data()));
        EXPECT_EQ(separate.re, inPlace.re);
        EXPECT_EQ(separate.im, inPlace.im);

        // outputs swapped onto the other input's buffer: read before written
        Signal<float> swapped = in;
        // Each output lands on the other input's array, so the call must read both inputs before
        // it writes.
        ASSERT_EQ(1, fft_float(n, 0, swapped.re.data(), swapped.im.data(), swapped.im.data(), swapped.re.data()));
        EXPECT_EQ(separate.re, swapped.im);
        EXPECT_EQ(separate.im, swapped.re);

        // The inverse, run in place on the spectrum, must give the input back, with the 1/n
        // scaling applied.
        ASSERT_EQ(1, fft_float(n, 1, inPlace.re.data(), inPlace.im.data(), inPlace.re.data(), inPlace.im.data()));
        double worst = 0;
        for (unsigned i = 0; i < n; ++i) {
            worst = std::max(worst, static_cast<double>(std::abs(inPlace.re[i] - in.re[i])));
            worst = std::max(worst, static_cast<double>(std::abs(inPlace.im[i] - in.im[i])));
        }
        EXPECT_LT(worst, 32768.0 * 1e-5);
    }
}

TEST(Fft, RefusedCallsWriteNothing)
{
    const float sentinel = 12345.0f;
    // The buffers hold 131072 points so that even the refused size 131072 stays inside them. The
    // sentinel shows that nothing was written.
    std::vector<float> in(131072, 1.0f), outRe(131072, sentinel), outIm(131072, sentinel);
    // Zero, one, non-powers of two, sizes above the maximum and the top unsigned values are all
    // refused.
    for (unsigned n : {0u, 1u, 3u, 6u, 1000u, 131072u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(0, fft_float(n, 0, in.data(), nullptr, outRe.data(), outIm.data())) << n;
    }
    EXPECT_EQ(0, fft_float(8, 0, nullptr, nullptr, outRe.data(), outIm.data()));
    EXPECT_EQ(0, fft_float(8, 0, in.data(), nullptr, nullptr, outIm.data()));
    EXPECT_EQ(0, fft_float(8, 0, in.data(), nullptr, outRe.data(), nullptr));
    // With 8 points, outRe + 4 overlaps outRe, so the call is refused.
    EXPECT_EQ(0, fft_float(8, 0, in.data(), nullptr, outRe.data(), outRe.data() + 4));  // outputs overlap
    for (size_t i = 0; i < outRe.size(); ++i) {
        ASSERT_EQ(sentinel, outRe[i]);
        ASSERT_EQ(sentinel, outIm[i]);
    }
    std::vector<double> d(8, 0.0);
    // One array serves as the input and both outputs, with the refused size 12; only the result is
    // checked.
    EXPECT_EQ(0, fft_double(12, 0, d.data(), nullptr, d.data(), d.data()));
}

TEST(Fft, IndexToFrequency)
{
    struct Case {
        unsigned n, k;
        double frequency;
    } cases[] = {{8, 0, 0.0}, {8, 1, 0.125}, {8, 4, 0.5}, {8, 5, -0.375}, {8, 7, -0.125},
                 {8, 8, 0.0}, {8, 100, 0.0}, {0, 0, 0.0}, {1024, 512, 0.5}, {1024, 513, -511.0 / 1024}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.frequency, Index_to_frequency(c.n, c.k)) << c.n << " " << c.k;
}

// The tables of a size are made once even when its first uses come at once.
TEST(Fft, FirstUseFromSeveralThreads)
{
    // Four threads make the first call for 8192 at once. Each must equal, bit for bit, a later
    // single call.
    const unsigned n = 8192;
    const Signal<float> in = Random<float>(n, 7, false);
    std::vector<Signal<float>> outs(4, Signal<float>{std::vector<float>(n), std::vector<float>(n)});
    std::vector<std::thread> threads;
    for (auto& out : outs) {
        // The result is not checked here; the comparison with the later call below does the
        // checking.
        threads.emplace_back([&in, &out, n] { fft_float(n, 0, in.re.data(), nullptr, out.re.data(), out.im.data()); });
    }
    for (auto& t : threads) t.join();
    std::vector<float> expectRe(n), expectIm(n);
    ASSERT_EQ(1, fft_float(n, 0, in.re.data(), nullptr, expectRe.data(), expectIm.data()));
    for (const auto& out : outs) {
        EXPECT_EQ(expectRe, out.re);
        EXPECT_EQ(expectIm, out.im);
    }
}

}  // namespace
