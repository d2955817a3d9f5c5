// Id666.cpp - ID666 / xid6 tag reading and writing (format notes in Id666.h).
#include "spccore/Id666.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "spccore/SpcFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace spccore {

namespace {

constexpr size_t kTagAreaStart = 0x2E;
constexpr size_t kTagPresentOffset = 0x23;
constexpr uint8_t kTagPresent = 26;
constexpr uint8_t kTagAbsent = 27;
constexpr size_t kTextMax = sizeof(ID666TAG{}.szTitle) - 1;  // 255 characters

// Header fields (offset, size). Artist, mute and emulator move by one byte
// between the formats; date, length and fade change size.
constexpr size_t kTitleOff = 0x2E, kTitleLen = 32;
constexpr size_t kGameOff = 0x4E, kGameLen = 32;
constexpr size_t kDumperOff = 0x6E, kDumperLen = 16;
constexpr size_t kCommentOff = 0x7E, kCommentLen = 32;
constexpr size_t kDateOff = 0x9E, kTextDateLen = 11, kBinDateLen = 4;
constexpr size_t kBinUnusedOff = 0xA2;  // 7 unused bytes of the binary format
constexpr uint8_t kBinaryMark = 0x01;
constexpr size_t kLengthOff = 0xA9, kLengthLen = 3;
constexpr size_t kFadeOff = 0xAC, kTextFadeLen = 5;  // binary: 4 bytes
constexpr size_t kTextArtistOff = 0xB1, kBinArtistOff = 0xB0, kArtistLen = 32;
constexpr size_t kTextMuteOff = 0xD1, kBinMuteOff = 0xD0;
constexpr size_t kTextEmuOff = 0xD2, kBinEmuOff = 0xD1;

constexpr uint32_t kTextMaxSeconds = 999;
constexpr uint32_t kTextMaxFadeMs = 99999;
constexpr uint32_t kBinMaxSeconds = 0xFFFFFF;

enum ItemId : uint8_t {
  kIdTitle = 0x01, kIdGame = 0x02, kIdArtist = 0x03, kIdDumper = 0x04, kIdDate = 0x05,
  kIdEmulator = 0x06, kIdComment = 0x07, kIdOst = 0x10, kIdDisc = 0x11, kIdTrack = 0x12,
  kIdPublisher = 0x13, kIdYear = 0x14, kIdIntro = 0x30, kIdLoop = 0x31, kIdEnd = 0x32,
  kIdFade = 0x33, kIdMute = 0x34,
};
constexpr uint8_t kTypeValue = 0, kTypeString = 1, kTypeInteger = 4;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// A text of at most `len` bytes, ending at the first NUL.
std::string FieldText(const uint8_t* p, size_t len) {
  size_t n = 0;
  while (n < len && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A record text: at most 255 characters, ending at the first NUL.
std::string RecordText(const char (&field)[256]) {
  size_t n = 0;
  while (n < kTextMax && field[n] != 0) ++n;
  return std::string(field, n);
}

void StoreRecordText(char (&field)[256], const std::string& text) {
  size_t n = std::min(text.size(), kTextMax);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, sizeof field - n);
}

// Optional spaces, decimal digits, optional spaces, then only NULs.
bool IsNumericText(const uint8_t* p, size_t len) {
  size_t i = 0;
  while (i < len && p[i] == ' ') ++i;
  while (i < len && p[i] >= '0' && p[i] <= '9') ++i;
  while (i < len && p[i] == ' ') ++i;
  while (i < len && p[i] == 0) ++i;
  return i == len;
}

uint32_t NumericTextValue(const uint8_t* p, size_t len) {
  uint32_t v = 0;
  for (size_t i = 0; i < len && p[i] != 0; ++i)
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + uint32_t(p[i] - '0');
  return v;
}

bool IsPrintableOrNul(const uint8_t* p, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (p[i] != 0 && (p[i] < 0x20 || p[i] > 0x7E)) return false;
  return true;
}

bool ValidDate(uint32_t y, uint32_t m, uint32_t d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

std::string FormatDate(uint32_t y, uint32_t m, uint32_t d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", unsigned(m), unsigned(d), unsigned(y));
  return buf;
}

// An xid6 date: 0xYYYYMMDD (the binary header's layout) or decimal yyyymmdd.
std::string Xid6DateText(uint32_t v) {
  if (ValidDate(v >> 16, (v >> 8) & 0xFF, v & 0xFF)) return FormatDate(v >> 16, (v >> 8) & 0xFF, v & 0xFF);
  if (ValidDate(v / 10000, v / 100 % 100, v % 100)) return FormatDate(v / 10000, v / 100 % 100, v % 100);
  return std::string();
}

// Parses "M/D/YYYY" (also with '-' or '.') or "YYYY-M-D" / "YYYY/M/D".
bool ParseDateText(const std::string& text, uint32_t& y, uint32_t& m, uint32_t& d) {
  uint32_t part[3] = {0, 0, 0};
  size_t digits[3] = {0, 0, 0};
  int idx = 0;
  char sep = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (digits[idx] >= 4) return false;
      part[idx] = part[idx] * 10 + uint32_t(c - '0');
      ++digits[idx];
    } else if (c == '/' || c == '-' || c == '.') {
      if (sep == 0) sep = c;
      if (c != sep || digits[idx] == 0 || idx == 2) return false;
      ++idx;
    } else {
      return false;
    }
  }
  if (idx != 2 || digits[2] == 0) return false;
  if (digits[0] == 4) {
    y = part[0]; m = part[1]; d = part[2];
  } else if (digits[2] == 4 && digits[0] <= 2 && digits[1] <= 2) {
    m = part[0]; d = part[1]; y = part[2];
  } else {
    return false;
  }
  return ValidDate(y, m, d);
}

// The header tag decoded, before xid6 is applied.
struct HeaderTag {
  std::string title, game, dumper, comment, date, artist;
  uint32_t seconds = 0, fadeMs = 0;
  uint8_t mute = 0, emulator = 0;
};

HeaderTag ReadHeaderTag(const uint8_t* d, TagFormat format) {
  HeaderTag h;
  if (format == TagFormat::None) return h;
  h.title = FieldText(d + kTitleOff, kTitleLen);
  h.game = FieldText(d + kGameOff, kGameLen);
  h.dumper = FieldText(d + kDumperOff, kDumperLen);
  h.comment = FieldText(d + kCommentOff, kCommentLen);
  if (format == TagFormat::Text) {
    h.date = FieldText(d + kDateOff, kTextDateLen);
    h.seconds = NumericTextValue(d + kLengthOff, kLengthLen);
    h.fadeMs = NumericTextValue(d + kFadeOff, kTextFadeLen);
    h.artist = FieldText(d + kTextArtistOff, kArtistLen);
    h.mute = d[kTextMuteOff];
    uint8_t e = d[kTextEmuOff];
    h.emulator = (e >= '0' && e <= '9') ? uint8_t(e - '0') : e;
  } else {
    const uint8_t* p = d + kDateOff;
    uint32_t day = p[0], month = p[1], year = uint32_t(p[2]) | (uint32_t(p[3]) << 8);
    if (ValidDate(year, month, day)) h.date = FormatDate(year, month, day);
    h.seconds = uint32_t(d[kLengthOff]) | (uint32_t(d[kLengthOff + 1]) << 8) |
                (uint32_t(d[kLengthOff + 2]) << 16);
    h.fadeMs = Le32(d + kFadeOff);
    h.artist = FieldText(d + kBinArtistOff, kArtistLen);
    h.mute = d[kBinMuteOff];
    h.emulator = d[kBinEmuOff];
  }
  return h;
}

// Parses the area after the fixed part. Returns false for a corrupt xid6 chunk.
bool ParseXid6(const uint8_t* data, size_t size, Id666Layout& layout, std::string* error) {
  layout.hasXid6 = false;
  layout.xid6.clear();
  layout.xid6End = kSpcFileSize;
  layout.trailingOther = false;
  const size_t rest = size - kSpcFileSize;
  if (rest == 0) return true;
  const uint8_t* p = data + kSpcFileSize;
  if (rest < 4 || std::memcmp(p, "xid6", 4) != 0) {
    layout.trailingOther = true;
    return true;
  }
  if (rest < 8) {
    SetError(error, "corrupt extended tag (xid6): the chunk header is cut off");
    return false;
  }
  const uint32_t chunkSize = Le32(p + 4);
  if (chunkSize > rest - 8) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "corrupt extended tag (xid6): the chunk claims %lu bytes, the file holds %lu",
                  static_cast<unsigned long>(chunkSize), static_cast<unsigned long>(rest - 8));
    SetError(error, buf);
    return false;
  }
  size_t pos = kSpcFileSize + 8;
  const size_t end = pos + chunkSize;
  std::vector<Xid6Item> items;
  while (pos < end) {
    if (end - pos < 4) {
      // A few bytes too short for an item header: accepted only as zero padding.
      for (size_t i = pos; i < end; ++i) {
        if (data[i] != 0) {
          SetError(error, "corrupt extended tag (xid6): an item header is cut off");
          return false;
        }
      }
      break;
    }
    Xid6Item item;
    item.id = data[pos];
    item.type = data[pos + 1];
    item.value = uint16_t(data[pos + 2] | (data[pos + 3] << 8));
    pos += 4;
    if (item.id == 0 && item.type == 0 && item.value == 0) continue;  // zero padding
    if (item.type != kTypeValue) {
      const size_t len = item.value;
      if (len > end - pos) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "corrupt extended tag (xid6): item %02X claims %lu bytes, the chunk holds %lu",
                      unsigned(item.id), static_cast<unsigned long>(len),
                      static_cast<unsigned long>(end - pos));
        SetError(error, buf);
        return false;
      }
      item.data.assign(data + pos, data + pos + len);
      pos += len;
      const size_t pad = (4 - len % 4) % 4;
      pos += std::min(pad, end - pos);  // the last item's padding may be left out
    }
    items.push_back(std::move(item));
  }
  layout.hasXid6 = true;
  layout.xid6 = std::move(items);
  layout.xid6End = end;
  return true;
}

