// The opcode catalogue: every opcode's number, name, operand signature and
// handler, written once. The dispatch table, the assembler and the
// disassembler are all filled from it.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace nuvra {

struct Runtime;
// Handlers return 0 (go on), 1 (end the slice) or -1 (the runtime stops).
using Handler = int (*)(Runtime&);

// Operand signatures, one character per operand, read in order:
//   v  value      an expression ending with 0x00; yields its result
//   r  variable   the same encoding; yields the index of the last element
//   s  string     bytes up to and including a 0x00
//   l  label      4 bytes, an offset into the current level's image
//   b  byte       1 byte
//   w  word       4 raw bytes (a number that is not an expression)
//   d  data       every remaining byte of the instruction, uninterpreted
//   ?  the operands after it are optional: each is present only while the
//      read position is below the instruction's end
//   *  the operands after it form a group repeated until the instruction's end
// A family opcode (the libraries 0x0e0-0x0e7 and 0x0d1) has the signature
// "b>" or "w>": a selector byte or word, then the operands of the member named
// by it in the sub-table.
struct OpcodeInfo {
  uint16_t code;
  const char* name;
  const char* operands;
  Handler handler;  // nullptr: the default handler until the owner lands
};

struct SubOpcodeInfo {
  uint16_t family;   // 0x0e0-0x0e7 or 0x0d1
  uint32_t sub;      // the selector
  const char* name;
  const char* operands;
  Handler handler;   // nullptr: the family's "undefined" report
};

std::span<const OpcodeInfo> opcode_catalogue();
std::span<const SubOpcodeInfo> sub_opcode_catalogue();

const OpcodeInfo* find_opcode(uint16_t code);
const OpcodeInfo* find_opcode(std::string_view name);  // the lowest number of that name
const SubOpcodeInfo* find_sub_opcode(uint16_t family, uint32_t sub);
const SubOpcodeInfo* find_sub_opcode(uint16_t family, std::string_view name);

}  // namespace nuvra
