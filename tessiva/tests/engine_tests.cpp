// Drives Tessiva.dll's exports the way the player does: configure, play,
// seek, pause, mute, fade, dump to WAV, read visualization records from
// several threads, and refuse bad files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spccore/Emulator.h"
#include "spccore/SpcFile.h"
#include "tessiva/Tessiva.h"

namespace {

std::string WinPath(const std::string& unixPath)
{
    std::string p = "Z:" + unixPath;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

std::string DemoSong()
{
    return WinPath(std::string(VELMORA_BINARY_DIR) + "/demos/01-lantern-morning.spc");
}

std::string TempFile(const char* name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

void Configure(UINT rate, UINT bits, UINT channels, UINT interpolation = TESSIVA_INTER_GAUSS, UINT buffer = 1000)
{
    TESSIVACONFIG c{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&c));
    c.uSampleRate = rate;
    c.uBitsPerSample = bits;
    c.uChannels = channels;
    c.uMixingRoutine = TESSIVA_MIX_FLOAT;
    c.uInterpolation = interpolation;
    c.uBufferLength = buffer;
    c.uAPR = 0;
    c.fMiscOptions = 0;
    ASSERT_TRUE(Tessiva_SetConfiguration(&c));
}

void Neutral()
{
    Tessiva_SetPreAmp(16 * 4096);
    Tessiva_SetSongSpeed(65536);
    Tessiva_SetSongPitch(32000);
    Tessiva_SetMainSS(32768);
    Tessiva_SetEchoSS(32768);
    Tessiva_MuteChannels(0);
    Tessiva_SetSongLength(0, 0);
    Tessiva_SetWAVOutputFileName(nullptr, TRUE);
}

// Dumps the first `ms` of the song without sound (32 kHz 16-bit stereo) and
// returns the samples' bytes, without the WAV header.
std::vector<char> Dump(const std::string& song, UINT ms)
{
    const std::string wav = TempFile("tessiva_dump_probe.wav");
    Tessiva_SetWAVOutputFileName(wav.c_str(), FALSE);
    EXPECT_TRUE(Tessiva_Play(song.c_str()));
    while (Tessiva_GetPlayTime() < ms) Sleep(5);
    Tessiva_Stop();
    Tessiva_SetWAVOutputFileName(nullptr, TRUE);
    std::vector<char> data = ReadAll(wav);
    DeleteFileA(wav.c_str());
    data.resize(44 + static_cast<size_t>(ms) / 1000 * 32000 * 4);
    data.erase(data.begin(), data.begin() + 44);
    return data;
}

bool WaitPlaying()
{
    for (int i = 0; i < 200; ++i) {
        if (Tessiva_IsPlaying()) return true;
        Sleep(10);
    }
    return false;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        song_ = DemoSong();
        if (GetFileAttributesA(song_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no demo song built";
        Configure(44100, 16, 2);
        Neutral();
    }
    void TearDown() override { Tessiva_Stop(); }
    std::string song_;
};

}  // namespace

TEST_F(Engine, PlaysInRealTimeSeeksAndPauses)
{
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    EXPECT_FALSE(Tessiva_HasFailed());

    // The device takes a moment to reach its steady pace; measure after it.
    // A machine too busy to keep the device fed makes the song fall behind
    // for a while, so the clock gets up to three windows of 5 s to show it.
    Sleep(1500);
    double real = 0, song = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD t0 = GetTickCount();
        const UINT p0 = Tessiva_GetPlayTime();
        Sleep(5000);
        real = GetTickCount() - t0;
        song = Tessiva_GetPlayTime() - p0;
        if (std::abs(real - song) <= real * 0.02) break;
    }
    EXPECT_NEAR(real, song, real * 0.02) << "song time must follow the clock";

    for (BOOL fast : {TRUE, FALSE}) {
        ASSERT_TRUE(Tessiva_SetPlayTime(20000, fast));
        const UINT landed = Tessiva_GetPlayTime();
        EXPECT_NEAR(20000.0, static_cast<double>(landed), 50.0) << "fast " << fast;
    }

    ASSERT_TRUE(Tessiva_Pause());
    Sleep(200);
    const UINT held = Tessiva_GetPlayTime();
    Sleep(500);
    EXPECT_NEAR(static_cast<double>(held), static_cast<double>(Tessiva_GetPlayTime()), 5.0);
    ASSERT_TRUE(Tessiva_UnPause());
    Sleep(500);
    EXPECT_GT(Tessiva_GetPlayTime(), held + 300);
    EXPECT_TRUE(Tessiva_IsActive());
}

TEST_F(Engine, EveryOutputFormatPlays)
{
    const UINT rates[] = {8000, 32000, 44100, 96000};
    const UINT bits[] = {8, 16, 32};
    for (UINT rate : rates) {
        for (UINT b : bits) {
            for (UINT channels : {1u, 2u}) {
                Configure(rate, b, channels);
                ASSERT_TRUE(Tessiva_Play(song_.c_str())) << rate << "/" << b << "/" << channels;
                ASSERT_TRUE(WaitPlaying()) << rate << "/" << b << "/" << channels;
                Sleep(150);
                EXPECT_FALSE(Tessiva_HasFailed()) << rate << "/" << b << "/" << channels;
                EXPECT_GT(Tessiva_GetPlayTime(), 0u);
                TESSIVAVISPARAMS vis{};
                Tessiva_GetVisParams(&vis);
                EXPECT_GT(vis.uPCMBufferLength, 0u);
                EXPECT_EQ(0u, vis.uPCMBufferLength % (b / 8 * channels));
                Tessiva_Stop();
            }
        }
    }
}

TEST_F(Engine, ConfigurationChangesWhilePlayingKeepThePosition)
{
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    Sleep(1000);
    const UINT before = Tessiva_GetPlayTime();
    Configure(22050, 8, 1);
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(Tessiva_GetPlayTime()), 150.0);
    ASSERT_TRUE(WaitPlaying());
    Sleep(300);
    EXPECT_FALSE(Tessiva_HasFailed());

