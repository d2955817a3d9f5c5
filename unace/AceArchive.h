// Reading ACE archives (format versions 1.0 and 2.0).
//
// Portable C++17: the same code is built natively (tests, fuzzing,
// benchmarks) and into UNACE.DLL. An archive is read member by member, in
// the order of its headers; each member's data are decoded only when it is
// extracted (or when a later member of a solid archive needs the history).
//
// Supported: stored members, ACE 1.0 LZ77, ACE 2.0 blocked data in all its
// modes (LZ77, DELTA, EXE, SOUND 8/16/32A/32B, PIC), solid archives,
// self-extracting archives, header CRC-16 and data CRC-32 checks. Not
// supported (reported as AceStatus::Unsupported): encrypted members and
// members split across volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unace {

enum class AceStatus {
  Ok,
  EndOfArchive,    // no member left
  OpenFailed,      // the archive file could not be opened
  ReadFailed,      // the archive file could not be read
  NotAnArchive,    // no ACE main header
  BadHeaderCrc,    // a header's CRC-16 does not match
  Truncated,       // the archive ends inside a header or a member's data
  Corrupt,         // an impossible value in a header or in compressed data
  BadDataCrc,      // the decoded data do not match the member's CRC-32
  Unsupported,     // encrypted, split across volumes, or an unknown method
  ImpossibleSize,  // the unpacked size cannot come from the packed data
  WriteFailed,     // the output sink refused data
  NoMember,        // Extract without a current member
};

// A short English description of a status, for messages.
const char* StatusText(AceStatus status);

// ACE's CRC: the reflected CRC-32 polynomial, register preset to all ones and
// never inverted at the end. Header checks use its low 16 bits.
uint32_t AceCrc32Update(uint32_t crc, const void* data, size_t size);
inline uint32_t AceCrc32(const void* data, size_t size) {
  return AceCrc32Update(0xFFFFFFFFu, data, size);
}
inline uint16_t AceCrc16(const void* data, size_t size) {
  return static_cast<uint16_t>(AceCrc32(data, size) & 0xFFFF);
}

// Random access to the archive's bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly size bytes at pos; false when they are not all there.
  virtual bool ReadAt(uint64_t pos, void* buffer, size_t size) = 0;
};

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);
// Keeps its own copy of the bytes.
std::unique_ptr<ByteSource> MakeMemorySource(const void* data, size_t size);

// Header flag bits.
enum : uint16_t {
  kAceFlagAddSize = 0x0001,
  kAceFlagComment = 0x0002,
  kAceFlag64Bit = 0x0004,
  kAceFlagV20 = 0x0100,        // main header: ACE 2.0 format
  kAceFlagSfx = 0x0200,        // main header
  kAceFlagMultiVolume = 0x0800,// main header
  kAceFlagAdvert = 0x1000,     // main header: AV string present
  kAceFlagContPrev = 0x1000,   // file header: continued from previous volume
  kAceFlagRecovery = 0x2000,   // main header
  kAceFlagContNext = 0x2000,   // file header: continued in next volume
  kAceFlagPassword = 0x4000,   // file header
  kAceFlagSolid = 0x8000,      // main and file headers
};

enum : uint8_t { kAceMethodStored = 0, kAceMethodLz77 = 1, kAceMethodBlocked = 2 };

struct AceMainInfo {
  uint16_t flags = 0;
  uint8_t versionExtract = 0;
  uint8_t versionCreated = 0;
  uint8_t host = 0;
  uint8_t volume = 0;
  uint32_t dosTime = 0;
  uint64_t offset = 0;  // where the main header starts (after an SFX stub)
  bool Solid() const { return (flags & kAceFlagSolid) != 0; }
};

struct AceMember {
  std::string name;  // as stored: components separated by '\'
  uint64_t packedSize = 0;
  uint64_t size = 0;
  uint32_t dosTime = 0;  // date in the high 16 bits, time in the low 16
  uint32_t attributes = 0;
  uint32_t crc32 = 0;
  uint8_t method = 0;
  uint8_t quality = 0;
  uint16_t params = 0;  // low 4 bits: dictionary bits - 10
  uint16_t flags = 0;
  uint64_t dataOffset = 0;
  uint32_t index = 0;  // position among the archive's members, from 0

  bool IsDirectory() const { return (attributes & 0x10) != 0; }
  bool IsEncrypted() const { return (flags & kAceFlagPassword) != 0; }
  bool IsSplit() const { return (flags & (kAceFlagContPrev | kAceFlagContNext)) != 0; }
};

// Receives decoded data in order; returning false stops extraction.
using AceSink = std::function<bool(const uint8_t* data, size_t size)>;

class AceDecoder;

class AceArchive {
 public:
  AceArchive();
  ~AceArchive();
  AceArchive(const AceArchive&) = delete;
  AceArchive& operator=(const AceArchive&) = delete;

  // Opens an archive and reads its main header (also after an SFX stub).
  AceStatus Open(const std::string& path);
  AceStatus Open(std::unique_ptr<ByteSource> source);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }
  const AceMainInfo& Main() const { return main_; }

  // Reads the next member's header; EndOfArchive after the last one.
  // Moving on never decodes anything.
  AceStatus Next(AceMember* member);

  // Decodes the member that Next last returned and hands its data to sink
  // (which may be empty, to test). The data's CRC is checked at the end: a
  // mismatch fails the member even though its data already went to the sink.
  AceStatus Extract(const AceSink& sink);

  // Upper bound on what a compressed member's packed bytes can unpack to.
  static uint64_t MaxUnpackedSize(uint64_t packedSize, uint8_t method);

 private:
  AceStatus FindMainHeader();
  AceStatus ReadHeaderAt(uint64_t pos, std::vector<uint8_t>* body);
  AceStatus DecodeMember(const AceMember& member, const AceSink* sink, bool feed);

  std::unique_ptr<ByteSource> source_;
  AceMainInfo main_;
  uint64_t nextHeader_ = 0;
  uint32_t memberCount_ = 0;
  bool haveCurrent_ = false;
  AceMember current_;
  // Solid archives: members read since the last one whose data went through
  // the dictionary; a compressed member needs them decoded first.
  std::vector<AceMember> pending_;
  std::unique_ptr<AceDecoder> decoder_;
  bool currentSynced_ = false;  // the current member went through the dictionary
  bool extracted_ = false;
  bool historyBroken_ = false;  // a solid member failed: later ones cannot decode
};

// Builds the decoding table of a canonical Huffman code from `count` code
// widths (the archiver's code assignment; also used by the test writer to
// make matching codes). A table of fewer than two used symbols gives its
// first symbol width 1. table gets 1 << maxWidth entries of symbol numbers,
// 0xFFFF where no code leads. False for widths that do not form a code.
bool AceMakeHuffTable(unsigned maxWidth, unsigned count, std::vector<uint8_t>& widths,
                      std::vector<uint16_t>& table);

}  // namespace unace
