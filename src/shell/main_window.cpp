#include "shell/main_window.h"

#include "runtime.h"
#include "shell/startup.h"
#include "vm/dispatch.h"

namespace nuvra {

int tick_work(Runtime&) {
  // Timer event, volume fades, transitions, animations and the palette fade
  // join here as their subsystems land.
  return 1;
}

void on_tick(Runtime& rt) {
  if (rt.shell.closing == 1 || rt.shell.quit) return;
  for (;;) {
    const int32_t mode = wait_mode(rt.shell);
    if (mode == 1) return;
    if (!tick_work(rt)) return;
    if (mode == 0 && run_slice(rt) < 0) return;
    if (rt.shell.quit) return;
    if (wait_mode(rt.shell) != 0 || rt.vm.pending_events + int32_t(rt.shell.continuous_run) <= 0)
      return;
  }
}

void dispatch_event(Runtime& rt, const host::Event& e) {
  using host::EventKind;
  switch (e.kind) {
    case EventKind::kTick:
      on_tick(rt);
      break;
    case EventKind::kHostStop:
      if (rt.shell.end_reason == EndReason::kNone) rt.shell.end_reason = EndReason::kMaxTicks;
      shutdown_runtime(rt);
      break;
    default:
      break;
  }
}

}  // namespace nuvra
