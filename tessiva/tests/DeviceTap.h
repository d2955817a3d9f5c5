// DeviceTap.h - hears what reached the sound device. It records the default
// recording device, which on the test session's PulseAudio null sink is the
// sink's monitor: every sample the sink consumed comes back here, in 10 ms
// buffers. Each recorded frame is stamped with the moment its buffer came
// back, less the frames after it in the buffer. The stamp is never earlier
// than the frame reached the device; the recording path's own delay (about
// 10 ms here) only makes a measured wait longer and a measured lead shorter.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace devicetap {

inline int64_t Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

inline double TicksToMs(int64_t ticks)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(f.QuadPart);
}

inline int64_t MsToTicks(double ms)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(ms * static_cast<double>(f.QuadPart) / 1000.0);
}

class DeviceTap
{
public:
    static constexpr UINT kRate = 32000;
    static constexpr int kBufferFrames = 320;  // 10 ms
    static constexpr int kBuffers = 50;

    ~DeviceTap() { Stop(); }

    // 16-bit stereo at 32000 Hz. False when there is nothing to record from
    // (no recording device, e.g. ALSA's null device instead of the harness's
    // PulseAudio session).
    bool Start()
    {
        Stop();
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = 2;
        f.nSamplesPerSec = kRate;
        f.wBitsPerSample = 16;
        f.nBlockAlign = 4;
        f.nAvgBytesPerSec = kRate * 4;
        event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (waveInOpen(&device_, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT) !=
            MMSYSERR_NOERROR) {
            device_ = nullptr;
            CloseHandle(event_);
            event_ = nullptr;
            return false;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            samples_.clear();
            samples_.reserve(static_cast<size_t>(kRate) * 2 * 60);
            deliveries_.clear();
        }
        buffers_.assign(kBuffers, std::vector<int16_t>(kBufferFrames * 2));
        headers_.assign(kBuffers, WAVEHDR{});
        for (int i = 0; i < kBuffers; ++i) {
            WAVEHDR& h = headers_[i];
            h.lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
            h.dwBufferLength = kBufferFrames * 4;
            waveInPrepareHeader(device_, &h, sizeof h);
            waveInAddBuffer(device_, &h, sizeof h);
        }
        stop_ = false;
        waveInStart(device_);
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        if (!device_) return;
        stop_ = true;
        SetEvent(event_);
        thread_.join();
        waveInReset(device_);
        for (WAVEHDR& h : headers_) waveInUnprepareHeader(device_, &h, sizeof h);
        waveInClose(device_);
        CloseHandle(event_);
        device_ = nullptr;
        event_ = nullptr;
    }

