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
#include "tessiva/DeviceClock.h"
#include "tessiva/Mixer.h"
#include "tessiva/WavWriter.h"

namespace {

constexpr UINT kCoreVersion = 0x00010000;  // 1.00
constexpr int kPcmRing = 8;                // published PCM blocks stay valid this many blocks
constexpr int kSilenceLevel = 16;          // |sample| at or below this counts as silence
constexpr uint64_t kCoreRate = 32000;      // the core's output frames per second
constexpr uint64_t kQuietAfterSound = 3 * kCoreRate;   // silence that ends a song that has sounded
constexpr uint64_t kQuietFromStart = 10 * kCoreRate;   // silence that ends a song that never did
constexpr int64_t kNone = -1;
constexpr uint64_t kDeviceLeadMs = 80;   // how far the device's position may run ahead of its output

// One buffer handed to the device, from the pool the device is fed from. It
// holds one piece or, once enough is queued, several (a long queue in few
// buffers keeps dropping it on a seek quick).
struct Block {
    WAVEHDR header{};
    std::vector<uint8_t> data;
    bool queued = false;
};

// One piece of output (one visualization record's worth), kept from its
// rendering until the device has played past it: where it lies in the
// device's stream, in song time and in the core's output, where it sounds,
// and its visualization record and samples, published while it is heard.
struct Span {
    uint64_t sequence = 0;
    TESSIVAVISPARAMS vis{};
    std::vector<uint8_t> pcm;
    uint64_t deviceFrame = 0;   // device frames (since open or reset) before it
    uint64_t frames = 0;        // its device frames
    double songMs = 0;          // song time at its first frame
    double lengthMs = 0;        // song time it lasts
    uint64_t coreFrame = 0;     // core frame at its first frame
    uint64_t coreFrames = 0;
    int64_t firstLoud = kNone;  // core frame of its first sounding frame
    int64_t lastLoudBefore = kNone;  // core frame of the last sounding frame before it
};

// What the listener hears now: the song time, the core frame and the last
// core frame that sounded up to it.
struct Heard {
    double songMs = 0;
    uint64_t coreFrame = 0;
    int64_t lastLoud = kNone;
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
    uint64_t quietOrigin = 0;       // core frame where silence starts being counted (start, seek)
    int64_t lastLoud = kNone;       // core frame of the last sounding frame rendered since then

    std::string wavPath;
    bool wavWithSound = true;
    bool wavOk = true;              // false once the dump could not be created or written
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
    std::vector<std::unique_ptr<Block>> blocks;
    std::deque<Block*> queue;       // blocks handed to the device, oldest first
    std::deque<Span> spans;         // pieces the device has not played yet, oldest first
    uint64_t spanSequence = 0;
    uint64_t publishedSpan = 0;     // sequence of the piece last published
    int blockFrames32 = 1067;       // core frames per piece
    int piecesPerBlock = 1;         // the most pieces one device buffer takes
    uint64_t queueLimit = 0;        // device frames the buffer length allows in the queue
    uint64_t singlePieces = 0;      // below this many queued frames every piece goes alone
    // The device's position: waveOut's 32-bit counter, widened into a 64-bit
    // count of our own (frames since the device was opened or reset).
    uint64_t framesSubmitted = 0;
    uint64_t framesPlayed = 0;
    tessiva::DeviceClock clock;
    uint32_t positionUnits = 1;
    uint64_t clockBase = 0;         // frames played when the clock was last restarted

