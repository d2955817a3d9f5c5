// Tessiva.dll: plays SPC songs in real time through waveOut on a mixing
// thread of its own, dumps the output to WAV files, publishes visualization
// records and reads and writes ID666 tags.
//
// Threads: every export runs on the caller's (main) thread except
// Tessiva_GetVisParams, which any thread may call. The mixing thread and the
// exports share the song state under `engine.lock`; the published
// visualization record has a lock of its own so readers never wait for a
// block to be rendered.
#define TESSIVA_BUILDING
#include "tessiva/Tessiva.h"

#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "spccore/Emulator.h"
#include "spccore/Id666.h"
#include "spccore/SpcFile.h"
#include "tessiva/Mixer.h"
#include "tessiva/WavWriter.h"

namespace {

constexpr UINT kCoreVersion = 0x00010000;  // 1.00
constexpr int kPcmRing = 8;                // published PCM blocks stay valid this many blocks
constexpr int kSilenceLevel = 16;          // |sample| at or below this counts as silence
constexpr uint64_t kSilentFramesForInactive = 32000;  // one second of the core's output

struct Block {
    WAVEHDR header{};
    std::vector<uint8_t> data;
    TESSIVAVISPARAMS vis{};
    uint64_t startByte = 0;   // bytes submitted to the device before this block
    double startSongMs = 0;   // song time at the block's first frame
    double songMs = 0;        // song time the block lasts
    bool queued = false;
};

struct Engine {
    std::mutex lock;
    TESSIVACONFIG config{44100, 16, 2, TESSIVA_MIX_FLOAT, TESSIVA_INTER_GAUSS, 500, 30, 0, 7872, 0};
    HWND window = nullptr;
    int threadPriority = THREAD_PRIORITY_NORMAL;
    uint8_t muteMask = 0;
    uint32_t preamp = 65536;
    uint32_t speed = 65536;
    uint32_t pitch = 32000;
    uint32_t mainSeparation = 32768;
    int32_t echoSeparation = 32768;
    uint32_t songMs = 0, fadeMs = 0;

    std::unique_ptr<spccore::Emulator> emulator;
    tessiva::Mixer mixer;
    double songTimeMs = 0;          // song time rendered so far
    uint64_t silentFrames = 0;

    std::string wavPath;
    bool wavWithSound = true;
    tessiva::WavWriter wav;
    bool wavFinished = false;       // the fade ended: nothing more is written

