/*
 * Writes audio to a series of WAV files, rolling over to a numbered next file when a file is full
 * or the format changes. Open and Continue set the format and call OpenPart, which writes the
 * header and remembers where its size fields sit. Write appends samples, and UpdateSizes then
 * rewrites those fields and returns to the end. Sizes are rewritten and flushed after every chunk,
 * so the file on disk always has current sizes.
 */
#include "tessiva/WavWriter.h"

#include <cstring>
#include <vector>

namespace tessiva {

namespace {
// Low byte first, so Put16 and Put32 both write little-endian, as RIFF requires.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

bool Seek(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool Tell(std::FILE* f, uint64_t& offset) {
#ifdef _WIN32
  const long long at = _ftelli64(f);
#else
  const off_t at = ftello(f);
#endif
  if (at < 0) return false;
  offset = static_cast<uint64_t>(at);
  return true;
}
}  // namespace

// Example: "song.wav" with part 2 gives "song (2).wav". For "a.b/song" the last dot comes before
// the slash, so the suffix goes at the end: "a.b/song (2)".
std::string WavWriter::PartPath(const std::string& first, int part) {
  if (part <= 1) return first;
  const size_t slash = first.find_last_of("\\/");
  size_t dot = first.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = first.size();
  return first.substr(0, dot) + " (" + std::to_string(part) + ")" + first.substr(dot);
}

bool WavWriter::Open(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels) {
  Close();
  if (bits != 8 && bits != 16 && bits != 32) return false;
  if (channels != 1 && channels != 2) return false;
  first_ = path;
  part_ = 1;
  rate_ = rate;
  bits_ = bits;
  channels_ = channels;
  return OpenPart();
}

bool WavWriter::Continue(uint32_t rate, uint32_t bits, uint32_t channels) {
  // part_ is 0 only before any Open. The format is checked before Close, so a rejected format
  // leaves the current file open.
  if (part_ == 0) return false;
  if (bits != 8 && bits != 16 && bits != 32) return false;
  if (channels != 1 && channels != 2) return false;
  Close();
  ++part_;
  rate_ = rate;
  bits_ = bits;
  channels_ = channels;
  return OpenPart();
}

bool WavWriter::OpenPart() {
  path_ = PartPath(first_, part_);
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) return false;
  isFloat_ = bits_ == 32;
  // Bytes per frame, for example 16-bit stereo gives 2 * 2 = 4.
  blockAlign_ = bits_ / 8 * channels_;
  dataBytes_ = 0;

  std::vector<uint8_t> h;
  PutTag(h, "RIFF");
  Put32(h, 0);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  // Float uses an 18-byte fmt body whose last field is the zero extra-size word, followed by a
  // fact chunk.
  Put32(h, isFloat_ ? 18 : 16);
  Put16(h, isFloat_ ? 3 : 1);
  Put16(h, channels_);
  Put32(h, rate_);
  Put32(h, rate_ * blockAlign_);
  Put16(h, blockAlign_);
  Put16(h, bits_);
  if (isFloat_) {
    Put16(h, 0);  // no extra format bytes
    PutTag(h, "fact");
    Put32(h, 4);
    factOffset_ = h.size();
    Put32(h, 0);
  }
  PutTag(h, "data");
  dataSizeOffset_ = h.size();
  Put32(h, 0);
  // The header is 44 bytes for PCM and 58 for float. For 44, capacity is (4294967295 - 36) / 8 * 8
  // = 4294967256.
  headerBytes_ = h.size();
  // The RIFF size (file size - 8) and the data size are both 32-bit; whole
  // frames, and an even count so the data chunk needs no pad byte.
  capacity_ = (0xFFFFFFFFull - (headerBytes_ - 8)) / 8 * 8;
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size() || !UpdateSizes()) {
    Close();
    return false;
  }
  return true;
}

bool WavWriter::Write(const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    if (!file_) return false;
    // A full file goes on in the next part, in the same format.
    if (dataBytes_ >= capacity_ && !Continue(rate_, bits_, channels_)) return false;
    const uint64_t room = capacity_ - dataBytes_;
    // A chunk that crosses the limit is split. With 8000 bytes of room, a 24000-byte write puts
    // 8000 here and 16000 in the next part.
    const size_t now = static_cast<size_t>(bytes < room ? bytes : room);
    if (std::fwrite(p, 1, now, file_) != now) return false;
    dataBytes_ += now;
    if (!UpdateSizes()) return false;
    p += now;
    bytes -= now;
  }
  return file_ != nullptr;
}

bool WavWriter::SkipForTesting(uint64_t bytes) {
  // The subtraction cannot wrap, because dataBytes_ never exceeds capacity_.
  if (!file_ || bytes > capacity_ - dataBytes_) return false;
  if (bytes == 0) return true;
  dataBytes_ += bytes;
  // The hole's last byte is written so the file has its full length.
  return Seek(file_, headerBytes_ + dataBytes_ - 1) && std::fputc(0, file_) == 0 && UpdateSizes();
}

bool WavWriter::UpdateSizes() {
  uint64_t end;
  // The end position is saved so that later writes append after the header fields are patched.
  if (!Tell(file_, end)) return false;
  uint8_t b[4];
  auto write32 = [&](uint64_t offset, uint32_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
    return Seek(file_, offset) && std::fwrite(b, 1, 4, file_) == 4;
  };
  const uint64_t size = headerBytes_ + dataBytes_;
  // Both casts fit because capacity_ keeps the file size within 32 bits.
  bool ok = write32(4, static_cast<uint32_t>(size - 8)) &&
            write32(dataSizeOffset_, static_cast<uint32_t>(dataBytes_));
  // fact holds the frame count, dataBytes_ / blockAlign_.
  if (ok && isFloat_) ok = write32(factOffset_, static_cast<uint32_t>(dataBytes_ / blockAlign_));
  // The seek back to the end runs even when a size write failed.
  ok = Seek(file_, end) && ok;
  return std::fflush(file_) == 0 && ok;
}

void WavWriter::Close() {
  // Close keeps first_, part_ and the format, so Continue can still open the next part.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace tessiva
