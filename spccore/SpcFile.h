// SpcFile.h - SPC sound-unit snapshot files (SNES-SPC700 Sound File Data v0.30).
//
// Layout of an SPC file (all offsets from the start of the file):
//   0x00000  33  "SNES-SPC700 Sound File Data v0.30"
//   0x00021   2  26, 26
//   0x00023   1  26 = ID666 tag present, 27 = no tag
//   0x00024   1  minor version (usually 30)
//   0x00025   7  PC (little endian), A, X, Y, PSW, SP
//   0x0002C   2  reserved
//   0x0002E 210  ID666 tag (text or binary format; see Id666.h)
//   0x00100  64K sound RAM
//   0x10100 128  DSP registers
//   0x10180  64  unused
//   0x101C0  64  extra RAM ($FFC0-$FFFF as RAM while the IPL ROM is mapped)
//   0x10200      optional extended tag "xid6" (read by Id666)
//
// ParseSpc checks the signature, the two 26 bytes and the size (at least
// 0x10200 bytes: a shorter file is truncated and refused), and reads only the
// fixed part; the tag-present byte and the tag itself are Id666's. Anything
// after 0x10200 (the xid6 area, or garbage) does not stop a song from
// loading: its sound data are complete, so a player still plays it. A
// corrupt xid6 area is reported by the tag reader instead.
#ifndef SPCCORE_SPCFILE_H
#define SPCCORE_SPCFILE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace spccore {

constexpr size_t kSpcHeaderSize = 0x100;
constexpr size_t kSpcRamOffset = 0x100;
constexpr size_t kSpcDspOffset = 0x10100;
constexpr size_t kSpcExtraRamOffset = 0x101C0;
constexpr size_t kSpcFileSize = 0x10200;       // the fixed part; xid6 may follow
// The largest file the loaders read: the fixed part plus 64 KB for the extended tag
// (a full tag with every item at its longest takes a few KB). Larger files are refused.
constexpr size_t kSpcMaxFileSize = 0x10200 + 0x10000 + 8;
extern const char kSpcSignature[34];           // "SNES-SPC700 Sound File Data v0.30" (33 chars + NUL)

struct SpcImage {
  uint16_t pc = 0; uint8_t a = 0, x = 0, y = 0, psw = 0, sp = 0;
  std::array<uint8_t, 0x10000> ram{};   // 64 KB sound RAM as stored
  std::array<uint8_t, 128> dsp{};       // DSP registers as stored
  std::array<uint8_t, 64> extraRam{};   // the 64 bytes stored for $FFC0-$FFFF (IPL area RAM)
};

// Parses a whole SPC file held in memory (header, registers, RAM, DSP, extra RAM; the tag and xid6 are
// read by Id666). Returns false and sets *error (when not null) for anything that is not a valid SPC.
bool ParseSpc(const uint8_t* data, size_t size, SpcImage& out, std::string* error);
bool LoadSpcFile(const std::string& path, SpcImage& out, std::string* error);  // reads the file, then ParseSpc

// Checks that data[0..size) is a complete SPC file (signature, marker bytes, at least kSpcFileSize
// bytes) without copying anything; ParseSpc and the tag reader both use it.
bool CheckSpcHeader(const uint8_t* data, size_t size, std::string* error);

// Reads a whole file into memory, refusing files larger than maxSize (and unreadable files) with *error set.
bool ReadWholeFile(const std::string& path, size_t maxSize, std::string& out, std::string* error);

}  // namespace spccore

#endif  // SPCCORE_SPCFILE_H
