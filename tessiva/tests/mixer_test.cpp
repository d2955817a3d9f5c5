// The mixer's output formats and effects, and the WAV writer's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tessiva/DeviceClock.h"
#include "tessiva/Mixer.h"
#include "tessiva/Tessiva.h"
#include "tessiva/WavWriter.h"

using tessiva::Mixer;
using tessiva::MixSettings;

namespace {

// Builds `frames` interleaved stereo frames whose two channels follow different sawtooth-like
// patterns, so any reordering, scaling or channel swap shows up in a comparison. Left is i*97 %
// 60000 - 30000, within -30000..29999, and right is 20000 - i*53 % 50000, within -29999..20000, so
// neither leaves the int16 range. For example, i = 1 gives left -29903 and right 19947.
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> v(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        v[2 * i] = static_cast<int16_t>(i * 97 % 60000 - 30000);
        v[2 * i + 1] = static_cast<int16_t>(-(i * 53 % 50000) + 20000);
    }
    return v;
}

// Reads the mixer's byte output as int16 samples in host byte order; an odd trailing byte would be
// dropped by the size / 2.
std::vector<int16_t> As16(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

}  // namespace

TEST(Mixer, NeutralSettingsPassTheCoreOutputThroughUnchanged)
{
    // Both routines must give back the input bit for bit when the settings keep their defaults,
    // which also shows the default output is 16-bit stereo.
    for (uint32_t routine : {TESSIVA_MIX_INTEGER, TESSIVA_MIX_FLOAT}) {
        Mixer mixer;
        MixSettings s;
        s.routine = routine;
        mixer.Configure(s);
        // Every test here calls Configure and then Reset before the first Process.
        mixer.Reset();
        const auto in = Ramp(5000);
        std::vector<uint8_t> out;
        mixer.Process(in.data(), 5000, out);
        EXPECT_EQ(in, As16(out)) << "routine " << routine;
    }
}

TEST(Mixer, FormatsAndChannels)
{
    // Two stereo frames: a half-scale pair of opposite signs, then the int16 extremes.
    const int16_t in[4] = {16384, -16384, -32768, 32767};
    struct Case { uint32_t bits, channels; std::vector<uint8_t> expected; };
    // The 32-bit case expects floats of sample / 32768, so -32768 maps to exactly -1.0 and 32767
    // to just under 1.0.
    float f[4] = {0.5f, -0.5f, -1.0f, 32767.0f / 32768.0f};
    std::vector<uint8_t> floats(16);
    std::memcpy(floats.data(), f, 16);
    // 8-bit output is unsigned around 128 and keeps the top byte: 16384 gives 128 + 64 = 192,
    // -16384 gives 64, -32768 gives 0 and 32767 gives 255. In the mono cases each frame's two
    // channels cancel to silence, which is 128 at 8 bits and 0 at 16 bits.
    const Case cases[] = {
        {8, 2, {192, 64, 0, 255}},
        {8, 1, {128, 128}},
        {16, 1, {0, 0, 0, 0}},
        {32, 2, floats},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        MixSettings s;
        s.bits = c.bits;
        s.channels = c.channels;
        mixer.Configure(s);
        mixer.Reset();
        std::vector<uint8_t> out;
        mixer.Process(in, 2, out);
        EXPECT_EQ(c.expected, out) << c.bits << "/" << c.channels;
    }
}

TEST(Mixer, ResamplingGivesTheRateAsked)
{
    // The 32000 input frames count as one second, so the number of output frames should be about
    // the rate asked for.
    for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u}) {
        Mixer mixer;
        MixSettings s;
        s.rate = rate;
        mixer.Configure(s);
        mixer.Reset();
        std::vector<int16_t> tone(32000 * 2);
        // A step of 0.05 radians per frame gives a period of about 126 frames, roughly 255 Hz at
        // 32000 Hz. That lies far below the Nyquist limit of even the 8000 Hz case, so no rate
        // should lose the tone.
        for (int i = 0; i < 32000; ++i) tone[2 * i] = tone[2 * i + 1] = static_cast<int16_t>(10000 * std::sin(i * 0.05));
        std::vector<uint8_t> out;
        mixer.Process(tone.data(), 32000, out);
        // Four bytes per frame at the default 16-bit stereo output.
        const long frames = static_cast<long>(out.size() / 4);
        // The interpolator holds back three input frames.
        EXPECT_NEAR(rate - 3.0 * rate / 32000.0, static_cast<double>(frames), 2.0) << rate;
        // The tone survives: its peak is near the input's.
        int peak = 0;
        for (int16_t v : As16(out)) peak = std::max(peak, std::abs(static_cast<int>(v)));
        // A tolerance of 300 allows a 3% change in level.
        EXPECT_NEAR(10000, peak, 300) << rate;
    }
}

