/*
 * Runs the script's calls: subroutines inside an image, parameter calls, nested script files,
 * libraries lent to a level, and the switch to another main script. Call handlers read their
 * target first, give up when vm.damaged is set, and only then push a return position and move
 * vm.pos. Calls inside an image and calls into another level share one SocStack, so op_return and
 * end_level must each meet the push that belongs to them. A stored position is an offset into the
 * image that was current at the push, which is why end_level selects the lower level before it
 * continues there.
 */
#include "vm/calls.h"

#include "core/bytes.h"
#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/expand.h"
#include "storage/load_compressed.h"
#include "vm/events.h"
#include "vm/loader.h"
#include "vm/operands.h"
#include "vm/soc_stack.h"

#include <string>

namespace nuvra {
namespace {

// op_call expects this number in the low 16 bits of the instruction header embedded after its own.
constexpr uint16_t kCallEndOpcode = 0x0e9;

// Gives -1 so that a handler can report, shut down and stop the slice loop in one return
// statement.
int fatal(Runtime& rt, std::string_view text) {
  warning_box(rt, text);
  shutdown_runtime(rt);
  return -1;
}

int fatal_pair(Runtime& rt, std::string_view first, std::string_view second) {
  warning_box_pair(rt, first, second);
  shutdown_runtime(rt);
  return -1;
}

int stack_too_small(Runtime& rt) { return fatal(rt, sjis::lit("gosub text の stack が足りません")); }

std::string expand_name(const Runtime& rt, std::string_view raw) {
  return expand_script_string(rt.vm, raw, kExpandNames, kFileNameSize);
}

// Marks the instruction damaged: the slice loop stops the runtime.
int damaged(Vm& vm) {
  // The result is 0, not -1: the flag carries the failure, and the position moves to the
  // instruction's end so that nothing more is read from it.
  vm.damaged = true;
  vm.pos = vm.insn_end;
  return 0;
}

// Label number n of the table that starts at the read position and runs to
// the instruction's end. A number outside the table leaves the image
// damaged (false).
bool table_label(Vm& vm, int32_t n, uint32_t& out) {
  // Entries are 4 bytes and a partial one at the end does not count: with 10 bytes left, only
  // numbers 0 and 1 are accepted. Negative n and a base past the end are ruled out first, because
  // the subtraction and the cast are unsigned and would turn them into huge values.
  const uint32_t base = vm.pos;
  if (n < 0 || base > vm.insn_end || (vm.insn_end - base) / 4 <= uint32_t(n)) {
    damaged(vm);
    return false;
  }
  out = load_u32(vm.code + base + 4 * uint32_t(n));
  vm.pos = vm.insn_end;
  return true;
}

// The NUL-terminated text at `pos` of the current image; false when it
// does not end inside the image.
bool text_at(const Vm& vm, uint32_t pos, std::string& out) {
  // The scan is bounded by the whole image, not the instruction, since the text may lie anywhere
  // in it. On failure `out` keeps its old content.
  if (pos >= vm.code_size) return false;
  const uint8_t* p = vm.code + pos;
  const uint8_t* end = vm.code + vm.code_size;
  const uint8_t* q = p;
  while (q < end && *q != 0) ++q;
  if (q == end) return false;
  out.assign(reinterpret_cast<const char*>(p), size_t(q - p));
  return true;
}

// Library number check shared by the four library opcodes.
bool library_number_ok(Runtime& rt, int32_t n) {
  // When this gives false the runtime is already shut down, so the caller must return -1 and leave
  // the library slots alone.
  if (n >= 0 && n < kLibraries) return true;
  fatal(rt, sjis::lit("lib 番号が異常です(") + std::to_string(n) + ")");
  return false;
}

// A library's image, loaded as a level's would be.
std::shared_ptr<ScriptImage> load_library_image(Runtime& rt, std::string_view name) {
  // Shared ownership lets a nesting level go on running the image after its library slot is
  // emptied or reloaded.
  auto image = std::make_shared<ScriptImage>();
  if (!load_compressed(rt, name, image->bytes, kLoadCompressed)) return nullptr;
  return image;
}

// One parameter item: a tag byte, then a value (0) or a variable (1).
// Another tag cannot be read safely: the image is damaged (false).
bool read_item(Vm& vm, uint8_t& tag, EvalResult& r) {
  tag = read_byte(vm);
  if (vm.damaged) return false;
  if (tag > 1) {
    damaged(vm);
    return false;
  }
  // Both tags are followed by an expression in the same encoding; the tag only tells the caller
  // whether r.index may be used as a place to write to.
  r = evaluate(vm);
  return !vm.damaged;
}

}  // namespace

bool push_return(Runtime& rt, uint32_t pos) {
  // The stack holds signed numbers; pop_return casts back, so a position of 2^31 or more survives
  // the round trip.
  if (soc_push(rt.vm.soc, int32_t(pos))) return true;
  soc_stack_failed(rt);
  return false;
}

bool pop_return(Runtime& rt, uint32_t& pos) {
  int32_t v = 0;
  if (!soc_pop(rt.vm.soc, v)) {
    soc_stack_failed(rt);
    return false;
  }
  pos = uint32_t(v);
  return true;
}

// The level above is cleared and filled while the current one stays selected, so a failed load
// leaves the caller's level as it was. The return position is not handled here: the caller pushes
// it beforehand, and end_level later pops it.
EnterResult enter_level(Runtime& rt, std::string_view name) {
  Vm& vm = rt.vm;
  const int next = vm.level + 1;
  if (next >= kNestLevels) return EnterResult::kTooDeep;
  NestLevel& l = vm.levels[size_t(next)];
  l.clear();
  if (!load_script_image(rt, next, name)) {
    l.clear();
    return EnterResult::kLoadFailed;
  }
  ++l.generation;
  select_level(vm, next);
  vm.pos = 0;
  return EnterResult::kEntered;
}

// Level 0 holds the main script and has no caller, so ending it is fatal. The position is popped
// before the image is released; if the pop fails, the level is left in place.
int end_level(Runtime& rt) {
  Vm& vm = rt.vm;
  if (vm.level <= 0) return stack_too_small(rt);
  uint32_t pos = 0;
  if (!pop_return(rt, pos)) return -1;
  vm.levels[size_t(vm.level)].clear();
  select_level(vm, vm.level - 1);
  vm.pos = pos;
  return 0;
}

int load_base_script(Runtime& rt) {
  Vm& vm = rt.vm;
  // Owned images are freed; borrowed ones only go back to their library.
  for (auto& l : vm.levels) l.clear();
  // Level 0 is selected before the load, so the machine no longer stands on a nested level if
  // loading fails.
  select_level(vm, 0);
  vm.pos = 0;
  if (!load_script_image(rt, 0, vm.file_names[name_slot::kMainScript])) {
    fatal_pair(rt, vm.file_names[name_slot::kMainScript], sjis::lit("(so4 file) が読み込めません"));
    return 0;
  }
  ++vm.levels[0].generation;
  // Selected again because the first call ran while the level was still empty; now it has its new
  // image.
  select_level(vm, 0);
  vm.pos = 0;
  return 1;
}

// --- Calls within an image -------------------------------------------------

// Pushes the position after this statement and continues at target.
static int call_within_image(Runtime& rt, uint32_t target) {
  // Nothing is counted or moved unless the push succeeded. The target is not compared with the
  // image size here.
  Vm& vm = rt.vm;
  if (!push_return(rt, vm.insn_end)) return -1;
  ++vm.pending_events;
  vm.pos = target;
  return 0;
}

int op_gosub(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t target = read_label(vm);
  if (vm.damaged) return 0;
  return call_within_image(rt, target);
}

// The target is computed at run time instead of being a fixed label. A value stored by op_get_pos
// leads back to that op_get_pos statement itself, because it records the statement's start.
int op_gosub_pos(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t target = read_value(vm);
  if (vm.damaged) return 0;
  return call_within_image(rt, uint32_t(target));
}

int op_gosub_table(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  uint32_t target = 0;
  if (vm.damaged || !table_label(vm, n, target)) return 0;
  return call_within_image(rt, target);
}

// Stays on the current level, so it only undoes calls made within the same image; op_return_text
// is the counterpart that also lowers the level.
int op_return(Runtime& rt) {
  uint32_t pos = 0;
  if (!pop_return(rt, pos)) return -1;
  rt.vm.pos = pos;
  return 0;
}

int op_get_pos(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  vm.vars.set(v, int32_t(vm.insn_start));
  vm.pos = vm.insn_end;
  return 0;
}

// _call embeds a complete _call_end instruction right after its own header;
// both read the same operands: label, stack-pointer variable, frame size,
// then the parameter items.
int op_call(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t inner = read_word(vm);
  if (vm.damaged) return 0;
  // The embedded header must name _call_end and have a length 4 less than this one: a _call of 40
  // bytes needs 36 there. This matters because the return position pushed below points straight at
  // that header.
  if ((inner & 0xFFFF) != kCallEndOpcode || (inner >> 16) != uint32_t(vm.length - 4)) return damaged(vm);
  const uint32_t target = read_label(vm);
  const int32_t sp = read_variable(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  // Parameters go downwards from the variable that sp points to, and sp then drops by the frame
  // size. With sp 100, n 3 and three items, variables 100, 99 and 98 are filled and sp becomes 97.
  // The 64-bit slot can step below the smallest 32-bit number without overflowing.
  const int32_t d = vm.vars.get(sp);
  int64_t slot = d;
  while (has_operand(vm)) {
    uint8_t tag = 0;
    EvalResult r{};
    if (!read_item(vm, tag, r)) return 0;
    // A variable item passes the value of its variable, which is the
    // value the expression yields.
    vm.vars.set(slot--, r.value);
  }
  vm.vars.set(sp, int32_t(uint32_t(d) - uint32_t(n)));
  // Skips this instruction's 4-byte header, so that the return runs the embedded _call_end over
  // the same operands.
  if (!push_return(rt, vm.insn_start + 4)) return -1;
  ++vm.pending_events;
  vm.pos = target;
  return 0;
}

int op_call_end(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // The label is read only to step over it; the call has already been made.
  read_label(vm);
  const int32_t sp = read_variable(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  // b keeps the pointer from before the frame size is added back: with sp 97 and n 3, b is 97 and
  // sp returns to 100. Restoring sp first means that items using it are evaluated with the same
  // value as in op_call, provided the subroutine left sp unchanged.
  const int32_t b = vm.vars.get(sp);
  vm.vars.set(sp, int32_t(uint32_t(b) + uint32_t(n)));
  while (has_operand(vm)) {
    uint8_t tag = 0;
    EvalResult r{};
    if (!read_item(vm, tag, r)) return 0;
    // Value items have nowhere to write to; they are evaluated only to reach the next item.
    if (tag == 1) vm.vars.set(r.index, vm.vars.get(b));
  }
  vm.pos = vm.insn_end;
  return 0;
}

// --- Nested script files ---------------------------------------------------

int op_gosub_text(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const std::string raw(read_string(vm));
  if (vm.damaged) return 0;
  // Pushed before the level is raised, since end_level pops it when the nested file finishes.
  if (!push_return(rt, vm.insn_end)) return -1;
  vm.file_names[name_slot::kGosubText] = expand_name(rt, raw);
  const std::string name = vm.file_names[name_slot::kGosubText];
  switch (enter_level(rt, name)) {
    case EnterResult::kEntered: return 0;
    case EnterResult::kTooDeep:
      return fatal_pair(rt, raw, sjis::lit(" を呼び出しましたが gosub text の stack が足りません"));
    case EnterResult::kLoadFailed:
      return fatal_pair(rt, name, sjis::lit("(so4 file) を _gosub_text しようとしましたが読み込めません"));
  }
  return 0;
}

int op_gosub_text_table(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  uint32_t at = 0;
  if (vm.damaged || !table_label(vm, n, at)) return 0;
  std::string raw;
  // The label leads to text in the calling image, so it must be copied out before enter_level
  // selects another one.
  if (!text_at(vm, at, raw)) return damaged(vm);
  if (!push_return(rt, vm.insn_end)) return -1;
  vm.file_names[name_slot::kGosubText] = expand_name(rt, raw);
  const std::string name = vm.file_names[name_slot::kGosubText];
  switch (enter_level(rt, name)) {
    case EnterResult::kEntered: return 0;
    case EnterResult::kTooDeep: return stack_too_small(rt);
    case EnterResult::kLoadFailed: return fatal(rt, sjis::lit("so4 file が読み込めません"));
  }
  return 0;
}

int op_return_text(Runtime& rt) { return end_level(rt); }

int op_return_text_waits(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // The count has to be read before end_level, which releases the image holding this instruction.
  // Waits are popped only after the level has really ended, and the result 1 ends the slice.
  const int32_t k = read_value(vm);
  if (vm.damaged) return 0;
  if (end_level(rt) < 0) return -1;
  pop_waits(rt.shell, k);
  return 1;
}

int op_jump_file(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const std::string raw(read_string(vm));
  if (vm.damaged) return 0;
  reset_event_state(rt);
  // load_base_script takes its name from this slot, so it must be set first. No return position is
  // pushed: the jump does not come back.
  vm.file_names[name_slot::kMainScript] = expand_name(rt, raw);
  return load_base_script(rt) ? 0 : -1;
}

// --- Script libraries ------------------------------------------------------

int op_load_lib(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  const std::string raw(read_string(vm));
  if (vm.damaged) return 0;
  if (!library_number_ok(rt, n)) return -1;
  // The old library is dropped before loading, so a failed load leaves the slot empty, not holding
  // the previous image.
  vm.libraries[size_t(n)].reset();
  const std::string name = expand_name(rt, raw);
  auto image = load_library_image(rt, name);
  if (!image) return fatal(rt, name + sjis::lit(" がライブラリーとして読み込めません"));
  vm.libraries[size_t(n)] = std::move(image);
  vm.pos = vm.insn_end;
  return 0;
}

int op_free_lib(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  if (!library_number_ok(rt, n)) return -1;
  vm.libraries[size_t(n)].reset();
  vm.pos = vm.insn_end;
  return 0;
}

int op_is_lib(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  if (!library_number_ok(rt, n)) return -1;
  vm.vars.set(v, vm.libraries[size_t(n)] ? 1 : 0);
  vm.pos = vm.insn_end;
  return 0;
}

int op_gosub_lib(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  if (!library_number_ok(rt, n)) return -1;
  const int next = vm.level + 1;
  // Depth is checked before the push, so a call that is too deep leaves no return position behind.
  if (next >= kNestLevels) return stack_too_small(rt);
  if (!push_return(rt, vm.insn_end)) return -1;
  const std::shared_ptr<ScriptImage>& lib = vm.libraries[size_t(n)];
  if (!lib) return fatal(rt, sjis::lit("lib が登録されていません"));
  ++vm.pending_events;
  NestLevel& l = vm.levels[size_t(next)];
  l.clear();
  // The level takes its own share in the library and then points at it, so op_free_lib during the
  // call does not pull the running image away. The order matters: `image` is taken from `lent`.
  l.lent = lib;
  l.image = l.lent.get();
  select_level(vm, next);
  vm.pos = 0;
  return 0;
}

}  // namespace nuvra
