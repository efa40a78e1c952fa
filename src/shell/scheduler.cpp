#include "shell/scheduler.h"
#include "core/virtual_keys.h"

#include "graphics/gradual.h"
#include "graphics/palette.h"
#include "runtime.h"
#include "shell/subsystem_hooks.h"
#include "vm/dispatch.h"
#include "vm/events.h"

#include <array>

namespace nuvra {
namespace {

// Virtual-key codes that the release waits watch besides the buttons.
// How far ahead a _wait_until target may lie before the last stretch is
// busy-waited.
constexpr int32_t kBusyWaitWindowMs = 1000;

bool stopped(const Runtime& rt) { return rt.shell.closing == 1 || rt.shell.quit; }

bool any_button_down(Runtime& rt) {
  return rt.host.key_down(kVkLButton) || rt.host.key_down(kVkRButton) || rt.host.key_down(kVkMButton);
}

// Modes 13 and 14: the tick that first sees everything up sets bit 0, the
// next one ends the wait.
void serve_release(Runtime& rt) {
  Shell& s = rt.shell;
  const bool seen_up = (s.release_wait & 1) != 0;
  s.release_wait = (s.release_wait << 1) & 3;
  if (seen_up) {
    pop_wait(s);
  } else if (!release_keys_down(rt)) {
    s.release_wait |= 1;
  }
}

// Modes 8 and 16: a button held down ends the wait and waits for its release.
void end_on_button(Runtime& rt, bool already_ended) {
  Shell& s = rt.shell;
  if (!rt.gfx.pointer.application_active || !any_button_down(rt)) return;
  // One wait ends once, even when the media stopped in the same tick.
  if (!already_ended) pop_wait(s);
  push_wait(s, wait::kReleaseWorking);
}

// The entries an event pushed above the wait being served, taken off the
// stack while that wait's own work runs.
struct Lifted {
  std::array<int32_t, kWaitStackSize> entries{};
  int count = 0;
};

Lifted lift_above(Shell& s, int depth) {
  Lifted l;
  while (s.waits.top > depth && l.count < kWaitStackSize) {
    l.entries[size_t(l.count++)] = s.waits.entries[size_t(s.waits.top)];
    pop_wait(s);
  }
  return l;
}

void put_back(Shell& s, const Lifted& l) {
  for (int i = l.count - 1; i >= 0; --i) push_wait(s, l.entries[size_t(i)]);
}

// The work of a wait after the tick work, with that wait on top. `lifted`:
// an event has been started above it, and runs first. False when the timer
// message must return at once.
bool serve_wait_work(Runtime& rt, int32_t mode, bool lifted) {
  Shell& s = rt.shell;
  switch (mode) {
    case wait::kGradualCopy: gradual_copy_step(rt); break;
    case wait::kGradualCopy2: gradual_copy2_step(rt); break;
    case wait::kDeadline:
      if (rt.host.now_ms() >= s.deadline) pop_wait(s);
      break;
    case wait::kTyping:
      switch (message_tick(rt)) {
        case 0: pop_wait(s); break;
        case 2:
          push_wait(s, wait::kClickWait);
          wait_indicator_start(rt);
          break;
        case 3:
          s.deadline += rt.host.now_ms();
          push_wait(s, wait::kDeadline);
          break;
        default: break;
      }
      break;
    case wait::kMediaOrButton: {
      const bool ended = media_player_stopped(rt);
      if (ended) pop_wait(s);
      end_on_button(rt, ended);
      break;
    }
    case wait::kUntil: {
      const uint32_t target = s.wait_until_target;
      if (int32_t(target - rt.host.now_ms()) > kBusyWaitWindowMs) break;
      rt.host.busy_wait_until(target);
      pop_wait(s);
      // The script goes on in this tick (after the event, if one started).
      if (!lifted) return run_slice(rt) >= 0;
      break;
    }
    case wait::kMidiCd:
      if (midi_cd_stopped(rt)) pop_wait(s);
      break;
    case wait::kMeteredCopy: {
      const int r = metered_copy_step(rt);
      if (r == 1) {
        if (metered_copy_cancelled(rt)) return false;
        set_metered_copy_result(rt, 1);
        pop_wait(s);
      } else if (r == 0) {
        if (!metered_copy_cancelled(rt)) set_metered_copy_result(rt, 0);
        pop_wait(s);
      }
      break;
    }
    case wait::kReleaseWorking: serve_release(rt); break;
    case wait::kMedia:
      if (media_player_stopped(rt)) pop_wait(s);
      break;
    case wait::kMovieOrButton: {
      const bool ended = movie_stopped(rt);
      if (ended) pop_wait(s);
      end_on_button(rt, ended);
      break;
    }
    case wait::kMovie:
      if (movie_stopped(rt)) pop_wait(s);
      break;
    default:  // 7 and 9 end by input; other values have tick work only
      break;
  }
  return true;
}

// Serves the current wait mode once; false when the timer message must
// return at once (halted, shut down, or the metered copy asks for it).
bool serve_wait_mode(Runtime& rt) {
  Shell& s = rt.shell;
  const int32_t mode = wait_mode(s);
  if (mode == wait::kHalted) return false;
  if (mode == wait::kRelease) {
    serve_release(rt);
    return true;
  }
  if (mode == wait::kClickWait) {
    if (message_no_wait(rt)) {
      pop_wait(s);
      wait_indicator_end(rt);
      if (message_page_full(rt)) message_new_page(rt);
    }
    if (!tick_work(rt)) return false;
    message_guard_refresh(rt);
    return !stopped(rt);
  }
  const int depth = s.waits.top;
  if (!tick_work(rt)) return false;
  if (mode == wait::kRunning) return run_slice(rt) >= 0;
  // An event that the tick work started sits above the wait being served.
  // The wait's own work still runs in this tick, on the wait itself (so it
  // never ends the event's mode in place of its own), and the event's
  // entries go back on top: the handler runs first, and when it returns
  // the wait is found as its work left it.
  const Lifted lifted = lift_above(s, depth);
  const bool go_on = serve_wait_work(rt, mode, lifted.count > 0);
  put_back(s, lifted);
  return go_on && !stopped(rt);
}

}  // namespace

bool release_keys_down(Runtime& rt) {
  host::Host& h = rt.host;
  const Shell& s = rt.shell;
  for (int vk : {kVkReturn, kVkSpace, kVkEscape, kVkControl, kVkNumpad0})
    if (h.key_down(vk)) return true;
  return h.key_down(s.primary_button) || h.key_down(s.secondary_button) || h.key_down(kVkMButton);
}

void wait_for_release(Runtime& rt, int32_t mode) {
  rt.shell.release_wait = 0;
  push_wait(rt.shell, mode);
}

int tick_work(Runtime& rt) {
  if (!timer_event_tick(rt)) return 0;
  volume_tick(rt);
  transition_step(rt);
  animation_tick(rt);
  palette_tick(rt);
  return stopped(rt) ? 0 : 1;
}

void on_tick(Runtime& rt) {
  Shell& s = rt.shell;
  if (stopped(rt)) return;
  const uint32_t started = rt.host.now_ms();
  for (int round = 1;; ++round) {
    serve_palette_apply_request(rt);  // asked for by a resize
    if (!serve_wait_mode(rt) || stopped(rt)) return;
    if (wait_mode(s) != wait::kRunning || rt.vm.pending_events + int32_t(s.continuous_run) <= 0) return;
    if (round >= kMaxSlicesPerTimerMessage || rt.host.now_ms() - started >= kTickPeriodMs) return;
  }
}

}  // namespace nuvra
