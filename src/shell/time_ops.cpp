/*
 * Handlers that delay the script, store time values in its variables or show a message box. A
 * handler skips the instruction header, reads its operands in their order and moves the position
 * to the instruction's end. A result of 1 goes with a wait just pushed on the shell's stack, while
 * 0 after a completed instruction lets the script go on.
 */
#include "shell/time_ops.h"

#include "runtime.h"
#include "shell/input.h"
#include "shell/scheduler.h"
#include "storage/expand.h"
#include "vm/operands.h"

#include <array>

namespace nuvra {
namespace {

// _wait_until busy-waits when its target is less than this far ahead.
constexpr int32_t kBusyWaitWindowMs = 1000;

int next(Vm& vm) {
  vm.pos = vm.insn_end;
  return 0;
}

}  // namespace

int op_wait(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t ms = read_value(vm);
  if (vm.damaged) return 0;
  next(vm);
  if (ms == 0) return 0;
  push_wait(rt.shell, wait::kDeadline);
  rt.shell.deadline = rt.host.now_ms() + uint32_t(ms);
  return 1;
}

int op_wait_until(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t t = uint32_t(read_value(vm));
  if (vm.damaged) return 0;
  next(vm);
  // The signed difference stays right when the 32-bit clock wraps: with now at 0xFFFFFFF0 and a
  // target of 5 it is 21. A target already past gives a negative value and takes this branch too.
  if (int32_t(t - rt.host.now_ms()) < kBusyWaitWindowMs) {
    rt.host.busy_wait_until(t);
    return 0;
  }
  rt.shell.wait_until_target = t;
  push_wait(rt.shell, wait::kUntil);
  return 1;
}

int op_spin_until(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t t = uint32_t(read_value(vm));
  if (vm.damaged) return 0;
  rt.host.busy_wait_until(t);
  return next(vm);
}

int op_get_time(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  vm.vars.set(v, int32_t(rt.host.now_ms()));
  return next(vm);
}

int op_get_zero(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  vm.vars.set(v, 0);
  return next(vm);
}

int op_get_local_time(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  std::array<int32_t, 8> v{};
  for (int32_t& i : v) i = read_variable(vm);
  // All eight targets are read before the clock is asked or a variable is set, so a damaged
  // instruction changes none of them.
  if (vm.damaged) return 0;
  const host::LocalTime t = rt.host.local_time();
  const std::array<int32_t, 8> values = {t.year, t.month, t.weekday, t.day, t.hour, t.minute, t.second, t.millis};
  for (size_t i = 0; i < v.size(); ++i) vm.vars.set(v[i], values[i]);
  return next(vm);
}

int op_message_box(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t style = read_value(vm);
  const std::string_view raw = read_string(vm);
  if (vm.damaged) return 0;
  host::MessageBoxRequest req;
  req.text_sjis = expand_script_string(vm, raw, kExpandNames);
  req.caption_sjis = rt.config.entry(cfg::kTitle);
  req.style = uint32_t(style);
  req.owned = rt.shell.main_window != 0;
  // The halted wait is on the stack only while the box is open; it is popped before
  // wait_for_release sets up the next one.
  push_wait(rt.shell, wait::kHalted);
  const int answer = rt.host.message_box(req);
  vm.vars.set(v, answer);
  pop_wait(rt.shell);
  const std::array<int, 1> primary = {rt.shell.primary_button};
  rt.host.busy_wait_keys_up(primary);
  flush_input(rt);
  // The script goes on in this slice; the ticks wait for the release.
  wait_for_release(rt, wait::kRelease);
  return next(vm);
}

}  // namespace nuvra
