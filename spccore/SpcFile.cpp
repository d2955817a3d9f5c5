// SpcFile.cpp - reading the fixed part of an SPC file into an SpcImage.
#include "spccore/SpcFile.h"

#include <cstdio>
#include <cstring>

namespace spccore {

const char kSpcSignature[34] = "SNES-SPC700 Sound File Data v0.30";

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool CheckSpcHeader(const uint8_t* data, size_t size, std::string* error) {
  if (data == nullptr || size == 0) {
    SetError(error, "the file is empty");
    return false;
  }
  // The 33-character signature is checked whole; a shorter file that starts
  // like an SPC is reported as truncated rather than as "not an SPC".
  const size_t sigLen = sizeof(kSpcSignature) - 1;
  const size_t cmpLen = size < sigLen ? size : sigLen;
  if (std::memcmp(data, kSpcSignature, cmpLen) != 0) {
    SetError(error, "not an SPC file (missing \"SNES-SPC700 Sound File Data v0.30\" header)");
    return false;
  }
  if (size < kSpcFileSize) {
    char text[128];
    std::snprintf(text, sizeof text, "truncated SPC file: %lu bytes, at least %lu expected",
                  static_cast<unsigned long>(size), static_cast<unsigned long>(kSpcFileSize));
    SetError(error, text);
    return false;
  }
  if (data[0x21] != 26 || data[0x22] != 26) {
    SetError(error, "not an SPC file (bad header marker bytes)");
    return false;
  }
  return true;
}

bool ParseSpc(const uint8_t* data, size_t size, SpcImage& out, std::string* error) {
  if (!CheckSpcHeader(data, size, error)) return false;
  // Everything is validated; fill the caller's image in place (it is large).
  SpcImage& img = out;
  img.pc = static_cast<uint16_t>(data[0x25] | (data[0x26] << 8));
  img.a = data[0x27];
  img.x = data[0x28];
  img.y = data[0x29];
  img.psw = data[0x2A];
  img.sp = data[0x2B];
  std::memcpy(img.ram.data(), data + kSpcRamOffset, img.ram.size());
  std::memcpy(img.dsp.data(), data + kSpcDspOffset, img.dsp.size());
  std::memcpy(img.extraRam.data(), data + kSpcExtraRamOffset, img.extraRam.size());
  return true;
}

bool ReadWholeFile(const std::string& path, size_t maxSize, std::string& out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    SetError(error, "cannot open \"" + path + "\"");
    return false;
  }
  std::string buf;
  char chunk[16384];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0) {
      if (buf.size() + n > maxSize) {
        SetError(error, "\"" + path + "\" is too large to be an SPC file");
        ok = false;
        break;
      }
      buf.append(chunk, n);
    }
    if (n < sizeof chunk) {
      if (std::ferror(f)) {
        SetError(error, "error reading \"" + path + "\"");
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  if (ok) out.swap(buf);
  return ok;
}

bool LoadSpcFile(const std::string& path, SpcImage& out, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, kSpcMaxFileSize, bytes, error)) return false;
  std::string why;
  if (!ParseSpc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, &why)) {
    SetError(error, "\"" + path + "\": " + why);
    return false;
  }
  return true;
}

}  // namespace spccore
