// Drives Tessiva.dll's exports the way the player does: configure, play,
// seek, pause, mute, fade, dump to WAV, read visualization records from
// several threads, and refuse bad files. What a listener hears is checked on
// the sound device's side: the test session's PulseAudio null sink is
// recorded through its monitor (DeviceTap).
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
#include "tessiva/WavWriter.h"
#include "tessiva/tests/DeviceTap.h"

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

// The recording of the device, started once per test program (it takes a
// moment to start); null when there is nothing to record from.
devicetap::DeviceTap* Tap()
{
    static devicetap::DeviceTap* tap = [] {
        auto* t = new devicetap::DeviceTap;
        if (!t->Start()) return static_cast<devicetap::DeviceTap*>(nullptr);
        for (int i = 0; i < 1000 && t->RecordedMs() < 300; ++i) Sleep(10);
        return t->RecordedMs() >= 300 ? t : nullptr;
    }();
    return tap;
}

class TapEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (Tap()) Tap()->Stop();
    }
};
const auto* const tapEnvironment = ::testing::AddGlobalTestEnvironment(new TapEnvironment);

// Waits until the device has been silent for `ms` up to now, and the
// recording has caught up with now.
bool WaitQuiet(double ms)
{
    for (int i = 0; i < 400; ++i) {
        const int64_t now = devicetap::Now();
        if (Tap()->LagMs(now) < 50 && Tap()->LastSoundRelativeTo(now) < -ms) return true;
        Sleep(25);
    }
    return false;
}

// Waits (at most `limitMs`) for sound on the device after `since`; ms from
// `since`, or -1.
double WaitSound(int64_t since, int limitMs = 3000)
{
    for (int waited = 0; waited < limitMs; waited += 10) {
        const double heard = Tap()->FirstSoundAfter(since);
        if (heard >= 0) return heard;
        Sleep(10);
    }
    return -1;
}

