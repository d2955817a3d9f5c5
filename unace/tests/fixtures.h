// Test data and archives shared by the unace tests. Everything is made in
// the build tree, so the tests need nothing from outside the repository.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "unace/testing/AceWriter.h"

namespace unace_test {

namespace fs = std::filesystem;
using unace::testing::AceWriter;
using unace::testing::Packing;
using unace::testing::WriterMember;

inline std::vector<uint8_t> TextData(size_t n, unsigned seed) {
  static const char* const kWords[] = {"voice ", "echo ", "pitch\n", "ADSR ", "gain ", "BRR ", "KON "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    for (const char* w = kWords[rng() % 7]; *w && v.size() < n; ++w) v.push_back(static_cast<uint8_t>(*w));
  }
  return v;
}

inline std::vector<uint8_t> RandomData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// 16-bit stereo-like samples: what DELTA mode is for.
inline std::vector<uint8_t> WaveData(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(static_cast<int>(90 * std::sin(i * 0.013 * (1 + i % 2))));
  return v;
}

// Bytes dense with E8/E9 opcodes: what EXE mode is for.
inline std::vector<uint8_t> CodeData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = rng() % 6 == 0 ? 0xE8 : rng() % 9 == 0 ? 0xE9 : static_cast<uint8_t>(rng() % 24);
  return v;
}

// Lines of `width` bytes in `planes` colour planes, with edges and noise.
inline std::vector<uint8_t> PictureData(uint32_t width, uint32_t planes, size_t n) {
  std::mt19937 rng(9);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    size_t x = i % width, y = i / width;
    v[i] = static_cast<uint8_t>((x / planes) * 3 + y * 2 + (i % planes) * 70 + ((x / planes + y) % 17 == 0 ? 90 : 0) +
                                rng() % 3);
  }
  return v;
}

struct NamedData {
  std::string name;
  std::vector<uint8_t> data;
};

// One member of every packing and mode the writer knows, plus folders, an empty file
// and a read-only file. Sizes scale with `scale` (1 = small fixtures).
inline AceWriter MixedArchive(bool solid, size_t scale, std::vector<NamedData>* files) {
  AceWriter w(solid);
  auto add = [&](WriterMember m) {
    if (!m.directory) files->push_back({m.name, m.data});
    w.Add(std::move(m));
  };
  auto member = [](std::string name, std::vector<uint8_t> data, Packing p) {
    WriterMember m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.packing = p;
    return m;
  };
  WriterMember dir;
  dir.name = "Disc 1";
  dir.directory = true;
  dir.attributes = 0x10;
  add(dir);
  add(member("Disc 1\\stored.spc", TextData(900 * scale, 1), Packing::Stored));
  add(member("lz77.txt", TextData(3000 * scale, 2), Packing::Lz77));
  add(member("Disc 1\\blocked.txt", TextData(2500 * scale, 3), Packing::Blocked));
  add(member("random.bin", RandomData(1500 * scale, 4), Packing::Blocked));
  WriterMember d2 = member("delta2.raw", WaveData(2001 * scale), Packing::BlockedDelta);
  d2.deltaDistance = 2;
  add(d2);
  WriterMember d4 = member("delta4.raw", WaveData(1203 * scale), Packing::BlockedDelta);
  d4.deltaDistance = 4;
  add(d4);
  WriterMember e32 = member("exe32.bin", CodeData(2000 * scale, 5), Packing::BlockedExe);
  e32.exeMode = 1;
  add(e32);
  WriterMember e16 = member("exe16.bin", CodeData(1003 * scale, 6), Packing::BlockedExe);
  e16.exeMode = 0;
  add(e16);
  for (uint8_t mode : {3, 4, 5, 6}) {
    WriterMember snd = member("sound" + std::to_string(mode) + ".raw", WaveData(1602 * scale + mode), Packing::BlockedSound);
    snd.soundMode = mode;
    add(snd);
  }
  WriterMember pic = member("picture.raw", PictureData(64, 3, 1000 * scale + 5), Packing::BlockedPic);
  pic.picWidth = 64;
  pic.picPlanes = 3;
  add(pic);
  add(member("empty.spc", {}, Packing::Stored));
  WriterMember ro = member("readonly.spc", TextData(700 * scale, 7), Packing::Lz77);
  ro.attributes = 0x21;
  add(ro);
  add(member("last.spc", TextData(800 * scale, 8), Packing::Stored));
  return w;
}

inline fs::path ScratchDir(const std::string& name) {
  fs::path dir = fs::path(VELMORA_BINARY_DIR) / "unace-test" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

inline std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace unace_test
