#include "unace/AceArchive.h"

#include "unace/AceModels.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace unace {

// ---------------------------------------------------------------------------
// Status texts and CRC

const char* StatusText(AceStatus status) {
  switch (status) {
    case AceStatus::Ok: return "no error";
    case AceStatus::EndOfArchive: return "end of archive";
    case AceStatus::OpenFailed: return "the archive cannot be opened";
    case AceStatus::ReadFailed: return "the archive cannot be read";
    case AceStatus::NotAnArchive: return "not an ACE archive";
    case AceStatus::BadHeaderCrc: return "a header is damaged (CRC error)";
    case AceStatus::Truncated: return "the archive is truncated";
    case AceStatus::Corrupt: return "the archive is corrupt";
    case AceStatus::BadDataCrc: return "the member's data are damaged (CRC error)";
    case AceStatus::Unsupported: return "the member uses a feature this reader does not support";
    case AceStatus::ImpossibleSize: return "the member's size is impossible";
    case AceStatus::WriteFailed: return "the member's data could not be written";
    case AceStatus::NoMember: return "no current member";
  }
  return "unknown error";
}

namespace {

struct CrcTable {
  uint32_t v[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[i] = c;
    }
  }
};
const CrcTable kCrc;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

}  // namespace

uint32_t AceCrc32Update(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = kCrc.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// ---------------------------------------------------------------------------
// Byte sources

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(std::FILE* f, uint64_t size) : f_(f), size_(size) {}
  ~FileSource() override { std::fclose(f_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t pos, void* buffer, size_t size) override {
    if (pos > size_ || size > size_ - pos) return false;
    if (size == 0) return true;
    if (pos != at_) {
      if (!Seek(pos)) return false;
      at_ = pos;
    }
    size_t got = std::fread(buffer, 1, size, f_);
    at_ += got;
    if (got != size) {
      at_ = UINT64_MAX;  // position unknown after a short read
      return false;
    }
    return true;
  }
  static bool SeekEnd(std::FILE* f, uint64_t* size) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return false;
    long long s = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    long long s = ftello(f);
#endif
    if (s < 0) return false;
    *size = static_cast<uint64_t>(s);
    return true;
  }

 private:
  bool Seek(uint64_t pos) {
#ifdef _WIN32
    return _fseeki64(f_, static_cast<long long>(pos), SEEK_SET) == 0;
#else
    return fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
  }
  std::FILE* f_;
  uint64_t size_;
  uint64_t at_ = UINT64_MAX;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
  uint64_t Size() const override { return data_.size(); }
  bool ReadAt(uint64_t pos, void* buffer, size_t size) override {
    if (pos > data_.size() || size > data_.size() - pos) return false;
    if (size) std::memcpy(buffer, data_.data() + pos, size);
    return true;
  }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  uint64_t size = 0;
  if (!FileSource::SeekEnd(f, &size)) {
    std::fclose(f);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return std::make_unique<FileSource>(f, size);
}

std::unique_ptr<ByteSource> MakeMemorySource(const void* data, size_t size) {
  return std::make_unique<MemorySource>(data, size);
}

// ---------------------------------------------------------------------------
// Bit reader: the packed data are read as little-endian 32-bit words whose
// bits are taken from the most significant end.

namespace {

class BitReader {
 public:
  BitReader(ByteSource* src, uint64_t pos, uint64_t size)
      : src_(src), pos_(pos), left_(size), limitBits_((size + 3) / 4 * 32 + 32) {}

  uint32_t Peek(unsigned n) {
    if (count_ < n) Refill();
    return n ? static_cast<uint32_t>(bits_ >> (64 - n)) : 0;
  }
  void Skip(unsigned n) {
    if (count_ < n) Refill();
    bits_ = n >= 64 ? 0 : bits_ << n;
    count_ -= n;
    consumed_ += n;
  }
  uint32_t Read(unsigned n) {
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // True once more bits were taken than the data plus one word of zero
  // padding hold, or the source failed: the stream is truncated.
  bool Failed() const { return readError_ || consumed_ > limitBits_; }

 private:
  void Refill() {
    while (count_ <= 32) {
      uint32_t word = 0;
      if (bufAt_ + 4 > bufLen_) FillBuffer();
      if (bufAt_ + 4 <= bufLen_) {
        word = Get32(buf_.data() + bufAt_);
        bufAt_ += 4;
      } else if (bufAt_ < bufLen_) {
        uint8_t tail[4] = {0, 0, 0, 0};
        std::memcpy(tail, buf_.data() + bufAt_, bufLen_ - bufAt_);
        bufAt_ = bufLen_;
        word = Get32(tail);
      }
      bits_ |= static_cast<uint64_t>(word) << (32 - count_);
      count_ += 32;
    }
  }
  void FillBuffer() {
    size_t keep = bufLen_ - bufAt_;
    std::memmove(buf_.data(), buf_.data() + bufAt_, keep);
    bufLen_ = keep;
    bufAt_ = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buf_.size() - keep));
    if (want) {
      if (!src_->ReadAt(pos_, buf_.data() + keep, want)) {
        readError_ = true;
        left_ = 0;
        return;
      }
      pos_ += want;
      left_ -= want;
      bufLen_ += want;
    }
  }

  ByteSource* src_;
  uint64_t pos_;
  uint64_t left_;
  uint64_t limitBits_;
  uint64_t consumed_ = 0;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::array<uint8_t, 1 << 16> buf_{};
  size_t bufAt_ = 0, bufLen_ = 0;
  bool readError_ = false;
};

// ---------------------------------------------------------------------------
// Huffman tables. The code of each symbol follows from the code widths alone,
// in the order the widths have after the archiver's own descending sort
// (equal widths keep the order that this particular sort leaves them in, so
// the sort is part of the format).

constexpr uint16_t kNoSymbol = 0xFFFF;

void SwapBoth(uint8_t* keys, uint16_t* values, int a, int b) {
  std::swap(keys[a], keys[b]);
  std::swap(values[a], values[b]);
}

void SortWidthsDescending(uint8_t* keys, uint16_t* values, int left, int right) {
  int l = left, r = right;
  const uint8_t pivot = keys[right];
  for (;;) {
    while (l < right && keys[l] > pivot) ++l;
    while (r > left && keys[r] < pivot) --r;
    if (l <= r) {
      SwapBoth(keys, values, l, r);
      ++l;
      --r;
    }
    if (l >= r) break;
  }
  if (left < r) {
    if (left < r - 1) {
      SortWidthsDescending(keys, values, left, r);
    } else if (keys[left] < keys[r]) {
      SwapBoth(keys, values, left, r);
    }
  }
  if (right > l) {
    if (l < right - 1) {
      SortWidthsDescending(keys, values, l, right);
    } else if (keys[l] < keys[right]) {
      SwapBoth(keys, values, l, right);
    }
  }
}

struct HuffTable {
  unsigned maxWidth = 0;
  std::vector<uint16_t> table;  // 1 << maxWidth entries
  std::vector<uint8_t> widths;  // per symbol

  int Decode(BitReader& br) const {
    uint16_t s = table[br.Peek(maxWidth)];
    if (s == kNoSymbol) return -1;
    br.Skip(widths[s]);
    return s;
  }
};

}  // namespace

