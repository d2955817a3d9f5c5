#include "unace/testing/AceWriter.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>

#include "unace/AceArchive.h"
#include "unace/AceModels.h"

namespace unace::testing {

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Bits go into 32-bit words from the most significant end; words are stored
// little-endian.
class BitWriter {
 public:
  void Write(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      word_ = (word_ << 1) | ((value >> i) & 1);
      if (++count_ == 32) Flush();
    }
  }
  std::vector<uint8_t> Finish() {
    if (count_) {
      word_ <<= 32 - count_;
      Flush();
    }
    Put32(out_, 0);  // one word of padding for the decoder's look-ahead
    return std::move(out_);
  }

 private:
  void Flush() {
    Put32(out_, word_);
    word_ = 0;
    count_ = 0;
  }
  std::vector<uint8_t> out_;
  uint32_t word_ = 0;
  unsigned count_ = 0;
};

// Code widths of at most maxWidth bits for the given frequencies (at least
// two symbols always get a code).
std::vector<uint8_t> HuffWidths(std::vector<uint32_t> freq, unsigned maxWidth) {
  const size_t n = freq.size();
  int used = 0;
  for (auto f : freq) used += f != 0;
  for (size_t i = 0; used < 2 && i < n; ++i)
    if (freq[i] == 0) {
      freq[i] = 1;
      ++used;
    }
  for (;;) {
    std::vector<uint8_t> widths(n, 0);
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (size_t i = 0; i < n; ++i)
      if (freq[i]) q.push({freq[i], static_cast<int>(i)});
    int next = static_cast<int>(n);
    while (q.size() > 1) {
      Item a = q.top();
      q.pop();
      Item b = q.top();
      q.pop();
      parent[a.second] = next;
      parent[b.second] = next;
      q.push({a.first + b.first, next++});
    }
    unsigned longest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!freq[i]) continue;
      unsigned d = 0;
      for (int p = parent[i]; p != -1; p = parent[p]) ++d;
      widths[i] = static_cast<uint8_t>(d);
      longest = std::max(longest, d);
    }
    if (longest <= maxWidth) return widths;
    for (auto& f : freq)
      if (f) f = (f + 1) / 2;
  }
}

// Codes as the decoder assigns them to these widths.
std::vector<uint32_t> CodesFor(std::vector<uint8_t>& widths, unsigned maxWidth) {
  std::vector<uint16_t> table;
  if (!AceMakeHuffTable(maxWidth, static_cast<unsigned>(widths.size()), widths, table)) {
    std::fprintf(stderr, "AceWriter: bad code widths\n");
    std::abort();
  }
  std::vector<uint32_t> codes(widths.size(), UINT32_MAX);
  for (size_t t = 0; t < table.size(); ++t) {
    uint16_t s = table[t];
    if (s != 0xFFFF && codes[s] == UINT32_MAX) codes[s] = static_cast<uint32_t>(t >> (maxWidth - widths[s]));
  }
  return codes;
}

// Writes the widths of one code table: a delta-coded width list with runs of
// repeats, itself Huffman-coded with 3-bit widths.
void WriteTree(BitWriter& bw, const std::vector<uint8_t>& widths) {
  const unsigned upper = 12;  // width values 0..11, code 12 = a run of repeats
  std::vector<unsigned> raw(widths.size());
  for (size_t i = 0; i < widths.size(); ++i)
    raw[i] = i == 0 ? widths[0] : (widths[i] + upper - widths[i - 1]) % upper;
  struct Item {
    unsigned code, run;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] == 0) {
      size_t j = i;
      while (j < raw.size() && raw[j] == 0 && j - i < 19) ++j;
      if (j - i >= 4) {
        items.push_back({upper, static_cast<unsigned>(j - i)});
        i = j;
        continue;
      }
    }
    items.push_back({raw[i], 0});
    ++i;
  }
  std::vector<uint32_t> freq(upper + 1, 0);
  for (auto& it : items) ++freq[it.code];
  std::vector<uint8_t> sw = HuffWidths(freq, 7);
  std::vector<uint32_t> codes = CodesFor(sw, 7);

  bw.Write(static_cast<uint32_t>(widths.size() - 1), 9);
  bw.Write(0, 4);  // lower width
  bw.Write(upper, 4);
  for (unsigned i = 0; i <= upper; ++i) bw.Write(sw[i], 3);
  for (auto& it : items) {
    bw.Write(codes[it.code], sw[it.code]);
    if (it.code == upper) bw.Write(it.run - 4, 4);
  }
}