TEST(Mixer, EffectsTable)
{
    // Left 1000 and right -3000 give a mid of -1000 and a side of 2000, from which every expected
    // pair below can be worked out.
    const int16_t in[2] = {1000, -3000};
    struct Case { const char* name; uint32_t options, separation, preamp; int16_t l, r; };
    // Separation 32768 and preamp 65536 leave the frame as it is. Separation 0 leaves only the
    // mid, -1000 on both channels. Separation 65536 doubles the side to 4000, giving -1000 + 4000
    // = 3000 and -1000 - 4000 = -5000. Preamp 131072 doubles both samples.
    const Case cases[] = {
        {"reverse", TESSIVA_OPT_REVERSE, 32768, 65536, -3000, 1000},
        {"surround", TESSIVA_OPT_SURROUND, 32768, 65536, 1000, 3000},
        {"mono separation", 0, 0, 65536, -1000, -1000},
        {"double preamp", 0, 32768, 131072, 2000, -6000},
        {"wide", 0, 65536, 65536, 3000, -5000},
    };
    // Both routines must reach exactly the same integers for every effect.
    for (uint32_t routine : {TESSIVA_MIX_INTEGER, TESSIVA_MIX_FLOAT}) {
        for (const Case& c : cases) {
            Mixer mixer;
            MixSettings s;
            s.routine = routine;
            s.options = c.options;
            s.mainSeparation = c.separation;
            s.preamp = c.preamp;
            mixer.Configure(s);
            mixer.Reset();
            std::vector<uint8_t> out;
            mixer.Process(in, 1, out);
            const auto v = As16(out);
            EXPECT_EQ(c.l, v[0]) << c.name << " routine " << routine;
            EXPECT_EQ(c.r, v[1]) << c.name << " routine " << routine;
        }
    }
}

TEST(Mixer, AprLowersTheLevelOnClippingAndRaisesItBack)
{
    Mixer mixer;
    MixSettings s;
    // A gain of four times turns 20000 into 80000, beyond the int16 range, so the first frame
    // clips.
    s.preamp = 4 * 65536;
    s.apr = 2;
    s.threshold = 10;
    mixer.Configure(s);
    mixer.Reset();
    const int16_t loud[2] = {20000, 20000};
    std::vector<uint8_t> out;
    mixer.Process(loud, 1, out);
    // A single clipping frame must already bring the gain below half of what was set.
    EXPECT_LT(mixer.CurrentPreamp(), 2u * 65536u);
    const uint32_t lowered = mixer.CurrentPreamp();
    // Samples of 10 stay far from clipping even at full gain, so over 1000 frames the gain is
    // expected to climb back up.
    std::vector<int16_t> quiet(2000, 10);
    mixer.Process(quiet.data(), 1000, out);
    EXPECT_GT(mixer.CurrentPreamp(), lowered);

    // With apr at 0 the same clipping frame leaves the set gain untouched.
    s.apr = 0;
    Mixer plain;
    plain.Configure(s);
    plain.Reset();
    plain.Process(loud, 1, out);
    EXPECT_EQ(4u * 65536u, plain.CurrentPreamp());
}

