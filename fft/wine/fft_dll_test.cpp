// FFT.DLL as the spectrometer binds it: loaded by name, the three exports
// found by their plain names, and the same results as the transforms built
// into this test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft/Fft.h"
#include "fft/FftCore.h"

namespace {

template <typename T>
T Export(HMODULE dll, const char* name)
{
    // GetProcAddress returns a generic procedure pointer, null when the name is not exported. It
    // is cast through void* to the typed pointer.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

TEST(FftDll, ExportsMatchTheTransforms)
{
    // Loaded by its plain name through the normal DLL search.
    HMODULE dll = LoadLibraryA("FFT.DLL");
    ASSERT_NE(nullptr, dll);
    auto forward = Export<fft_float_fn>(dll, "fft_float");
    auto forwardDouble = Export<fft_double_fn>(dll, "fft_double");
    auto frequency = Export<Index_to_frequency_fn>(dll, "Index_to_frequency");
    ASSERT_NE(nullptr, forward);
    ASSERT_NE(nullptr, forwardDouble);
    ASSERT_NE(nullptr, frequency);

    for (unsigned n : {2u, 1024u, 65536u}) {
        std::vector<float> in(n), re(n), im(n), expectRe(n), expectIm(n);
        // The -5000 offset makes bin 0 nonzero along with the sine's bins.
        for (unsigned i = 0; i < n; ++i) in[i] = static_cast<float>(std::sin(i * 0.37) * 30000.0 - 5000.0);
        ASSERT_EQ(1, forward(n, 0, in.data(), nullptr, re.data(), im.data()));
        // Exact equality: the export and the built-in transform must give identical bits.
        ASSERT_TRUE(fft::Transform(n, false, in.data(), nullptr, expectRe.data(), expectIm.data()));
        EXPECT_EQ(expectRe, re) << n;
        EXPECT_EQ(expectIm, im) << n;
    }
    std::vector<double> d(16, 1.0), dr(16), di(16);
    EXPECT_EQ(1, forwardDouble(16, 0, d.data(), nullptr, dr.data(), di.data()));
    // Sixteen ones add to 16 in bin 0.
    EXPECT_DOUBLE_EQ(16.0, dr[0]);
    // Size 1000 is refused, so the null pointers must not matter.
    EXPECT_EQ(0, forward(1000, 0, nullptr, nullptr, nullptr, nullptr));
    // Index 12 of 16 is above the middle: (12 - 16) / 16 = -0.25.
    EXPECT_DOUBLE_EQ(-0.25, frequency(16, 12));
    FreeLibrary(dll);
}

}  // namespace
