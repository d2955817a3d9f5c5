// Fuzz target: random sound RAM, DSP registers and CPU registers fed to the
// emulator, which renders a short, bounded stretch and pokes the controls.
//
// Input layout: 8 bytes of CPU registers and controls, then up to 128 DSP
// register bytes, then RAM bytes (the rest of the 64 KB is a fixed pattern so
// short inputs still reach every page).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "spccore/Emulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static spccore::Emulator* emu = new spccore::Emulator();
  static spccore::SpcImage* image = new spccore::SpcImage();
  if (size < 8) return 0;

  spccore::SpcImage& im = *image;
  im.pc = static_cast<uint16_t>(data[0] | data[1] << 8);
  im.a = data[2];
  im.x = data[3];
  im.y = data[4];
  im.psw = data[5];
  im.sp = data[6];
  const uint8_t controls = data[7];
  data += 8;
  size -= 8;

  im.dsp.fill(0);
  size_t n = size < 128 ? size : 128;
  std::memcpy(im.dsp.data(), data, n);
  data += n;
  size -= n;

  for (size_t i = 0; i < im.ram.size(); ++i) im.ram[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  n = size < im.ram.size() ? size : im.ram.size();
  // Spread the RAM bytes over the program area first, then the rest.
  for (size_t i = 0; i < n; ++i) im.ram[(0x0200 + i) & 0xFFFF] = data[i];
  for (int i = 0; i < 64; ++i) im.extraRam[i] = static_cast<uint8_t>(i);

  emu->Load(im);
  emu->SetMuteMask(controls & 0x0F ? controls : 0);
  emu->SetInterpolation(controls & 3);
  if (controls & 0x10) emu->SetTempo(controls & 0x20 ? 131072 : 20000);
  else emu->SetTempo(65536);
  emu->SetPitch(controls & 0x40 ? 45000 : 32000);

  int16_t buf[2 * 512];
  emu->Render(buf, 300);
  emu->WritePort(controls & 3, controls);
  emu->Render(buf, 17);
  if (controls & 0x80) emu->Skip(1000, true);
  else emu->Seek(200, false);
  emu->Render(buf, 512);
  spccore::Emulator::VisualState vs;
  emu->Snapshot(vs);
  return 0;
}