    // mixing thread
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;          // device callbacks and requests
    std::atomic<bool> stopThread{false};
    std::atomic<bool> loaded{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> failed{false};
    HWAVEOUT device = nullptr;
    std::vector<Block> blocks;
    std::deque<int> queue;          // blocks handed to the device, oldest first
    uint64_t bytesSubmitted = 0;
    int blockFrames32 = 1067;       // core frames per block

    // visualization
    std::mutex visLock;
    TESSIVAVISPARAMS published{};
    uint32_t visCount = 0;
    std::vector<uint8_t> pcmRing[kPcmRing];
    int pcmNext = 0;
};

Engine engine;

bool SoundOn() { return engine.wavPath.empty() || engine.wavWithSound; }

tessiva::MixSettings MixFromConfig()
{
    tessiva::MixSettings m;
    m.rate = engine.config.uSampleRate;
    m.bits = engine.config.uBitsPerSample;
    m.channels = engine.config.uChannels;
    m.routine = engine.config.uMixingRoutine;
    m.preamp = engine.preamp;
    m.apr = engine.config.uAPR;
    m.threshold = engine.config.uThreshold;
    m.options = engine.config.fMiscOptions;
    m.mainSeparation = engine.mainSeparation;
    return m;
}

bool ConfigValid(const TESSIVACONFIG& c)
{
    return c.uSampleRate >= 8000 && c.uSampleRate <= 96000 &&
           (c.uBitsPerSample == 8 || c.uBitsPerSample == 16 || c.uBitsPerSample == 32) &&
           (c.uChannels == 1 || c.uChannels == 2) &&
           (c.uMixingRoutine == TESSIVA_MIX_INTEGER || c.uMixingRoutine == TESSIVA_MIX_FLOAT) &&
           c.uInterpolation <= 3 && c.uBufferLength >= 100 && c.uBufferLength <= 10000 &&
           c.uVisualizationRate >= 10 && c.uVisualizationRate <= 120 && c.uAPR <= 2;
}

// Output frames (32 kHz) that `ms` of song time takes at the current speed.
uint64_t SongMsToFrames(double ms)
{
    return static_cast<uint64_t>(ms * 32.0 * 65536.0 / engine.speed);
}

// Options that live in the emulated DSP itself (engine.lock held).
void ApplyDspOptions()
{
    if (!engine.emulator) return;
    spccore::Dsp& dsp = engine.emulator->Sound();
    dsp.SetEchoSeparation(engine.echoSeparation);
    dsp.SetOldBrrDecoding((engine.config.fMiscOptions & TESSIVA_OPT_OLDBRR) != 0);
}

void ApplyFade()
{
    if (!engine.emulator) return;
    if (engine.songMs == 0 && engine.fadeMs == 0) {
        engine.mixer.SetFade(0, 0);
        return;
    }
    // The fade is placed in output frames from the song time already played.
    const uint64_t now = engine.emulator->Position();
    const double msLeft = static_cast<double>(engine.songMs) - engine.songTimeMs;
    const uint64_t start = msLeft > 0 ? now + SongMsToFrames(msLeft) : now;
    const double fadeLeft = msLeft > 0 ? engine.fadeMs
                                       : std::max(0.0, engine.fadeMs + msLeft);
    engine.mixer.SetFade(start == 0 ? 1 : start, SongMsToFrames(fadeLeft));
}

int32_t Decibels(int level)
{
    if (level <= 0) return 0;
    const double db = 96.0 + 20.0 * std::log10(static_cast<double>(level) / 32768.0);
    return static_cast<int32_t>(std::max(0.0, std::min(96.0, db)) * 65536.0);
}

void CaptureVis(Block& block)
{
    spccore::Emulator::VisualState state;
    engine.emulator->Snapshot(state);
    TESSIVAVISPARAMS& v = block.vis;
    std::memset(&v, 0, sizeof v);
    std::memcpy(v.DSP, state.dsp, sizeof v.DSP);
    for (int n = 0; n < 8; ++n) {
        const spccore::Dsp::VoiceView& voice = state.voices[n];
        TESSIVAMIX& mix = v.Mix[n];
        mix.bFlags = voice.silent ? TESSIVA_MIX_SILENT : 0;
        mix.bEnvMode = voice.envMode & 0x0F;
        mix.uEnvLevel = voice.envLevel;
        mix.uPitch = static_cast<uint32_t>(voice.pitch) * 32000u / 4096u;
        v.nDecibelList[2 * n] = Decibels(std::abs(static_cast<int>(voice.outL)));
        v.nDecibelList[2 * n + 1] = Decibels(std::abs(static_cast<int>(voice.outR)));
    }
    v.nVMMaxL = engine.mixer.PeakLeft();
    v.nVMMaxR = engine.mixer.PeakRight();
    v.nDecibelList[16] = Decibels(engine.mixer.PeakLeft());
    v.nDecibelList[17] = Decibels(engine.mixer.PeakRight());
    v.uT64Cnt = static_cast<uint32_t>(engine.emulator->Position() * 2);
    v.uPreAmp = engine.mixer.CurrentPreamp();
}

void Publish(const Block& block)
{
    std::lock_guard<std::mutex> guard(engine.visLock);
    std::vector<uint8_t>& pcm = engine.pcmRing[engine.pcmNext];
    engine.pcmNext = (engine.pcmNext + 1) % kPcmRing;
    pcm.assign(block.data.begin(), block.data.end());
    engine.published = block.vis;
    engine.published.lpPCMBuffer = pcm.empty() ? nullptr : pcm.data();
    engine.published.uPCMBufferLength = static_cast<uint32_t>(pcm.size());
    engine.published.uCount = ++engine.visCount;
}

// Renders the next block of output into `block` (engine.lock held).
void RenderBlock(Block& block)
{
    static thread_local std::vector<int16_t> core;
    const int frames = engine.blockFrames32;
    core.resize(static_cast<size_t>(frames) * 2);
    engine.emulator->Render(core.data(), frames);
    block.data.clear();
    engine.mixer.Process(core.data(), frames, block.data);

    bool silent = true;
    for (int i = 0; i < frames * 2 && silent; ++i) silent = std::abs(core[i]) <= kSilenceLevel;
    engine.silentFrames = silent ? engine.silentFrames + frames : 0;

    block.startSongMs = engine.songTimeMs;
    block.songMs = frames / 32.0 * engine.speed / 65536.0;
    engine.songTimeMs += block.songMs;
    CaptureVis(block);

    if (engine.wav.IsOpen() && !engine.wavFinished) {
        engine.wav.Write(block.data.data(), block.data.size());
        if (engine.mixer.FadeFinished()) {
            engine.wav.Close();
            engine.wavFinished = true;
        }
    }
}

void CloseDevice()
{
    if (!engine.device) return;
    waveOutReset(engine.device);
    for (Block& b : engine.blocks) {
        if (b.header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(engine.device, &b.header, sizeof b.header);
        b.queued = false;
        b.header.dwFlags = 0;
    }
    engine.queue.clear();
    waveOutClose(engine.device);
    engine.device = nullptr;
}

bool OpenDevice()
{
    const TESSIVACONFIG& c = engine.config;
    WAVEFORMATEX format{};
    format.wFormatTag = c.uBitsPerSample == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(c.uChannels);
    format.nSamplesPerSec = c.uSampleRate;
    format.wBitsPerSample = static_cast<WORD>(c.uBitsPerSample);
    format.nBlockAlign = static_cast<WORD>(c.uBitsPerSample / 8 * c.uChannels);
    format.nAvgBytesPerSec = format.nBlockAlign * c.uSampleRate;
    if (waveOutOpen(&engine.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(engine.wake), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        engine.device = nullptr;
        return false;
    }
    engine.bytesSubmitted = 0;
    if (engine.paused) waveOutPause(engine.device);
    return true;
}

// Sizes the blocks: one visualization record's worth each, enough of them
// to fill the buffer length.
void PrepareBlocks()
{
    const TESSIVACONFIG& c = engine.config;
    engine.blockFrames32 = std::max(64, static_cast<int>(32000 / c.uVisualizationRate));
    const int blockMs = engine.blockFrames32 / 32;
    const int count = std::max(3, static_cast<int>(c.uBufferLength) / std::max(blockMs, 1));
    engine.blocks.clear();
    engine.blocks.resize(static_cast<size_t>(count));
    engine.queue.clear();
}

DWORD WINAPI MixingThread(LPVOID)
{
    bool sound;
    {
        // The exports change the WAV settings under the lock.
        std::lock_guard<std::mutex> guard(engine.lock);
        sound = SoundOn();
        PrepareBlocks();
        if (sound && !OpenDevice()) {
            engine.failed = true;
            return 1;
        }
    }
    while (!engine.stopThread) {
        if (!sound) {
            // Dumping without sound: as fast as the machine goes.
            if (engine.paused) {
                WaitForSingleObject(engine.wake, 10);
                continue;
            }
            bool idle;
            {
                std::lock_guard<std::mutex> guard(engine.lock);
                Block& block = engine.blocks[0];
                RenderBlock(block);
                Publish(block);
                engine.playing = true;
                idle = engine.wavFinished;
            }
            // Let the exports in between blocks; once the dump is complete
            // there is no reason to hurry.
            Sleep(idle ? 5 : 0);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(engine.lock);
            // Blocks the device has finished with go back to the free pool;
            // the block now playing becomes the published record.
            bool advanced = false;
            while (!engine.queue.empty()) {
                Block& front = engine.blocks[static_cast<size_t>(engine.queue.front())];
                if (!(front.header.dwFlags & WHDR_DONE)) break;
                waveOutUnprepareHeader(engine.device, &front.header, sizeof front.header);
                front.queued = false;
                engine.queue.pop_front();
                advanced = true;
            }
            if (advanced && !engine.queue.empty()) Publish(engine.blocks[static_cast<size_t>(engine.queue.front())]);
            for (Block& block : engine.blocks) {
                if (block.queued || engine.stopThread) continue;
                RenderBlock(block);
                block.header = WAVEHDR{};
                block.header.lpData = reinterpret_cast<LPSTR>(block.data.data());
                block.header.dwBufferLength = static_cast<DWORD>(block.data.size());
                block.startByte = engine.bytesSubmitted;
                if (waveOutPrepareHeader(engine.device, &block.header, sizeof block.header) != MMSYSERR_NOERROR ||
                    waveOutWrite(engine.device, &block.header, sizeof block.header) != MMSYSERR_NOERROR) {
                    engine.failed = true;
                    engine.stopThread = true;
                    break;
                }
                engine.bytesSubmitted += block.data.size();
                block.queued = true;
                const bool first = engine.queue.empty();
                engine.queue.push_back(static_cast<int>(&block - engine.blocks.data()));
                if (first) Publish(block);
                engine.playing = true;
            }
        }
        WaitForSingleObject(engine.wake, 20);
    }
    std::lock_guard<std::mutex> guard(engine.lock);
    CloseDevice();
    return 0;
}

// Song time the listener hears now (engine.lock held).
double AudibleSongMs()
{
    if (!engine.device || engine.queue.empty()) return engine.songTimeMs;
    MMTIME position{};
    position.wType = TIME_BYTES;
    if (waveOutGetPosition(engine.device, &position, sizeof position) != MMSYSERR_NOERROR ||
        position.wType != TIME_BYTES) {
        return engine.blocks[static_cast<size_t>(engine.queue.front())].startSongMs;
    }
    const uint64_t played = position.u.cb;
    for (int index : engine.queue) {
        const Block& b = engine.blocks[static_cast<size_t>(index)];
        const uint64_t end = b.startByte + b.data.size();
        if (played < end) {
            const double part = played > b.startByte && !b.data.empty()
                                    ? static_cast<double>(played - b.startByte) / b.data.size()
                                    : 0.0;
            return b.startSongMs + part * b.songMs;
        }
    }
    return engine.songTimeMs;
}

void StopThreadNow()
{
    if (!engine.thread) return;
    engine.stopThread = true;
    SetEvent(engine.wake);
    WaitForSingleObject(engine.thread, INFINITE);
    CloseHandle(engine.thread);
    engine.thread = nullptr;
}

bool StartThread()
{
    engine.stopThread = false;
    engine.failed = false;
    if (!engine.wake) engine.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    engine.thread = CreateThread(nullptr, 0, MixingThread, nullptr, 0, nullptr);
    if (!engine.thread) {
        engine.failed = true;
        return false;
    }
    SetThreadPriority(engine.thread, engine.threadPriority);
    return true;
}

// Stops the mixing thread and rewinds the song to what was heard, so a
// restart goes on from there (configuration changes, seeks).
double SuspendAtAudible()
{
    double audible;
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        audible = AudibleSongMs();
    }
    StopThreadNow();
    return audible;
}

void SeekTo(double ms, bool fast)
{
    engine.emulator->Seek(SongMsToFrames(ms), fast);
    engine.songTimeMs = ms;
    engine.silentFrames = 0;
    engine.mixer.Reset();
    engine.mixer.SetPosition(engine.emulator->Position());
    ApplyDspOptions();
    ApplyFade();
}

bool OpenWav()
{
    engine.wavFinished = false;
    if (engine.wavPath.empty()) return true;
    const TESSIVACONFIG& c = engine.config;
    return engine.wav.Open(engine.wavPath, c.uSampleRate, c.uBitsPerSample, c.uChannels);
}

}  // namespace

extern "C" {

BOOL WINAPI Tessiva_SetWindowHandle(HWND hWnd)
{
    engine.window = hWnd;
    return TRUE;
}

BOOL WINAPI Tessiva_GetConfiguration(TESSIVACONFIG* pConfig)
{
    if (!pConfig) return FALSE;
    std::lock_guard<std::mutex> guard(engine.lock);
    *pConfig = engine.config;
    return TRUE;
}

BOOL WINAPI Tessiva_SetConfiguration(const TESSIVACONFIG* pConfig)
{
    if (!pConfig || !ConfigValid(*pConfig)) return FALSE;
    const bool running = engine.thread != nullptr;
    double audible = 0;
    if (running) audible = SuspendAtAudible();
    std::lock_guard<std::mutex> guard(engine.lock);
    const bool formatChanged = pConfig->uSampleRate != engine.config.uSampleRate ||
                               pConfig->uBitsPerSample != engine.config.uBitsPerSample ||
                               pConfig->uChannels != engine.config.uChannels;
    engine.config = *pConfig;
    engine.mixer.Configure(MixFromConfig());
    if (engine.emulator) {
        engine.emulator->SetInterpolation(static_cast<int>(pConfig->uInterpolation));
        ApplyDspOptions();
        if (running) SeekTo(audible, true);
        if (formatChanged && engine.wav.IsOpen()) {
            // A WAV file holds one format: the dump goes on in a new file of the same name.
            engine.wav.Close();
            OpenWav();
        }
    }
    if (running && !StartThread()) return FALSE;
    return TRUE;
}

BOOL WINAPI Tessiva_SetMixingThreadPriority(int nPriority)
{
    engine.threadPriority = nPriority;
    if (engine.thread) return SetThreadPriority(engine.thread, nPriority);
    return TRUE;
}

BOOL WINAPI Tessiva_MuteChannels(UINT uMask)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.muteMask = static_cast<uint8_t>(uMask);
    if (engine.emulator) engine.emulator->SetMuteMask(engine.muteMask);
    return TRUE;
}

BOOL WINAPI Tessiva_SetPreAmp(UINT uPreAmp)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.preamp = uPreAmp;
    engine.mixer.Configure(MixFromConfig());
    return TRUE;
}

UINT WINAPI Tessiva_GetCurrentPreamp(void)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    return engine.emulator ? engine.mixer.CurrentPreamp() : engine.preamp;
}