// Builds the decoding table of `count` widths (widths may be changed: a table
// of fewer than two used symbols gives its first symbol width 1).
bool AceMakeHuffTable(unsigned maxWidth, unsigned count, std::vector<uint8_t>& widths,
                      std::vector<uint16_t>& table) {
  table.assign(size_t{1} << maxWidth, kNoSymbol);
  if (count == 0 || count > widths.size()) return false;
  std::vector<uint8_t> keys(widths);
  std::vector<uint16_t> order(widths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
  SortWidthsDescending(keys.data(), order.data(), 0, static_cast<int>(count) - 1);

  size_t used = 0;
  while (used < keys.size() && keys[used] != 0) ++used;
  if (used < 2) {
    widths[order[0]] = 1;
    if (used == 0) used = 1;
  }
  const size_t maxPos = size_t{1} << maxWidth;
  size_t pos = 0;
  for (size_t i = used; i-- > 0 && pos < maxPos;) {
    if (keys[i] > maxWidth) return false;
    size_t n = size_t{1} << (maxWidth - keys[i]);
    if (pos + n > maxPos) return false;
    std::fill(table.begin() + pos, table.begin() + pos + n, order[i]);
    pos += n;
  }
  return true;
}

namespace {

constexpr unsigned kWidthCodeBits = 7;  // widest code of the width alphabet
constexpr unsigned kMaxSavedWidth = 15;

bool ReadHuffTable(BitReader& br, unsigned maxWidth, unsigned numCodes, HuffTable* out) {
  out->maxWidth = maxWidth;
  out->widths.assign(numCodes + 1, 0);
  unsigned numWidths = br.Read(9) + 1;
  if (numWidths > numCodes + 1) numWidths = numCodes + 1;
  const unsigned lower = br.Read(4);
  const unsigned upper = br.Read(4);

  std::vector<uint8_t> saveWidths(kMaxSavedWidth + 1, 0);
  for (unsigned i = 0; i <= upper; ++i) saveWidths[i] = static_cast<uint8_t>(br.Read(3));
  std::vector<uint16_t> widthTable;
  if (!AceMakeHuffTable(kWidthCodeBits, upper + 1, saveWidths, widthTable)) return false;

  unsigned at = 0;
  while (at < numWidths) {
    if (br.Failed()) return false;
    uint16_t code = widthTable[br.Peek(kWidthCodeBits)];
    if (code == kNoSymbol) return false;
    br.Skip(saveWidths[code]);
    if (code < upper) {
      out->widths[at++] = static_cast<uint8_t>(code);
    } else {
      unsigned run = br.Read(4) + 4;
      while (run-- > 0 && at < numWidths) out->widths[at++] = 0;
    }
  }
  if (upper > 0) {
    for (unsigned i = 1; i < numWidths; ++i)
      out->widths[i] = static_cast<uint8_t>((out->widths[i] + out->widths[i - 1]) % upper);
  }
  for (unsigned i = 0; i < numWidths; ++i)
    if (out->widths[i] > 0) out->widths[i] = static_cast<uint8_t>(out->widths[i] + lower);
  if (br.Failed()) return false;
  return AceMakeHuffTable(maxWidth, numWidths, out->widths, out->table);
}

// ---------------------------------------------------------------------------
// LZ77 symbols:
//   0..255    literal bytes
//   256..259  a match at one of the last four distances
//   260..283  a match whose distance has (symbol - 260) significant bits
//   283       (the last of those) switches the ACE 2.0 mode instead

constexpr unsigned kLzMaxWidth = 11;
constexpr unsigned kMaxDicBits = 22;
constexpr unsigned kNumMainCodes = 260 + kMaxDicBits + 2;
constexpr unsigned kNumLenCodes = 255;
constexpr unsigned kTypeCode = 260 + kMaxDicBits + 1;
constexpr size_t kWindowSize = size_t{1} << kMaxDicBits;
constexpr size_t kChunk = 1 << 16;

enum Mode : uint8_t {
  kModeLz77 = 0,
  kModeDelta = 1,
  kModeExe = 2,
  kModeSound8 = 3,
  kModePic = 7,
};

struct ModeSwitch {
  uint8_t mode = kModeLz77;
  uint8_t deltaDist = 0;
  uint32_t deltaLen = 0;
  uint8_t exeMode = 0;
};

void ReadMode(BitReader& br, ModeSwitch* mode) {
  mode->mode = static_cast<uint8_t>(br.Read(8));
  if (mode->mode == kModeDelta) {
    mode->deltaDist = static_cast<uint8_t>(br.Read(8));
    mode->deltaLen = br.Read(17);
  } else if (mode->mode == kModeExe) {
    mode->exeMode = static_cast<uint8_t>(br.Read(8));
  }
}

// ---------------------------------------------------------------------------
// ACE 2.0 SOUND mode: 8-bit samples in up to three interleaved channels,
// each predicted by an adaptive linear filter; the residuals are Huffman
// coded with runs of zeros, in three models per channel.

using namespace models;

class SoundDecoder {
 public:
  void Start(uint8_t mode) {
    variant_ = mode - kModeSound8;
    for (auto& c : channels_) c = SoundChannel();
    trees_.assign(kSoundChannels[variant_] * 3u, HuffTable());
    blockLeft_ = 0;
  }
  // Decodes up to `want` bytes (whole groups of four) or to a mode switch.
  AceStatus Read(BitReader& br, size_t want, std::vector<uint8_t>& out, ModeSwitch* mode, bool* switched) {
    *switched = false;
    want &= ~size_t{3};
    for (size_t i = 0; i < want; ++i) {
      if (br.Failed()) return AceStatus::Truncated;
      const unsigned ch = kSoundChannelOf[variant_][i & 3];
      SoundChannel& c = channels_[ch];
      unsigned code = 0;
      int model = c.Model();
      if (model >= 0) {
        if (blockLeft_ == 0) {
          for (auto& t : trees_)
            if (!ReadHuffTable(br, kSoundMaxWidth, kSoundCodes, &t))
              return br.Failed() ? AceStatus::Truncated : AceStatus::Corrupt;
          blockLeft_ = br.Read(15);
        }
        --blockLeft_;
        const size_t tree = 3 * ch + static_cast<size_t>(model);
        if (tree >= trees_.size()) return AceStatus::Corrupt;
        int sym = trees_[tree].Decode(br);
        if (sym < 0) return AceStatus::Corrupt;
        if (static_cast<unsigned>(sym) == kSoundTypeCode) {
          ReadMode(br, mode);
          *switched = true;
          return br.Failed() ? AceStatus::Truncated : AceStatus::Ok;
        }
        code = static_cast<unsigned>(sym);
      }
      const uint8_t sample = static_cast<uint8_t>(c.Residual(code) + c.Predict());
      out.push_back(sample);
      c.Adjust(sample);
    }
    return br.Failed() ? AceStatus::Truncated : AceStatus::Ok;
  }

 private:
  unsigned variant_ = 0;
  SoundChannel channels_[3];
  std::vector<HuffTable> trees_;
  uint32_t blockLeft_ = 0;
};

// ---------------------------------------------------------------------------
// ACE 2.0 PIC mode: image lines of `width` bytes holding `planes`
// interleaved colour planes; each pixel is predicted from its neighbours in
// one of 365 contexts and the error is Golomb-Rice coded.

bool ReadGolombRice(BitReader& br, unsigned bits, uint32_t* value) {
  uint32_t v = bits ? br.Read(bits) : 0;
  while (br.Read(1) == 1) {
    v += 1u << bits;
    if (br.Failed() || v > (1u << 28)) return false;
  }
  *value = v;
  return !br.Failed();
}

class PicDecoder {
 public:
  AceStatus Start(BitReader& br) {
    uint32_t width, planes;
    if (!ReadGolombRice(br, 12, &width) || !ReadGolombRice(br, 2, &planes))
      return br.Failed() ? AceStatus::Truncated : AceStatus::Corrupt;
    if (width == 0 || width > kPicMaxWidth || planes == 0 || planes > width) return AceStatus::Corrupt;
    model_.Start(width, planes);
    leftover_.clear();
    return AceStatus::Ok;
  }

  // Decodes lines until `want` bytes are there or a mode switch.
  AceStatus Read(BitReader& br, size_t want, std::vector<uint8_t>& out, ModeSwitch* mode, bool* switched) {
    *switched = false;
    size_t made = std::min(want, leftover_.size());
    out.insert(out.end(), leftover_.begin(), leftover_.begin() + static_cast<std::ptrdiff_t>(made));
    leftover_.erase(leftover_.begin(), leftover_.begin() + static_cast<std::ptrdiff_t>(made));
    while (made < want) {
      if (br.Failed()) return AceStatus::Truncated;
      if (br.Read(1) == 0) {
        ReadMode(br, mode);
        *switched = true;
        break;
      }
      bool ok = model_.Line([&](uint32_t) { return static_cast<int>(br.Read(2)); },
                            [&](models::PicContext& cx, int guess, uint32_t, int, unsigned) {
                              uint32_t v;
                              if (!ReadGolombRice(br, models::BitLength(cx.average / cx.used), &v))
                                return models::PicPixel{0, 0, false};
                              const int eps = v & 1 ? -static_cast<int>(v >> 1) - 1 : static_cast<int>(v >> 1);
                              return models::PicPixel{static_cast<uint8_t>(guess + eps), eps, true};
                            });
      if (!ok) return br.Failed() ? AceStatus::Truncated : AceStatus::Corrupt;
      const auto& line = model_.Last();
      const size_t width = model_.Width();
      size_t n = std::min<size_t>(want - made, width);
      out.insert(out.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n));
      leftover_.assign(line.begin() + static_cast<std::ptrdiff_t>(n), line.begin() + static_cast<std::ptrdiff_t>(width));
      made += n;
    }
    return br.Failed() ? AceStatus::Truncated : AceStatus::Ok;
  }

 private:
  models::PicModel model_;
  std::vector<uint8_t> leftover_;
};

}  // namespace