struct Symbol {
  uint16_t code;      // main alphabet symbol
  uint16_t len = 0;   // length symbol of a match, or the mode number
  uint32_t extra = 0; // distance bits or mode arguments
  uint8_t extraBits = 0;
};

constexpr unsigned kMainCodes = 284;
constexpr unsigned kLenCodes = 255;
constexpr uint16_t kTypeCode = 283;

void Literal(std::vector<Symbol>& syms, uint8_t b) { syms.push_back({b}); }

// Greedy LZ77 over data, appended to syms.
void Lz77(const std::vector<uint8_t>& data, std::vector<Symbol>& syms) {
  const size_t n = data.size();
  const size_t kMaxDist = (1u << 20) - 1;
  std::vector<int64_t> head(1 << 16, -1), prev(n, -1);
  auto hash = [&](size_t i) { return ((data[i] << 8) ^ (data[i + 1] << 4) ^ data[i + 2]) & 0xFFFF; };
  size_t i = 0;
  while (i < n) {
    size_t bestLen = 0, bestDist = 0;
    if (i + 3 <= n) {
      int64_t c = head[hash(i)];
      for (int tries = 0; c >= 0 && tries < 32; ++tries, c = prev[c]) {
        size_t dist = i - static_cast<size_t>(c);
        if (dist > kMaxDist) break;
        size_t d1 = dist - 1;
        size_t base = d1 <= 255 ? 2 : d1 <= 8191 ? 3 : 4;
        size_t maxLen = std::min<size_t>(254 + base, n - i);
        size_t l = 0;
        while (l < maxLen && data[c + l] == data[i + l]) ++l;
        if (l >= std::max<size_t>(base, 3) && l > bestLen) {
          bestLen = l;
          bestDist = dist;
        }
      }
    }
    size_t step = bestLen ? bestLen : 1;
    for (size_t k = 0; k < step; ++k, ++i) {
      if (i + 3 <= n) {
        size_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
      }
      if (!bestLen) Literal(syms, data[i]);
    }
    if (bestLen) {
      uint32_t d1 = static_cast<uint32_t>(bestDist - 1);
      unsigned bits = 0;
      while ((d1 >> bits) != 0) ++bits;
      Symbol s{static_cast<uint16_t>(260 + bits)};
      if (bits >= 2) {
        s.extra = d1 - (1u << (bits - 1));
        s.extraBits = static_cast<uint8_t>(bits - 1);
      }
      s.len = static_cast<uint16_t>(bestLen - (d1 <= 255 ? 2 : d1 <= 8191 ? 3 : 4));
      syms.push_back(s);
    }
  }
}

void ModeSymbol(std::vector<Symbol>& syms, uint8_t mode, uint32_t args, uint8_t argBits) {
  Symbol s{kTypeCode};
  s.len = mode;  // the mode number; extra holds its arguments
  s.extra = args;
  s.extraBits = argBits;
  syms.push_back(s);
}

void Encode(BitWriter& bw, const std::vector<Symbol>& syms) {
  const size_t kBlock = 32767;
  for (size_t at = 0; at < syms.size(); at += kBlock) {
    const size_t end = std::min(syms.size(), at + kBlock);
    std::vector<uint32_t> mf(kMainCodes, 0), lf(kLenCodes, 0);
    for (size_t i = at; i < end; ++i) {
      ++mf[syms[i].code];
      if (syms[i].code >= 256 && syms[i].code != kTypeCode) ++lf[syms[i].len];
    }
    std::vector<uint8_t> mw = HuffWidths(mf, 11), lw = HuffWidths(lf, 11);
    std::vector<uint32_t> mc = CodesFor(mw, 11), lc = CodesFor(lw, 11);
    WriteTree(bw, mw);
    WriteTree(bw, lw);
    bw.Write(static_cast<uint32_t>(end - at), 15);
    for (size_t i = at; i < end; ++i) {
      const Symbol& s = syms[i];
      bw.Write(mc[s.code], mw[s.code]);
      if (s.code == kTypeCode) {
        bw.Write(s.len, 8);
        bw.Write(s.extra, s.extraBits);
      } else if (s.code >= 256) {
        if (s.extraBits) bw.Write(s.extra, s.extraBits);
        bw.Write(lc[s.len], lw[s.len]);
      }
    }
  }
}