TEST(Mixer, FadeEndsInSilence)
{
    Mixer mixer;
    mixer.Configure(MixSettings{});
    mixer.Reset();
    // The checks place the fade's start at frame 100 and its end at frame 200. Frame 150, halfway,
    // is near 8000 / 2 = 4000, and from frame 200 on the output is zero.
    mixer.SetFade(100, 100);
    std::vector<int16_t> in(400 * 2, 8000);
    std::vector<uint8_t> out;
    mixer.Process(in.data(), 400, out);
    const auto v = As16(out);
    EXPECT_EQ(8000, v[2 * 99]);
    EXPECT_NEAR(4000, v[2 * 150], 100);
    EXPECT_EQ(0, v[2 * 200]);
    EXPECT_EQ(0, v[2 * 399]);
    EXPECT_TRUE(mixer.FadeFinished());
}

TEST(WavWriter, HeaderMatchesTheDataAtAnyMoment)
{
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/wavwriter_test.wav";
    for (uint32_t bits : {8u, 16u, 32u}) {
        tessiva::WavWriter wav;
        ASSERT_TRUE(wav.Open(path, 44100, bits, 2));
        // 1000 stereo frames at bits / 8 bytes per sample, all bytes set to 1.
        std::vector<uint8_t> data(1000 * bits / 8 * 2, 1);
        ASSERT_TRUE(wav.Write(data.data(), data.size()));
        // Read the file while it is still open: the sizes are already right.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        std::vector<uint8_t> file(100000);
        // The read is capped at 100000 bytes, more than the largest file here, which is 8000 data
        // bytes plus its header.
        file.resize(std::fread(file.data(), 1, file.size(), f));
        std::fclose(f);
        auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &file[at], 4); return v; };
        EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
        EXPECT_EQ(file.size() - 8, u32(4));
        // For 32-bit float the fmt chunk carries an extra 2-byte field and is followed by a
        // 12-byte fact chunk, which moves the data chunk from offset 36 to 50.
        const size_t dataAt = bits == 32 ? 50 : 36;
        EXPECT_EQ(0, std::memcmp(&file[dataAt], "data", 4)) << bits;
        EXPECT_EQ(data.size(), u32(dataAt + 4)) << bits;
        // The format tag at offset 20 is 3 (IEEE float) for 32 bits and 1 (PCM) otherwise.
        EXPECT_EQ(bits == 32 ? 3u : 1u, file[20] | (file[21] << 8));
        wav.Close();
    }
    std::remove(path.c_str());
}

TEST(WavWriter, RefusesWhatItCannotWrite)
{
    tessiva::WavWriter wav;
    // A folder that does not exist, a bit depth of 12, and a Write with no file open must each
    // fail.
    EXPECT_FALSE(wav.Open("/nonexistent-folder/x.wav", 44100, 16, 2));
    EXPECT_FALSE(wav.Open("x.wav", 44100, 12, 2));
    EXPECT_FALSE(wav.Write("x", 1));
}