const Xid6Item* FindItem(const std::vector<Xid6Item>& items, uint8_t id) {
  for (const Xid6Item& it : items)
    if (it.id == id) return &it;
  return nullptr;
}

bool ItemString(const std::vector<Xid6Item>& items, uint8_t id, std::string& out) {
  const Xid6Item* it = FindItem(items, id);
  if (!it || it->type != kTypeString) return false;
  size_t n = 0;
  while (n < it->data.size() && it->data[n] != 0) ++n;
  out.assign(reinterpret_cast<const char*>(it->data.data()), n);
  return true;
}

bool ItemInteger(const std::vector<Xid6Item>& items, uint8_t id, uint32_t& out) {
  const Xid6Item* it = FindItem(items, id);
  if (!it || it->type != kTypeInteger || it->data.size() < 4) return false;
  out = Le32(it->data.data());
  return true;
}

bool ItemValue(const std::vector<Xid6Item>& items, uint8_t id, uint16_t& out) {
  const Xid6Item* it = FindItem(items, id);
  if (!it || it->type != kTypeValue) return false;
  out = it->value;
  return true;
}

uint32_t TicksToMs(uint32_t ticks) { return ticks / 64; }

uint32_t ClampedSecondsToMs(uint32_t seconds) {
  uint64_t ms = uint64_t(seconds) * 1000;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
}

