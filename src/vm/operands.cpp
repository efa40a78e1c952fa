#include "vm/operands.h"

#include "core/bytes.h"

namespace nuvra {

bool enter_instruction(Vm& vm, uint32_t offset) {
  if (!vm.code || offset > vm.code_size || vm.code_size - offset < 4) return false;
  const uint8_t* p = vm.code + offset;
  uint16_t length = load_u16(p + 2);
  if (length < 4 || length > vm.code_size - offset) return false;
  vm.opcode = load_u16(p);
  vm.length = length;
  vm.insn_start = offset;
  vm.insn_end = offset + length;
  vm.pos = offset;
  return true;
}

namespace {

// The stacks keep entry 0 as the empty bottom (0, not a variable): pushing
// writes entry 1 first. A push beyond the last entry is dropped and a pop
// below the bottom stays at the bottom, so a malformed expression computes
// some number but never leaves the stacks. Kept out of line so that the
// one-code operands below pay for no register saving.
[[gnu::noinline]] EvalResult evaluate_stacks(Vm& vm) {
  int32_t* val = vm.value_stack.data();
  int32_t* idx = vm.index_stack.data();
  const uint8_t* code = vm.code;
  uint32_t p = vm.pos;
  const uint32_t end = vm.insn_end;
  int sp = 0;
  val[0] = 0;
  idx[0] = -1;
  IntVars& vars = vm.vars;

  auto push = [&](int32_t v, int32_t i) {
    if (sp < kEvalStackSize - 1) ++sp;
    val[sp] = v;
    idx[sp] = i;
  };
  // Replaces below with r and pops the top.
  auto binary = [&](int32_t r) {
    sp = sp > 0 ? sp - 1 : 0;
    val[sp] = r;
    idx[sp] = -1;
  };

  for (;;) {
    if (p >= end) {
      vm.damaged = true;
      vm.pos = end;
      return {0, -1};
    }
    const uint8_t c = code[p++];
    const int32_t top = val[sp];
    const int32_t below = val[sp > 0 ? sp - 1 : 0];
    switch (c) {
      case 0x00:
        vm.pos = p;
        return {val[sp], idx[sp]};
      case 0x01:
      case 0x02: {
        if (end - p < 4) {
          vm.damaged = true;
          vm.pos = end;
          return {0, -1};
        }
        int32_t n = load_i32(code + p);
        p += 4;
        if (c == 0x01)
          push(n, -1);
        else
          push(vars.get(n), n);
        break;
      }
      case 0x82: idx[sp] = -1; break;
      case 0x83: val[sp] = int32_t(0u - uint32_t(top)); idx[sp] = -1; break;
      case 0x84: val[sp] = ~top; idx[sp] = -1; break;
      case 0x85: val[sp] = top == 0; idx[sp] = -1; break;
      case 0x86: val[sp] = idx[sp]; idx[sp] = -1; break;
      case 0x87: val[sp] = vars.get(top); idx[sp] = top; break;
      case 0x88: binary(int32_t(uint32_t(below) * uint32_t(top))); break;
      // Division by zero gives 0, as the division opcodes do; the one
      // overflowing quotient (-2^31 / -1) wraps to -2^31 with remainder 0.
      case 0x89:
        binary(top == 0 ? 0 : (top == -1 ? int32_t(0u - uint32_t(below)) : below / top));
        break;
      case 0x8A: binary(top == 0 || top == -1 ? 0 : below % top); break;
      case 0x8B: binary(int32_t(uint32_t(below) + uint32_t(top))); break;
      case 0x8C: binary(int32_t(uint32_t(below) - uint32_t(top))); break;
      case 0x8D: binary(int32_t(uint32_t(below) << (top & 31))); break;
      case 0x8E: binary(below >> (top & 31)); break;
      case 0x8F: binary(below >= top); break;
      case 0x90: binary(below > top); break;
      case 0x91: binary(below <= top); break;
      case 0x92: binary(below < top); break;
      case 0x93: binary(below == top); break;
      case 0x94: binary(below != top); break;
      case 0x95: binary(below & top); break;
      case 0x96: binary(below ^ top); break;
      case 0x97: binary(below | top); break;
      case 0x98: binary(below != 0 && top != 0); break;
      case 0x99: binary(below != 0 || top != 0); break;
      case 0x9B:
        vars.set(idx[sp > 0 ? sp - 1 : 0], top);
        binary(top);
        break;
      default: break;  // every other code is a no-operation
    }
  }
}

}  // namespace

EvalResult evaluate(Vm& vm) {
  const uint8_t* code = vm.code;
  const uint32_t p = vm.pos;
  const uint32_t end = vm.insn_end;
  // Most operands are a single constant or variable and the closing 00:
  // answered directly, leaving the stacks as the general loop would.
  if (p < end && end - p >= 6 && (code[p] == 0x01 || code[p] == 0x02) && code[p + 5] == 0x00) {
    const int32_t n = load_i32(code + p + 1);
    const bool is_var = code[p] == 0x02;
    const int32_t v = is_var ? vm.vars.get(n) : n;
    const int32_t i = is_var ? n : -1;
    vm.value_stack[0] = 0;
    vm.index_stack[0] = -1;
    vm.value_stack[1] = v;
    vm.index_stack[1] = i;
    vm.pos = p + 6;
    return {v, i};
  }
  return evaluate_stacks(vm);
}

std::string_view read_string(Vm& vm) {
  const char* start = reinterpret_cast<const char*>(vm.code) + vm.pos;
  uint32_t p = vm.pos;
  while (p < vm.insn_end && vm.code[p] != 0) ++p;
  if (p >= vm.insn_end) {
    vm.damaged = true;
    vm.pos = vm.insn_end;
    return {};
  }
  std::string_view s(start, p - vm.pos);
  vm.pos = p + 1;
  return s;
}

void write_label(Vm& vm, uint32_t value) {
  if (!take_operand_bytes(vm, 4)) return;
  store_u32(vm.code + vm.pos, value);
  vm.pos += 4;
}

void write_byte(Vm& vm, uint8_t value) {
  if (!take_operand_bytes(vm, 1)) return;
  vm.code[vm.pos++] = value;
}

}  // namespace nuvra