// SOUND mode: the residuals of the decoder's own predictors, Huffman coded
// per channel and model with runs of zeros. Ends in a switch to LZ77 mode
// when bytes are left (a switch can only come while four bytes remain).
void EncodeSound(BitWriter& bw, const std::vector<uint8_t>& d, size_t count, uint8_t mode) {
  using models::SoundChannel;
  const unsigned variant = mode - 3u;
  const auto& chanOf = models::kSoundChannelOf[variant];
  std::vector<unsigned> zig(count);
  {
    SoundChannel pred[3];
    for (size_t i = 0; i < count; ++i) {
      SoundChannel& c = pred[chanOf[i & 3]];
      uint8_t r = static_cast<uint8_t>(d[i] - c.Predict());
      c.Adjust(d[i]);
      zig[i] = r <= 127 ? 2u * r : 2u * (255u - r) + 1;
    }
  }
  struct Sym {
    unsigned model, code;
  };
  std::vector<Sym> syms;
  SoundChannel state[3];
  for (size_t i = 0; i < count; ++i) {
    const unsigned ch = chanOf[i & 3];
    SoundChannel& c = state[ch];
    const int m = c.Model();
    unsigned code = 0;
    if (m == 2) {
      code = zig[i];
    } else if (m >= 0) {
      if (zig[i] == 0) {
        unsigned run = 0;
        for (size_t j = i; j < count && run < 32; ++j)
          if (chanOf[j & 3] == ch) {
            if (zig[j] != 0) break;
            ++run;
          }
        code = run - 1;
      } else {
        code = zig[i] + 32;
      }
      syms.push_back({3 * ch + static_cast<unsigned>(m), code});
    }
    if (m == 2) syms.push_back({3 * ch + 2, code});
    c.Residual(code);
  }
  const bool switchBack = count < d.size();
  if (switchBack) {
    const unsigned ch = chanOf[count & 3];
    syms.push_back({3 * ch + static_cast<unsigned>(state[ch].Model()), models::kSoundTypeCode});
  }
  const unsigned numModels = models::kSoundChannels[variant] * 3u;
  const size_t kBlock = 32767;
  for (size_t at = 0; at < syms.size(); at += kBlock) {
    const size_t end = std::min(syms.size(), at + kBlock);
    std::vector<std::vector<uint8_t>> widths(numModels);
    std::vector<std::vector<uint32_t>> codes(numModels);
    for (unsigned m = 0; m < numModels; ++m) {
      std::vector<uint32_t> f(models::kSoundCodes, 0);
      for (size_t i = at; i < end; ++i)
        if (syms[i].model == m) ++f[syms[i].code];
      widths[m] = HuffWidths(f, models::kSoundMaxWidth);
      codes[m] = CodesFor(widths[m], models::kSoundMaxWidth);
      WriteTree(bw, widths[m]);
    }
    bw.Write(static_cast<uint32_t>(end - at), 15);
    for (size_t i = at; i < end; ++i) bw.Write(codes[syms[i].model][syms[i].code], widths[syms[i].model][syms[i].code]);
  }
  if (switchBack) bw.Write(0, 8);  // on in LZ77 mode
}

void WriteGolombRice(BitWriter& bw, uint32_t v, unsigned bits) {
  if (bits) bw.Write(v & ((1u << bits) - 1), bits);
  for (uint32_t q = v >> bits; q > 0; --q) bw.Write(1, 1);
  bw.Write(0, 1);
}