void ComposeTag(const HeaderTag& h, const std::vector<Xid6Item>& items, ID666TAG& tag) {
  std::memset(&tag, 0, sizeof tag);
  auto text = [&](char (&field)[256], const std::string& header, uint8_t id) {
    std::string x;
    if (ItemString(items, id, x) && x.size() > header.size())
      StoreRecordText(field, x);
    else
      StoreRecordText(field, header);
  };
  text(tag.szTitle, h.title, kIdTitle);
  text(tag.szGame, h.game, kIdGame);
  text(tag.szArtist, h.artist, kIdArtist);
  text(tag.szDumper, h.dumper, kIdDumper);
  text(tag.szComment, h.comment, kIdComment);
  text(tag.szPublisher, std::string(), kIdPublisher);
  text(tag.szOST, std::string(), kIdOst);

  std::string date = h.date;
  uint32_t v = 0;
  if (ItemInteger(items, kIdDate, v)) {
    std::string x = Xid6DateText(v);
    if (x.size() > date.size()) date = x;
  }
  StoreRecordText(tag.szDate, date);

  tag.uSong_ms = ItemInteger(items, kIdIntro, v) ? TicksToMs(v) : ClampedSecondsToMs(h.seconds);
  tag.uFade_ms = ItemInteger(items, kIdFade, v) ? TicksToMs(v) : h.fadeMs;
  if (ItemInteger(items, kIdLoop, v)) tag.uLoop_ms = TicksToMs(v);
  if (ItemInteger(items, kIdEnd, v)) tag.uEnd_ms = uint32_t(int32_t(v) / 64);

  uint16_t w = 0;
  tag.bMute = ItemValue(items, kIdMute, w) ? uint8_t(w) : h.mute;
  tag.bEmulator = ItemValue(items, kIdEmulator, w) ? uint8_t(w) : h.emulator;
  if (ItemValue(items, kIdDisc, w)) tag.bDisc = uint8_t(w);
  if (ItemValue(items, kIdTrack, w)) tag.wTrack = w;
  if (ItemValue(items, kIdYear, w)) tag.wYear = w;
}