BOOL WINAPI Tessiva_SetSongSpeed(UINT uSpeed)
{
    if (uSpeed == 0) return FALSE;
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.speed = uSpeed;
    if (engine.emulator) {
        engine.emulator->SetTempo(uSpeed);
        ApplyFade();
    }
    return TRUE;
}

BOOL WINAPI Tessiva_SetSongPitch(UINT uPitch)
{
    if (uPitch == 0) return FALSE;
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.pitch = uPitch;
    if (engine.emulator) engine.emulator->SetPitch(uPitch);
    return TRUE;
}

BOOL WINAPI Tessiva_SetMainSS(UINT uSeparation)
{
    if (uSeparation > 65536) return FALSE;
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.mainSeparation = uSeparation;
    engine.mixer.Configure(MixFromConfig());
    return TRUE;
}

BOOL WINAPI Tessiva_SetEchoSS(INT nSeparation)
{
    if (nSeparation < -32768 || nSeparation > 32768) return FALSE;
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.echoSeparation = nSeparation;
    ApplyDspOptions();
    return TRUE;
}

BOOL WINAPI Tessiva_SetSongLength(UINT uSong_ms, UINT uFade_ms)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.songMs = uSong_ms;
    engine.fadeMs = uFade_ms;
    ApplyFade();
    return TRUE;
}

