#include "SpcWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace demos {
namespace {

const char kSignature[] = "SNES-SPC700 Sound File Data v0.30";

void PutText(std::vector<uint8_t>& f, size_t at, size_t width, const std::string& s) {
  size_t n = std::min(width, s.size());
  std::memcpy(&f[at], s.data(), n);
}

void PutU16(std::vector<uint8_t>& f, uint16_t v) {
  f.push_back(v & 0xFF);
  f.push_back(v >> 8);
}

void PutU32(std::vector<uint8_t>& f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.push_back((v >> (8 * i)) & 0xFF);
}

void XidString(std::vector<uint8_t>& x, uint8_t id, const std::string& s) {
  if (s.empty()) return;
  std::string t = s.substr(0, 255);
  x.push_back(id);
  x.push_back(1);
  PutU16(x, static_cast<uint16_t>(t.size() + 1));
  x.insert(x.end(), t.begin(), t.end());
  x.push_back(0);
  while (x.size() % 4) x.push_back(0);
}

void XidData(std::vector<uint8_t>& x, uint8_t id, uint16_t v) {
  x.push_back(id);
  x.push_back(0);
  PutU16(x, v);
}

void XidInteger(std::vector<uint8_t>& x, uint8_t id, uint32_t v) {
  x.push_back(id);
  x.push_back(4);
  PutU16(x, 4);
  PutU32(x, v);
}

}  // namespace

std::vector<uint8_t> BuildSpcFile(const SoundState& s, const SongTag& tag) {
  std::vector<uint8_t> f(kSpcSize, 0);
  std::memcpy(&f[0], kSignature, sizeof kSignature - 1);
  f[0x21] = 26;
  f[0x22] = 26;
  f[0x23] = 26;  // a tag is present
  f[0x24] = 30;  // minor version
  f[0x25] = s.pc & 0xFF;
  f[0x26] = s.pc >> 8;
  f[0x27] = s.a;
  f[0x28] = s.x;
  f[0x29] = s.y;
  f[0x2A] = s.psw;
  f[0x2B] = s.sp;

  PutText(f, Id666Text::kTitle, 32, tag.title);
  PutText(f, Id666Text::kGame, 32, tag.game);
  PutText(f, Id666Text::kDumper, 16, tag.dumper);
  PutText(f, Id666Text::kComment, 32, tag.comment);
  PutText(f, Id666Text::kDate, 10, tag.date);
  char num[8];
  std::snprintf(num, sizeof num, "%03d", std::clamp(tag.lengthSeconds, 0, 999));
  PutText(f, Id666Text::kSeconds, 3, num);
  std::snprintf(num, sizeof num, "%05d", std::clamp(tag.fadeMs, 0, 99999));
  PutText(f, Id666Text::kFade, 5, num);
  PutText(f, Id666Text::kArtist, 32, tag.artist);
  f[Id666Text::kMute] = 0;
  f[Id666Text::kEmulator] = 0;

  std::copy(s.ram.begin(), s.ram.end(), f.begin() + 0x100);
  std::copy(s.dsp.begin(), s.dsp.end(), f.begin() + 0x10100);
  std::copy(s.extraRam.begin(), s.extraRam.end(), f.begin() + 0x101C0);

  if (tag.withXid6) {
    std::vector<uint8_t> x;
    XidString(x, kXidTitle, tag.title);
    XidString(x, kXidGame, tag.game);
    XidString(x, kXidArtist, tag.artist);
    XidString(x, kXidDumper, tag.dumper);
    XidString(x, kXidComment, tag.comment);
    XidString(x, kXidOstTitle, tag.ostTitle);
    XidString(x, kXidPublisher, tag.publisher);
    if (tag.ostTrack > 0) XidData(x, kXidOstTrack, static_cast<uint16_t>(tag.ostTrack << 8));
    if (tag.year > 0) XidData(x, kXidYear, static_cast<uint16_t>(tag.year));
    int mm = 0, dd = 0, yyyy = 0;
    if (std::sscanf(tag.date.c_str(), "%d/%d/%d", &mm, &dd, &yyyy) == 3)
      XidInteger(x, kXidDate, static_cast<uint32_t>(yyyy * 10000 + mm * 100 + dd));
    // Lengths in ticks of 1/64000 second.
    XidInteger(x, kXidIntro, static_cast<uint32_t>(tag.lengthSeconds) * 64000u);
    XidInteger(x, kXidFade, static_cast<uint32_t>(tag.fadeMs) * 64u);
    const char id[] = "xid6";
    f.insert(f.end(), id, id + 4);
    PutU32(f, static_cast<uint32_t>(x.size()));
    f.insert(f.end(), x.begin(), x.end());
  }
  return f;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string tmp = path + ".tmp";
  std::FILE* fp = std::fopen(tmp.c_str(), "wb");
  if (!fp) {
    if (error) *error = "cannot create " + tmp;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  ok = (std::fclose(fp) == 0) && ok;
  if (ok) {
    std::remove(path.c_str());  // rename does not replace on Windows
    ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    std::remove(tmp.c_str());
    if (error) *error = "cannot write " + path;
  }
  return ok;
}

}  // namespace demos
