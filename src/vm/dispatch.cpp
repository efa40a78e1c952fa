/*
 * Runs the script image one instruction at a time through a table of handlers, which
 * fill_opcode_table must build before run_slice indexes it. For each instruction the loop checks
 * the header, records its bounds in Vm and calls the handler, which reads its operands and sets
 * vm.pos to where execution goes on. Handlers report through their result and through vm.damaged,
 * which the loop turns into a message and a shutdown.
 */
#include "vm/dispatch.h"

#include "core/bytes.h"
#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "vm/operands.h"

#include <string>

namespace nuvra {
namespace {

constexpr uint16_t kFirstLibrary = 0x0e0;
constexpr uint16_t kLastLibrary = 0x0e7;

// The index is unchecked, so op must lie in 0x0e0-0x0e7; 0x0e2 gives entry 2.
const char* library_name(uint16_t op) {
  static constexpr const char* kNames[8] = {"icon lib",     "mixer lib",        "system status lib",
                                            "file/time lib", "cdda/avi lib",    "system/mouse lib",
                                            "system/mouse lib", "mes lib"};
  return kNames[op - kFirstLibrary];
}

// The virtual address at which script images are reported: the runtime
// shows a position as its offset in the image.
constexpr int32_t kImageBaseAddress = 0;

// A damaged image stops the runtime: its header or length leaves the image,
// or an operand runs past its instruction.
int stop_on_damage(Runtime& rt, uint32_t offset) {
  std::string msg = sjis::lit("スクリプトが壊れています(") + std::to_string(int32_t(offset)) + ")";
  warning_box(rt, msg);
  shutdown_runtime(rt);
  return -1;
}

// enter_instruction, inlined into the slice loop: the same checks and the
// same machine state.
inline bool enter_here(Vm& vm, uint32_t offset) {
  const uint32_t size = vm.code_size;
  // Testing offset > size first keeps the unsigned subtraction from wrapping.
  if (!vm.code || offset > size || size - offset < 4) return false;
  const uint8_t* p = vm.code + offset;
  const uint16_t length = load_u16(p + 2);
  // The length includes the 4-byte header. A length of 0 would leave the loop on the same
  // instruction forever.
  if (length < 4 || length > size - offset) return false;
  vm.opcode = load_u16(p);
  vm.length = length;
  vm.insn_start = offset;
  vm.insn_end = offset + length;
  vm.pos = offset;
  return true;
}

}  // namespace

int op_default(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t start = vm.insn_start;
  const uint32_t end = vm.insn_end;
  std::string msg = sjis::lit("未定義命令です(") + std::to_string(int32_t(kImageBaseAddress + start)) + ")";
  warning_box(rt, msg);
  vm.pos = end;
  return 0;
}

int op_reserved(Runtime& rt) {
  const uint32_t end = rt.vm.insn_end;
  warning_box(rt, sjis::lit("未定義命令です"));
  rt.vm.pos = end;
  return 0;
}

int op_library(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint16_t family = vm.opcode;
  // Kept apart from insn_end so that the end of the whole library instruction stays at hand for
  // its members.
  vm.lib_end = vm.insn_end;
  skip_header(vm);
  const uint8_t sub = read_byte(vm);
  if (vm.damaged) return 0;
  Handler h = vm.library_members[family - kFirstLibrary][sub];
  if (h) return h(rt);
  const uint32_t end = vm.lib_end;
  warning_box(rt, std::string(library_name(family)) + sjis::lit(":未定義命令です"));
  vm.pos = end;
  return 0;
}

// Later steps overwrite earlier ones: defaults, then the catalogue, then op_library and
// op_reserved, which win over catalogue entries in their ranges. A library member left null is
// reported by op_library when it is called.
void fill_opcode_table(Vm& vm) {
  vm.opcodes.fill(op_default);
  for (auto& family : vm.library_members) family.fill(nullptr);
  for (const OpcodeInfo& op : opcode_catalogue())
    if (op.code < kOpcodeCount && op.handler) vm.opcodes[op.code] = op.handler;
  for (uint16_t op = kFirstLibrary; op <= kLastLibrary; ++op) vm.opcodes[op] = op_library;
  for (const SubOpcodeInfo& sub : sub_opcode_catalogue()) {
    if (sub.family >= kFirstLibrary && sub.family <= kLastLibrary && sub.sub < 256)
      vm.library_members[sub.family - kFirstLibrary][sub.sub] = sub.handler;
  }
  for (uint16_t op = 0x303; op <= 0x31f; ++op) vm.opcodes[op] = op_reserved;
}

int run_slice(Runtime& rt) {
  Vm& vm = rt.vm;
  host::Host& host = rt.host;
  const uint32_t deadline = host.now_ms() + kSliceMs;
  uint32_t progress = 0;
  for (;;) {
    const uint32_t at = vm.pos;
    if (!enter_here(vm, at)) return stop_on_damage(rt, at);
    int result;
    // An opcode beyond the table is stepped over without a message and doesn't lower
    // pending_events.
    if (vm.opcode >= kOpcodeCount) {
      vm.pos = vm.insn_end;
      result = 0;
    } else {
      result = vm.opcodes[vm.opcode](rt);
      if (vm.pending_events > 0) --vm.pending_events;
    }
    // Tested before the damage flag, because a handler that returns a negative value has already
    // dealt with the shutdown.
    if (result < 0) return -1;
    if (vm.damaged) {
      vm.damaged = false;
      return stop_on_damage(rt, at);
    }
    // vm.pos is already set, so the next slice resumes there.
    if (result == 1) return 0;
    if (++progress == host::Host::kProgressInterval) {
      progress = 0;
      host.slice_progress();
    }
    // The time is read after every instruction, from the host's clock word.
    if (!(host.fast_now_ms() < deadline)) return 0;
  }
}

}  // namespace nuvra
