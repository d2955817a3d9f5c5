// A small ACE archive writer for tests and benchmarks: it makes the fixtures
// that the decoder and UNACE.DLL are checked on, and that Debian's unace
// lists and extracts (the oracle). Members are stored, or compressed with a
// plain greedy LZ77 and Huffman coder (ACE 1.0 method, or the ACE 2.0 blocked
// method in any of its modes: LZ77, DELTA, EXE, SOUND, PIC). Not for
// production use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unace::testing {

enum class Packing {
  Stored,
  Lz77,          // ACE 1.0
  Blocked,       // ACE 2.0, plain LZ77 mode
  BlockedDelta,  // ACE 2.0, DELTA mode (deltaDistance bytes per sample)
  BlockedExe,    // ACE 2.0, EXE mode (E8/E9 targets; exeMode 0 = 16-bit CALLs)
  BlockedSound,  // ACE 2.0, SOUND mode soundMode (3 = 8-bit, 4 = 16-bit, 5/6 = 32-bit)
  BlockedPic,    // ACE 2.0, PIC mode: lines of picWidth bytes in picPlanes planes
};

struct WriterMember {
  std::string name;  // stored as given; '/' is not converted
  std::vector<uint8_t> data;
  bool directory = false;
  uint32_t attributes = 0x20;
  uint32_t dosTime = 0x5A8E6C00;  // 2025-04-14 13:32:00
  Packing packing = Packing::Stored;
  uint8_t deltaDistance = 2;
  uint8_t exeMode = 1;
  uint8_t soundMode = 4;
  uint32_t picWidth = 96;
  uint32_t picPlanes = 3;
  // Lies for hostile fixtures: the header claims these instead of the truth.
  std::optional<uint64_t> claimedSize;
  std::optional<uint32_t> claimedCrc;
};

class AceWriter {
 public:
  explicit AceWriter(bool solid = false) : solid_(solid) {}
  void Add(WriterMember member) { members_.push_back(std::move(member)); }
  void AddFile(const std::string& name, std::vector<uint8_t> data, Packing packing = Packing::Stored);
  void AddDirectory(const std::string& name);
  // The whole archive.
  std::vector<uint8_t> Build() const;
  bool WriteTo(const std::string& path) const;

 private:
  bool solid_;
  std::vector<WriterMember> members_;
};

// Compresses data into an ACE LZ77 bit stream (what a member's packed data
// hold). Each member is coded on its own, also in solid archives.
std::vector<uint8_t> CompressMember(const WriterMember& member);

}  // namespace unace::testing
