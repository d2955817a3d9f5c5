// Tests of ID666 tag reading (text, binary, xid6) and writing back.
#include "spccore/Id666.h"

#include <gtest/gtest.h>

#include <memory>

#include "spc_fixture.h"
#include "tag_fixture.h"
#include "spccore/SpcFile.h"

using namespace spcfixture;
using spccore::TagFormat;

namespace {

ID666TAG Read(const Bytes& b, spccore::Id666Layout* layout = nullptr) {
  ID666TAG t;
  std::string error;
  EXPECT_TRUE(spccore::ReadId666(b.data(), b.size(), t, &error, layout)) << error;
  return t;
}

Bytes Build(const Bytes& b, const ID666TAG& t) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(spccore::BuildTaggedSpc(b.data(), b.size(), t, out, &error)) << error;
  return out;
}

const spccore::Xid6Item* Item(const spccore::Id666Layout& l, uint8_t id) {
  for (const auto& it : l.xid6)
    if (it.id == id) return &it;
  return nullptr;
}

// ---- reading ----

TEST(Id666Read, ReadsTextBinaryAndExtendedTags) {
  struct Case { const char* name; Bytes file; TagFormat format; ID666TAG want; };
  std::vector<Case> cases;

  { Bytes b = MinimalSpc(); PutTextTag(b, kSample);
    cases.push_back({"text", b, TagFormat::Text, SampleTag()}); }
  { Bytes b = MinimalSpc(); PutBinaryTag(b, kSample);
    cases.push_back({"binary", b, TagFormat::Binary, SampleTag()}); }
  { // Binary with length 49 s (byte '1'), no date, no fade: the artist's first
    // byte sits where a text tag keeps its last fade digit.
    Header h; h.title = "T"; h.artist = "Zed"; h.seconds = 49;
    Bytes b = MinimalSpc(); PutBinaryTag(b, h);
    ID666TAG want = Tag({{"title", "T"}, {"artist", "Zed"}});
    want.uSong_ms = 49000;
    cases.push_back({"binary that starts like text", b, TagFormat::Binary, want}); }
  { Bytes b = MinimalSpc(); PutTextTag(b, Header());
    cases.push_back({"empty text tag", b, TagFormat::Text, Tag({})}); }
  { Bytes b = MinimalSpc(27); PutTextTag(b, kSample);  // bytes there, but marked "no tag"
    cases.push_back({"no tag", b, TagFormat::None, Tag({})}); }
  { Header h = kSample;
    h.title = std::string(32, 'A'); h.game = "Game Long"; h.textDate = "1/2/03";
    Bytes b = MinimalSpc(); PutTextTag(b, h);
    Xid6()
        .String(0x01, std::string(40, 'A'))  // longer: wins
        .String(0x02, "Game")                // shorter: the header text stays
        .String(0x13, "Pub").String(0x10, "Ost")
        .Integer(0x05, 20040506)             // decimal yyyymmdd
        .Integer(0x30, 64 * 90500).Integer(0x33, 64 * 1500).Integer(0x31, 64 * 30000)
        .Integer(0x32, uint32_t(-64 * 2000))
        .Value(0x34, 0xFF).Value(0x06, 7).Value(0x11, 2).Value(0x12, 0x0C41).Value(0x14, 1995)
        .Value(0x35, 2)  // loop count: kept, not in the record
        .AppendTo(b);
    ID666TAG want = SampleTag();
    SetText(want.szTitle, std::string(40, 'A'));
    SetText(want.szGame, "Game Long");
    SetText(want.szPublisher, "Pub");
    SetText(want.szOST, "Ost");
    SetText(want.szDate, "05/06/2004");
    want.uSong_ms = 90500; want.uFade_ms = 1500; want.uLoop_ms = 30000; want.uEnd_ms = uint32_t(-2000);
    want.bMute = 0xFF; want.bEmulator = 7; want.bDisc = 2; want.wTrack = 0x0C41; want.wYear = 1995;
    cases.push_back({"text with xid6", b, TagFormat::Text, want}); }
  { Header h = kSample; h.day = h.month = h.year = 0;
    Bytes b = MinimalSpc(); PutBinaryTag(b, h);
    Xid6().Integer(0x05, 0x07D40506).AppendTo(b);  // 0xYYYYMMDD like the header
    ID666TAG want = SampleTag();
    SetText(want.szDate, "05/06/2004");
    cases.push_back({"binary with xid6 date", b, TagFormat::Binary, want}); }
  { Bytes b = MinimalSpc(27);
    Xid6().String(0x01, "Only here").Integer(0x30, 64 * 1000).AppendTo(b);
    ID666TAG want = Tag({{"title", "Only here"}});
    want.uSong_ms = 1000;
    cases.push_back({"xid6 without header tag", b, TagFormat::None, want}); }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spccore::Id666Layout layout;
    ExpectSameTag(c.want, Read(c.file, &layout));
    EXPECT_EQ(int(c.format), int(layout.format));
  }
}

