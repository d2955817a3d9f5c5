// BRR: the S-DSP's sample format. Blocks of 9 bytes (a header with shift,
// filter, loop and end bits, then sixteen 4-bit samples, high nibble first).
#ifndef VELMORA_DEMOS_BRR_H
#define VELMORA_DEMOS_BRR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demos {

constexpr size_t kBrrBlockBytes = 9;
constexpr size_t kBrrBlockSamples = 16;

// Loop start values for one-shot samples, which end in a silent closing block.
// kStopAtEnd: the closing block has only the end flag; the DSP releases the
// voice there. kSilentLoop: the closing block loops on itself, so the voice
// runs on silently (libgme shows the ENDX bit of such a voice after its end,
// but not the one of a voice that stopped at an end without loop).
constexpr int kStopAtEnd = -1;
constexpr int kSilentLoop = -2;

// Encodes 16-bit PCM. The input is padded with silence to whole blocks.
// loopStart >= 0 (a multiple of 16) is where playback resumes after the last
// block, which then has the end and loop flags; the other values are the
// one-shot endings above. The first block and the loop block use filter 0, so
// they decode the same whatever came before; the other blocks get the shift
// and filter with the smallest squared error.
std::vector<uint8_t> EncodeBrr(const std::vector<int16_t>& pcm, int loopStart);

// Byte offset of the block where a sample encoded with EncodeBrr loops (the
// sample start for one that stops).
inline size_t BrrLoopOffset(int loopStart, size_t encodedSize) {
  if (loopStart == kSilentLoop) return encodedSize - kBrrBlockBytes;
  if (loopStart < 0) return 0;
  return static_cast<size_t>(loopStart) / kBrrBlockSamples * kBrrBlockBytes;
}

// Decoder state: the last two decoded samples (15-bit values as the DSP keeps them).
struct BrrHistory {
  int p1 = 0, p2 = 0;
};

// Decodes one block into 16 output samples (the DSP's doubled 16-bit values).
void DecodeBrrBlock(const uint8_t block[kBrrBlockBytes], BrrHistory& h, int16_t out[kBrrBlockSamples]);

// Decodes blocks from the start of data until a block with the end flag (or the
// end of the data), without following the loop.
std::vector<int16_t> DecodeBrr(const uint8_t* data, size_t size);

}  // namespace demos

#endif