// PIC mode: `lines` whole lines (unace gives out every line whole).
void EncodePic(BitWriter& bw, const std::vector<uint8_t>& d, size_t lines, uint32_t width, uint32_t planes) {
  WriteGolombRice(bw, width, 12);
  WriteGolombRice(bw, planes, 2);
  models::PicModel model;
  model.Start(width, planes);
  for (size_t at = 0; at < lines * width; at += width) {
    std::vector<uint8_t> line(d.begin() + static_cast<std::ptrdiff_t>(at),
                              d.begin() + static_cast<std::ptrdiff_t>(at + width));
    bw.Write(1, 1);
    bool ok = model.Line(
        [&](uint32_t plane) {
          int p = static_cast<int>(plane % 3);
          bw.Write(static_cast<uint32_t>(p), 2);
          return p;
        },
        [&](models::PicContext& cx, int guess, uint32_t col, int prev, unsigned predictor) {
          const int x = static_cast<uint8_t>(line[col] - models::PicModel::Before(predictor, prev));
          const int eps = ((x - guess + 128) & 0xFF) - 128;
          const uint32_t v = eps >= 0 ? 2u * static_cast<uint32_t>(eps) : static_cast<uint32_t>(-2 * eps - 1);
          WriteGolombRice(bw, v, models::BitLength(cx.average / cx.used));
          return models::PicPixel{x, eps, true};
        });
    if (!ok) std::abort();
  }
}

// The EXE filter's forward direction: relative CALL/JMP targets made
// absolute, scanning as the decoder does.
void ExeForward(std::vector<uint8_t>& d, uint8_t exeMode) {
  size_t i = 0;
  while (i + 4 < d.size()) {
    if (d[i] == 0xE8 && exeMode != 0) {
      uint32_t v = d[i + 1] | d[i + 2] << 8 | d[i + 3] << 16 | static_cast<uint32_t>(d[i + 4]) << 24;
      v += static_cast<uint32_t>(i);
      for (int k = 0; k < 4; ++k) d[i + 1 + k] = static_cast<uint8_t>(v >> (8 * k));
      i += 5;
    } else if (d[i] == 0xE8 || d[i] == 0xE9) {
      uint16_t v = static_cast<uint16_t>((d[i + 1] | d[i + 2] << 8) + i);
      d[i + 1] = static_cast<uint8_t>(v);
      d[i + 2] = static_cast<uint8_t>(v >> 8);
      i += 3;
    } else {
      ++i;
    }
  }
}

}  // namespace

std::vector<uint8_t> CompressMember(const WriterMember& member) {
  const std::vector<uint8_t>& data = member.data;
  const Packing packing = member.packing;
  const uint8_t deltaDistance = member.deltaDistance;
  const uint8_t exeMode = member.exeMode;
  BitWriter bw;
  std::vector<Symbol> syms;
  if (packing == Packing::BlockedSound && data.size() >= 8) {
    // The switch ends the first LZ77 block: the samples follow it.
    const size_t n = data.size();
    const size_t count = n % 4 == 0 ? n : (n - 4) & ~size_t{3};
    ModeSymbol(syms, member.soundMode, 0, 0);
    Encode(bw, syms);
    EncodeSound(bw, data, count, member.soundMode);
    if (count < n) {
      syms.clear();
      Lz77(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(count), data.end()), syms);
      Encode(bw, syms);
    }
    return bw.Finish();
  }
  if (packing == Packing::BlockedPic && member.picWidth > 0 && data.size() >= member.picWidth) {
    // Whole lines in PIC mode, what is left after them in LZ77 mode.
    const size_t lines = data.size() / member.picWidth;
    const size_t count = lines * member.picWidth;
    ModeSymbol(syms, 7, 0, 0);
    Encode(bw, syms);
    EncodePic(bw, data, lines, member.picWidth, member.picPlanes);
    if (count < data.size()) {
      bw.Write(0, 1);  // no further line: a mode switch
      bw.Write(0, 8);
      syms.clear();
      Lz77(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(count), data.end()), syms);
      Encode(bw, syms);
    }
    return bw.Finish();
  }
  if (packing == Packing::BlockedExe && data.size() > 8) {
    // The EXE run stops four bytes short of the end: an opcode in a run's
    // last four bytes waits for the next run, and at the member's end there
    // is none. The last bytes go in plain LZ77 mode.
    const size_t run = data.size() - 4;
    std::vector<uint8_t> d(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(run));
    ExeForward(d, exeMode);
    ModeSymbol(syms, 2, exeMode, 8);
    Lz77(d, syms);
    ModeSymbol(syms, 0, 0, 0);
    Lz77(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(run), data.end()), syms);
  } else if (packing == Packing::BlockedDelta && deltaDistance > 0) {
    // Whole blocks of at most 64 KB that hold a multiple of deltaDistance
    // bytes go through DELTA mode; the rest in plain LZ77 mode.
    const size_t dist = deltaDistance;
    const size_t blockMax = (65536 / dist) * dist;
    size_t at = 0;
    uint8_t last = 0;
    std::vector<uint8_t> coded;
    while (data.size() - at >= dist) {
      size_t len = std::min(blockMax, (data.size() - at) / dist * dist);
      size_t planeSize = len / dist;
      std::vector<uint8_t> planes(len);
      for (size_t a = 0; a < planeSize; ++a)
        for (size_t p = 0; p < dist; ++p) planes[p * planeSize + a] = data[at + a * dist + p];
      for (auto& b : planes) {
        uint8_t v = b;
        b = static_cast<uint8_t>(v - last);
        last = v;
      }
      ModeSymbol(syms, 1, static_cast<uint32_t>(dist) << 17 | static_cast<uint32_t>(len), 25);
      Lz77(planes, syms);
      at += len;
    }
    if (at < data.size()) {
      ModeSymbol(syms, 0, 0, 0);
      Lz77(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at), data.end()), syms);
    }
  } else {
    Lz77(data, syms);
  }
  Encode(bw, syms);
  return bw.Finish();
}

