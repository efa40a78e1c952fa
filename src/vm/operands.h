// Operand readers and writers. Each works at the instruction position and
// advances it. No read or write passes the end of the instruction in
// progress: a reader that would do so marks the image damaged, leaves the
// position at the instruction's end and yields 0 (-1 for a variable, an
// empty text for a string).
#pragma once
#include "vm/vm_state.h"

#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// Enters the instruction at `offset` of the current image: checks that its
// header and length lie inside the image and sets the machine's opcode,
// length and bounds. The position is left at the instruction's start.
bool enter_instruction(Vm& vm, uint32_t offset);

// The expression evaluator on its two stacks: the value on top and the
// IntVars index it came from (-1 when it is not a variable).
struct EvalResult {
  int32_t value;
  int32_t index;
};
EvalResult evaluate(Vm& vm);

inline int32_t read_value(Vm& vm) { return evaluate(vm).value; }
inline int32_t read_variable(Vm& vm) { return evaluate(vm).index; }
std::string_view read_string(Vm& vm);
// True when n more bytes lie inside the instruction; otherwise the image is
// marked damaged and the position moves to the instruction's end.
inline bool take_operand_bytes(Vm& vm, uint32_t n) {
  if (vm.pos > vm.insn_end || vm.insn_end - vm.pos < n) {
    vm.damaged = true;
    vm.pos = vm.insn_end;
    return false;
  }
  return true;
}

// The raw 4-byte number of a label operand.
inline uint32_t read_label(Vm& vm) {
  if (!take_operand_bytes(vm, 4)) return 0;
  const uint8_t* p = vm.code + vm.pos;
  vm.pos += 4;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// A raw 4-byte number that is not an expression.
inline uint32_t read_word(Vm& vm) { return read_label(vm); }
inline uint8_t read_byte(Vm& vm) {
  if (!take_operand_bytes(vm, 1)) return 0;
  return vm.code[vm.pos++];
}

void write_label(Vm& vm, uint32_t value);
void write_byte(Vm& vm, uint8_t value);

// True while the position is below the instruction's end: an optional
// operand follows.
inline bool has_operand(const Vm& vm) { return vm.pos < vm.insn_end; }

// Moves the position past the 4-byte instruction header.
inline void skip_header(Vm& vm) { vm.pos = vm.insn_start + 4; }

}  // namespace nuvra
