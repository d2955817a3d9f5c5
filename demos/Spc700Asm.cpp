#include "Spc700Asm.h"

namespace demos {

void Spc700Asm::Label(const std::string& name) { labels_[name] = Here(); }

void Spc700Asm::Define(const std::string& name, uint16_t address) { labels_[name] = address; }

uint16_t Spc700Asm::Address(const std::string& name) const {
  auto it = labels_.find(name);
  return it == labels_.end() ? 0 : it->second;
}

void Spc700Asm::WordOf(const std::string& label) {
  fixups_.push_back({code_.size(), label, false, 0});
  Word(0);
}

void Spc700Asm::MovAAbsY(const std::string& l, uint16_t offset) {
  Op(0xF6);
  fixups_.push_back({code_.size(), l, false, offset});
  Word(0);
}

void Spc700Asm::Branch(uint8_t op, const std::string& l) {
  Byte(op);
  fixups_.push_back({code_.size(), l, true, 0});
  Byte(0);
}

bool Spc700Asm::Finish(std::string* error) {
  for (const Fixup& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) {
      if (error) *error = "undefined label " + f.label;
      return false;
    }
    if (f.relative) {
      // The displacement counts from the address after the operand byte.
      int from = origin_ + static_cast<int>(f.at) + 1;
      int disp = static_cast<int>(it->second) - from;
      if (disp < -128 || disp > 127) {
        if (error) *error = "branch to " + f.label + " out of range";
        return false;
      }
      code_[f.at] = static_cast<uint8_t>(disp & 0xFF);
    } else {
      uint16_t a = static_cast<uint16_t>(it->second + f.addend);
      code_[f.at] = a & 0xFF;
      code_[f.at + 1] = a >> 8;
    }
  }
  return true;
}

}  // namespace demos