TEST(Id666Read, RefusesCorruptXid6ButKeepsTheHeaderTag) {
  struct Case { const char* name; Bytes tail; };
  auto chunk = [](const Xid6& x, long claimed) { Bytes t; x.AppendTo(t, claimed); return t; };
  const Case cases[] = {
      {"chunk larger than the file", chunk(Xid6().String(0x01, "x"), 4096)},
      {"chunk header cut off", Bytes({'x', 'i', 'd', '6', 8, 0})},
      {"item longer than the chunk", chunk(Xid6().Raw({0x01, 1, 200, 0, 'a', 'b', 0, 0}), 8)},
      {"stray bytes at the chunk's end", chunk(Xid6().Integer(0x30, 1).Raw({0x34, 0}), 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = MinimalSpc();
    PutTextTag(b, kSample);
    b.insert(b.end(), c.tail.begin(), c.tail.end());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
    std::memcpy(exact.get(), b.data(), b.size());
    ID666TAG t;
    std::string error;
    EXPECT_FALSE(spccore::ReadId666(exact.get(), b.size(), t, &error));
    EXPECT_NE(error.find("xid6"), std::string::npos) << error;
    ExpectSameTag(SampleTag(), t);
    Bytes out = {1, 2, 3};
    EXPECT_FALSE(spccore::BuildTaggedSpc(exact.get(), b.size(), RichTag(), out, &error));
    EXPECT_EQ(out, Bytes({1, 2, 3}));
  }
}

TEST(Id666Read, AcceptsLooseButWellFormedTails) {
  struct Case { const char* name; Bytes tail; };
  Bytes unpadded;  // last string item without its padding
  Xid6().Raw({0x01, 1, 3, 0, 'a', 'b', 0}).AppendTo(unpadded);
  Bytes zeroPadded;
  Xid6().String(0x01, "ab").Raw({0, 0}).AppendTo(zeroPadded);
  Bytes extraAfter;
  Xid6().String(0x01, "ab").AppendTo(extraAfter);
  extraAfter.insert(extraAfter.end(), {'j', 'u', 'n', 'k'});
  const Case cases[] = {
      {"last item unpadded", unpadded},
      {"zero padding in the chunk", zeroPadded},
      {"bytes after the chunk", extraAfter},
      {"no xid6, other bytes", Bytes({'j', 'u', 'n', 'k'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = MinimalSpc();
    b.insert(b.end(), c.tail.begin(), c.tail.end());
    ID666TAG t = Read(b);
    const bool hasChunk = c.tail[0] == 'x';
    EXPECT_STREQ(t.szTitle, hasChunk ? "ab" : "");
  }
}

TEST(Id666Read, RefusesFilesThatAreNoCompleteSpc) {
  const Bytes spc = MinimalSpc();
  const Bytes cases[] = {Bytes(), Bytes(0x100, 0), Bytes(spc.begin(), spc.begin() + 0x10100)};
  for (const Bytes& b : cases) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + 1]);
    if (!b.empty()) std::memcpy(exact.get(), b.data(), b.size());
    ID666TAG t;
    std::string error;
    EXPECT_FALSE(spccore::ReadId666(exact.get(), b.size(), t, &error));
    EXPECT_FALSE(error.empty());
  }
}

// ---- writing ----

// Load, save, load gives the record that was saved, for every kind of file;
// only the tag bytes change and the file keeps its tag format.
TEST(Id666Write, SaveThenLoadGivesTheSavedRecord) {
  struct Start { const char* name; Bytes file; TagFormat format; };
  std::vector<Start> starts;
  { Bytes b = MinimalSpc(); PutTextTag(b, kSample); starts.push_back({"text", b, TagFormat::Text}); }
  { Bytes b = MinimalSpc(); PutBinaryTag(b, kSample); starts.push_back({"binary", b, TagFormat::Binary}); }
  { Bytes b = MinimalSpc(27); PutTextTag(b, kSample);  // stale bytes in a file without tag
    starts.push_back({"no tag", b, TagFormat::Text}); }
  { Bytes b = MinimalSpc(); PutTextTag(b, kSample);
    Xid6().String(0x01, std::string(50, 'x')).Value(0x35, 3).Integer(0x36, 0x10000).AppendTo(b);
    starts.push_back({"text with xid6", b, TagFormat::Text}); }
  { Bytes b = MinimalSpc(); PutBinaryTag(b, kSample);
    Xid6().String(0x13, "Old publisher").Integer(0x30, 64 * 7777).AppendTo(b);
    starts.push_back({"binary with xid6", b, TagFormat::Binary}); }

  ID666TAG plain = Tag({{"title", "Plain"}, {"artist", "Someone"}, {"date", "07/08/1999"}});
  plain.uSong_ms = 60000; plain.uFade_ms = 5000; plain.bEmulator = 1;
  const std::pair<const char*, ID666TAG> records[] = {
      {"rich", RichTag()}, {"plain", plain}, {"sample", SampleTag()}, {"empty", Tag({})}};

  for (const Start& s : starts) {
    for (const auto& [recordName, record] : records) {
      SCOPED_TRACE(std::string(s.name) + " <- " + recordName);
      const Bytes out = Build(s.file, record);
      spccore::Id666Layout layout;
      ExpectSameTag(record, Read(out, &layout));
      // (An empty tag reads the same in every format.)
      if (std::string(recordName) != "empty") EXPECT_EQ(int(s.format), int(layout.format));
      ASSERT_GE(out.size(), 0x10200u);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + 0x23, s.file.begin()));
      EXPECT_TRUE(std::equal(out.begin() + 0x24, out.begin() + 0x2E, s.file.begin() + 0x24));
      EXPECT_TRUE(std::equal(out.begin() + 0x100, out.begin() + 0x10200, s.file.begin() + 0x100));
      EXPECT_EQ(out, Build(out, record)) << "saving the same record again changes nothing";
      // Unknown and unedited items stay.
      spccore::Id666Layout before;
      Read(s.file, &before);
      for (uint8_t kept : {0x35, 0x36})
        if (Item(before, kept)) EXPECT_TRUE(Item(layout, kept)) << "item " << int(kept);
    }
  }
}

