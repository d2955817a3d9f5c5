// WavWriter.h - writes a RIFF/WAVE file. The header's sizes are brought up to
// date after every block, so the file is valid at any moment: however the
// song ends (stop, fade end, a new song, the program ending or being killed),
// what was written is a playable file.
#ifndef TESSIVA_WAVWRITER_H
#define TESSIVA_WAVWRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tessiva {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // bits 8 and 16 are PCM, 32 is IEEE float.
  bool Open(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels);
  bool Write(const void* data, size_t bytes);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  uint64_t DataBytes() const { return dataBytes_; }
  const std::string& Path() const { return path_; }

 private:
  bool UpdateSizes();

  std::FILE* file_ = nullptr;
  std::string path_;
  uint32_t blockAlign_ = 0;
  bool isFloat_ = false;
  uint64_t dataBytes_ = 0;
  long dataSizeOffset_ = 0;
  long factOffset_ = 0;
};

}  // namespace tessiva

#endif  // TESSIVA_WAVWRITER_H