TEST(WavWriter, AFullFileGoesOnInTheNextOneWithBothHeadersRight)
{
    // The first file is started just short of the RIFF limit (a hole, sparse
    // on disk) and the dump runs over it.
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/wavwriter_big.wav";
    const std::string next = std::string(VELMORA_BINARY_DIR) + "/wavwriter_big (2).wav";
    for (uint32_t bits : {16u, 32u}) {
        const uint32_t frame = bits / 8 * 2;
        tessiva::WavWriter wav;
        ASSERT_TRUE(wav.Open(path, 48000, bits, 2));
        // Leaves room for exactly 100 frames in the first file, so of the 300 frames written, 100
        // end that file and 200 start the second.
        ASSERT_TRUE(wav.SkipForTesting(wav.Capacity() - 100 * frame));
        std::vector<uint8_t> data(300 * frame);
        // The pattern i * 7 + 1 changes from byte to byte, so data shifted by any whole number of
        // frames would fail the comparisons.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        ASSERT_TRUE(wav.Write(data.data(), data.size()));
        EXPECT_EQ(2, wav.Part());
        EXPECT_EQ(next, wav.Path());
        wav.Close();

        const size_t header = bits == 32 ? 58 : 44;
        auto u32 = [](const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; };
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        uint8_t head[64];
        ASSERT_EQ(header, std::fread(head, 1, header, f));
        // fseeko and ftello work with off_t, because the file size passes 2 GiB, which a 32-bit
        // long cannot hold.
        ASSERT_EQ(0, fseeko(f, 0, SEEK_END));
        const uint64_t size = static_cast<uint64_t>(ftello(f));
        EXPECT_GT(size, 0xFFFF0000ull) << bits;
        // The RIFF size field is 32 bits, so the file minus its first 8 bytes must fit in it.
        EXPECT_LE(size - 8, 0xFFFFFFFFull) << bits;
        EXPECT_EQ(size - 8, u32(head + 4)) << bits;
        EXPECT_EQ(size - header, u32(head + header - 4)) << bits;
        // For float files the fact chunk's frame count at offset 46 must match the data as well.
        if (bits == 32) EXPECT_EQ((size - header) / frame, u32(head + 46));
        std::vector<uint8_t> tail(100 * frame);
        ASSERT_EQ(0, fseeko(f, -static_cast<off_t>(tail.size()), SEEK_END));
        ASSERT_EQ(tail.size(), std::fread(tail.data(), 1, tail.size(), f));
        std::fclose(f);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.begin())) << bits;

        f = std::fopen(next.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        std::vector<uint8_t> second(100000);
        second.resize(std::fread(second.data(), 1, second.size(), f));
        std::fclose(f);
        // The second file holds only its own header and the 200 remaining frames.
        ASSERT_EQ(header + 200 * frame, second.size()) << bits;
        EXPECT_EQ(second.size() - 8, u32(&second[4]));
        EXPECT_EQ(200 * frame, u32(&second[header - 4]));
        EXPECT_TRUE(std::equal(second.begin() + header, second.end(), data.begin() + 100 * frame)) << bits;
        std::remove(path.c_str());
        std::remove(next.c_str());
    }
}

TEST(WavWriter, SeriesNames)
{
    using tessiva::WavWriter;
    // Part 1 keeps the name as given. Later parts put " (n)" before the last extension of the file
    // name only, so a dot in a folder name is left alone, and "a.b.wav" becomes "a.b (12).wav".
    EXPECT_EQ("C:\\dumps\\song.wav", WavWriter::PartPath("C:\\dumps\\song.wav", 1));
    EXPECT_EQ("C:\\dumps\\song (2).wav", WavWriter::PartPath("C:\\dumps\\song.wav", 2));
    EXPECT_EQ("C:\\my.dumps\\song (3)", WavWriter::PartPath("C:\\my.dumps\\song", 3));
    EXPECT_EQ("/tmp/a.b (12).wav", WavWriter::PartPath("/tmp/a.b.wav", 12));
}

TEST(DeviceClock, CountsPastTheCounterWrapInFramesAndBytes)
{
    // A frame counter, and a byte counter of 8-byte frames (96 kHz float
    // stereo wraps its 32 bits after about 93 minutes).
    for (uint32_t unit : {1u, 8u}) {
        tessiva::DeviceClock clock;
        // For unit 8 this is 0xFFFFFFFF - 7997, so the counter wraps within the first few steps.
        const uint32_t start = 0xFFFFFFFFu - 1000 * unit + 3;  // a few bytes short of a frame boundary
        clock.Restart(start, unit);
        uint64_t units = 0;
        uint32_t raw = start;
        // Steps of odd sizes across the wrap, several times over.
        for (int i = 0; i < 5000; ++i) {
            // Steps run from 1234567 to 7234585, each well below 2^32, so the raw counter wraps at
            // most once per step. Their mean of 4234576 over 5000 steps adds up to about 21.2
            // billion units, past the 4 << 32 checked below.
            const uint32_t step = 1234567u + static_cast<uint32_t>(i % 7) * 1000003u;
            raw += step;  // wraps
            units += step;
            // The clock must report whole units elapsed since the start, in 64 bits, whatever
            // number of wraps came between.
            EXPECT_EQ(units / unit, clock.Advance(raw)) << unit << " step " << i;
        }
        EXPECT_GT(units, 4ull << 32);
    }
}