// ---- writing ----

class ItemList {
 public:
  explicit ItemList(std::vector<Xid6Item> items) : items_(std::move(items)) {}
  const std::vector<Xid6Item>& items() const { return items_; }
  bool dirty() const { return dirty_; }

  void Remove(uint8_t id) {
    auto it = std::remove_if(items_.begin(), items_.end(), [id](const Xid6Item& x) { return x.id == id; });
    if (it != items_.end()) {
      items_.erase(it, items_.end());
      dirty_ = true;
    }
  }
  void SetString(uint8_t id, const std::string& text) {
    Xid6Item item;
    item.id = id;
    item.type = kTypeString;
    item.data.assign(text.begin(), text.end());
    item.data.push_back(0);
    item.value = uint16_t(item.data.size());
    Set(std::move(item));
  }
  void SetInteger(uint8_t id, uint32_t v) {
    Xid6Item item;
    item.id = id;
    item.type = kTypeInteger;
    item.data.resize(4);
    PutLe32(item.data.data(), v);
    item.value = 4;
    Set(std::move(item));
  }
  void SetValue(uint8_t id, uint16_t v) {
    Xid6Item item;
    item.id = id;
    item.type = kTypeValue;
    item.value = v;
    Set(std::move(item));
  }

 private:
  // Replaces the first item of that id (dropping any duplicates) or appends.
  void Set(Xid6Item item) {
    dirty_ = true;
    bool placed = false;
    std::vector<Xid6Item> next;
    next.reserve(items_.size() + 1);
    for (Xid6Item& x : items_) {
      if (x.id != item.id) {
        next.push_back(std::move(x));
      } else if (!placed) {
        next.push_back(item);
        placed = true;
      }
    }
    if (!placed) next.push_back(std::move(item));
    items_.swap(next);
  }

  std::vector<Xid6Item> items_;
  bool dirty_ = false;
};

void WriteField(uint8_t* d, size_t off, size_t len, const std::string& text) {
  size_t n = std::min(text.size(), len);
  std::memcpy(d + off, text.data(), n);
  std::memset(d + off + n, 0, len - n);
}

void WriteNumericText(uint8_t* d, size_t off, size_t len, uint32_t v) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v));
  WriteField(d, off, len, std::string(buf, size_t(n)));
}

uint32_t MsToTicks(uint32_t ms) {
  uint64_t t = uint64_t(ms) * 64;
  return t > kXid6MaxTicks ? kXid6MaxTicks : uint32_t(t);
}

