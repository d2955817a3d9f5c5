// A small SPC700 byte emitter with labels, enough to write our sound driver in C++.
//
// Every instruction the driver uses has a method named after its mnemonic and
// addressing mode (Dp = direct page, DpX = direct page indexed by X, Abs =
// 16-bit address, Imm = immediate). Branch and jump targets are label names,
// resolved by Finish(), which fails on an unknown label or an out-of-range
// relative branch.
#ifndef VELMORA_DEMOS_SPC700ASM_H
#define VELMORA_DEMOS_SPC700ASM_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace demos {

class Spc700Asm {
 public:
  explicit Spc700Asm(uint16_t origin) : origin_(origin) {}

  uint16_t Origin() const { return origin_; }
  uint16_t Here() const { return static_cast<uint16_t>(origin_ + code_.size()); }
  const std::vector<uint8_t>& Code() const { return code_; }

  void Label(const std::string& name);
  // Address of a label that is already placed or given by Define().
  uint16_t Address(const std::string& name) const;
  // Gives a label an address outside the emitted code (data tables, variables).
  void Define(const std::string& name, uint16_t address);

  void Byte(uint8_t b) { code_.push_back(b); }
  void Word(uint16_t w) { Byte(w & 0xFF); Byte(w >> 8); }
  void WordOf(const std::string& label);  // 16-bit address of a label (tables)

  // Loads and stores.
  void MovAImm(uint8_t v) { Op(0xE8, v); }
  void MovXImm(uint8_t v) { Op(0xCD, v); }
  void MovYImm(uint8_t v) { Op(0x8D, v); }
  void MovADp(uint8_t d) { Op(0xE4, d); }
  void MovYDp(uint8_t d) { Op(0xEB, d); }
  void MovDpA(uint8_t d) { Op(0xC4, d); }
  void MovDpY(uint8_t d) { Op(0xCB, d); }
  void MovDpImm(uint8_t d, uint8_t v) { Op(0x8F, v, d); }
  void MovDpDp(uint8_t dst, uint8_t src) { Op(0xFA, src, dst); }
  void MovADpX(uint8_t d) { Op(0xF4, d); }
  void MovDpXA(uint8_t d) { Op(0xD4, d); }
  void MovAAbsX(const std::string& l) { Op(0xF5); WordOf(l); }
  void MovAAbsY(const std::string& l, uint16_t offset = 0);
  void MovAIndY(uint8_t d) { Op(0xF7, d); }  // MOV A,[d]+Y
  void MovAX() { Op(0x7D); }
  void MovXA() { Op(0x5D); }
  void MovYA() { Op(0xFD); }
  void MovAY() { Op(0xDD); }
  void MovSpX() { Op(0xBD); }

  // Arithmetic and logic.
  void AdcADpX(uint8_t d) { Op(0x94, d); }
  void OrADp(uint8_t d) { Op(0x04, d); }
  void AndADp(uint8_t d) { Op(0x24, d); }
  void AndADpX(uint8_t d) { Op(0x34, d); }
  void EorAImm(uint8_t v) { Op(0x48, v); }
  void CmpAImm(uint8_t v) { Op(0x68, v); }
  void IncX() { Op(0x3D); }
  void DecX() { Op(0x1D); }
  void DecDpX(uint8_t d) { Op(0x9B, d); }
  void IncwDp(uint8_t d) { Op(0x3A, d); }
  void AslA() { Op(0x1C); }
  void XcnA() { Op(0x9F); }
  void MulYA() { Op(0xCF); }
  void Clrc() { Op(0x60); }
  void Clrp() { Op(0x20); }

  // Stack.
  void PushA() { Op(0x2D); }
  void PushX() { Op(0x4D); }
  void PushY() { Op(0x6D); }
  void PopA() { Op(0xAE); }
  void PopX() { Op(0xCE); }
  void PopY() { Op(0xEE); }

  // Flow.
  void Bra(const std::string& l) { Branch(0x2F, l); }
  void Beq(const std::string& l) { Branch(0xF0, l); }
  void Bne(const std::string& l) { Branch(0xD0, l); }
  void Bcs(const std::string& l) { Branch(0xB0, l); }
  void Bpl(const std::string& l) { Branch(0x10, l); }
  void DbnzY(const std::string& l) { Branch(0xFE, l); }
  void Jmp(const std::string& l) { Op(0x5F); WordOf(l); }
  void JmpIndAbsX(const std::string& l) { Op(0x1F); WordOf(l); }  // JMP [!l+X]
  void Call(const std::string& l) { Op(0x3F); WordOf(l); }
  void Ret() { Op(0x6F); }

  // Resolves every label reference. Returns false and sets *error on failure.
  bool Finish(std::string* error);

 private:
  struct Fixup {
    size_t at;          // offset of the operand in code_
    std::string label;
    bool relative;      // 8-bit branch displacement, else 16-bit address
    uint16_t addend;
  };
  void Op(uint8_t op) { Byte(op); }
  void Op(uint8_t op, uint8_t a) { Byte(op); Byte(a); }
  void Op(uint8_t op, uint8_t a, uint8_t b) { Byte(op); Byte(a); Byte(b); }
  void Branch(uint8_t op, const std::string& l);

  uint16_t origin_;
  std::vector<uint8_t> code_;
  std::map<std::string, uint16_t> labels_;
  std::vector<Fixup> fixups_;
};

}  // namespace demos

#endif
