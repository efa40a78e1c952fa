#include "vm/control_flow.h"

#include "core/bytes.h"
#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "vm/operands.h"

namespace nuvra {
namespace {

// The last instruction of every image; every scan stops at it.
constexpr uint16_t kImageEnd = 0x001;

constexpr uint16_t kSwitch = 0x21d, kEndSwitch = 0x21e, kCase = 0x21f, kDefault = 0x220;
constexpr uint16_t kWhile = 0x222, kWhile2 = 0x223, kEndWhile = 0x224;
constexpr uint16_t kDo = 0x225, kLoop = 0x226, kLoop2 = 0x227;
constexpr uint16_t kIf = 0x228, kIf2 = 0x229, kElse = 0x22a, kElseIf = 0x22b, kElseIf2 = 0x22c,
                   kEndIf = 0x22d;
constexpr uint16_t kFor = 0x22e, kEndFor = 0x22f;
constexpr uint16_t kMark = 0x245;

// Sets of the statement opcodes 0x200-0x23f, one bit each.
using OpSet = uint64_t;
constexpr OpSet bit(uint16_t op) { return OpSet(1) << (op - 0x200); }
constexpr bool in(OpSet set, uint16_t op) {
  return uint16_t(op - 0x200) < 64 && ((set >> (op - 0x200)) & 1);
}

// The header of the instruction at q, when it lies inside the image with a
// length that keeps it there.
struct Header {
  uint16_t op = 0;
  uint16_t len = 0;
};
bool header_at(const Vm& vm, uint32_t q, Header& h) {
  if (q > vm.code_size || vm.code_size - q < 4) return false;
  h.op = load_u16(vm.code + q);
  h.len = load_u16(vm.code + q + 2);
  return h.len >= 4 && h.len <= vm.code_size - q;
}

// Leaves what the scan saw last for the script viewer.
void note_scan(Vm& vm, int32_t depth, const Header& h) {
  vm.scan_depth = depth;
  vm.scan_opcode = h.op;
  vm.scan_length = h.len;
}

// Walks forward from q: an opcode in `raise` opens a nesting level, one in
// `ends` closes one or, at depth 0, is the match. Returns the match's
// offset, or -1 when the image ends first (its final instruction, its end
// or a length that leaves it).
int64_t find_end(Vm& vm, uint32_t q, OpSet raise, OpSet ends) {
  int32_t depth = 0;
  Header h;
  for (;;) {
    if (!header_at(vm, q, h) || h.op == kImageEnd) {
      note_scan(vm, depth, h);
      return -1;
    }
    if (in(ends, h.op)) {
      if (depth == 0) {
        note_scan(vm, depth, h);
        return q;
      }
      --depth;
    } else if (in(raise, h.op)) {
      ++depth;
    }
    q += h.len;
  }
}

uint32_t end_of(const Vm& vm, uint32_t q) { return q + load_u16(vm.code + q + 2); }

// Stores a patched field of the end statement at q: `size` bytes at offset
// `field` after its header. An end statement too short for its fields is a
// damaged image.
void patch(Vm& vm, uint32_t q, uint32_t field, uint32_t value, int size) {
  const uint32_t len = load_u16(vm.code + q + 2);
  if (len < 4 + field + uint32_t(size)) {
    vm.damaged = true;
    return;
  }
  uint8_t* p = vm.code + q + 4 + field;
  if (size == 4)
    store_u32(p, value);
  else
    p[0] = uint8_t(value);
}

// Evaluates the first value operand of the instruction at q (a case value,
// an elseif condition or a mark), which becomes the instruction in progress.
int32_t value_at(Vm& vm, uint32_t q) {
  if (!enter_instruction(vm, q)) {
    vm.damaged = true;
    return 0;
  }
  skip_header(vm);
  return read_value(vm);
}

int nesting_error(Runtime& rt, const char* utf8) {
  warning_box(rt, sjis::lit(utf8));
  shutdown_runtime(rt);
  return -1;
}

constexpr const char* kIfError = "if と endif の対応が異常です";
constexpr const char* kElseError = "elseif と endif の対応が異常です";
constexpr const char* kWhileError = "while と endwhile の対応が異常です";
constexpr const char* kDoError = "do と loop の対応が異常です";
constexpr const char* kForError = "for と endfor の対応が異常です";
constexpr const char* kSwitchError = "switch の nest が異常です";
constexpr const char* kCaseOutsideError = "switch を通過していないのに case があります";
constexpr const char* kCaseError = "endswitch と case の対応が異常です";
constexpr const char* kBreakError = "endswitch/endfor/endwhile と break の対応が異常です";

// Reached by falling out of a branch: continue after the matching endif.
int skip_to_endif(Runtime& rt, uint32_t from) {
  Vm& vm = rt.vm;
  const int64_t q = find_end(vm, from, bit(kIf) | bit(kIf2), bit(kEndIf));
  if (q < 0) return nesting_error(rt, kElseError);
  vm.pos = end_of(vm, uint32_t(q));
  return 0;
}

// Examines the case or default at s against the switch whose endswitch is
// at e, and the cases after it, as one search.
int switch_case(Runtime& rt, bool is_default) {
  Vm& vm = rt.vm;
  uint32_t s = vm.insn_start;
  const int64_t found = find_end(vm, vm.insn_end, bit(kSwitch), bit(kEndSwitch));
  if (found < 0) return nesting_error(rt, kSwitchError);
  const uint32_t e = uint32_t(found);
  if (load_u16(vm.code + e + 2) < 4 + 5) {
    vm.damaged = true;
    return 0;
  }
  const int32_t value = load_i32(vm.code + e + 4);
  const uint8_t state = vm.code[e + 8];
  if (state == 0) return nesting_error(rt, kCaseOutsideError);

  for (;;) {
    bool match = is_default || state == 2;
    if (!match) {
      match = value_at(vm, s) == value;
      if (vm.damaged) return 0;
    }
    if (match) {
      vm.code[e + 8] = 2;
      vm.pos = end_of(vm, s);
      return 0;
    }
    // On to the next case or default of this switch, or its endswitch.
    uint32_t q = end_of(vm, s);
    int32_t depth = 0;
    Header h;
    for (;;) {
      if (!header_at(vm, q, h) || h.op == kImageEnd) {
        note_scan(vm, depth, h);
        return nesting_error(rt, kCaseError);
      }
      if (depth == 0 && (h.op == kCase || h.op == kDefault)) break;
      if (h.op == kEndSwitch) {
        if (depth == 0) {
          note_scan(vm, depth, h);
          vm.pos = q;  // the endswitch runs next and resets its fields
          return 0;
        }
        --depth;
      } else if (h.op == kSwitch) {
        ++depth;
      }
      q += h.len;
    }
    s = q;
    is_default = h.op == kDefault;
  }
}

bool loop_runs(int32_t v, int32_t limit, int32_t step) { return step >= 0 ? v <= limit : v >= limit; }

}  // namespace

bool table_label(const Vm& vm, int32_t n, uint32_t& label) {
  if (n < 0 || vm.pos > vm.insn_end) return false;
  const uint64_t at = uint64_t(n) * 4;
  if (at + 4 > vm.insn_end - vm.pos) return false;
  label = load_u32(vm.code + vm.pos + at);
  return true;
}

// --- if / elseif / else / endif ---------------------------------------------

int op_if(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const int32_t c = read_value(vm);
  if (vm.damaged) return 0;
  if (c != 0) {
    vm.pos = end;
    return 0;
  }
  // The if-scan: the first else, the first elseif whose condition holds,
  // or the endif of this if, skipping nested ifs whole.
  uint32_t q = end;
  int32_t depth = 0;
  Header h;
  for (;;) {
    if (!header_at(vm, q, h) || h.op == kImageEnd) {
      note_scan(vm, depth, h);
      return nesting_error(rt, kIfError);
    }
    if (depth == 0) {
      if (h.op == kEndIf || h.op == kElse) {
        note_scan(vm, depth, h);
        vm.pos = q + h.len;
        return 0;
      }
      if (h.op == kElseIf || h.op == kElseIf2) {
        const int32_t cond = value_at(vm, q);
        if (vm.damaged) return 0;
        if (cond != 0) {
          note_scan(vm, depth, h);
          vm.pos = q + h.len;
          return 0;
        }
      }
    }
    if (h.op == kIf || h.op == kIf2)
      ++depth;
    else if (h.op == kEndIf)
      --depth;
    q += h.len;
  }
}

int op_elseif(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  read_value(vm);  // evaluated for its side effects only
  if (vm.damaged) return 0;
  return skip_to_endif(rt, end);
}

int op_else(Runtime& rt) { return skip_to_endif(rt, rt.vm.insn_end); }

int op_endif(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

// --- while / endwhile ---------------------------------------------------------

int op_while(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t start = vm.insn_start, end = vm.insn_end;
  skip_header(vm);
  const int32_t c = read_value(vm);
  if (vm.damaged) return 0;
  const int64_t q = find_end(vm, end, bit(kWhile) | bit(kWhile2), bit(kEndWhile));
  if (q < 0) return nesting_error(rt, kWhileError);
  if (c != 0) {
    patch(vm, uint32_t(q), 0, start, 4);
    vm.pos = end;
  } else {
    vm.pos = end_of(vm, uint32_t(q));
  }
  return 0;
}

int op_endwhile(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t back = read_word(vm);
  if (!vm.damaged) vm.pos = back;
  return 0;
}

// --- do / loop ------------------------------------------------------------------

int op_do(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  const int64_t q = find_end(vm, end, bit(kDo), bit(kLoop) | bit(kLoop2));
  if (q < 0) return nesting_error(rt, kDoError);
  patch(vm, uint32_t(q), 0, end, 4);
  vm.pos = end;
  return 0;
}

int op_loop(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const uint32_t back = read_word(vm);
  const int32_t c = read_value(vm);
  if (!vm.damaged) vm.pos = c != 0 ? back : end;
  return 0;
}

// --- for / endfor -----------------------------------------------------------------

int op_for(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t init = read_value(vm);
  const int32_t limit = read_value(vm);
  const int32_t step = read_value(vm);
  if (vm.damaged) return 0;
  vm.vars.set(v, init);
  const int64_t q = find_end(vm, end, bit(kFor), bit(kEndFor));
  if (q < 0) return nesting_error(rt, kForError);
  if (loop_runs(init, limit, step)) {
    patch(vm, uint32_t(q), 0, end, 4);
    patch(vm, uint32_t(q), 4, uint32_t(v), 4);
    patch(vm, uint32_t(q), 8, uint32_t(limit), 4);
    patch(vm, uint32_t(q), 12, uint32_t(step), 4);
    vm.pos = end;
  } else {
    vm.pos = end_of(vm, uint32_t(q));
  }
  return 0;
}

int op_endfor(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  // The four fields the for statement patched: body, variable, limit, step.
  if (!take_operand_bytes(vm, 16)) return 0;
  const uint8_t* f = vm.code + vm.pos;
  const uint32_t body = load_u32(f);
  const int32_t v = load_i32(f + 4);
  const int32_t limit = load_i32(f + 8);
  const int32_t step = load_i32(f + 12);
  vm.pos += 16;
  const int32_t next = int32_t(uint32_t(vm.vars.get(v)) + uint32_t(step));
  if (loop_runs(next, limit, step)) {
    vm.vars.set(v, next);
    vm.pos = body;
  } else {
    // The variable keeps the last value for which the body ran.
    vm.vars.set(v, int32_t(uint32_t(next) - uint32_t(step)));
    vm.pos = end;
  }
  return 0;
}

// --- switch / case / default / endswitch / break ------------------------------------

int op_switch(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const int32_t s = read_value(vm);
  if (vm.damaged) return 0;
  const int64_t q = find_end(vm, end, bit(kSwitch), bit(kEndSwitch));
  if (q < 0) return nesting_error(rt, kSwitchError);
  patch(vm, uint32_t(q), 0, uint32_t(s), 4);
  patch(vm, uint32_t(q), 4, 1, 1);
  vm.pos = end;
  return 0;
}

int op_case(Runtime& rt) { return switch_case(rt, false); }
int op_default_case(Runtime& rt) { return switch_case(rt, true); }

int op_endswitch(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  write_label(vm, 0);
  write_byte(vm, 0);
  vm.pos = vm.insn_end;
  return 0;
}

int op_break(Runtime& rt) {
  Vm& vm = rt.vm;
  constexpr OpSet kStarts = bit(kSwitch) | bit(kWhile) | bit(kWhile2) | bit(kDo) | bit(kFor);
  constexpr OpSet kEnds = bit(kEndSwitch) | bit(kEndWhile) | bit(kLoop) | bit(kLoop2) | bit(kEndFor);
  const int64_t q = find_end(vm, vm.insn_end, kStarts, kEnds);
  if (q < 0) return nesting_error(rt, kBreakError);
  vm.pos = end_of(vm, uint32_t(q));
  return 0;
}

// --- Jumps and marks ---------------------------------------------------------------

int op_goto(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t to = read_label(vm);
  if (!vm.damaged) vm.pos = to;
  return 0;
}

int op_goto_if(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const uint32_t to = read_label(vm);
  const int32_t c = read_value(vm);
  if (!vm.damaged) vm.pos = c != 0 ? to : end;
  return 0;
}

int op_goto_unless(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const uint32_t to = read_label(vm);
  const int32_t c = read_value(vm);
  if (!vm.damaged) vm.pos = c == 0 ? to : end;
  return 0;
}

int op_goto_pos(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t p = read_value(vm);
  if (!vm.damaged) vm.pos = uint32_t(p);
  return 0;
}

// A number outside the table goes on with the next instruction.
int op_goto_table(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  uint32_t to;
  vm.pos = table_label(vm, n, to) ? to : end;
  return 0;
}

int op_get_label(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const uint32_t label = read_label(vm);
  if (!vm.damaged) vm.vars.set(v, int32_t(label));
  vm.pos = vm.insn_end;
  return 0;
}

int op_mark(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  read_value(vm);
  vm.pos = vm.insn_end;
  return 0;
}

int op_eval(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  while (has_operand(vm) && !vm.damaged) read_value(vm);
  vm.pos = vm.insn_end;
  return 0;
}

// v := the position of the first mark after this statement whose value is
// m (the marks are evaluated on the way), or -1 when the image ends first.
int op_find_mark(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t m = read_value(vm);
  if (vm.damaged) return 0;
  int32_t found = -1;
  Header h;
  for (uint32_t q = end; header_at(vm, q, h) && h.op != kImageEnd; q += h.len) {
    if (h.op != kMark) continue;
    const int32_t k = value_at(vm, q);
    if (vm.damaged) return 0;
    if (k == m) {
      found = int32_t(q);
      break;
    }
  }
  vm.vars.set(v, found);
  vm.pos = end;
  return 0;
}

}  // namespace nuvra