// The decoding engine: the dictionary window shared by the members of a solid
// archive, and the per-member LZ77 state.
class AceDecoder {
 public:
  // The window is not cleared: only bytes written since the history's start
  // are ever read back.
  AceDecoder() : window_(new uint8_t[kWindowSize]) {}

  // Non-solid members start with an empty history.
  void StartMember(bool solid) {
    if (!solid) historyStart_ = total_;
    syms_.clear();
    next_ = 0;
    pendLen_ = 0;
    pendDist_ = 0;
    hist_ = {0, 0, 0, 0};
  }

  void Feed(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) window_[(total_ + i) & (kWindowSize - 1)] = p[i];
    total_ += n;
  }

  // Decodes up to `want` (> 0) bytes, appending them to out. Stops early
  // at a mode switch symbol, which it stores in *mode and flags in
  // *switched; a switch that directly follows the last byte wanted is taken
  // too. A block of symbols is read whole as soon as it is needed, so the
  // bits after it belong to whatever mode comes next.
  AceStatus Lz(BitReader& br, size_t want, std::vector<uint8_t>& out, ModeSwitch* mode,
               bool* switched) {
    *switched = false;
    size_t made = 0;
    for (;;) {
      if (made == want) {
        if (next_ < syms_.size() && syms_[next_].code == kTypeCode) {
          *mode = syms_[next_++].mode;
          *switched = true;
        }
        return AceStatus::Ok;
      }
      if (pendLen_ > 0) {
        size_t n = std::min<size_t>(pendLen_, want - made);
        Copy(pendDist_, n, out);
        pendLen_ -= static_cast<uint32_t>(n);
        made += n;
        continue;
      }
      if (next_ == syms_.size()) {
        AceStatus st = ReadBlock(br);
        if (st != AceStatus::Ok) return st;
        continue;
      }
      const Sym& sym = syms_[next_++];
      if (sym.code < 256) {
        uint8_t b = static_cast<uint8_t>(sym.code);
        Put(b);
        out.push_back(b);
        ++made;
        continue;
      }
      if (sym.code == kTypeCode) {
        *mode = sym.mode;
        *switched = true;
        return AceStatus::Ok;
      }
      uint32_t dist;
      uint32_t len;
      if (sym.code > 259) {
        dist = sym.dist;
        hist_[0] = hist_[1];
        hist_[1] = hist_[2];
        hist_[2] = hist_[3];
        hist_[3] = dist;
        len = sym.len + (dist <= 255 ? 2 : dist <= 8191 ? 3 : 4);
      } else {
        unsigned offset = sym.code - 256u;
        unsigned idx = 3 - offset;
        dist = hist_[idx];
        for (unsigned i = idx; i < 3; ++i) hist_[i] = hist_[i + 1];
        hist_[3] = dist;
        len = sym.len + (offset > 1 ? 3u : 2u);
      }
      pendLen_ = len;
      pendDist_ = static_cast<uint64_t>(dist) + 1;
    }
  }

  void FeedOutput(const std::vector<uint8_t>& bytes) { Feed(bytes.data(), bytes.size()); }

 private:
  struct Sym {
    uint16_t code;
    uint16_t len;
    uint32_t dist;
    ModeSwitch mode;
  };

  AceStatus ReadBlock(BitReader& br) {
    syms_.clear();
    next_ = 0;
    if (br.Failed()) return AceStatus::Truncated;
    if (!ReadHuffTable(br, kLzMaxWidth, kNumMainCodes, &main_) ||
        !ReadHuffTable(br, kLzMaxWidth, kNumLenCodes, &len_))
      return br.Failed() ? AceStatus::Truncated : AceStatus::Corrupt;
    const uint32_t count = br.Read(15);
    syms_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (br.Failed()) return AceStatus::Truncated;
      Sym s{};
      int code = main_.Decode(br);
      if (code < 0) return AceStatus::Corrupt;
      s.code = static_cast<uint16_t>(code);
      if (s.code == kTypeCode) {
        ReadMode(br, &s.mode);
      } else if (s.code >= 256) {
        if (s.code > 259) {
          unsigned bits = s.code - 260u;
          s.dist = bits < 2 ? bits : br.Read(bits - 1) + (1u << (bits - 1));
        }
        int l = len_.Decode(br);
        if (l < 0) return AceStatus::Corrupt;
        s.len = static_cast<uint16_t>(l);
      }
      syms_.push_back(s);
    }
    return br.Failed() ? AceStatus::Truncated : AceStatus::Ok;
  }

  void Put(uint8_t b) {
    window_[total_ & (kWindowSize - 1)] = b;
    ++total_;
  }
  // Copies n bytes from dist back; history before the member's (or solid
  // archive's) start reads as zeros.
  void Copy(uint64_t dist, size_t n, std::vector<uint8_t>& out) {
    const size_t mask = kWindowSize - 1;
    for (size_t i = 0; i < n; ++i) {
      if (dist > total_ - historyStart_ || dist > kWindowSize) {
        Put(0);
        out.push_back(0);
        continue;
      }
      // Within the history: copy the rest of the match in one go.
      const size_t start = out.size();
      out.resize(start + (n - i));
      uint8_t* o = out.data() + start;
      uint8_t* w = window_.get();
      size_t from = static_cast<size_t>(total_ - dist) & mask;
      size_t to = static_cast<size_t>(total_) & mask;
      for (size_t k = 0; k < n - i; ++k) {
        const uint8_t b = w[from];
        w[to] = b;
        o[k] = b;
        from = (from + 1) & mask;
        to = (to + 1) & mask;
      }
      total_ += n - i;
      return;
    }
  }

  std::unique_ptr<uint8_t[]> window_;
  uint64_t total_ = 0;
  uint64_t historyStart_ = 0;
  HuffTable main_, len_;
  std::vector<Sym> syms_;  // the current block
  size_t next_ = 0;
  uint32_t pendLen_ = 0;
  uint64_t pendDist_ = 0;
  std::array<uint32_t, 4> hist_{};
};

