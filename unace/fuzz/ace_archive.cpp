// Feeds arbitrary bytes to the decoder as an archive: list every member and
// extract it. Nothing may crash, hang or allocate without bound.
//
// Mutations rarely keep a header's CRC right, which would keep the fuzzer
// out of the header parser: when the first byte is odd, the rest of the
// input gets its header CRCs recomputed before it is read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unace/AceArchive.h"

namespace {

void FixHeaderCrcs(std::vector<uint8_t>& d) {
  uint64_t pos = 0;
  for (int guard = 0; guard < 256 && pos + 4 <= d.size(); ++guard) {
    const size_t len = d[pos + 2] | d[pos + 3] << 8;
    if (len < 3 || pos + 4 + len > d.size()) return;
    const uint8_t* body = &d[pos + 4];
    const uint16_t crc = unace::AceCrc16(body, len);
    d[pos] = static_cast<uint8_t>(crc);
    d[pos + 1] = static_cast<uint8_t>(crc >> 8);
    uint64_t add = 0;
    if ((body[1] & 1) && len >= 7) add = body[3] | body[4] << 8 | body[5] << 16 | uint64_t{body[6]} << 24;
    pos += 4 + len + add;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) FixHeaderCrcs(bytes);
  unace::AceArchive archive;
  if (archive.Open(unace::MakeMemorySource(bytes.data(), bytes.size())) != unace::AceStatus::Ok) return 0;
  unace::AceMember member;
  for (int i = 0; i < 64 && archive.Next(&member) == unace::AceStatus::Ok; ++i) {
    uint64_t total = 0;
    archive.Extract([&](const uint8_t*, size_t n) {
      total += n;
      return total <= member.size;
    });
  }
  return 0;
}