    // visualization
    std::mutex visLock;
    TESSIVAVISPARAMS published{};
    uint32_t visCount = 0;
    std::vector<uint8_t> pcmRing[kPcmRing];
    int pcmNext = 0;
};

Engine engine;

bool Dumping() { return !engine.wavPath.empty() && engine.wavOk; }
bool SoundOn() { return !Dumping() || engine.wavWithSound; }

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

void CaptureVis(Span& span)
{
    spccore::Emulator::VisualState state;
    engine.emulator->Snapshot(state);
    TESSIVAVISPARAMS& v = span.vis;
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

// Publishes a piece's record; `passed` pieces (this one included) have been
// heard since the last record.
void Publish(const Span& span, uint32_t passed = 1)
{
    std::lock_guard<std::mutex> guard(engine.visLock);
    std::vector<uint8_t>& pcm = engine.pcmRing[engine.pcmNext];
    engine.pcmNext = (engine.pcmNext + 1) % kPcmRing;
    pcm.assign(span.pcm.begin(), span.pcm.end());
    engine.published = span.vis;
    engine.published.lpPCMBuffer = pcm.empty() ? nullptr : pcm.data();
    engine.published.uPCMBufferLength = static_cast<uint32_t>(pcm.size());
    engine.visCount += passed;
    engine.published.uCount = engine.visCount;
}

void StopDump()
{
    engine.wav.Close();
    engine.wavOk = false;
}

// Renders the next piece of output into `span` (engine.lock held).
void RenderPiece(Span& span)
{
    static thread_local std::vector<int16_t> core;
    const int frames = engine.blockFrames32;
    core.resize(static_cast<size_t>(frames) * 2);
    span.coreFrame = engine.emulator->Position();
    span.coreFrames = static_cast<uint64_t>(frames);
    engine.emulator->Render(core.data(), frames);
    span.sequence = ++engine.spanSequence;
    span.pcm.clear();
    engine.mixer.Process(core.data(), frames, span.pcm);

    span.lastLoudBefore = engine.lastLoud;
    span.firstLoud = kNone;
    for (int i = 0; i < frames; ++i) {
        if (std::abs(core[2 * i]) > kSilenceLevel || std::abs(core[2 * i + 1]) > kSilenceLevel) {
            const int64_t at = static_cast<int64_t>(span.coreFrame) + i;
            if (span.firstLoud == kNone) span.firstLoud = at;
            engine.lastLoud = at;
        }
    }

    span.songMs = engine.songTimeMs;
    span.lengthMs = frames / 32.0 * engine.speed / 65536.0;
    engine.songTimeMs += span.lengthMs;
    CaptureVis(span);

    if (engine.wav.IsOpen() && !engine.wavFinished) {
        if (!engine.wav.Write(span.pcm.data(), span.pcm.size())) {
            StopDump();  // the song plays on without it
        } else if (engine.mixer.FadeFinished()) {
            engine.wav.Close();
            engine.wavFinished = true;
        }
    }
}

// Reads the device's position counter: its frame count when it keeps one,
// else its byte count (engine.lock held).
bool ReadDevicePosition(uint32_t& raw, uint32_t& unitsPerFrame)
{
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    if (waveOutGetPosition(engine.device, &position, sizeof position) != MMSYSERR_NOERROR) return false;
    if (position.wType == TIME_SAMPLES) {
        raw = position.u.sample;
        unitsPerFrame = 1;
        return true;
    }
    if (position.wType == TIME_BYTES) {
        raw = position.u.cb;
        unitsPerFrame = std::max<uint32_t>(1, engine.config.uBitsPerSample / 8 * engine.config.uChannels);
        return true;
    }
    return false;
}

// Brings the 64-bit count of played frames up to date (engine.lock held).
void PollPosition()
{
    if (!engine.device) return;
    uint32_t raw, units;
    if (!ReadDevicePosition(raw, units)) return;
    if (units != engine.positionUnits) {
        engine.positionUnits = units;
        engine.clock.Restart(raw, units);
        engine.clockBase = engine.framesPlayed;
    }
    engine.framesPlayed = std::min(engine.framesSubmitted, engine.clockBase + engine.clock.Advance(raw));
}

// Forgets everything the device holds and starts its count again
// (engine.lock held). waveOutReset hands every queued block back at once.
void DropQueued()
{
    if (engine.device) {
        waveOutReset(engine.device);
        for (auto& b : engine.blocks) {
            if (b->header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(engine.device, &b->header, sizeof b->header);
            b->queued = false;
            b->header.dwFlags = 0;
        }
        // Whether the reset rewinds the device's counter or not, the count
        // starts again from its present reading.
        uint32_t raw = 0, units = 1;
        ReadDevicePosition(raw, units);
        engine.positionUnits = units;
        engine.clock.Restart(raw, units);
    }
    engine.clockBase = 0;
    engine.queue.clear();
    engine.spans.clear();
    engine.publishedSpan = 0;
    engine.framesSubmitted = 0;
    engine.framesPlayed = 0;
}

// What the listener hears now, from the device's position as last polled
// (engine.lock held).
Heard HeardNow(bool poll = true)
{
    Heard h;
    if (!engine.emulator) return h;
    h.songMs = engine.songTimeMs;
    h.coreFrame = engine.emulator->Position();
    h.lastLoud = engine.lastLoud;
    if (!engine.device) return h;  // dumping without sound: what is written counts
    if (poll) PollPosition();
    // waveOut's position runs a little ahead of what the sound system has
    // played out (about 50 ms on Wine's PulseAudio output): a frame counts
    // as heard once the position is that far past it, so a player that
    // stops at the end of the fade cuts none of it off.
    const uint64_t lead = engine.config.uSampleRate * kDeviceLeadMs / 1000;
    const uint64_t at = engine.framesPlayed > lead ? engine.framesPlayed - lead : 0;
    while (engine.spans.size() > 1 && engine.spans.front().deviceFrame + engine.spans.front().frames <= at)
        engine.spans.pop_front();
    if (engine.spans.empty()) return h;
    const Span& s = engine.spans.front();
    if (at >= s.deviceFrame + s.frames) {
        // Everything queued has been played.
        h.songMs = s.songMs + s.lengthMs;
        h.coreFrame = s.coreFrame + s.coreFrames;
        return h;
    }
    const double part = at > s.deviceFrame && s.frames ? static_cast<double>(at - s.deviceFrame) / s.frames : 0.0;
    h.songMs = s.songMs + part * s.lengthMs;
    h.coreFrame = s.coreFrame + static_cast<uint64_t>(part * s.coreFrames);
    h.lastLoud = s.firstLoud != kNone && static_cast<uint64_t>(s.firstLoud) <= h.coreFrame
                     ? static_cast<int64_t>(h.coreFrame)
                     : s.lastLoudBefore;
    return h;
}

double AudibleSongMs() { return HeardNow().songMs; }

void CloseDevice()
{
    if (!engine.device) return;
    DropQueued();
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
    DropQueued();
    if (engine.paused) waveOutPause(engine.device);
    return true;
}

// Sizes the pieces (one visualization record's worth each) and the queue.
// The buffer length bounds what is queued; the device starts with the first
// piece, and the first pieces after a start or a seek go to it one by one.
// Once a good part is queued, pieces go in groups, so that even the longest
// buffer is held in a few dozen device buffers.
void PrepareBlocks()
{
    const TESSIVACONFIG& c = engine.config;
    // A piece is at most a quarter of the buffer length, so the queue always
    // holds several.
    engine.blockFrames32 = std::max(64, static_cast<int>(std::min(32000 / c.uVisualizationRate,
                                                                   c.uBufferLength * 32 / 4)));
    engine.queueLimit = static_cast<uint64_t>(c.uBufferLength) * c.uSampleRate / 1000;
    engine.singlePieces = std::min<uint64_t>(engine.queueLimit, c.uSampleRate / 5);  // 200 ms
    const double pieceMs = engine.blockFrames32 / 32.0;
    engine.piecesPerBlock = std::max(1, static_cast<int>(c.uBufferLength / pieceMs / 16));
    engine.blocks.clear();
    engine.queue.clear();
    engine.spans.clear();
}

// Hands blocks the device has finished with back to the pool (engine.lock
// held).
void ReclaimBlocks()
{
    while (!engine.queue.empty()) {
        Block* front = engine.queue.front();
        if (!(front->header.dwFlags & WHDR_DONE)) break;
        waveOutUnprepareHeader(engine.device, &front->header, sizeof front->header);
        front->queued = false;
        engine.queue.pop_front();
    }
}

// Publishes the piece the listener hears now (engine.lock held).
void PublishHeard()
{
    HeardNow(false);  // drops the pieces played
    if (engine.spans.empty()) return;
    const Span& now = engine.spans.front();
    if (now.sequence == engine.publishedSpan) return;
    // Pieces that went by between two looks count as records too.
    const uint64_t passed = engine.publishedSpan ? now.sequence - engine.publishedSpan : 1;
    engine.publishedSpan = now.sequence;
    Publish(now, static_cast<uint32_t>(std::min<uint64_t>(passed, 1000)));
}

// Renders a block and queues it when the buffer length has room for it
// (engine.lock held). False when there is nothing to do now.
bool FeedOneBlock()
{
    if (engine.paused || engine.stopThread) return false;
    // What is queued counts until the device's position has passed it, also
    // after the device has taken a block into buffers of its own.
    // Nothing goes beyond the buffer length; past the first pieces, the
    // queue is topped up a whole group at a time.
    const uint64_t queued = engine.framesSubmitted - engine.framesPlayed;
    const uint64_t pieceFrames =
        static_cast<uint64_t>(engine.blockFrames32) * engine.config.uSampleRate / 32000 + 1;
    const uint64_t room = engine.queueLimit > queued ? engine.queueLimit - queued : 0;
    const int pieces = queued < engine.singlePieces ? 1 : engine.piecesPerBlock;
    if (queued > 0 && room < pieceFrames * static_cast<uint64_t>(pieces)) return false;
    Block* block = nullptr;
    for (auto& b : engine.blocks) {
        if (!b->queued) {
            block = b.get();
            break;
        }
    }
    if (!block) {
        engine.blocks.push_back(std::make_unique<Block>());
        block = engine.blocks.back().get();
    }
    const size_t bytesPerFrame = static_cast<size_t>(engine.mixer.BytesPerFrame());
    block->data.clear();
    uint64_t frames = 0;
    for (int i = 0; i < pieces; ++i) {
        Span span;
        RenderPiece(span);
        span.deviceFrame = engine.framesSubmitted + frames;
        span.frames = span.pcm.size() / bytesPerFrame;
        frames += span.frames;
        block->data.insert(block->data.end(), span.pcm.begin(), span.pcm.end());
        engine.spans.push_back(std::move(span));
    }
    block->header = WAVEHDR{};
    block->header.lpData = reinterpret_cast<LPSTR>(block->data.data());
    block->header.dwBufferLength = static_cast<DWORD>(block->data.size());
    if (waveOutPrepareHeader(engine.device, &block->header, sizeof block->header) != MMSYSERR_NOERROR ||
        waveOutWrite(engine.device, &block->header, sizeof block->header) != MMSYSERR_NOERROR) {
        engine.failed = true;
        engine.stopThread = true;
        return false;
    }
    engine.framesSubmitted += frames;
    block->queued = true;
    engine.queue.push_back(block);
    engine.playing = true;
    return true;
}

// Gives the calling thread a name that debuggers and the host's process
// table show (where the system keeps thread names).
void NameThisThread(const wchar_t* name)
{
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDescription>(
                                  reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                            : nullptr;
    if (set) set(GetCurrentThread(), name);
}

DWORD WINAPI MixingThread(LPVOID)
{
    NameThisThread(L"tessiva-mixer");
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        PrepareBlocks();
    }
    while (!engine.stopThread) {
        bool more = false;
        bool idle = false;
        {
            // One block per turn of the lock, so the exports are never kept
            // waiting for a whole buffer to be rendered.
            std::lock_guard<std::mutex> guard(engine.lock);
            if (SoundOn()) {
                if (!engine.device && !OpenDevice()) {
                    engine.failed = true;
                    break;
                }
                PollPosition();
                ReclaimBlocks();
                more = FeedOneBlock();
                PublishHeard();
            } else if (!engine.paused) {
                // Dumping without sound: as fast as the machine goes.
                Span span;
                RenderPiece(span);
                Publish(span);
                engine.playing = true;
                idle = engine.wavFinished;
                more = !idle;
            }
        }
        if (more) {
            // Let the exports in between blocks.
            Sleep(0);
            continue;
        }
        if (idle) {
            // Once the dump is complete there is no reason to hurry.
            Sleep(5);
            continue;
        }
        // Device callbacks and requests wake the thread early; otherwise it
        // looks in twice per piece, to publish each one as it is heard.
        WaitForSingleObject(engine.wake, static_cast<DWORD>(std::min(20, std::max(4, engine.blockFrames32 / 64))));
    }
    std::lock_guard<std::mutex> guard(engine.lock);
    CloseDevice();
    return 0;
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
// restart goes on from there (configuration changes).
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
    engine.quietOrigin = engine.emulator->Position();
    engine.lastLoud = kNone;
    engine.mixer.Reset();
    engine.mixer.SetPosition(engine.emulator->Position());
    ApplyDspOptions();
    ApplyFade();
}

// Starts the dump of a new song. False when the file cannot be created:
// the song then plays without a dump (and with sound).
bool OpenWav()
{
    engine.wavFinished = false;
    engine.wavOk = true;
    if (engine.wavPath.empty()) return true;
    const TESSIVACONFIG& c = engine.config;
    if (!engine.wav.Open(engine.wavPath, c.uSampleRate, c.uBitsPerSample, c.uChannels)) {
        StopDump();
        return false;
    }
    return true;
}

// Whether a dump could be created at `path`, trying it without leaving a
// file behind (or changing one that is there).
bool CanCreate(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    if (!existed) DeleteFileA(path.c_str());
    return true;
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
    if (!running) {
        // Asking the sound system about the format brings it up now (the
        // program configures the engine at start-up), not at the first
        // Play, where it would hold back the first sound.
        static bool warmedUp = false;
        if (!warmedUp) {
            warmedUp = true;
            WAVEFORMATEX format{};
            format.wFormatTag = pConfig->uBitsPerSample == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
            format.nChannels = static_cast<WORD>(pConfig->uChannels);
            format.nSamplesPerSec = pConfig->uSampleRate;
            format.wBitsPerSample = static_cast<WORD>(pConfig->uBitsPerSample);
            format.nBlockAlign = static_cast<WORD>(pConfig->uBitsPerSample / 8 * pConfig->uChannels);
            format.nAvgBytesPerSec = format.nBlockAlign * pConfig->uSampleRate;
            waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
        }
    }
    if (engine.emulator) {
        engine.emulator->SetInterpolation(static_cast<int>(pConfig->uInterpolation));
        ApplyDspOptions();
        if (running) SeekTo(audible, true);
        if (formatChanged && engine.wav.IsOpen()) {
            // A WAV file holds one format: the dump goes on in the next file of its series.
            if (!engine.wav.Continue(pConfig->uSampleRate, pConfig->uBitsPerSample, pConfig->uChannels))
                StopDump();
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
    if (!engine.loaded) {
        // Stopped: the path is tried now, and kept either way so that Play
        // reports it too.
        const bool usable = path.empty() || CanCreate(path);
        std::lock_guard<std::mutex> guard(engine.lock);
        engine.wavPath = path;
        engine.wavWithSound = bWithSound != FALSE;
        engine.wavOk = usable;
        return usable ? TRUE : FALSE;
    }
    bool ok = true;
    bool restart;
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        const bool soundBefore = SoundOn();
        const bool changed = path != engine.wavPath;
        engine.wavPath = path;
        engine.wavWithSound = bWithSound != FALSE;
        if (path.empty()) {
            engine.wav.Close();
            engine.wavOk = true;
        } else if (changed || (!engine.wav.IsOpen() && !engine.wavFinished)) {
            // A new dump starts here; one that cannot be made leaves the
            // song playing without it.
            engine.wavFinished = false;
            engine.wavOk = engine.wav.Open(path, engine.config.uSampleRate, engine.config.uBitsPerSample,
                                           engine.config.uChannels);
            if (!engine.wavOk) engine.wav.Close();
            ok = engine.wavOk;
        }
        // Going from the device to the dump alone or back restarts the
        // mixing thread where the listener is.
        restart = engine.thread != nullptr && SoundOn() != soundBefore;
    }
    if (restart) {
        const double audible = SuspendAtAudible();
        {
            std::lock_guard<std::mutex> guard(engine.lock);
            SeekTo(audible, true);
        }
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
    bool dumpOk;
    {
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
        engine.quietOrigin = engine.emulator->Position();
        engine.lastLoud = kNone;
        ApplyFade();
        engine.paused = false;
        engine.playing = false;
        engine.loaded = true;
        // A dump that cannot be made is reported, and the song plays without it.
        dumpOk = OpenWav();
        {
            std::lock_guard<std::mutex> visGuard(engine.visLock);
            engine.visCount = 0;
            engine.published = TESSIVAVISPARAMS{};
        }
    }
    if (!StartThread()) return FALSE;
    return dumpOk ? TRUE : FALSE;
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
    if (!engine.loaded || !engine.emulator) return FALSE;
    const Heard heard = HeardNow();
    if (heard.coreFrame >= engine.mixer.FadeEnd()) return FALSE;  // the whole fade has been heard
    if (heard.lastLoud != kNone && static_cast<uint64_t>(heard.lastLoud) >= engine.quietOrigin)
        return heard.coreFrame - static_cast<uint64_t>(heard.lastLoud) < kQuietAfterSound ? TRUE : FALSE;
    return heard.coreFrame - std::min(heard.coreFrame, engine.quietOrigin) < kQuietFromStart ? TRUE : FALSE;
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
    std::lock_guard<std::mutex> guard(engine.lock);
    if (!engine.emulator) return FALSE;
    // What the device still holds is of the old position: dropped, so the
    // new one is heard at once.
    DropQueued();
    SeekTo(static_cast<double>(uTime_ms), bFast != FALSE);
    if (engine.device && engine.paused) waveOutPause(engine.device);
    if (engine.wake) SetEvent(engine.wake);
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