namespace {

// Collects a member's output: checks that it never exceeds the member's
// size, runs the CRC and hands the bytes on.
struct Output {
  const AceSink* sink;
  uint64_t size;
  uint64_t emitted = 0;
  uint32_t crc = 0xFFFFFFFFu;

  AceStatus Emit(const uint8_t* p, size_t n) {
    if (n == 0) return AceStatus::Ok;
    if (n > size - emitted) return AceStatus::Corrupt;
    crc = AceCrc32Update(crc, p, n);
    emitted += n;
    if (sink && *sink && !(*sink)(p, n)) return AceStatus::WriteFailed;
    return AceStatus::Ok;
  }
};

// The EXE filter turns the absolute targets of x86 CALL (E8) and JMP (E9)
// instructions back into relative ones. A run of EXE mode is filtered as one
// stream; an opcode within the run's last four bytes is held back, with
// what follows it, for whatever mode comes next. (At a member's end such
// bytes are given out as they are; unace drops them, so archivers end an
// EXE run early.)
class ExeFilter {
 public:
  void Start(uint64_t pos, uint8_t exeMode, std::vector<uint8_t>&& carried) {
    pos_ = pos;
    exeMode_ = exeMode;
    run_ = std::move(carried);
    scan_ = 0;
  }
  void Append(const std::vector<uint8_t>& bytes) { run_.insert(run_.end(), bytes.begin(), bytes.end()); }