    TESSIVACONFIG bad{};
    Tessiva_GetConfiguration(&bad);
    bad.uSampleRate = 200000;
    EXPECT_FALSE(Tessiva_SetConfiguration(&bad));
    bad.uSampleRate = 44100;
    bad.uBitsPerSample = 24;
    EXPECT_FALSE(Tessiva_SetConfiguration(&bad));
}

TEST_F(Engine, WavDumpIsTheCoreOutputBitForBit)
{
    Configure(32000, 16, 2);
    const std::string wav = TempFile("tessiva_dump.wav");
    DeleteFileA(wav.c_str());
    ASSERT_TRUE(Tessiva_SetWAVOutputFileName(wav.c_str(), FALSE));
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    // Without sound the dump runs ahead of the clock.
    const DWORD start = GetTickCount();
    while (Tessiva_GetPlayTime() < 10000 && GetTickCount() - start < 20000) Sleep(10);
    const DWORD took = GetTickCount() - start;
    Tessiva_Stop();
    EXPECT_LT(took, 5000u) << "a 10 s dump without sound should be faster than real time";

    const std::vector<char> file = ReadAll(wav);
    ASSERT_GT(file.size(), 44u + 4u * 32000u * 9u);
    uint32_t dataSize;
    std::memcpy(&dataSize, &file[40], 4);
    ASSERT_EQ(file.size() - 44, dataSize);

    spccore::SpcImage image;
    std::string error;
    ASSERT_TRUE(spccore::LoadSpcFile(song_, image, &error)) << error;
    spccore::Emulator emulator;
    emulator.Load(image);
    const int frames = static_cast<int>(dataSize / 4);
    std::vector<int16_t> offline(static_cast<size_t>(frames) * 2);
    emulator.Render(offline.data(), frames);
    EXPECT_EQ(0, std::memcmp(offline.data(), &file[44], dataSize));
    DeleteFileA(wav.c_str());
}

TEST_F(Engine, WavFileIsCompleteWhenANewSongStarts)
{
    const std::string wav = TempFile("tessiva_dump2.wav");
    ASSERT_TRUE(Tessiva_SetWAVOutputFileName(wav.c_str(), TRUE));
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    Sleep(400);
    Tessiva_SetWAVOutputFileName(nullptr, TRUE);
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    const std::vector<char> file = ReadAll(wav);
    ASSERT_GT(file.size(), 44u);
    uint32_t riff, data;
    std::memcpy(&riff, &file[4], 4);
    std::memcpy(&data, &file[40], 4);
    EXPECT_EQ(file.size() - 8, riff);
    EXPECT_EQ(file.size() - 44, data);
    Tessiva_Stop();
    DeleteFileA(wav.c_str());
}

TEST_F(Engine, MutingAVoiceChangesTheOutput)
{
    Configure(32000, 16, 2);
    auto dump = [&](UINT mask) {
        Tessiva_MuteChannels(mask);
        return Dump(song_, 2000);
    };
    const auto all = dump(0);
    const auto mutedAll = dump(0xFF);
    EXPECT_NE(all, mutedAll);
    bool anyVoiceMatters = false;
    for (int v = 0; v < 8 && !anyVoiceMatters; ++v) anyVoiceMatters = dump(1u << v) != all;
    EXPECT_TRUE(anyVoiceMatters);
    const bool silent = std::all_of(mutedAll.begin(), mutedAll.end(), [](char c) { return c == 0; });
    EXPECT_TRUE(silent);
    Tessiva_MuteChannels(0);
}

TEST_F(Engine, EchoSeparationChangesOnlyTheEcho)
{
    // Every demo song uses echo; some with different echo on each side.
    Configure(32000, 16, 2);
    int changed = 0;
    for (const char* name : {"01-lantern-morning", "02-glass-orchard", "03-copper-clockwork", "04-harbor-waltz"}) {
        const std::string song = WinPath(std::string(VELMORA_BINARY_DIR) + "/demos/" + name + ".spc");
        const auto normal = Dump(song, 3000);
        Tessiva_SetEchoSS(0);
        const auto mono = Dump(song, 3000);
        Tessiva_SetEchoSS(32768);
        changed += normal != mono;
        EXPECT_EQ(normal, Dump(song, 3000)) << name << ": back to normal gives the song as it was";
    }
    EXPECT_GT(changed, 0);
    EXPECT_FALSE(Tessiva_SetEchoSS(40000));
}