BOOL WINAPI Tessiva_SetWAVOutputFileName(LPCSTR lpszFileName, BOOL bWithSound)
{
    const std::string path = lpszFileName ? lpszFileName : "";
    const bool running = engine.thread != nullptr;
    const bool soundBefore = SoundOn();
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        engine.wavWithSound = bWithSound != FALSE;
    }
    const bool soundAfter = path.empty() || bWithSound;
    double audible = 0;
    const bool restart = running && soundBefore != soundAfter;
    if (restart) audible = SuspendAtAudible();
    std::lock_guard<std::mutex> guard(engine.lock);
    const bool changed = path != engine.wavPath;
    engine.wavPath = path;
    bool ok = true;
    if (engine.loaded && (changed || !engine.wav.IsOpen())) {
        engine.wav.Close();
        ok = OpenWav();
    } else if (path.empty()) {
        engine.wav.Close();
    }
    if (restart) {
        SeekTo(audible, true);
        if (!StartThread()) ok = false;
    }
    return ok ? TRUE : FALSE;
}

BOOL WINAPI Tessiva_Play(LPCSTR lpszFileName)
{
    if (!lpszFileName) return FALSE;
    auto image = std::make_unique<spccore::SpcImage>();
    std::string error;
    if (!spccore::LoadSpcFile(lpszFileName, *image, &error)) return FALSE;

    StopThreadNow();
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.wav.Close();
    if (!engine.emulator) engine.emulator = std::make_unique<spccore::Emulator>();
    engine.emulator->Load(*image);
    engine.emulator->SetMuteMask(engine.muteMask);
    engine.emulator->SetTempo(engine.speed);
    engine.emulator->SetPitch(engine.pitch);
    engine.emulator->SetInterpolation(static_cast<int>(engine.config.uInterpolation));
    ApplyDspOptions();
    engine.mixer.Configure(MixFromConfig());
    engine.mixer.Reset();
    engine.songTimeMs = 0;
    engine.silentFrames = 0;
    ApplyFade();
    engine.paused = false;
    engine.playing = false;
    engine.loaded = true;
    if (!OpenWav()) engine.wavPath.clear();
    {
        std::lock_guard<std::mutex> visGuard(engine.visLock);
        engine.visCount = 0;
        engine.published = TESSIVAVISPARAMS{};
    }
    if (!StartThread()) return FALSE;
    return TRUE;
}

