#include "tessiva/WavWriter.h"

#include <cstring>
#include <vector>

namespace tessiva {

namespace {
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// RIFF sizes are 32-bit: a dump never claims more than the format can say.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - 64;
}  // namespace

bool WavWriter::Open(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels) {
  Close();
  if (bits != 8 && bits != 16 && bits != 32) return false;
  if (channels != 1 && channels != 2) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  path_ = path;
  isFloat_ = bits == 32;
  blockAlign_ = bits / 8 * channels;
  dataBytes_ = 0;

  std::vector<uint8_t> h;
  PutTag(h, "RIFF");
  Put32(h, 0);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  Put32(h, isFloat_ ? 18 : 16);
  Put16(h, isFloat_ ? 3 : 1);
  Put16(h, channels);
  Put32(h, rate);
  Put32(h, rate * blockAlign_);
  Put16(h, blockAlign_);
  Put16(h, bits);
  if (isFloat_) {
    Put16(h, 0);  // no extra format bytes
    PutTag(h, "fact");
    Put32(h, 4);
    factOffset_ = static_cast<long>(h.size());
    Put32(h, 0);
  }
  PutTag(h, "data");
  dataSizeOffset_ = static_cast<long>(h.size());
  Put32(h, 0);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size() || !UpdateSizes()) {
    Close();
    return false;
  }
  return true;
}

bool WavWriter::Write(const void* data, size_t bytes) {
  if (!file_) return false;
  if (dataBytes_ + bytes > kMaxData) return false;
  if (std::fwrite(data, 1, bytes, file_) != bytes) return false;
  dataBytes_ += bytes;
  return UpdateSizes();
}

bool WavWriter::UpdateSizes() {
  const long end = std::ftell(file_);
  if (end < 0) return false;
  uint8_t b[4];
  auto write32 = [&](long offset, uint32_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
    return std::fseek(file_, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, file_) == 4;
  };
  bool ok = write32(4, static_cast<uint32_t>(end - 8)) &&
            write32(dataSizeOffset_, static_cast<uint32_t>(dataBytes_));
  if (ok && isFloat_) ok = write32(factOffset_, static_cast<uint32_t>(dataBytes_ / blockAlign_));
  ok = std::fseek(file_, end, SEEK_SET) == 0 && ok;
  std::fflush(file_);
  return ok;
}

void WavWriter::Close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace tessiva
