// Emulator.cpp - runs the SPC700 and the DSP together in slices.
//
// A slice renders m frames: the CPU runs up to the CPU time at which the DSP
// reaches the end of frame m, then the DSP is brought there. The last
// instruction may sync the DSP a few clocks further; frames made past the
// request wait in pending_ for the next call.
#include "spccore/Emulator.h"

#include <algorithm>
#include <cstring>

namespace spccore {

namespace {
constexpr int kSliceFrames = 2048;
constexpr int kSlack = 64;  // frames the DSP may run past a slice's end
}  // namespace

Emulator::Emulator()
    : smp_(new Smp()), dsp_(new Dsp(smp_->Ram())), cpu_(new Spc700(*smp_)), image_(new SpcImage()) {
  smp_->AttachDsp(dsp_.get());
  dsp_->Reset();
  scratch_.resize(static_cast<size_t>(kSliceFrames + kSlack) * 2);
}

Emulator::~Emulator() = default;

void Emulator::Load(const SpcImage& image) {
  if (&image != image_.get()) *image_ = image;
  Restart();
}

bool Emulator::LoadFile(const std::string& path, std::string* error) {
  auto image = std::make_unique<SpcImage>();
  if (!LoadSpcFile(path, *image, error)) return false;
  Load(*image);
  return true;
}

void Emulator::Restart() {
  const SpcImage& im = *image_;
  uint8_t* ram = smp_->Ram();
  std::memcpy(ram, im.ram.data(), 0x10000);
  smp_->LoadIo(im.ram.data(), im.extraRam.data());
  dsp_->Reset();
  dsp_->LoadState(im.dsp.data());

  // The echo buffer holds whatever was there when the snapshot was made.
  // Start the song with the buffer filled with $FF bytes (the level the
  // reference player leaves there), unless FLG disables echo writes: then
  // the buffer is the song's own data and stays. The fill stops at the end
  // of RAM, and at $FFC0 while the IPL ROM is mapped: the RAM under the ROM
  // keeps the file's extra RAM, as in the reference player (an echo buffer
  // that reaches the top of RAM first reads those bytes back). EDL 0 fills
  // nothing.
  const uint8_t flg = im.dsp[0x6C];
  if (!(flg & 0x20)) {
    const unsigned start = im.dsp[0x6D] * 0x100u;
    const unsigned size = (im.dsp[0x7D] & 0x0F) * 0x800u;
    const unsigned end = std::min(start + size, (im.ram[0xF1] & 0x80) ? 0xFFC0u : 0x10000u);
    if (end > start) std::memset(ram + start, 0xFF, end - start);
  }

  Spc700::Registers r;
  r.pc = im.pc;
  r.a = im.a;
  r.x = im.x;
  r.y = im.y;
  r.sp = im.sp;
  r.psw = im.psw;
  cpu_->SetRegisters(r);

  dsp_->SetMuteMask(muteMask_);
  dsp_->SetPitchScale(pitch_);
  dsp_->SetInterpolation(interpolation_);
  dsp_->SetFastMode(false);
  smp_->SetTempo(tempo_);
  pending_.clear();
  pendingPos_ = 0;
  position_ = 0;
}

// Runs one slice of at most kSliceFrames frames. With out == nullptr the
// frames are thrown away. Returns the frames the DSP produced.
void Emulator::RunFrames(int frames, int16_t* out) {
  // Skipping fast, the frames are silence: the DSP only counts them.
  const bool silent = out == nullptr && fast_;
  int done = 0;
  while (done < frames) {
    const int m = std::min(frames - done, kSliceFrames);
    dsp_->SetOutput(silent ? nullptr : scratch_.data(), kSliceFrames + kSlack);
    // End of the slice in DSP time: whole frames from the DSP's position.
    const int64_t dspStart = smp_->DspClock();
    const int64_t dspEnd = (dspStart / kClocksPerFrame + m) * kClocksPerFrame;
    const int64_t cpuEnd = smp_->CpuTimeForDsp(dspEnd);
    cpu_->Run(cpuEnd);
    smp_->SyncDsp(std::max(cpuEnd, smp_->CpuTimeForDsp(dspEnd)));
    int got = std::min(dsp_->FramesWritten(), kSliceFrames + kSlack);
    if (silent) {
      if (got > m) pending_.insert(pending_.end(), static_cast<size_t>(got - m) * 2, 0);
    } else {
      if (got < m) {  // never expected; keep the stream length right anyway
        std::fill(scratch_.begin() + got * 2, scratch_.begin() + m * 2, 0);
        got = m;
      }
      if (out) std::memcpy(out + done * 2, scratch_.data(), static_cast<size_t>(m) * 2 * sizeof(int16_t));
      if (got > m) pending_.insert(pending_.end(), scratch_.begin() + m * 2, scratch_.begin() + got * 2);
    }
    done += m;
    position_ += static_cast<uint64_t>(m);
  }
}

void Emulator::Render(int16_t* out, int frames) {
  if (frames <= 0) return;
  // Frames left over from the previous call come first.
  size_t avail = (pending_.size() - pendingPos_) / 2;
  if (avail) {
    int n = static_cast<int>(std::min<size_t>(avail, static_cast<size_t>(frames)));
    if (out) std::memcpy(out, pending_.data() + pendingPos_, static_cast<size_t>(n) * 2 * sizeof(int16_t));
    pendingPos_ += static_cast<size_t>(n) * 2;
    position_ += static_cast<uint64_t>(n);
    frames -= n;
    if (out) out += n * 2;
    if (pendingPos_ == pending_.size()) {
      pending_.clear();
      pendingPos_ = 0;
    }
  }
  if (frames > 0) RunFrames(frames, out);
}

void Emulator::Skip(uint64_t frames, bool fast) {
  fast_ = fast;
  if (fast) dsp_->SetFastMode(true);
  while (frames > 0) {
    int n = frames > static_cast<uint64_t>(kSliceFrames) ? kSliceFrames : static_cast<int>(frames);
    Render(nullptr, n);
    frames -= static_cast<uint64_t>(n);
  }
  if (fast) dsp_->SetFastMode(false);
  fast_ = false;
}

void Emulator::Seek(uint64_t frames, bool fast) {
  if (frames < position_) Restart();
  Skip(frames - position_, fast);
}

void Emulator::SetMuteMask(uint8_t mask) {
  muteMask_ = mask;
  dsp_->SetMuteMask(mask);
}

void Emulator::SetTempo(uint32_t tempo) {
  // 1/64 to 16 times normal speed: slower would let one instruction carry
  // the DSP past a slice's spare room.
  tempo = std::clamp<uint32_t>(tempo, kNormalTempo / 64, kNormalTempo * 16);
  tempo_ = tempo;
  smp_->SetTempo(tempo);
}

void Emulator::SetPitch(uint32_t pitch) {
  pitch_ = pitch;
  dsp_->SetPitchScale(pitch);
}

void Emulator::SetInterpolation(int mode) {
  interpolation_ = mode;
  dsp_->SetInterpolation(mode);
}

void Emulator::WritePort(int port, uint8_t value) { smp_->WritePort(port, value); }

uint8_t Emulator::ReadPort(int port) const { return smp_->ReadPort(port); }

void Emulator::Snapshot(VisualState& out) const {
  dsp_->Snapshot(out.dsp, out.voices, &out.mainL, &out.mainR);
}

}  // namespace spccore