void AceWriter::AddFile(const std::string& name, std::vector<uint8_t> data, Packing packing) {
  WriterMember m;
  m.name = name;
  m.data = std::move(data);
  m.packing = packing;
  members_.push_back(std::move(m));
}

void AceWriter::AddDirectory(const std::string& name) {
  WriterMember m;
  m.name = name;
  m.directory = true;
  m.attributes = 0x10;
  members_.push_back(std::move(m));
}

std::vector<uint8_t> AceWriter::Build() const {
  bool v20 = false;
  for (auto& m : members_)
    v20 |= m.packing != Packing::Stored && m.packing != Packing::Lz77;
  std::vector<uint8_t> out;
  auto header = [&](const std::vector<uint8_t>& body) {
    Put16(out, AceCrc16(body.data(), body.size()));
    Put16(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  };
  {
    std::vector<uint8_t> b;
    b.push_back(0);
    Put16(b, (v20 ? kAceFlagV20 : 0) | (solid_ ? kAceFlagSolid : 0));
    for (char c : std::string("**ACE**")) b.push_back(static_cast<uint8_t>(c));
    b.push_back(v20 ? 20 : 10);  // version needed
    b.push_back(20);             // version made by
    b.push_back(2);              // Win32
    b.push_back(0);              // volume
    Put32(b, 0x5A8E6C00);
    b.insert(b.end(), 8, 0);
    header(b);
  }
  for (auto& m : members_) {
    std::vector<uint8_t> packed;
    uint8_t method = 0;
    if (!m.directory) {
      if (m.packing == Packing::Stored) {
        packed = m.data;
      } else {
        packed = CompressMember(m);
        method = m.packing == Packing::Lz77 ? 1 : 2;
      }
    }
    std::vector<uint8_t> b;
    b.push_back(1);
    Put16(b, kAceFlagAddSize | (solid_ && !m.directory ? kAceFlagSolid : 0));
    Put32(b, static_cast<uint32_t>(packed.size()));
    Put32(b, static_cast<uint32_t>(m.claimedSize.value_or(m.data.size())));
    Put32(b, m.dosTime);
    Put32(b, m.directory ? 0x10 : m.attributes);
    Put32(b, m.claimedCrc.value_or(m.directory ? 0xFFFFFFFFu : AceCrc32(m.data.data(), m.data.size())));
    b.push_back(method);
    b.push_back(method ? 3 : 0);  // quality
    Put16(b, 0x0A);               // 1 MB dictionary
    Put16(b, 0);
    Put16(b, static_cast<uint32_t>(m.name.size()));
    b.insert(b.end(), m.name.begin(), m.name.end());
    header(b);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

bool AceWriter::WriteTo(const std::string& path) const {
  std::vector<uint8_t> bytes = Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace unace::testing