  // Translates what can be, emits what is final. At the run's end, bytes from
  // a late opcode on are moved to *carry.
  AceStatus Process(Output& out, bool end, std::vector<uint8_t>* carry) {
    const size_t n = run_.size();
    size_t i = scan_;
    while (i + 4 < n) {
      const uint8_t op = run_[i];
      if (op == 0xE8 && exeMode_ != 0) {
        uint32_t v = Get32(&run_[i + 1]) - static_cast<uint32_t>(pos_ + i);
        for (int k = 0; k < 4; ++k) run_[i + 1 + k] = static_cast<uint8_t>(v >> (8 * k));
        i += 5;
      } else if (op == 0xE8 || op == 0xE9) {
        uint16_t v = static_cast<uint16_t>(Get16(&run_[i + 1]) - static_cast<uint16_t>(pos_ + i));
        run_[i + 1] = static_cast<uint8_t>(v);
        run_[i + 2] = static_cast<uint8_t>(v >> 8);
        i += 3;
      } else {
        ++i;
      }
    }
    size_t cut = std::min(i, n);
    if (end) {
      cut = n;
      for (size_t j = i; j < n; ++j) {
        if (run_[j] == 0xE8 || run_[j] == 0xE9) {
          cut = j;
          break;
        }
      }
    }
    AceStatus st = out.Emit(run_.data(), cut);
    if (st != AceStatus::Ok) return st;
    if (end) {
      carry->assign(run_.begin() + static_cast<std::ptrdiff_t>(cut), run_.end());
      run_.clear();
      scan_ = 0;
    } else {
      run_.erase(run_.begin(), run_.begin() + static_cast<std::ptrdiff_t>(cut));
      pos_ += cut;
      scan_ = i - cut;
    }
    return AceStatus::Ok;
  }