uint32_t SignedMsToTicks(uint32_t ms) {
  int64_t t = int64_t(int32_t(ms)) * 64;
  if (t > int64_t(kXid6MaxTicks)) t = kXid6MaxTicks;
  if (t < -int64_t(kXid6MaxTicks)) t = -int64_t(kXid6MaxTicks);
  return uint32_t(int32_t(t));
}

bool SameText(const char (&a)[256], const char (&b)[256]) { return RecordText(a) == RecordText(b); }

bool SameTag(const ID666TAG& a, const ID666TAG& b) {
  return SameText(a.szTitle, b.szTitle) && SameText(a.szGame, b.szGame) &&
         SameText(a.szArtist, b.szArtist) && SameText(a.szPublisher, b.szPublisher) &&
         SameText(a.szDumper, b.szDumper) && SameText(a.szDate, b.szDate) &&
         SameText(a.szComment, b.szComment) && SameText(a.szOST, b.szOST) &&
         a.uSong_ms == b.uSong_ms && a.uLoop_ms == b.uLoop_ms && a.uEnd_ms == b.uEnd_ms &&
         a.uFade_ms == b.uFade_ms && a.bDisc == b.bDisc && a.wTrack == b.wTrack &&
         a.wYear == b.wYear && a.bMute == b.bMute && a.bEmulator == b.bEmulator;
}

void AppendItem(std::vector<uint8_t>& out, const Xid6Item& item) {
  out.push_back(item.id);
  out.push_back(item.type);
  uint16_t v = item.type == kTypeValue ? item.value : uint16_t(item.data.size());
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
  if (item.type != kTypeValue) {
    out.insert(out.end(), item.data.begin(), item.data.end());
    out.resize(out.size() + (4 - item.data.size() % 4) % 4, 0);
  }
}

// Reads the song at `readPath` and builds its bytes with `tag` written in
// (`path` is the name errors give). `unchanged` tells that the tag changes
// nothing, so there is nothing to write.
bool BuildNewFileBytes(const std::string& readPath, const std::string& path, const ID666TAG& tag,
                       std::vector<uint8_t>& next, bool& unchanged, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(readPath, kSpcMaxFileSize, bytes, error)) return false;
  std::string why;
  if (!BuildTaggedSpc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), tag, next, &why)) {
    SetError(error, "\"" + path + "\": " + why);
    return false;
  }
  unchanged = next.size() == bytes.size() && std::memcmp(next.data(), bytes.data(), bytes.size()) == 0;
  return true;
}

}  // namespace

TagFormat DetectTagFormat(const uint8_t* d) {
  if (IsNumericText(d + kLengthOff, kLengthLen) && IsNumericText(d + kFadeOff, kTextFadeLen) &&
      IsPrintableOrNul(d + kDateOff, kTextDateLen))
    return TagFormat::Text;
  return TagFormat::Binary;
}

bool ReadId666(const uint8_t* data, size_t size, ID666TAG& tag, std::string* error,
               Id666Layout* layout) {
  std::memset(&tag, 0, sizeof tag);
  if (!CheckSpcHeader(data, size, error)) return false;
  Id666Layout local;
  Id666Layout& lay = layout ? *layout : local;
  lay = Id666Layout();
  lay.format = data[kTagPresentOffset] == kTagAbsent ? TagFormat::None : DetectTagFormat(data);
  const HeaderTag header = ReadHeaderTag(data, lay.format);
  if (!ParseXid6(data, size, lay, error)) {
    ComposeTag(header, {}, tag);
    return false;
  }
  ComposeTag(header, lay.xid6, tag);
  return true;
}

