// tag_fixture.h - header tags placed byte by byte, and sample records, for
// the tag tests.
#ifndef SPCCORE_TESTS_TAG_FIXTURE_H
#define SPCCORE_TESTS_TAG_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "spc_fixture.h"
#include "spccore/Id666.h"

namespace spcfixture {

// ---- fixtures: header tags placed byte by byte ----

struct Header {
  std::string title, game, dumper, comment, artist;
  std::string textDate;            // text format
  unsigned day = 0, month = 0, year = 0;  // binary format
  uint32_t seconds = 0, fadeMs = 0;
  uint8_t mute = 0, emulator = 0;
};

inline void PutTextTag(Bytes& b, const Header& h) {
  Put(b, 0x2E, h.title);
  Put(b, 0x4E, h.game);
  Put(b, 0x6E, h.dumper);
  Put(b, 0x7E, h.comment);
  Put(b, 0x9E, h.textDate);
  if (h.seconds) Put(b, 0xA9, std::to_string(h.seconds));
  if (h.fadeMs) Put(b, 0xAC, std::to_string(h.fadeMs));
  Put(b, 0xB1, h.artist);
  b[0xD1] = h.mute;
  b[0xD2] = uint8_t('0' + h.emulator);
}

inline void PutBinaryTag(Bytes& b, const Header& h) {
  Put(b, 0x2E, h.title);
  Put(b, 0x4E, h.game);
  Put(b, 0x6E, h.dumper);
  Put(b, 0x7E, h.comment);
  b[0x9E] = uint8_t(h.day);
  b[0x9F] = uint8_t(h.month);
  PutLe(b, 0xA0, h.year, 2);
  PutLe(b, 0xA9, h.seconds, 3);
  PutLe(b, 0xAC, h.fadeMs, 4);
  Put(b, 0xB0, h.artist);
  b[0xD0] = h.mute;
  b[0xD1] = h.emulator;
}

inline const Header kSample = [] {
  Header h;
  h.title = "Title"; h.game = "Game"; h.dumper = "Dumper"; h.comment = "Comment"; h.artist = "Artist";
  h.textDate = "01/02/2003"; h.day = 2; h.month = 1; h.year = 2003;
  h.seconds = 120; h.fadeMs = 10000; h.mute = 0x81; h.emulator = 2;
  return h;
}();

// ---- the record ----

inline void SetText(char (&field)[256], const std::string& s) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, s.data(), std::min<size_t>(s.size(), 255));
}

inline ID666TAG Tag(std::initializer_list<std::pair<const char*, std::string>> texts) {
  ID666TAG t;
  std::memset(&t, 0, sizeof t);
  for (const auto& [name, value] : texts) {
    const std::string n = name;
    if (n == "title") SetText(t.szTitle, value);
    else if (n == "game") SetText(t.szGame, value);
    else if (n == "artist") SetText(t.szArtist, value);
    else if (n == "publisher") SetText(t.szPublisher, value);
    else if (n == "dumper") SetText(t.szDumper, value);
    else if (n == "date") SetText(t.szDate, value);
    else if (n == "comment") SetText(t.szComment, value);
    else if (n == "ost") SetText(t.szOST, value);
    else ADD_FAILURE() << "unknown field " << n;
  }
  return t;
}

inline ID666TAG SampleTag() {
  ID666TAG t = Tag({{"title", "Title"}, {"game", "Game"}, {"dumper", "Dumper"}, {"comment", "Comment"},
                    {"artist", "Artist"}, {"date", "01/02/2003"}});
  t.uSong_ms = 120000; t.uFade_ms = 10000; t.bMute = 0x81; t.bEmulator = 2;
  return t;
}

// Every field set, most of them beyond what the header tag can hold.
inline ID666TAG RichTag() {
  ID666TAG t = Tag({{"title", std::string(200, 'T')}, {"game", std::string(33, 'G')},
                    {"artist", std::string(32, 'A')}, {"dumper", "Seventeen chars.."},
                    {"comment", std::string(255, 'c')}, {"publisher", "Publisher"},
                    {"ost", "Original Soundtrack"}, {"date", "12/31/1999"}});
  t.uSong_ms = 123456; t.uFade_ms = 123456; t.uLoop_ms = 5000; t.uEnd_ms = uint32_t(-1500);
  t.bDisc = 3; t.wTrack = 0x0541; t.wYear = 1994; t.bMute = 0x0F; t.bEmulator = 12;
  return t;
}

inline void ExpectSameTag(const ID666TAG& want, const ID666TAG& got) {
  EXPECT_STREQ(want.szTitle, got.szTitle);
  EXPECT_STREQ(want.szGame, got.szGame);
  EXPECT_STREQ(want.szArtist, got.szArtist);
  EXPECT_STREQ(want.szPublisher, got.szPublisher);
  EXPECT_STREQ(want.szDumper, got.szDumper);
  EXPECT_STREQ(want.szDate, got.szDate);
  EXPECT_STREQ(want.szComment, got.szComment);
  EXPECT_STREQ(want.szOST, got.szOST);
  EXPECT_EQ(want.uSong_ms, got.uSong_ms);
  EXPECT_EQ(want.uLoop_ms, got.uLoop_ms);
  EXPECT_EQ(want.uEnd_ms, got.uEnd_ms);
  EXPECT_EQ(want.uFade_ms, got.uFade_ms);
  EXPECT_EQ(want.bDisc, got.bDisc);
  EXPECT_EQ(want.wTrack, got.wTrack);
  EXPECT_EQ(want.wYear, got.wYear);
  EXPECT_EQ(want.bMute, got.bMute);
  EXPECT_EQ(want.bEmulator, got.bEmulator);
}

}  // namespace spcfixture

#endif  // SPCCORE_TESTS_TAG_FIXTURE_H