 private:
  std::vector<uint8_t> run_;
  uint64_t pos_ = 0;
  size_t scan_ = 0;
  uint8_t exeMode_ = 0;
};

AceStatus DecodeBlocked(AceDecoder& dec, BitReader& br, Output& out) {
  ModeSwitch mode, next;
  bool haveNext = false;
  std::vector<uint8_t> chunk, carry;
  ExeFilter exe;
  SoundDecoder sound;
  PicDecoder pic;
  uint8_t lastDelta = 0;
  uint64_t generated = 0;  // bytes decoded so far, emitted or held
  AceStatus st;

  while (generated < out.size) {
    if (haveNext) {
      if (mode.mode == kModeExe) {
        if ((st = exe.Process(out, true, &carry)) != AceStatus::Ok) return st;
      }
      if (next.mode > kModePic) return AceStatus::Corrupt;
      const bool changed = next.mode != mode.mode;
      mode = next;
      haveNext = false;
      if (mode.mode == kModeExe) {
        exe.Start(out.emitted, mode.exeMode, std::move(carry));
        carry.clear();
      } else if (changed && mode.mode == kModePic) {
        if ((st = pic.Start(br)) != AceStatus::Ok) return st;
      } else if (changed && mode.mode >= kModeSound8) {
        sound.Start(mode.mode);
      }
    }
    if (!carry.empty() && mode.mode != kModeExe) {
      if ((st = out.Emit(carry.data(), carry.size())) != AceStatus::Ok) return st;
      carry.clear();
    }
    chunk.clear();
    if (mode.mode == kModeDelta) {
      if (mode.deltaDist == 0 || mode.deltaLen == 0 || mode.deltaLen % mode.deltaDist != 0)
        return AceStatus::Corrupt;
      bool switchedFirst = false;
      while (chunk.size() < mode.deltaLen) {
        ModeSwitch m;
        bool sw = false;
        if ((st = dec.Lz(br, mode.deltaLen - chunk.size(), chunk, &m, &sw)) != AceStatus::Ok) return st;
        if (sw) {
          if (haveNext) return AceStatus::Corrupt;
          next = m;
          haveNext = true;
          // A switch right after the previous block takes effect before
          // this one starts; one inside the block waits for its end.
          if (chunk.empty()) {
            switchedFirst = true;
            break;
          }
        }
      }
      if (switchedFirst) continue;
      if (mode.deltaLen > out.size - generated) return AceStatus::Corrupt;
      for (auto& b : chunk) {
        b = static_cast<uint8_t>(b + lastDelta);
        lastDelta = b;
      }
      const size_t planeSize = mode.deltaLen / mode.deltaDist;
      std::vector<uint8_t> plain(chunk.size());
      size_t k = 0;
      for (size_t at = 0; at < planeSize; ++at)
        for (size_t plane = 0; plane < chunk.size(); plane += planeSize) plain[k++] = chunk[plane + at];
      generated += plain.size();
      if ((st = out.Emit(plain.data(), plain.size())) != AceStatus::Ok) return st;
      continue;
    }
    size_t want = static_cast<size_t>(std::min<uint64_t>(out.size - generated, kChunk));
    bool sw = false;
    if (mode.mode >= kModeSound8) {
      // Sample and picture data go into the dictionary as they are.
      st = mode.mode == kModePic ? pic.Read(br, want, chunk, &next, &sw)
                                 : sound.Read(br, want, chunk, &next, &sw);
      if (st != AceStatus::Ok) return st;
      if (chunk.empty() && !sw) return AceStatus::Corrupt;  // no progress
      haveNext = sw;
      generated += chunk.size();
      dec.FeedOutput(chunk);
      if ((st = out.Emit(chunk.data(), chunk.size())) != AceStatus::Ok) return st;
      continue;
    }
    if ((st = dec.Lz(br, want, chunk, &next, &sw)) != AceStatus::Ok) return st;
    haveNext = sw;
    generated += chunk.size();
    if (mode.mode == kModeExe) {
      exe.Append(chunk);
      if ((st = exe.Process(out, false, nullptr)) != AceStatus::Ok) return st;
    } else if ((st = out.Emit(chunk.data(), chunk.size())) != AceStatus::Ok) {
      return st;
    }
  }
  if (mode.mode == kModeExe) {
    if ((st = exe.Process(out, true, &carry)) != AceStatus::Ok) return st;
  }
  return out.Emit(carry.data(), carry.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive

AceArchive::AceArchive() = default;
AceArchive::~AceArchive() = default;

uint64_t AceArchive::MaxUnpackedSize(uint64_t packedSize, uint8_t method) {
  if (method == kAceMethodStored) return packedSize;
  // The shortest symbols take one bit each for the match and its length and
  // copy at most 259 bytes: no more than 259 bytes per 2 bits.
  if (packedSize > (UINT64_MAX - 1024) / 1036) return UINT64_MAX;
  return packedSize * 1036 + 1024;
}

AceStatus AceArchive::Open(const std::string& path) {
  auto src = OpenFileSource(path);
  if (!src) {
    Close();
    return AceStatus::OpenFailed;
  }
  return Open(std::move(src));
}

AceStatus AceArchive::Open(std::unique_ptr<ByteSource> source) {
  Close();
  if (!source) return AceStatus::OpenFailed;
  source_ = std::move(source);
  AceStatus st = FindMainHeader();
  if (st != AceStatus::Ok) Close();
  return st;
}

void AceArchive::Close() {
  source_.reset();
  main_ = AceMainInfo();
  nextHeader_ = 0;
  memberCount_ = 0;
  haveCurrent_ = false;
  current_ = AceMember();
  pending_.clear();
  decoder_.reset();
  currentSynced_ = false;
  extracted_ = false;
  historyBroken_ = false;
}

AceStatus AceArchive::ReadHeaderAt(uint64_t pos, std::vector<uint8_t>* body) {
  const uint64_t size = source_->Size();
  uint8_t head[4];
  if (pos > size || size - pos < 4) return AceStatus::Truncated;
  if (!source_->ReadAt(pos, head, 4)) return AceStatus::ReadFailed;
  const uint16_t crc = Get16(head);
  const uint16_t len = Get16(head + 2);
  if (len < 3) return AceStatus::Corrupt;
  if (size - pos - 4 < len) return AceStatus::Truncated;
  body->resize(len);
  if (!source_->ReadAt(pos + 4, body->data(), len)) return AceStatus::ReadFailed;
  if (AceCrc16(body->data(), len) != crc) return AceStatus::BadHeaderCrc;
  return AceStatus::Ok;
}

AceStatus AceArchive::FindMainHeader() {
  static const char kSign[] = "**ACE**";
  auto tryAt = [&](uint64_t pos) -> AceStatus {
    std::vector<uint8_t> b;
    AceStatus st = ReadHeaderAt(pos, &b);
    if (st != AceStatus::Ok) return st;
    if (b[0] != 0 || b.size() < 26 || std::memcmp(b.data() + 3, kSign, 7) != 0) return AceStatus::NotAnArchive;
    main_.flags = Get16(b.data() + 1);
    if (main_.flags & kAceFlagAddSize) return AceStatus::Corrupt;
    main_.versionExtract = b[10];
    main_.versionCreated = b[11];
    main_.host = b[12];
    main_.volume = b[13];
    main_.dosTime = Get32(b.data() + 14);
    main_.offset = pos;
    nextHeader_ = pos + 4 + b.size();
    return AceStatus::Ok;
  };
  AceStatus first = tryAt(0);
  if (first == AceStatus::Ok || first == AceStatus::ReadFailed) return first;
  // A self-extracting archive: look for the signature in its first 512 KB.
  const uint64_t limit = std::min<uint64_t>(source_->Size(), 512 * 1024);
  std::vector<uint8_t> head(static_cast<size_t>(limit));
  if (!source_->ReadAt(0, head.data(), head.size())) return AceStatus::ReadFailed;
  for (size_t at = 8; at + 7 <= head.size(); ++at) {
    if (std::memcmp(head.data() + at, kSign, 7) != 0) continue;
    if (tryAt(at - 7) == AceStatus::Ok) return AceStatus::Ok;
  }
  return first == AceStatus::BadHeaderCrc ? first : AceStatus::NotAnArchive;
}

AceStatus AceArchive::Next(AceMember* member) {
  if (!source_) return AceStatus::NoMember;
  if (haveCurrent_ && main_.Solid() && !currentSynced_ && !current_.IsDirectory() && current_.size > 0)
    pending_.push_back(current_);
  haveCurrent_ = false;
  const uint64_t size = source_->Size();
  std::vector<uint8_t> b;
  for (;;) {
    if (nextHeader_ == size) return AceStatus::EndOfArchive;
    const uint64_t pos = nextHeader_;
    AceStatus st = ReadHeaderAt(pos, &b);
    if (st != AceStatus::Ok) return st;
    const uint8_t type = b[0];
    const uint16_t flags = Get16(b.data() + 1);
    const uint64_t dataOffset = pos + 4 + b.size();
    if (type == 1 || type == 3) {
      AceMember m;
      m.flags = flags;
      size_t at = 3;
      if (!(flags & kAceFlagAddSize)) return AceStatus::Corrupt;
      if (flags & kAceFlag64Bit) {
        if (type != 3 || b.size() < at + 16) return AceStatus::Corrupt;
        m.packedSize = Get64(&b[at]);
        m.size = Get64(&b[at + 8]);
        at += 16;
      } else {
        if (type != 1 || b.size() < at + 8) return AceStatus::Corrupt;
        m.packedSize = Get32(&b[at]);
        m.size = Get32(&b[at + 4]);
        at += 8;
      }
      if (b.size() < at + 20) return AceStatus::Corrupt;
      m.dosTime = Get32(&b[at]);
      m.attributes = Get32(&b[at + 4]);
      m.crc32 = Get32(&b[at + 8]);
      m.method = b[at + 12];
      m.quality = b[at + 13];
      m.params = Get16(&b[at + 14]);
      const uint16_t nameLen = Get16(&b[at + 18]);
      at += 20;
      if (b.size() < at + nameLen) return AceStatus::Corrupt;
      m.name.assign(reinterpret_cast<const char*>(&b[at]), nameLen);
      m.name.resize(std::strlen(m.name.c_str()));  // a NUL ends the name
      if (m.packedSize > size - dataOffset) return AceStatus::Truncated;
      m.dataOffset = dataOffset;
      m.index = memberCount_++;
      nextHeader_ = dataOffset + m.packedSize;
      current_ = std::move(m);
      haveCurrent_ = true;
      currentSynced_ = false;
      extracted_ = false;
      *member = current_;
      return AceStatus::Ok;
    }
    if (type == 0) return AceStatus::Corrupt;  // a second main header
    // Recovery records and unknown blocks: step over their added data.
    uint64_t add = 0;
    if (flags & kAceFlagAddSize) {
      if (flags & kAceFlag64Bit) {
        if (b.size() < 11) return AceStatus::Corrupt;
        add = Get64(&b[3]);
      } else {
        if (b.size() < 7) return AceStatus::Corrupt;
        add = Get32(&b[3]);
      }
    }
    if (add > size - dataOffset) return AceStatus::Truncated;
    nextHeader_ = dataOffset + add;
  }
}

AceStatus AceArchive::DecodeMember(const AceMember& m, const AceSink* sink, bool feed) {
  if (m.IsDirectory() || (m.size == 0 && m.packedSize == 0)) return AceStatus::Ok;
  if (m.IsEncrypted() || m.IsSplit()) return AceStatus::Unsupported;
  if (m.method > kAceMethodBlocked) return AceStatus::Unsupported;
  if (m.size > MaxUnpackedSize(m.packedSize, m.method)) return AceStatus::ImpossibleSize;
  Output out{sink, m.size};
  AceStatus st = AceStatus::Ok;
  if (m.method == kAceMethodStored) {
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(m.size, kChunk)));
    uint64_t at = 0;
    while (at < m.size) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(m.size - at, buf.size()));
      if (!source_->ReadAt(m.dataOffset + at, buf.data(), n)) return AceStatus::ReadFailed;
      if (feed) {
        if (!decoder_) decoder_ = std::make_unique<AceDecoder>();
        decoder_->Feed(buf.data(), n);
      }
      if ((st = out.Emit(buf.data(), n)) != AceStatus::Ok) return st;
      at += n;
    }
  } else {
    if (!decoder_) decoder_ = std::make_unique<AceDecoder>();
    decoder_->StartMember(main_.Solid());
    BitReader br(source_.get(), m.dataOffset, m.packedSize);
    if (m.method == kAceMethodLz77) {
      std::vector<uint8_t> chunk;
      while (out.emitted < m.size) {
        chunk.clear();
        ModeSwitch mode;
        bool sw = false;
        size_t want = static_cast<size_t>(std::min<uint64_t>(m.size - out.emitted, kChunk));
        if ((st = decoder_->Lz(br, want, chunk, &mode, &sw)) != AceStatus::Ok) return st;
        if (sw) return AceStatus::Corrupt;  // ACE 1.0 has no modes
        if ((st = out.Emit(chunk.data(), chunk.size())) != AceStatus::Ok) return st;
      }
    } else if ((st = DecodeBlocked(*decoder_, br, out)) != AceStatus::Ok) {
      return st;
    }
  }
  if (out.emitted != m.size) return AceStatus::Corrupt;
  return out.crc == m.crc32 ? AceStatus::Ok : AceStatus::BadDataCrc;
}

