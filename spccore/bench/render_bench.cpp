// Render speed of our core against libgme, and the cost of a fast seek.
//
// For every corpus song: BM_Ours/<song> and BM_Libgme/<song> render 60 s of
// 32 kHz stereo; the counter "realtime" is seconds of music per second of
// work. BM_FastSeek/<song> seeks to 5:00 from the start (target: 50 ms).
// After the runs a table of ratios (libgme time / our time, thread CPU time)
// is printed. Read the CPU column of the benchmark lines on a busy machine.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <gme/gme.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Emulator.h"

namespace {

constexpr int kSeconds = 60;
constexpr long long kFrames = 32000LL * kSeconds;

std::vector<std::string> Songs() {
  std::vector<std::string> files;
  for (std::string dir : {std::string("/work/shared/corpus/spc"), std::string(VELMORA_BINARY_DIR) + "/demos"}) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spc") == 0) files.push_back(dir + "/" + name);
      }
      closedir(d);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, double> gOurs, gTheirs;  // CPU seconds per 60 s render

// CPU time of this thread: the machine may be shared, wall time would lie.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Ours(benchmark::State& state, std::string path) {
  auto emu = std::make_unique<spccore::Emulator>();
  std::string error;
  if (!emu->LoadFile(path, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<int16_t> buf(2 * 4096);
  double total = 0;
  for (auto _ : state) {
    emu->Restart();
    double t0 = CpuSeconds();
    for (long long done = 0; done < kFrames; done += 4096) emu->Render(buf.data(), 4096);
    total += CpuSeconds() - t0;
    benchmark::DoNotOptimize(buf.data());
  }
  gOurs[path] = total / static_cast<double>(state.iterations());
  state.counters["realtime"] = kSeconds / gOurs[path];
}

void BM_Libgme(benchmark::State& state, std::string path) {
  std::vector<short> buf(2 * 4096);
  double total = 0;
  for (auto _ : state) {
    Music_Emu* gme = nullptr;
    if (gme_open_file(path.c_str(), &gme, 32000)) {
      state.SkipWithError("libgme cannot open the file");
      return;
    }
    gme_set_autoload_playback_limit(gme, 0);
    gme_ignore_silence(gme, 1);
    gme_start_track(gme, 0);
    // Fade far beyond any render (an hour). Larger values overflow inside
    // libgme and end the track early, on silence or at a random point.
    gme_set_fade(gme, 3600 * 1000);
    double t0 = CpuSeconds();
    for (long long done = 0; done < kFrames; done += 4096) gme_play(gme, 2 * 4096, buf.data());
    total += CpuSeconds() - t0;
    gme_delete(gme);
  }
  gTheirs[path] = total / static_cast<double>(state.iterations());
  state.counters["realtime"] = kSeconds / gTheirs[path];
}

void BM_FastSeek(benchmark::State& state, std::string path) {
  auto emu = std::make_unique<spccore::Emulator>();
  std::string error;
  if (!emu->LoadFile(path, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    emu->Restart();
    state.ResumeTiming();
    emu->Seek(32000ULL * 300, true);
  }
}

std::string Short(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const std::string& song : Songs()) {
    benchmark::RegisterBenchmark(("BM_Ours/" + Short(song)).c_str(), BM_Ours, song)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark(("BM_Libgme/" + Short(song)).c_str(), BM_Libgme, song)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark(("BM_FastSeek/" + Short(song)).c_str(), BM_FastSeek, song)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (!gOurs.empty()) {
    std::printf("\n%-32s %10s %10s %8s\n", "song (60 s)", "ours ms", "libgme ms", "speedup");
    double sumOurs = 0, sumTheirs = 0;
    for (auto& [path, ours] : gOurs) {
      auto it = gTheirs.find(path);
      if (it == gTheirs.end()) continue;
      std::printf("%-32s %10.1f %10.1f %7.2fx\n", Short(path).c_str(), ours * 1000, it->second * 1000,
                  it->second / ours);
      sumOurs += ours;
      sumTheirs += it->second;
    }
    if (sumOurs > 0) std::printf("%-32s %10.1f %10.1f %7.2fx\n", "all", sumOurs * 1000, sumTheirs * 1000, sumTheirs / sumOurs);
  }
  return 0;
}
