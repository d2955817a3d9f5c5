// Archive access through the UNACE.DLL functions, as the program uses them:
//   ExtractLastByName  open for extraction, walk the headers to a member
//                      near the end of a 1000-member solid archive, extract it
//   List5000           open for listing and walk a 5000-member archive
// The archives are made once in the build tree by the test writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "unace/UnAce.h"
#include "unace/testing/AceWriter.h"

namespace {

namespace fs = std::filesystem;
using unace::testing::AceWriter;
using unace::testing::Packing;

std::vector<uint8_t> SongLike(size_t n, unsigned seed) {
  // half noise, half repeats: compresses a little, like real song files
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = (i / 64) % 2 ? v[i - 64] : static_cast<uint8_t>(x >> 24);
  }
  return v;
}

std::string MakeArchive(const std::string& name, int members, size_t size, Packing packing, bool solid) {
  fs::path dir = fs::path(VELMORA_BINARY_DIR) / "unace-bench";
  fs::create_directories(dir);
  fs::path p = dir / name;
  if (!fs::exists(p)) {
    AceWriter w(solid);
    for (int i = 0; i < members; ++i)
      w.AddFile("Game " + std::to_string(i / 25) + "\\song" + std::to_string(i) + ".spc",
                SongLike(size, static_cast<unsigned>(i)), packing);
    if (!w.WriteTo(p.string())) std::abort();
  }
  return p.string();
}

ACE_HANDLE OpenArchive(const std::string& path, unsigned mode) {
  ACEOpenArchiveData d = {};
  std::string name = path;
  d.ArcName = &name[0];
  d.OpenMode = mode;
  ACE_HANDLE h = ACEOpenArchive(&d);
  if (!h || d.OpenResult != 0) std::abort();
  return h;
}

void ExtractByName(benchmark::State& state, const std::string& archive, const std::string& member) {
  std::string dest = (fs::path(VELMORA_BINARY_DIR) / "unace-bench" / "out.spc").string();
  for (auto _ : state) {
    ACE_HANDLE h = OpenArchive(archive, ACE_OM_EXTRACT);
    ACEHeaderData hd;
    bool done = false;
    while (!done && ACEReadHeader(h, &hd) == ACE_SUCCESS) {
      if (member == hd.FileName) {
        if (ACEProcessFile(h, ACE_EXTRACT, &dest[0]) != ACE_SUCCESS) std::abort();
        done = true;
      } else {
        ACEProcessFile(h, ACE_SKIP, nullptr);
      }
    }
    ACECloseArchive(h);
    if (!done) std::abort();
  }
  std::remove(dest.c_str());
}

void BM_ExtractLastByName_SolidStored(benchmark::State& state) {
  static const std::string arc = MakeArchive("solid_stored_1000.ace", 1000, 66048, Packing::Stored, true);
  ExtractByName(state, arc, "Game 39\\song999.spc");
}
BENCHMARK(BM_ExtractLastByName_SolidStored)->Unit(benchmark::kMillisecond);

void BM_ExtractLastByName_SolidCompressed(benchmark::State& state) {
  static const std::string arc = MakeArchive("solid_blocked_1000.ace", 1000, 16384, Packing::Blocked, true);
  ExtractByName(state, arc, "Game 39\\song999.spc");
}
BENCHMARK(BM_ExtractLastByName_SolidCompressed)->Unit(benchmark::kMillisecond);

void BM_List5000(benchmark::State& state) {
  static const std::string arc = MakeArchive("list_5000.ace", 5000, 4096, Packing::Stored, false);
  for (auto _ : state) {
    ACE_HANDLE h = OpenArchive(arc, ACE_OM_LIST);
    ACEHeaderData hd;
    int n = 0;
    while (ACEReadHeader(h, &hd) == ACE_SUCCESS) {
      ACEProcessFile(h, ACE_SKIP, nullptr);
      ++n;
    }
    ACECloseArchive(h);
    if (n != 5000) std::abort();
  }
}
BENCHMARK(BM_List5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