TEST_F(Engine, LengthAndFadeEndInSilence)
{
    Configure(32000, 16, 2);
    const std::string wav = TempFile("tessiva_fade.wav");
    Tessiva_SetSongLength(3000, 2000);
    Tessiva_SetWAVOutputFileName(wav.c_str(), FALSE);
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    while (Tessiva_GetPlayTime() < 7000) Sleep(5);
    EXPECT_FALSE(Tessiva_IsActive());
    Tessiva_Stop();
    const std::vector<char> file = ReadAll(wav);
    DeleteFileA(wav.c_str());
    // The dump ends with the fade, the last part of it nearly silent.
    const size_t frames = (file.size() - 44) / 4;
    EXPECT_NEAR(5.0 * 32000, static_cast<double>(frames), 32000.0 / 10);
    int tailPeak = 0;
    for (size_t i = file.size() - 4 * 320; i + 1 < file.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &file[i], 2);
        tailPeak = std::max(tailPeak, std::abs(static_cast<int>(s)));
    }
    EXPECT_LT(tailPeak, 400);
}

TEST_F(Engine, VisualizationRecordsFromThreeThreads)
{
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    std::atomic<bool> stop{false};
    std::atomic<int> problems{0}, reads{0};
    auto reader = [&] {
        uint32_t last = 0;
        while (!stop) {
            TESSIVAVISPARAMS v;
            Tessiva_GetVisParams(&v);
            ++reads;
            if (v.uCount < last) ++problems;                        // records go forward
            if (v.uCount && (!v.lpPCMBuffer || v.uPCMBufferLength == 0 || v.uPCMBufferLength % 4)) ++problems;
            last = v.uCount;
        }
    };
    std::thread a(reader), b(reader), c(reader);
    Sleep(10000);
    stop = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(0, problems.load());
    EXPECT_GT(reads.load(), 1000);
    TESSIVAVISPARAMS v;
    Tessiva_GetVisParams(&v);
    EXPECT_GT(v.uCount, 200u);  // about 30 records a second
}

TEST_F(Engine, BadFilesAreRefusedAndTheEngineStaysUsable)
{
    const std::string empty = TempFile("tessiva_empty.spc");
    const std::string truncated = TempFile("tessiva_truncated.spc");
    const std::string notSpc = TempFile("tessiva_not.spc");
    std::vector<char> song = ReadAll(song_);
    std::ofstream(empty, std::ios::binary).close();
    std::ofstream(truncated, std::ios::binary).write(song.data(), 0x8000);
    std::ofstream(notSpc, std::ios::binary) << std::string(0x10200, 'x');
    for (const std::string& bad : {TempFile("tessiva_missing.spc"), empty, truncated, notSpc}) {
        EXPECT_FALSE(Tessiva_Play(bad.c_str())) << bad;
        ID666TAG tag{};
        EXPECT_FALSE(Tessiva_LoadID666Tag(bad.c_str(), &tag)) << bad;
        EXPECT_FALSE(Tessiva_SaveID666Tag(bad.c_str(), &tag)) << bad;
    }
    EXPECT_EQ(0u, ReadAll(empty).size());
    EXPECT_EQ(0x8000u, ReadAll(truncated).size());
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    EXPECT_TRUE(WaitPlaying());
    for (const std::string& f : {empty, truncated, notSpc}) DeleteFileA(f.c_str());
}

TEST(EngineInfo, TagsAndVersion)
{
    UINT version = 0, minimum = 0, options = 7;
    ASSERT_TRUE(Tessiva_GetCoreInfo(&version, &minimum, &options));
    EXPECT_EQ(1u, (version >> 16) & 0xFF);
    EXPECT_LE(minimum, version);

    const std::string song = DemoSong();
    if (GetFileAttributesA(song.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no demo song built";
    ID666TAG tag{};
    ASSERT_TRUE(Tessiva_LoadID666Tag(song.c_str(), &tag));
    EXPECT_STRNE("", tag.szTitle);
    EXPECT_GT(tag.uSong_ms, 0u);

    const std::string copy = TempFile("tessiva_tag.spc");
    ASSERT_TRUE(CopyFileA(song.c_str(), copy.c_str(), FALSE));
    std::strcpy(tag.szArtist, "Somebody Else");
    ASSERT_TRUE(Tessiva_SaveID666Tag(copy.c_str(), &tag));
    ID666TAG again{};
    ASSERT_TRUE(Tessiva_LoadID666Tag(copy.c_str(), &again));
    EXPECT_STREQ("Somebody Else", again.szArtist);
    EXPECT_STREQ(tag.szTitle, again.szTitle);
    DeleteFileA(copy.c_str());
}