BOOL WINAPI Tessiva_Stop(void)
{
    StopThreadNow();
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.wav.Close();
    engine.loaded = false;
    engine.playing = false;
    engine.paused = false;
    return TRUE;
}

BOOL WINAPI Tessiva_Pause(void)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    if (!engine.loaded) return FALSE;
    engine.paused = true;
    if (engine.device) waveOutPause(engine.device);
    return TRUE;
}

BOOL WINAPI Tessiva_UnPause(void)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    if (!engine.loaded) return FALSE;
    engine.paused = false;
    if (engine.device) waveOutRestart(engine.device);
    if (engine.wake) SetEvent(engine.wake);
    return TRUE;
}

BOOL WINAPI Tessiva_IsPlaying(void) { return engine.loaded && engine.playing ? TRUE : FALSE; }

BOOL WINAPI Tessiva_IsActive(void)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    if (!engine.loaded) return FALSE;
    if (engine.mixer.FadeFinished()) return FALSE;
    return engine.silentFrames < kSilentFramesForInactive ? TRUE : FALSE;
}

BOOL WINAPI Tessiva_HasFailed(void) { return engine.failed ? TRUE : FALSE; }

UINT WINAPI Tessiva_GetPlayTime(void)
{
    std::lock_guard<std::mutex> guard(engine.lock);
    if (!engine.loaded) return 0;
    return static_cast<UINT>(AudibleSongMs());
}

