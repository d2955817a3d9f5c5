// A plain discrete Fourier transform in long double for the tests: each
// factor's angle comes from (j * k) mod n, so no error grows with the index.
#pragma once
#include <cmath>
#include <complex>
#include <vector>

namespace fft_reference {

using Complex = std::complex<long double>;

inline std::vector<Complex> Dft(const std::vector<Complex>& x, bool inverse)
{
    const size_t n = x.size();
    std::vector<Complex> w(n);
    const long double pi = std::acos(-1.0L);
    for (size_t m = 0; m < n; ++m) {
        const long double a = 2 * pi * m / n;
        w[m] = Complex(std::cos(a), inverse ? std::sin(a) : -std::sin(a));
    }
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k) {
        Complex sum = 0;
        for (size_t j = 0; j < n; ++j) sum += x[j] * w[(j * k) % n];
        out[k] = inverse ? sum / static_cast<long double>(n) : sum;
    }
    return out;
}

// The error's RMS over the reference's RMS.
template <typename T>
double RelativeRms(const std::vector<Complex>& reference, const std::vector<T>& re, const std::vector<T>& im)
{
    long double error = 0, size = 0;
    for (size_t k = 0; k < reference.size(); ++k) {
        error += std::norm(reference[k] - Complex(re[k], im[k]));
        size += std::norm(reference[k]);
    }
    return size > 0 ? static_cast<double>(std::sqrt(error / size)) : static_cast<double>(std::sqrt(error));
}

}  // namespace fft_reference
