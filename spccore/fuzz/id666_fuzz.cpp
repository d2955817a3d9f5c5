// Fuzz target: ID666 / xid6 reading and writing back.
//
// Input: byte 0 picks "tag present" (bit 0) and whether edits follow (bit 1);
// the next 0xD2 bytes fill the header tag area 0x2E-0xFF, the rest follows
// the fixed part of the file (the xid6 area). The reader must not read past
// the file. When the tag reads and edits are asked for, the tag is changed
// (from a few input bytes) within what the format can hold, written back,
// and then: the new file must read back as exactly the written record, keep
// every byte outside the tag area, and saving the record again must change
// nothing.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Id666.h"
#include "spccore/SpcFile.h"

namespace {

bool SameText(const char* a, const char* b) { return std::strncmp(a, b, 256) == 0; }

bool SameTag(const ID666TAG& a, const ID666TAG& b) {
  return SameText(a.szTitle, b.szTitle) && SameText(a.szGame, b.szGame) &&
         SameText(a.szArtist, b.szArtist) && SameText(a.szPublisher, b.szPublisher) &&
         SameText(a.szDumper, b.szDumper) && SameText(a.szDate, b.szDate) &&
         SameText(a.szComment, b.szComment) && SameText(a.szOST, b.szOST) &&
         a.uSong_ms == b.uSong_ms && a.uLoop_ms == b.uLoop_ms && a.uEnd_ms == b.uEnd_ms &&
         a.uFade_ms == b.uFade_ms && a.bDisc == b.bDisc && a.wTrack == b.wTrack &&
         a.wYear == b.wYear && a.bMute == b.bMute && a.bEmulator == b.bEmulator;
}

struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t Next() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && n; ++i, ++p, --n) v = (v << 8) | *p;
    return v;
  }
};

void SetText(char (&field)[256], const std::string& s) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, s.data(), s.size() < 255 ? s.size() : 255);
}

std::string SomeText(uint32_t v) {
  static const char* const kTexts[] = {"", "a", "Title", "exactly sixteen.", "seventeen chars..",
                                        "thirty-two characters long text!", "thirty-three characters long text"};
  if (v % 9 < 7) return kTexts[v % 9];
  return std::string(1 + (v >> 4) % 255, char('A' + (v >> 12) % 26));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const size_t tagBytes = size - 1 < 0xD2 ? size - 1 : 0xD2;
  const size_t tail = size - 1 - tagBytes;

  std::vector<uint8_t> file(spccore::kSpcFileSize + tail, 0);
  std::memcpy(file.data(), spccore::kSpcSignature, 33);
  file[0x21] = file[0x22] = 26;
  file[0x23] = (mode & 1) ? 26 : 27;
  std::memcpy(file.data() + 0x2E, data + 1, tagBytes);
  for (size_t i = 0x100; i < spccore::kSpcFileSize; ++i) file[i] = uint8_t(i);
  if (tail) std::memcpy(file.data() + spccore::kSpcFileSize, data + 1 + tagBytes, tail);
  // An exact-size copy, so that reading past the end is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size()]);
  std::memcpy(exact.get(), file.data(), file.size());

  ID666TAG tag;
  std::string error;
  spccore::Id666Layout layout;
  if (!spccore::ReadId666(exact.get(), file.size(), tag, &error, &layout)) return 0;
  if (!(mode & 2)) return 0;

  // Edits within what the tag can hold exactly.
  Reader r{data + 1, tagBytes};
  const bool binary = layout.format == spccore::TagFormat::Binary;
  const uint32_t which = r.Next();
  const uint32_t v = r.Next(), w = r.Next();
  if (which & 0x001) SetText(tag.szTitle, SomeText(v));
  if (which & 0x002) SetText(tag.szGame, SomeText(w));
  if (which & 0x004) SetText(tag.szArtist, SomeText(v >> 3));
  if (which & 0x008) SetText(tag.szDumper, SomeText(w >> 5));
  if (which & 0x010) SetText(tag.szComment, SomeText(v ^ w));
  if (which & 0x020) SetText(tag.szPublisher, SomeText(w >> 7));
  if (which & 0x040) SetText(tag.szOST, SomeText(v >> 9));
  if (which & 0x080) SetText(tag.szDate, binary ? ((v & 1) ? "" : "12/31/1999") : SomeText(v).substr(0, 11));
  if (which & 0x100) tag.uSong_ms = v % 6000000;
  if (which & 0x200) tag.uFade_ms = w % 6000000;
  if (which & 0x400) tag.uLoop_ms = (v >> 1) % 6000000;
  if (which & 0x800) tag.uEnd_ms = uint32_t(int32_t(w % 11999999) - 5999999);
  if (which & 0x1000) tag.bMute = uint8_t(v);
  if (which & 0x2000) tag.bEmulator = uint8_t(w);
  if (which & 0x4000) tag.bDisc = uint8_t(v >> 8);
  if (which & 0x8000) tag.wTrack = uint16_t(w >> 8);
  if (which & 0x10000) tag.wYear = uint16_t(v >> 16);

  std::vector<uint8_t> out;
  if (!spccore::BuildTaggedSpc(exact.get(), file.size(), tag, out, &error)) {
    // Only a date the text tag cannot hold may be refused here.
    if (binary || error.find("date") == std::string::npos) __builtin_trap();
    return 0;
  }
  ID666TAG back;
  if (!spccore::ReadId666(out.data(), out.size(), back, &error)) __builtin_trap();
  if (!SameTag(tag, back)) __builtin_trap();
  if (std::memcmp(out.data(), file.data(), 0x23) != 0 ||
      std::memcmp(out.data() + 0x24, file.data() + 0x24, 0x2E - 0x24) != 0 ||
      std::memcmp(out.data() + 0x100, file.data() + 0x100, spccore::kSpcFileSize - 0x100) != 0)
    __builtin_trap();
  std::vector<uint8_t> again;
  if (!spccore::BuildTaggedSpc(out.data(), out.size(), tag, again, &error) || again != out) __builtin_trap();
  return 0;
}