    // Milliseconds from the stamp `since` (Now()) until the first frame after
    // it with a sample beyond `threshold` reached the device; -1 if none did
    // (yet).
    double FirstSoundAfter(int64_t since, int threshold = 64) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (deliveries_.empty()) return -1;
        const size_t frames = samples_.size() / 2;
        size_t first = static_cast<size_t>(std::max<int64_t>(0, FrameAt(since)));
        for (size_t i = first; i < frames; ++i) {
            if (std::abs(samples_[2 * i]) > threshold || std::abs(samples_[2 * i + 1]) > threshold)
                return TicksToMs(StampOf(i) - since);
        }
        return -1;
    }

    // Milliseconds from `since` until the last frame with a sample beyond
    // `threshold` reached the device (negative: before `since`); a large
    // negative value when none did.
    double LastSoundRelativeTo(int64_t since, int threshold = 64) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = samples_.size() / 2; i-- > 0;) {
            if (std::abs(samples_[2 * i]) > threshold || std::abs(samples_[2 * i + 1]) > threshold)
                return TicksToMs(StampOf(i) - since);
        }
        return -1e9;
    }

    // Milliseconds between the two stamps in which the device got nothing to
    // play: runs of exact zeros of 2 ms or more (a starved device; a song's
    // own rests count too, which only makes a bound that uses this looser).
    double GapMs(int64_t from, int64_t to) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        const int64_t frames = static_cast<int64_t>(samples_.size() / 2);
        const int64_t a = std::min(frames, FrameAt(from));
        const int64_t b = std::min(frames, FrameAt(to));
        int64_t run = 0, gaps = 0;
        for (int64_t i = a; i <= b; ++i) {
            if (i < b && samples_[2 * i] == 0 && samples_[2 * i + 1] == 0) {
                ++run;
                continue;
            }
            if (run >= kRate / 500) gaps += run;
            run = 0;
        }
        return 1000.0 * static_cast<double>(gaps) / kRate;
    }

    // Milliseconds of the device's stream from the first to the last frame
    // beyond `threshold` between two stamps (counted in frames, so the
    // recording's delays do not enter); 0 when none sounds.
    double SoundSpanMs(int64_t from, int64_t to, int threshold) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        const int64_t frames = static_cast<int64_t>(samples_.size() / 2);
        const int64_t a = std::min(frames, FrameAt(from));
        const int64_t b = std::min(frames, FrameAt(to));
        int64_t first = -1, last = -1;
        for (int64_t i = a; i < b; ++i) {
            if (std::abs(samples_[2 * i]) > threshold || std::abs(samples_[2 * i + 1]) > threshold) {
                if (first < 0) first = i;
                last = i;
            }
        }
        return first < 0 ? 0.0 : 1000.0 * static_cast<double>(last - first) / kRate;
    }

    // The frames between two stamps (interleaved L,R).
    std::vector<int16_t> Between(int64_t from, int64_t to) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        const int64_t frames = static_cast<int64_t>(samples_.size() / 2);
        const int64_t a = std::min(frames, std::max<int64_t>(0, FrameAt(from)));
        const int64_t b = std::min(frames, std::max<int64_t>(a, FrameAt(to)));
        return std::vector<int16_t>(samples_.begin() + 2 * a, samples_.begin() + 2 * b);
    }

    // How far behind the moment `now` the recording is, in ms (the stamp of
    // its last frame against `now`); a large value before anything came.
    double LagMs(int64_t now) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (deliveries_.empty()) return 1e9;
        return TicksToMs(now - deliveries_.back().second);
    }

    // Recorded time so far, in ms of the stream.
    double RecordedMs() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return 1000.0 * static_cast<double>(samples_.size() / 2) / kRate;
    }

private:
    static double Frequency()
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }
    // The buffer holding `frame`: the first delivery that ends after it.
    size_t DeliveryOf(size_t frame) const
    {
        auto it = std::upper_bound(deliveries_.begin(), deliveries_.end(), frame,
                                   [](size_t f, const std::pair<size_t, int64_t>& d) { return f < d.first; });
        return static_cast<size_t>(std::min<ptrdiff_t>(it - deliveries_.begin(), deliveries_.size() - 1));
    }
    int64_t StampOf(size_t frame) const
    {
        const auto& d = deliveries_[DeliveryOf(frame)];
        const double after = static_cast<double>(d.first) - 1 - static_cast<double>(frame);
        return d.second - static_cast<int64_t>(std::max(0.0, after) * Frequency() / kRate);
    }
    // The first frame stamped at or after `stamp` (the frame count when none is).
    int64_t FrameAt(int64_t stamp) const
    {
        size_t lo = 0, hi = samples_.size() / 2;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (StampOf(mid) < stamp) lo = mid + 1; else hi = mid;
        }
        return static_cast<int64_t>(lo);
    }

    void Run()
    {
        int next = 0;
        while (!stop_) {
            WaitForSingleObject(event_, 20);
            while (headers_[next].dwFlags & WHDR_DONE) {
                const int64_t stamp = Now();
                WAVEHDR& h = headers_[next];
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    const int16_t* s = buffers_[next].data();
                    samples_.insert(samples_.end(), s, s + h.dwBytesRecorded / 2);
                    // The buffer's last frame reached the device no later than now.
                    if (h.dwBytesRecorded) deliveries_.emplace_back(samples_.size() / 2, stamp);
                }
                h.dwFlags &= ~WHDR_DONE;
                h.dwBytesRecorded = 0;
                waveInAddBuffer(device_, &h, sizeof h);
                next = (next + 1) % kBuffers;
                if (stop_) break;
            }
        }
    }

    HWAVEIN device_ = nullptr;
    HANDLE event_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<std::vector<int16_t>> buffers_;
    std::vector<WAVEHDR> headers_;
    mutable std::mutex lock_;
    std::vector<int16_t> samples_;
    std::vector<std::pair<size_t, int64_t>> deliveries_;  // frames recorded and when, per buffer
};

}  // namespace devicetap
