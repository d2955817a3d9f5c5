// WavWriter.h - writes a RIFF/WAVE dump. The header's sizes are brought up to
// date after every block, so the file is valid at any moment: however the
// song ends (stop, fade end, a new song, the program ending or being killed),
// what was written is a playable file.
//
// A dump is a series of files. RIFF sizes are 32-bit, so a file holds at most
// a little under 4 GB of samples; the dump then goes on in the next file of
// the series, as it does when the output format changes (a file holds one
// format). The first file has the name given, the next ones the name with
// " (2)", " (3)", ... before the extension: "song.wav", "song (2).wav".
// File offsets are 64-bit throughout.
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

  // Starts a series with its first file, created (or emptied) at `path`.
  // bits 8 and 16 are PCM, 32 is IEEE float. False when the file cannot be
  // created and its header written.
  bool Open(const std::string& path, uint32_t rate, uint32_t bits, uint32_t channels);
  // Appends whole frames; a file that is full goes on in the next one. False
  // when writing failed; the files stay valid up to the last whole write.
  bool Write(const void* data, size_t bytes);
  // Goes on in the next file of the series, in another format.
  bool Continue(uint32_t rate, uint32_t bits, uint32_t channels);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Sample bytes in the current file.
  uint64_t DataBytes() const { return dataBytes_; }
  // The current file: the series' name for part 1, 2, ...
  const std::string& Path() const { return path_; }
  int Part() const { return part_; }
  static std::string PartPath(const std::string& first, int part);

  // The most sample bytes one file holds in the current format.
  uint64_t Capacity() const { return capacity_; }
  // For tests: treats the current file as already holding `bytes` of samples
  // (a hole, sparse where the file system allows), to reach the 4 GB limit
  // without writing 4 GB.
  bool SkipForTesting(uint64_t bytes);

 private:
  bool OpenPart();
  bool UpdateSizes();

  std::FILE* file_ = nullptr;
  std::string first_;
  std::string path_;
  int part_ = 0;
  uint32_t rate_ = 0, bits_ = 0, channels_ = 0;
  uint32_t blockAlign_ = 0;
  bool isFloat_ = false;
  uint64_t headerBytes_ = 0;
  uint64_t dataBytes_ = 0;
  uint64_t capacity_ = 0;
  uint64_t dataSizeOffset_ = 0;
  uint64_t factOffset_ = 0;
};

}  // namespace tessiva

#endif  // TESSIVA_WAVWRITER_H