bool BuildTaggedSpc(const uint8_t* data, size_t size, const ID666TAG& tag,
                    std::vector<uint8_t>& out, std::string* error) {
  ID666TAG old;
  Id666Layout layout;
  std::string why;
  if (!ReadId666(data, size, old, &why, &layout)) {
    SetError(error, why + "; the tag was not written");
    return false;
  }
  if (SameTag(old, tag)) {
    out.assign(data, data + size);
    return true;
  }

  std::vector<uint8_t> head(data, data + kSpcFileSize);
  uint8_t* d = head.data();
  const bool fresh = layout.format == TagFormat::None;
  const TagFormat format = fresh ? TagFormat::Text : layout.format;
  const bool text = format == TagFormat::Text;
  if (fresh) {
    // The area held no tag: clear whatever it held and write every field.
    // An unchanged field then came from xid6 alone; its item stays as it
    // is (xid6 takes precedence over what the header can hold).
    std::memset(d + kTagAreaStart, 0, kSpcHeaderSize - kTagAreaStart);
    d[kTagPresentOffset] = kTagPresent;
  }
  ItemList items(layout.xid6);

  auto headerText = [&](const char (&oldF)[256], const char (&newF)[256], size_t off, size_t len,
                        uint8_t id) {
    const bool changed = !SameText(oldF, newF);
    if (!changed && !fresh) return;
    const std::string t = RecordText(newF);
    WriteField(d, off, len, t);
    if (!changed) return;
    if (t.size() > len)
      items.SetString(id, t);
    else
      items.Remove(id);
  };
  headerText(old.szTitle, tag.szTitle, kTitleOff, kTitleLen, kIdTitle);
  headerText(old.szGame, tag.szGame, kGameOff, kGameLen, kIdGame);
  headerText(old.szDumper, tag.szDumper, kDumperOff, kDumperLen, kIdDumper);
  headerText(old.szComment, tag.szComment, kCommentOff, kCommentLen, kIdComment);
  headerText(old.szArtist, tag.szArtist, text ? kTextArtistOff : kBinArtistOff, kArtistLen, kIdArtist);

  auto xid6Text = [&](const char (&oldF)[256], const char (&newF)[256], uint8_t id) {
    if (SameText(oldF, newF)) return;
    const std::string t = RecordText(newF);
    if (t.empty())
      items.Remove(id);
    else
      items.SetString(id, t);
  };
  xid6Text(old.szPublisher, tag.szPublisher, kIdPublisher);
  xid6Text(old.szOST, tag.szOST, kIdOst);

  const bool dateChanged = !SameText(old.szDate, tag.szDate);
  if (fresh || dateChanged) {
    const std::string date = RecordText(tag.szDate);
    if (text) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(date.data());
      if (!IsPrintableOrNul(bytes, date.size())) {
        SetError(error, "the date \"" + date + "\" holds characters a text tag cannot store");
        return false;
      }
      WriteField(d, kDateOff, kTextDateLen, date);
    } else {
      uint32_t y = 0, m = 0, dd = 0;
      if (date.empty()) {
        std::memset(d + kDateOff, 0, kBinDateLen);
      } else if (ParseDateText(date, y, m, dd)) {
        d[kDateOff] = uint8_t(dd);
        d[kDateOff + 1] = uint8_t(m);
        d[kDateOff + 2] = uint8_t(y);
        d[kDateOff + 3] = uint8_t(y >> 8);
      } else {
        SetError(error, "the date \"" + date + "\" is no date this file's tag can store (use MM/DD/YYYY)");
        return false;
      }
    }
    if (dateChanged) items.Remove(kIdDate);
  }

  const bool songChanged = old.uSong_ms != tag.uSong_ms;
  if (fresh || songChanged) {
    const uint32_t ms = tag.uSong_ms;
    const uint32_t maxSeconds = text ? kTextMaxSeconds : kBinMaxSeconds;
    const uint32_t seconds = std::min(ms / 1000, maxSeconds);
    if (text) {
      WriteNumericText(d, kLengthOff, kLengthLen, seconds);
    } else {
      d[kLengthOff] = uint8_t(seconds);
      d[kLengthOff + 1] = uint8_t(seconds >> 8);
      d[kLengthOff + 2] = uint8_t(seconds >> 16);
    }
    if (!songChanged) {
    } else if (ms % 1000 == 0 && ms / 1000 <= maxSeconds) {
      items.Remove(kIdIntro);
    } else {
      items.SetInteger(kIdIntro, MsToTicks(ms));
    }
  }

  const bool fadeChanged = old.uFade_ms != tag.uFade_ms;
  if (fresh || fadeChanged) {
    const uint32_t ms = tag.uFade_ms;
    if (text) {
      WriteNumericText(d, kFadeOff, kTextFadeLen, std::min(ms, kTextMaxFadeMs));
      if (!fadeChanged) {
      } else if (ms <= kTextMaxFadeMs) {
        items.Remove(kIdFade);
      } else {
        items.SetInteger(kIdFade, MsToTicks(ms));
      }
    } else {
      PutLe32(d + kFadeOff, ms);
      items.Remove(kIdFade);
    }
  }

  if (old.uLoop_ms != tag.uLoop_ms) {
    if (tag.uLoop_ms == 0) items.Remove(kIdLoop); else items.SetInteger(kIdLoop, MsToTicks(tag.uLoop_ms));
  }
  if (old.uEnd_ms != tag.uEnd_ms) {
    if (tag.uEnd_ms == 0) items.Remove(kIdEnd); else items.SetInteger(kIdEnd, SignedMsToTicks(tag.uEnd_ms));
  }

  const bool muteChanged = old.bMute != tag.bMute;
  if (fresh || muteChanged) {
    d[text ? kTextMuteOff : kBinMuteOff] = tag.bMute;
    if (muteChanged) items.Remove(kIdMute);
  }
  const bool emulatorChanged = old.bEmulator != tag.bEmulator;
  if (fresh || emulatorChanged) {
    const bool fits = !text || tag.bEmulator <= 9;
    if (!text)
      d[kBinEmuOff] = tag.bEmulator;
    else
      d[kTextEmuOff] = fits ? uint8_t('0' + tag.bEmulator) : 0;
    if (emulatorChanged) {
      if (fits) items.Remove(kIdEmulator); else items.SetValue(kIdEmulator, tag.bEmulator);
    }
  }

  auto xid6Value = [&](uint32_t oldV, uint32_t newV, uint8_t id) {
    if (oldV == newV) return;
    if (newV == 0) items.Remove(id); else items.SetValue(id, uint16_t(newV));
  };
  xid6Value(old.bDisc, tag.bDisc, kIdDisc);
  xid6Value(old.wTrack, tag.wTrack, kIdTrack);
  xid6Value(old.wYear, tag.wYear, kIdYear);

  if (!text && DetectTagFormat(d) == TagFormat::Text) {
    // This binary tag would read as text (see Id666.h): a non-printable
    // byte in the unused bytes, which fall inside the text date field,
    // keeps it binary. Binary readers ignore those bytes.
    d[kBinUnusedOff] = kBinaryMark;
  }

  std::vector<uint8_t> result;
  result.reserve(size + 1024);
  result.assign(head.begin(), head.end());
  if (!items.dirty()) {
    result.insert(result.end(), data + kSpcFileSize, data + size);
  } else {
    // Bytes after the old chunk (or after 0x10200 when there was none) stay after the new one.
    const size_t trailFrom = layout.hasXid6 ? layout.xid6End : kSpcFileSize;
    const bool hasTrail = trailFrom < size;
    if (!items.items().empty() || hasTrail) {
      std::vector<uint8_t> chunk;
      for (const Xid6Item& it : items.items()) AppendItem(chunk, it);
      const uint8_t hdr[8] = {'x', 'i', 'd', '6', 0, 0, 0, 0};
      result.insert(result.end(), hdr, hdr + 8);
      PutLe32(result.data() + kSpcFileSize + 4, uint32_t(chunk.size()));
      result.insert(result.end(), chunk.begin(), chunk.end());
    }
    result.insert(result.end(), data + trailFrom, data + size);
  }
  if (result.size() > kSpcMaxFileSize) {
    SetError(error, "the tag does not fit: the file would grow beyond the largest SPC file size");
    return false;
  }
  out.swap(result);
  return true;
}