// Song time (ms) of the first frame at or after `fromMs` sounding beyond the
// tap's threshold, rendered offline.
double SongSoundsAt(const std::string& song, double fromMs)
{
    spccore::SpcImage image;
    std::string error;
    if (!spccore::LoadSpcFile(song, image, &error)) return -1;
    spccore::Emulator emulator;
    emulator.Load(image);
    std::vector<int16_t> pcm(32000 * 2 * 5);
    emulator.Render(pcm.data(), 32000 * 5);
    for (size_t i = static_cast<size_t>(fromMs * 32); i < pcm.size() / 2; ++i) {
        if (std::abs(pcm[2 * i]) > 64 || std::abs(pcm[2 * i + 1]) > 64) return i / 32.0;
    }
    return -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 1e9 : v[v.size() / 2];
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
    Tap();  // recording, when it can, before the song starts
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    EXPECT_FALSE(Tessiva_HasFailed());

    // The device takes a moment to reach its steady pace; measure after it.
    // A machine too busy to keep the device fed makes the song fall behind
    // for a while, so the clock gets up to three windows of 5 s to show it;
    // where the device is recorded, the stretches it went without sound are
    // not counted as time played.
    Sleep(1500);
    double real = 0, song = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int64_t t0 = devicetap::Now();
        const UINT p0 = Tessiva_GetPlayTime();
        Sleep(5000);
        const int64_t t1 = devicetap::Now();
        song = Tessiva_GetPlayTime() - p0;
        real = devicetap::TicksToMs(t1 - t0);
        if (Tap()) {
            Sleep(100);  // the recording catches up
            real -= Tap()->GapMs(t0, t1);
        }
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
    Tap();
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    const int64_t start = devicetap::Now();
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
    const int64_t end = devicetap::Now();
    stop = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(0, problems.load());
    EXPECT_GT(reads.load(), 1000);
    TESSIVAVISPARAMS v;
    Tessiva_GetVisParams(&v);
    // About 30 records a second of what is heard (a device left without
    // sound by a busy machine hears less).
    Sleep(100);
    const double heardSeconds = (devicetap::TicksToMs(end - start) - (Tap() ? Tap()->GapMs(start, end) : 0)) / 1000;
    EXPECT_GT(v.uCount, static_cast<uint32_t>(20 * heardSeconds));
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

// The device starts with the first piece of sound, whatever the buffer
// length; a seek drops what is queued, so the new position is heard at once
// even with 10 s queued. (The benchmark reports the waits; the bound here only
// separates "at once" from "after the buffer".)
TEST_F(Engine, SoundStartsAtOnceAndASeekDropsWhatIsQueued)
{
    if (!Tap()) GTEST_SKIP() << "no recording of the device";
    const double songSound = SongSoundsAt(song_, 0);
    const double seekSound = SongSoundsAt(song_, 300) - 300;
    ASSERT_GE(songSound, 0);
    for (UINT buffer : {100u, 1000u, 10000u}) {
        Configure(32000, 16, 2, TESSIVA_INTER_GAUSS, buffer);
        std::vector<double> play, seek;
        for (int round = 0; round < 3; ++round) {
            Tessiva_Stop();
            Tessiva_SetSongLength(1000, 0);  // silent from 1 s on
            ASSERT_TRUE(WaitQuiet(300));
            const int64_t call = devicetap::Now();
            ASSERT_TRUE(Tessiva_Play(song_.c_str()));
            const int64_t back = devicetap::Now();
            const double heard = WaitSound(call);
            ASSERT_GE(heard, 0) << buffer;
            play.push_back(heard - devicetap::TicksToMs(back - call) - songSound);

            ASSERT_TRUE(WaitQuiet(300)) << buffer;  // the queue now holds silence
            const int64_t seekCall = devicetap::Now();
            ASSERT_TRUE(Tessiva_SetPlayTime(300, TRUE));
            const int64_t seekBack = devicetap::Now();
            const double reheard = WaitSound(seekCall, buffer + 3000);
            ASSERT_GE(reheard, 0) << buffer;
            seek.push_back(reheard - devicetap::TicksToMs(seekBack - seekCall) - seekSound);
        }
        EXPECT_LT(Median(play), 500) << "buffer " << buffer << ": Play to sound";
        EXPECT_LT(Median(seek), 500) << "buffer " << buffer << ": seek to sound";
    }
}

// What is queued stays within the buffer length, and fills it: a change is
// heard after about one buffer. (The change: the song is cut off where it is
// rendered, by a length already passed and no fade; the echo of muted voices
// would ring on.) Stretches where a busy machine left the device without
// sound do not count.
TEST_F(Engine, TheBufferLengthBoundsWhatIsQueued)
{
    if (!Tap()) GTEST_SKIP() << "no recording of the device";
    for (UINT buffer : {100u, 1000u, 3000u}) {
        Configure(32000, 16, 2, TESSIVA_INTER_GAUSS, buffer);
        // A busy machine can stall the device, which only lengthens the
        // wait: the shorter of two rounds counts.
        double silenceAfter = 1e9;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(Tessiva_Play(song_.c_str()));
            ASSERT_TRUE(WaitPlaying());
            Sleep(buffer + 1000);  // the queue has filled
            const int64_t cut = devicetap::Now();
            Tessiva_SetSongLength(1, 0);
            ASSERT_TRUE(WaitQuiet(300)) << buffer;
            const double heard = Tap()->LastSoundRelativeTo(cut);
            silenceAfter = std::min(silenceAfter, heard - Tap()->GapMs(cut, cut + devicetap::MsToTicks(heard)));
            Tessiva_Stop();
            Tessiva_SetSongLength(0, 0);
        }
        EXPECT_LT(silenceAfter, buffer + 300.0) << buffer;
        if (buffer >= 1000) EXPECT_GT(silenceAfter, buffer / 2.0) << buffer;
    }
}

