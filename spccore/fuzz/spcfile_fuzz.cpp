// Fuzz target: SPC file parsing must refuse or accept any bytes without
// reading past them. Inputs are tried as they are and behind a valid
// signature, so the size checks see both kinds of file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "spccore/SpcFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static spccore::SpcImage image;
  std::string error;
  if (spccore::ParseSpc(data, size, image, &error) != error.empty()) __builtin_trap();

  // The same bytes behind the signature and marker bytes, in a block of exactly that size.
  const size_t head = 0x23;
  std::unique_ptr<uint8_t[]> file(new uint8_t[head + size]);
  std::memcpy(file.get(), spccore::kSpcSignature, 33);
  file[33] = file[34] = 26;
  if (size) std::memcpy(file.get() + head, data, size);
  // Stretch short inputs to the fixed size now and then so the accept path runs too.
  size_t total = head + size;
  std::unique_ptr<uint8_t[]> stretched;
  if (size && (data[0] & 1) && total < spccore::kSpcFileSize) {
    stretched.reset(new uint8_t[spccore::kSpcFileSize]());
    std::memcpy(stretched.get(), file.get(), total);
    file.swap(stretched);
    total = spccore::kSpcFileSize;
  }
  error.clear();
  const bool ok = spccore::ParseSpc(file.get(), total, image, &error);
  if (ok != (total >= spccore::kSpcFileSize)) __builtin_trap();
  if (ok && std::memcmp(image.ram.data(), file.get() + spccore::kSpcRamOffset, 0x10000) != 0) __builtin_trap();
  return 0;
}
