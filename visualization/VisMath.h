// The visualizer's arithmetic, kept apart from its window: bar widths, sample
// conversion, spectrum bins and the settings values it turns into indices.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vis {

constexpr int kBarWidth = 50;
constexpr int kEnvelopeFull = 2047;
constexpr int kPitchFull = 130078;
constexpr uint32_t kMagnitudeLimit = 1048576;
constexpr int kSpectrumPoints = 1024;

inline int Clamp(int64_t value, int low, int high)
{
    return value < low ? low : (value > high ? high : static_cast<int>(value));
}

// Envelope level 0..2047 over 50 pixels; values beyond full scale fill the bar.
inline int EnvelopeWidth(uint32_t level) { return Clamp(int64_t(level) * kBarWidth / kEnvelopeFull, 0, kBarWidth); }
inline int PitchWidth(uint32_t pitch) { return Clamp(int64_t(pitch) * kBarWidth / kPitchFull, 0, kBarWidth); }

// A 16.16 level in dB: 48 dB and less show nothing, 96 dB the whole bar.
inline int DecibelWidth(int32_t level)
{
    const int64_t db = level >> 16;  // integer part, signed
    return Clamp((db - 48) * kBarWidth / 48, 0, kBarWidth);
}
inline int VolumeWidth(int32_t left, int32_t right)
{
    const int l = DecibelWidth(left), r = DecibelWidth(right);
    return l > r ? l : r;
}

// The output format as the panel reads it: 8-bit unsigned, 16-bit signed or
// 32-bit float samples, one or two channels. Anything else the engine might
// report reads as 16-bit mono.
struct PcmFormat {
    int bits = 16;
    int channels = 1;
    int SampleBytes() const { return bits / 8; }
    int FrameBytes() const { return SampleBytes() * channels; }
};
inline PcmFormat MakeFormat(uint32_t bits, uint32_t channels)
{
    PcmFormat f;
    f.bits = (bits == 8 || bits == 32) ? static_cast<int>(bits) : 16;
    f.channels = channels == 2 ? 2 : 1;
    return f;
}

// Whole frames in a block of bytes (a partial last frame is not read).
inline uint32_t FramesIn(uint32_t bytes, const PcmFormat& f) { return bytes / static_cast<uint32_t>(f.FrameBytes()); }

// One sample as an unsigned 16-bit value (32768 = silence). Float samples are
// scaled by 32768 and clamped; a NaN is silence.
inline uint16_t SampleAt(const uint8_t* block, uint32_t frame, int channel, const PcmFormat& f)
{
    const uint8_t* p = block + size_t(frame) * f.FrameBytes() + size_t(channel) * f.SampleBytes();
    if (f.bits == 8) return static_cast<uint16_t>(p[0] << 8);
    if (f.bits == 16) {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u);
    }
    float x;
    std::memcpy(&x, p, sizeof x);
    if (!(x == x)) return 0x8000;
    const double scaled = static_cast<double>(x) * 32768.0;
    const int v = scaled >= 32767.0 ? 32767 : (scaled <= -32768.0 ? -32768 : static_cast<int>(scaled));
    return static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u);
}

// The transform bin column i of w shows at a spectrometer size of 1..100.
inline int SpectrumBin(int column, int width, int size)
{
    return static_cast<int>(int64_t(column) * ((size * 512) / 100) / width);
}

// Magnitude of a bin, truncated and limited.
inline uint32_t Magnitude(float re, float im)
{
    const double m = std::sqrt(double(re) * re + double(im) * im);
    if (!(m == m) || m >= kMagnitudeLimit) return kMagnitudeLimit;
    return static_cast<uint32_t>(m);
}

// Settings values read as indices, each kept inside its table.
inline int SchemeIndex(int32_t scheme) { return scheme >= 0 && scheme <= 3 ? scheme : 0; }
inline int SpectrumSize(int32_t size) { return size < 1 ? 1 : (size > 100 ? 100 : size); }
inline bool IsSpectrometer(int32_t mode) { return mode == 1; }

// The thread priorities the page offers, in list order.
constexpr int kPriorities[7] = {-15, -2, -1, 0, 1, 2, 15};
// The list position of a priority; an unknown one is Normal.
inline int PriorityIndex(int32_t priority)
{
    for (int i = 0; i < 7; ++i)
        if (kPriorities[i] == priority) return i;
    return 3;
}
inline int PriorityValue(int index) { return index >= 0 && index < 7 ? kPriorities[index] : 0; }

}  // namespace vis