// The song ends with its fade: every faded sample reaches the device before
// Tessiva_IsActive turns 0 and the play time reaches length + fade, so a
// player that stops the song at that moment cuts nothing off.
TEST_F(Engine, TheWholeFadeIsHeardBeforeTheSongEnds)
{
    if (!Tap()) GTEST_SKIP() << "no recording of the device";
    Configure(32000, 16, 2, TESSIVA_INTER_GAUSS, 1000);
    const std::string wav = TempFile("tessiva_fade_heard.wav");
    ASSERT_TRUE(Tessiva_SetWAVOutputFileName(wav.c_str(), TRUE));
    Tessiva_SetSongLength(3000, 2000);
    ASSERT_TRUE(WaitQuiet(300));
    const int64_t start = devicetap::Now();
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    UINT timeAtEnd = 0;
    while (Tessiva_IsActive() && devicetap::TicksToMs(devicetap::Now() - start) < 10000) {
        timeAtEnd = Tessiva_GetPlayTime();
        Sleep(5);
    }
    const int64_t ended = devicetap::Now();
    const UINT playTime = Tessiva_GetPlayTime();
    Tessiva_Stop();  // as the player does at once
    EXPECT_GE(playTime, 5000u);
    EXPECT_LT(timeAtEnd, 5000u + 100u) << "the song ended when its fade had been heard, not much later";
    Sleep(300);

    // The dump holds the whole fade, its last 200 ms with sound.
    const std::vector<char> file = ReadAll(wav);
    DeleteFileA(wav.c_str());
    ASSERT_GE(file.size(), 44u + 5 * 32000 * 4u);
    auto peak = [&](double fromMs, double toMs) {
        int p = 0;
        for (size_t i = static_cast<size_t>(fromMs * 32); i < static_cast<size_t>(toMs * 32); ++i) {
            int16_t l, r;
            std::memcpy(&l, &file[44 + 4 * i], 2);
            std::memcpy(&r, &file[46 + 4 * i], 2);
            p = std::max({p, std::abs(static_cast<int>(l)), std::abs(static_cast<int>(r))});
        }
        return p;
    };
    EXPECT_GT(peak(4800, 4950), 16);
    EXPECT_EQ(0, peak(5001, 5100));
    // The device heard the song for its whole 5 s, and the last of it before
    // the song was said to be over (the recording's own delay allowed for).
    const double heardSpan = Tap()->SoundSpanMs(start, devicetap::Now(), 8);
    const double lastDumped = [&] {
        for (size_t i = (file.size() - 44) / 4; i-- > 0;) {
            int16_t l, r;
            std::memcpy(&l, &file[44 + 4 * i], 2);
            std::memcpy(&r, &file[46 + 4 * i], 2);
            if (std::abs(l) > 8 || std::abs(r) > 8) return i / 32.0;
        }
        return 0.0;
    }();
    EXPECT_GT(heardSpan, lastDumped - SongSoundsAt(song_, 0) - 30) << "the end of the fade was not heard";
    // The recording's stamps come late by its own delay, which a busy
    // machine lengthens: a little sound "after" the end is that delay.
    EXPECT_LT(Tap()->LastSoundRelativeTo(ended, 8), 100.0) << "sound after the song had ended";
}

// Inactivity counts what is heard: a song must have sounded and then stayed
// silent for 3 s, or never have sounded for 10 s. Muting every voice stands
// for silence in the song.
TEST_F(Engine, InactivityWaitsForSoundThenThreeSecondsOfSilence)
{
    if (!Tap()) GTEST_SKIP() << "no recording of the device";
    Configure(32000, 16, 2, TESSIVA_INTER_GAUSS, 500);
    Tessiva_MuteChannels(0xFF);
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    // A silent intro of 2 s, then the song sounds.
    while (Tessiva_GetPlayTime() < 2000) {
        ASSERT_TRUE(Tessiva_IsActive()) << "at " << Tessiva_GetPlayTime() << " ms of a silent intro";
        Sleep(20);
    }
    const int64_t unmuted = devicetap::Now();
    Tessiva_MuteChannels(0);
    while (Tessiva_GetPlayTime() < 4500) {
        ASSERT_TRUE(Tessiva_IsActive()) << "at " << Tessiva_GetPlayTime() << " ms";
        Sleep(20);
    }
    EXPECT_GE(WaitSound(unmuted), 0);
    // Silence from now on: inactive 3 s after the last sound was heard. On
    // the device's side it cannot be sooner; in heard time (a busy machine
    // can stall the device, which the wall clock does not show) it is not
    // much later than the buffer and the 3 s.
    const UINT mutedAt = Tessiva_GetPlayTime();
    Tessiva_MuteChannels(0xFF);
    const int64_t muted = devicetap::Now();
    while (Tessiva_IsActive() && devicetap::TicksToMs(devicetap::Now() - muted) < 15000) Sleep(10);
    const int64_t inactive = devicetap::Now();
    const UINT inactiveAt = Tessiva_GetPlayTime();
    Sleep(100);
    EXPECT_GT(-Tap()->LastSoundRelativeTo(inactive), 2900.0);
    EXPECT_LT(inactiveAt - mutedAt, 500u + 3000u + 800u);

    // A song that never sounds still ends, after 10 s.
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    while (Tessiva_GetPlayTime() < 9700) {
        ASSERT_TRUE(Tessiva_IsActive()) << "at " << Tessiva_GetPlayTime() << " ms of silence";
        Sleep(20);
    }
    while (Tessiva_GetPlayTime() < 10300) Sleep(20);
    EXPECT_FALSE(Tessiva_IsActive());
    Tessiva_MuteChannels(0);
}