TEST(Id666Write, AnUnchangedRecordLeavesTheFileAsItIs) {
  Bytes b = MinimalSpc();
  PutTextTag(b, kSample);
  b[0xD3] = 0x5A;  // reserved bytes, garbage after a NUL, odd item layout
  b[0x2E + 10] = 'z';
  Xid6().Raw({0x01, 1, 2, 0, 'q', 0, 0x99, 0x99}).Integer(0x30, 64 * 1000 + 13).AppendTo(b);
  b.insert(b.end(), {'e', 'n', 'd'});
  EXPECT_EQ(b, Build(b, Read(b)));
}

TEST(Id666Write, EditingOneFieldKeepsTheOthersExactBytes) {
  Bytes b = MinimalSpc();
  PutTextTag(b, kSample);
  b[0xD3] = 0x5A;  // reserved
  Xid6()
      .Integer(0x30, 64 * 1000 + 13)  // not a whole millisecond: the record cannot hold it
      .Value(0x35, 3)
      .Integer(0x36, 0x18000)
      .String(0x20, "unknown item")
      .AppendTo(b);
  ID666TAG t = Read(b);
  SetText(t.szTitle, "New title");
  const Bytes out = Build(b, t);
  spccore::Id666Layout layout;
  ExpectSameTag(t, Read(out, &layout));
  EXPECT_EQ(out[0xD3], 0x5A);
  EXPECT_TRUE(std::equal(out.begin() + 0x4E, out.begin() + 0x100, b.begin() + 0x4E));
  ASSERT_TRUE(Item(layout, 0x30));
  EXPECT_EQ(Item(layout, 0x30)->data, Bytes({0x0D, 0xFA, 0x00, 0x00}));  // 64013 ticks
  ASSERT_TRUE(Item(layout, 0x35));
  EXPECT_EQ(Item(layout, 0x35)->value, 3);
  ASSERT_TRUE(Item(layout, 0x36));
  ASSERT_TRUE(Item(layout, 0x20));
  EXPECT_EQ(std::string(Item(layout, 0x20)->data.begin(), Item(layout, 0x20)->data.end() - 1), "unknown item");
}