BOOL WINAPI Tessiva_SetPlayTime(UINT uTime_ms, BOOL bFast)
{
    if (!engine.loaded) return FALSE;
    const bool running = engine.thread != nullptr;
    if (running) StopThreadNow();
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        SeekTo(static_cast<double>(uTime_ms), bFast != FALSE);
    }
    if (running && !StartThread()) return FALSE;
    return TRUE;
}

BOOL WINAPI Tessiva_GetVisParams(TESSIVAVISPARAMS* pParams)
{
    if (!pParams) return FALSE;
    std::lock_guard<std::mutex> guard(engine.visLock);
    *pParams = engine.published;
    return TRUE;
}

BOOL WINAPI Tessiva_LoadID666Tag(LPCSTR lpszFileName, ID666TAG* pTag)
{
    if (!lpszFileName || !pTag) return FALSE;
    ID666TAG tag{};
    std::string error;
    if (!spccore::LoadId666File(lpszFileName, tag, &error)) return FALSE;
    *pTag = tag;
    return TRUE;
}

BOOL WINAPI Tessiva_SaveID666Tag(LPCSTR lpszFileName, const ID666TAG* pTag)
{
    if (!lpszFileName || !pTag) return FALSE;
    std::string error;
    return spccore::SaveId666File(lpszFileName, *pTag, &error) ? TRUE : FALSE;
}

BOOL WINAPI Tessiva_GetCoreInfo(UINT* puVersion, UINT* puMinVersion, UINT* puOptions)
{
    if (puVersion) *puVersion = kCoreVersion;
    if (puMinVersion) *puMinVersion = kCoreVersion;
    if (puOptions) *puOptions = 0;
    return TRUE;
}

BOOL WINAPI Tessiva_WritePort(UINT uPort, UINT uValue)
{
    if (uPort > 3) return FALSE;
    std::lock_guard<std::mutex> guard(engine.lock);
    if (!engine.emulator) return FALSE;
    engine.emulator->WritePort(static_cast<int>(uPort), static_cast<uint8_t>(uValue));
    return TRUE;
}

}  // extern "C"