// A dump that cannot be made is reported by both calls, and the song plays
// on without it, with sound. A path that can be made is tried while stopped
// without leaving a file behind.
TEST_F(Engine, AWavFileThatCannotBeMadeIsReportedAndTheSongPlaysWithoutIt)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string bad = std::string(folder) + "tessiva-no-such-folder\\song.wav";
    EXPECT_FALSE(Tessiva_SetWAVOutputFileName(bad.c_str(), FALSE));
    const int64_t call = devicetap::Now();
    EXPECT_FALSE(Tessiva_Play(song_.c_str()));
    EXPECT_TRUE(WaitPlaying());
    EXPECT_FALSE(Tessiva_HasFailed());
    if (Tap()) EXPECT_GE(WaitSound(call), 0) << "without the dump the song is heard";
    EXPECT_FALSE(Tessiva_SetWAVOutputFileName(bad.c_str(), TRUE)) << "while playing";
    Sleep(200);
    EXPECT_TRUE(Tessiva_IsPlaying());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(bad.c_str()));
    Tessiva_Stop();

    const std::string good = TempFile("tessiva_tried.wav");
    DeleteFileA(good.c_str());
    EXPECT_TRUE(Tessiva_SetWAVOutputFileName(good.c_str(), TRUE));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(good.c_str())) << "trying it left a file";
    EXPECT_TRUE(Tessiva_Play(song_.c_str()));
    EXPECT_TRUE(WaitPlaying());
    Sleep(200);
    Tessiva_Stop();
    EXPECT_GT(ReadAll(good).size(), 44u);
    DeleteFileA(good.c_str());
}

// A dump goes on in the next file of its series when the format changes,
// keeping what was written, and when a file reaches the RIFF limit of 4 GB
// (started just short of it, as a sparse file).
TEST_F(Engine, ADumpGoesOnInANewFileAtAFormatChangeAndAt4GB)
{
    const std::string wav = TempFile("tessiva_series.wav");
    const std::string next = TempFile("tessiva_series (2).wav");
    DeleteFileA(next.c_str());
    ASSERT_TRUE(Tessiva_SetWAVOutputFileName(wav.c_str(), TRUE));
    ASSERT_TRUE(Tessiva_Play(song_.c_str()));
    ASSERT_TRUE(WaitPlaying());
    Sleep(500);
    Configure(22050, 16, 1);
    Sleep(500);
    Tessiva_Stop();
    Tessiva_SetWAVOutputFileName(nullptr, TRUE);
    for (const std::string& path : {wav, next}) {
        const std::vector<char> file = ReadAll(path);
        ASSERT_GT(file.size(), 44u + 1000u) << path;
        uint32_t riff, rate, data;
        std::memcpy(&riff, &file[4], 4);
        std::memcpy(&rate, &file[24], 4);
        std::memcpy(&data, &file[40], 4);
        EXPECT_EQ(file.size() - 8, riff) << path;
        EXPECT_EQ(file.size() - 44, data) << path;
        EXPECT_EQ(path == wav ? 44100u : 22050u, rate) << path;
        DeleteFileA(path.c_str());
    }

    // The writer the engine dumps with, on Windows' own file calls.
    tessiva::WavWriter writer;
    ASSERT_TRUE(writer.Open(wav, 96000, 32, 2));
    ASSERT_TRUE(writer.SkipForTesting(writer.Capacity() - 8 * 1000));
    std::vector<uint8_t> block(8 * 3000, 0x11);
    ASSERT_TRUE(writer.Write(block.data(), block.size()));
    writer.Close();
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExA(wav.c_str(), GetFileExInfoStandard, &info));
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    EXPECT_GT(size, 0xFFFF0000ull);
    std::ifstream first(wav, std::ios::binary);
    char head[58];
    first.read(head, sizeof head);
    uint32_t riff, data, frames;
    std::memcpy(&riff, &head[4], 4);
    std::memcpy(&frames, &head[46], 4);
    std::memcpy(&data, &head[54], 4);
    EXPECT_EQ(size - 8, riff);
    EXPECT_EQ(size - 58, data);
    EXPECT_EQ(data / 8, frames);
    first.close();
    const std::vector<char> second = ReadAll(next);
    ASSERT_EQ(58u + 8 * 2000, second.size());
    std::memcpy(&riff, &second[4], 4);
    std::memcpy(&data, &second[54], 4);
    EXPECT_EQ(second.size() - 8, riff);
    EXPECT_EQ(8u * 2000, data);
    DeleteFileA(wav.c_str());
    DeleteFileA(next.c_str());
}
