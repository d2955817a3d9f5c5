// spc_fixture.h - building SPC files byte by byte for the file and tag tests.
// The builders place bytes at the documented offsets themselves, so the
// tests do not depend on the code they check.
#ifndef SPCCORE_TESTS_SPC_FIXTURE_H
#define SPCCORE_TESTS_SPC_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace spcfixture {

using Bytes = std::vector<uint8_t>;

// A minimal valid SPC: header, registers, tag byte, zero RAM/DSP/extra RAM.
inline Bytes MinimalSpc(uint8_t tagByte = 26) {
  Bytes b(0x10200, 0);
  const char sig[] = "SNES-SPC700 Sound File Data v0.30";
  std::memcpy(b.data(), sig, 33);
  b[0x21] = 26;
  b[0x22] = 26;
  b[0x23] = tagByte;
  b[0x24] = 30;
  return b;
}

inline void Put(Bytes& b, size_t off, const std::string& s) {
  std::memcpy(b.data() + off, s.data(), s.size());
}

inline void PutLe(Bytes& b, size_t off, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

// xid6 chunk builder: items are appended with their 4-byte header and padding.
struct Xid6 {
  Bytes body;
  Xid6& Value(uint8_t id, uint16_t v) {
    body.insert(body.end(), {id, 0, uint8_t(v), uint8_t(v >> 8)});
    return *this;
  }
  Xid6& String(uint8_t id, const std::string& s) {
    const size_t len = s.size() + 1;
    body.insert(body.end(), {id, 1, uint8_t(len), uint8_t(len >> 8)});
    body.insert(body.end(), s.begin(), s.end());
    body.push_back(0);
    while (body.size() % 4) body.push_back(0);
    return *this;
  }
  Xid6& Integer(uint8_t id, uint32_t v) {
    body.insert(body.end(), {id, 4, 4, 0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    return *this;
  }
  Xid6& Raw(std::initializer_list<uint8_t> bytes) {
    body.insert(body.end(), bytes);
    return *this;
  }
  // Appends "xid6", the size (the real one unless given) and the body.
  void AppendTo(Bytes& file, long claimedSize = -1) const {
    const uint32_t size = claimedSize < 0 ? uint32_t(body.size()) : uint32_t(claimedSize);
    file.insert(file.end(), {'x', 'i', 'd', '6', uint8_t(size), uint8_t(size >> 8),
                             uint8_t(size >> 16), uint8_t(size >> 24)});
    file.insert(file.end(), body.begin(), body.end());
  }
};

inline bool WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return bool(f);
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

inline int CountEntries(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

// A fresh, empty scratch folder in the build tree for one test.
inline std::string ScratchDir(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(VELMORA_BINARY_DIR) / "test-scratch" / name;
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    // Files a test left read-only must become writable before they can go.
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  fs::create_directories(dir, ec);
  return ec ? std::string() : dir.string();
}

}  // namespace spcfixture

#endif  // SPCCORE_TESTS_SPC_FIXTURE_H