// A file without a header tag gets a text tag when a field changes; the
// fields that came from xid6 alone keep their items, even values beyond
// what the writer itself would store.
TEST(Id666Write, FileWithoutHeaderTagKeepsItsXid6Values) {
  Bytes b = MinimalSpc(27);
  Xid6().Integer(0x30, 0xFFFFFFC0).String(0x01, "From xid6").Value(0x06, 33).AppendTo(b);
  ID666TAG t = Read(b);
  ASSERT_EQ(t.uSong_ms, 0xFFFFFFC0u / 64);
  SetText(t.szGame, "New game");
  spccore::Id666Layout layout;
  ExpectSameTag(t, Read(Build(b, t), &layout));
  EXPECT_EQ(int(TagFormat::Text), int(layout.format));
  ASSERT_TRUE(Item(layout, 0x30));
  EXPECT_EQ(Item(layout, 0x30)->data, Bytes({0xC0, 0xFF, 0xFF, 0xFF}));
}

TEST(Id666Write, ShorterTextReplacesALongerXid6One) {
  Bytes b = MinimalSpc();
  Header h = kSample;
  h.title = std::string(32, 'A');
  PutTextTag(b, h);
  Xid6().String(0x01, std::string(40, 'A')).AppendTo(b);
  ID666TAG t = Read(b);
  SetText(t.szTitle, "Short");
  spccore::Id666Layout layout;
  const Bytes out = Build(b, t);
  EXPECT_STREQ(Read(out, &layout).szTitle, "Short");
  EXPECT_FALSE(Item(layout, 0x01));
  EXPECT_EQ(out.size(), 0x10200u) << "an empty xid6 chunk is dropped";
}

TEST(Id666Write, DatesTheTagCannotHoldAreRefused) {
  struct Case { const char* name; bool binary; const char* date; bool ok; const char* readBack; };
  const Case cases[] = {
      {"binary M/D/YYYY", true, "2/3/2001", true, "02/03/2001"},
      {"binary ISO", true, "2001-02-03", true, "02/03/2001"},
      {"binary words", true, "next tuesday", false, nullptr},
      {"binary month 13", true, "13/01/2001", false, nullptr},
      {"text free form", false, "spring 95", true, "spring 95"},
      {"text cut to 11", false, "2001-02-03 noon", true, "2001-02-03 "},
      {"text control byte", false, "01/02\x01", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = MinimalSpc();
    if (c.binary) PutBinaryTag(b, kSample); else PutTextTag(b, kSample);
    ID666TAG t = Read(b);
    SetText(t.szDate, c.date);
    Bytes out = {7};
    std::string error;
    EXPECT_EQ(c.ok, spccore::BuildTaggedSpc(b.data(), b.size(), t, out, &error)) << error;
    if (c.ok) {
      EXPECT_STREQ(Read(out).szDate, c.readBack);
    } else {
      EXPECT_EQ(out, Bytes({7}));
      EXPECT_NE(error.find("date"), std::string::npos) << error;
    }
  }
}

// A binary tag with no date, fade or artist and a length of 48-57 s looks
// like a text tag; it must stay binary and read back the same.
TEST(Id666Write, BinaryTagThatLooksLikeTextStaysBinary) {
  Bytes b = MinimalSpc();
  PutBinaryTag(b, kSample);
  ID666TAG t = Tag({{"title", "Title"}});
  t.uSong_ms = 49000; t.bMute = 3; t.bEmulator = 2;
  for (uint32_t fade : {0u, 49u /* fade byte '1' */}) {
    t.uFade_ms = fade;
    spccore::Id666Layout layout;
    ExpectSameTag(t, Read(Build(b, t), &layout));
    EXPECT_EQ(int(TagFormat::Binary), int(layout.format));
  }
}

TEST(Id666Write, BytesAfterTheTagAreKept) {
  Bytes b = MinimalSpc();
  PutTextTag(b, kSample);
  b.insert(b.end(), {'J', 'U', 'N', 'K'});
  ID666TAG t = Read(b);
  SetText(t.szTitle, "Retitled");
  Bytes out = Build(b, t);
  EXPECT_EQ(Bytes(out.begin() + 0x10200, out.end()), Bytes({'J', 'U', 'N', 'K'}));

  SetText(t.szPublisher, "P");  // now an xid6 chunk is needed: it goes first
  out = Build(b, t);
  ExpectSameTag(t, Read(out));
  EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes({'J', 'U', 'N', 'K'}));
}

}  // namespace