AceStatus AceArchive::Extract(const AceSink& sink) {
  if (!source_ || !haveCurrent_ || extracted_) return AceStatus::NoMember;
  extracted_ = true;
  const AceMember& m = current_;
  if (m.IsDirectory()) return AceStatus::Ok;
  if (!main_.Solid()) return DecodeMember(m, &sink, false);

  if (m.method == kAceMethodStored && !pending_.empty()) {
    // The dictionary lags behind: hand the data out without feeding it; a
    // later compressed member decodes this one again on its way.
    return DecodeMember(m, &sink, false);
  }
  if (m.method != kAceMethodStored && !pending_.empty()) {
    if (historyBroken_) return AceStatus::Corrupt;
    for (const AceMember& p : pending_) {
      if (DecodeMember(p, nullptr, true) != AceStatus::Ok) {
        historyBroken_ = true;
        pending_.clear();
        return AceStatus::Corrupt;
      }
    }
    pending_.clear();
  }
  if (historyBroken_ && m.method != kAceMethodStored) return AceStatus::Corrupt;
  currentSynced_ = true;
  AceStatus st = DecodeMember(m, &sink, true);
  if (st != AceStatus::Ok && st != AceStatus::BadDataCrc) historyBroken_ = true;
  return st;
}

}  // namespace unace
