// Writes SPC files: the 0x10200-byte snapshot with a text ID666 tag, and an
// optional xid6 extended tag after it.
#ifndef VELMORA_DEMOS_SPCWRITER_H
#define VELMORA_DEMOS_SPCWRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demos {

constexpr size_t kSpcSize = 0x10200;

struct SoundState {
  uint16_t pc = 0;
  uint8_t a = 0, x = 0, y = 0, psw = 0, sp = 0xEF;
  std::array<uint8_t, 0x10000> ram{};
  std::array<uint8_t, 128> dsp{};
  std::array<uint8_t, 64> extraRam{};  // RAM under the IPL ROM ($FFC0-$FFFF)
};

struct SongTag {
  std::string title;    // text fields longer than the ID666 slots are cut there;
  std::string game;     // the full text goes into xid6 when that is written
  std::string artist;
  std::string dumper;
  std::string comment;
  std::string date;     // "MM/DD/YYYY"
  int lengthSeconds = 0;  // play time before the fade, 0..999
  int fadeMs = 0;         // 0..99999
  // xid6 extras (written when withXid6 is set).
  bool withXid6 = false;
  std::string publisher;
  std::string ostTitle;
  int ostTrack = 0;     // 1..99
  int year = 0;         // copyright year
};

// Offsets of the text ID666 fields.
struct Id666Text {
  static constexpr size_t kTitle = 0x2E, kGame = 0x4E, kDumper = 0x6E, kComment = 0x7E,
                          kDate = 0x9E, kSeconds = 0xA9, kFade = 0xAC, kArtist = 0xB1,
                          kMute = 0xD1, kEmulator = 0xD2;
};

// xid6 sub-chunk identifiers used here.
enum Xid6Id : uint8_t {
  kXidTitle = 0x01, kXidGame = 0x02, kXidArtist = 0x03, kXidDumper = 0x04, kXidDate = 0x05,
  kXidComment = 0x07, kXidOstTitle = 0x10, kXidOstTrack = 0x12, kXidPublisher = 0x13,
  kXidYear = 0x14, kXidIntro = 0x30, kXidFade = 0x33,
};

std::vector<uint8_t> BuildSpcFile(const SoundState& state, const SongTag& tag);

// Writes bytes to path through a temporary file renamed over it.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace demos

#endif