bool LoadId666File(const std::string& path, ID666TAG& tag, std::string* error) {
  std::memset(&tag, 0, sizeof tag);
  std::string bytes;
  if (!ReadWholeFile(path, kSpcMaxFileSize, bytes, error)) return false;
  std::string why;
  if (!ReadId666(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), tag, &why)) {
    SetError(error, "\"" + path + "\": " + why);
    return false;
  }
  return true;
}

#ifdef _WIN32

namespace {

std::string WinError(const char* what, const std::string& path) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " (error %lu)", static_cast<unsigned long>(GetLastError()));
  return std::string(what) + " \"" + path + "\"" + buf;
}

}  // namespace

bool SaveId666File(const std::string& path, const ID666TAG& tag, std::string* error) {
  const DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    SetError(error, WinError("cannot find", path));
    return false;
  }
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    SetError(error, "\"" + path + "\" is a folder");
    return false;
  }
  std::vector<uint8_t> next;
  bool unchanged = false;
  if (!BuildNewFileBytes(path, path, tag, next, unchanged, error)) return false;
  if (unchanged) return true;
  if (attrs & FILE_ATTRIBUTE_READONLY) {
    SetError(error, "\"" + path + "\" is read-only");
    return false;
  }

  std::string dir = ".";
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) dir = path.substr(0, slash + 1);
  char temp[MAX_PATH];
  if (GetTempFileNameA(dir.c_str(), "vtg", 0, temp) == 0) {
    SetError(error, WinError("cannot create a temporary file beside", path));
    return false;
  }
  HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetError(error, WinError("cannot write the temporary file for", path));
    DeleteFileA(temp);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < next.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(next.size() - done, 1u << 20));
    ok = WriteFile(h, next.data() + done, want, &n, nullptr) && n == want;
    done += n;
  }
  ok = ok && FlushFileBuffers(h);
  if (!CloseHandle(h)) ok = false;
  if (!ok) {
    SetError(error, WinError("cannot write the temporary file for", path));
    DeleteFileA(temp);
    return false;
  }
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetError(error, "\"" + path + "\" vanished while its tag was written");
    DeleteFileA(temp);
    return false;
  }
  if (!MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    SetError(error, WinError("cannot replace", path));
    DeleteFileA(temp);
    return false;
  }
  SetFileAttributesA(path.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_TEMPORARY));
  return true;
}

