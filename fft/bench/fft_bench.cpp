// The spectrometer's transform: 1024-point forward in single precision (the
// target is under 20 us), other sizes, and a plain DFT of 1024 points for
// the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fft/Fft.h"

namespace {

std::vector<float> Samples(unsigned n)
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> value(-32768.0f, 32767.0f);
    std::vector<float> x(n);
    for (float& v : x) v = value(generator);
    return x;
}

void FloatForward(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::vector<float> in = Samples(n);
    std::vector<float> re(n), im(n);
    for (auto _ : state) {
        fft_float(n, 0, in.data(), nullptr, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FloatForward)->RangeMultiplier(4)->Range(256, 65536);

void DoubleForward(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::vector<float> samples = Samples(n);
    const std::vector<double> in(samples.begin(), samples.end());
    std::vector<double> re(n), im(n);
    for (auto _ : state) {
        fft_double(n, 0, in.data(), nullptr, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DoubleForward)->Arg(1024);

void PlainDft1024(benchmark::State& state)
{
    const unsigned n = 1024;
    const std::vector<float> in = Samples(n);
    std::vector<float> cosT(n), sinT(n), re(n), im(n);
    const double pi = std::acos(-1.0);
    for (unsigned m = 0; m < n; ++m) {
        cosT[m] = static_cast<float>(std::cos(2 * pi * m / n));
        sinT[m] = static_cast<float>(-std::sin(2 * pi * m / n));
    }
    for (auto _ : state) {
        for (unsigned k = 0; k < n; ++k) {
            float sr = 0, si = 0;
            for (unsigned j = 0; j < n; ++j) {
                const unsigned m = (j * k) & (n - 1);
                sr += in[j] * cosT[m];
                si += in[j] * sinT[m];
            }
            re[k] = sr;
            im[k] = si;
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainDft1024);

}  // namespace

BENCHMARK_MAIN();