#else

bool SaveId666File(const std::string& path, const ID666TAG& tag, std::string* error) {
  // Work on the file a symbolic link points to, so the link itself stays.
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) {
    SetError(error, "cannot find \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  const std::string target = resolved;
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(error, "\"" + path + "\" is not a regular file");
    return false;
  }
  std::vector<uint8_t> next;
  bool unchanged = false;
  if (!BuildNewFileBytes(target, path, tag, next, unchanged, error)) return false;
  if (unchanged) return true;
  // rename() would replace a read-only file as long as its folder is
  // writable; the song's own permission decides. A file without any write
  // bit counts as read-only even for a superuser, whom access() lets pass.
  if (access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
    SetError(error, "\"" + path + "\" is read-only");
    return false;
  }

  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string tempName = dir + "/.vtag-XXXXXX";
  std::vector<char> temp(tempName.begin(), tempName.end());
  temp.push_back('\0');
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    SetError(error, "cannot create a temporary file beside \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < next.size()) {
    const ssize_t n = write(fd, next.data() + done, next.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false; else done += size_t(n);
  }
  int savedErrno = errno;
  ok = ok && fchmod(fd, st.st_mode & 07777) == 0 && fsync(fd) == 0;
  if (!ok) savedErrno = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    SetError(error, "cannot write the temporary file for \"" + path + "\": " + std::strerror(savedErrno));
    unlink(temp.data());
    return false;
  }
  struct stat now;
  if (stat(target.c_str(), &now) != 0) {
    SetError(error, "\"" + path + "\" vanished while its tag was written");
    unlink(temp.data());
    return false;
  }
  if (rename(temp.data(), target.c_str()) != 0) {
    SetError(error, "cannot replace \"" + path + "\": " + std::strerror(errno));
    unlink(temp.data());
    return false;
  }
  const int dfd = open(dir.c_str(), O_RDONLY);
  if (dfd >= 0) {
    fsync(dfd);  // make the rename itself durable; failure here loses nothing
    close(dfd);
  }
  return true;
}

#endif

}  // namespace spccore
