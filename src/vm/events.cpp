/*
 * Lets menu, timer and key events interrupt the script and run a handler in it. A registration
 * names either a label in the current level's image or a script file, and is kept in vm.events
 * until something fires it. fire_event pushes the current position, moves execution to the handler
 * and pushes a wait; an event-return instruction later undoes both. The key functions first
 * consult a per-key rule to decide whether the event takes the input. Only a registration read
 * without damage is stored.
 */
#include "vm/events.h"

#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/expand.h"
#include "vm/calls.h"
#include "vm/operands.h"

#include <string>

namespace nuvra {
namespace {

// A handler that goes on with the next instruction.
int next(Vm& vm) {
  vm.pos = vm.insn_end;
  return 0;
}

// File-form registrations are kept, since they name a file and don't depend on a position in an
// image.
void switch_off_label_form(EventRegistration& r) {
  if (r.mode == kEventLabel) r.mode = kEventOff;
}

// A label-form registration made at the current level, against its image.
int register_label(Runtime& rt, EventRegistration& reg) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t handler = read_label(vm);
  if (vm.damaged) return 0;
  reg.mode = kEventLabel;
  reg.handler = handler;
  reg.level = vm.level;
  // The generation lets fire_event notice that the level has since been given another image, in
  // which the stored position would mean nothing.
  reg.generation = vm.levels[size_t(vm.level)].generation;
  vm.pos = vm.insn_end;
  return 0;
}

int register_file(Runtime& rt, EventRegistration& reg, int slot) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const std::string_view raw = read_string(vm);
  if (vm.damaged) return 0;
  // The name is expanded now, at registration; fire_event later uses the stored result as it is.
  vm.file_names[size_t(slot)] = expand_script_string(vm, raw, kExpandNames, kFileNameSize);
  reg.mode = kEventFile;
  vm.pos = vm.insn_end;
  return 0;
}

int fatal(Runtime& rt, std::string_view text) {
  warning_box(rt, text);
  shutdown_runtime(rt);
  return kEventFatal;
}

void restart_timer_countdown(EventSwitches& e) {
  // With an interval of 3 the countdown starts at 4, four ticks bring it to 0 and the fifth fires.
  // An interval of -1 gives 0 and fires on every tick. The unsigned sum avoids signed overflow at
  // the largest interval.
  e.timer_countdown = int32_t(uint32_t(e.timer_interval) + 1);
}

}  // namespace

void reset_event_state(Runtime& rt) {
  EventSwitches& e = rt.vm.events;
  rt.vm.soc.count = 0;
  switch_off_label_form(e.menu);
  switch_off_label_form(e.timer);
  if (e.key.mode == kEventLabel) {
    e.key.mode = kEventOff;
    e.saved_key_mode = 0;
  }
  reset_waits(rt.shell);
}

// With the table zeroed, every key has rule 0, so no key or button is claimed until new rules are
// set.
void reset_events(Runtime& rt) {
  reset_event_state(rt);
  rt.vm.events.key_table.fill(0);
}

// Only the modes change; handler positions and stored file names stay in place.
void switch_off_all_events(Runtime& rt) {
  EventSwitches& e = rt.vm.events;
  e.menu.mode = e.exit.mode = e.timer.mode = e.key.mode = kEventOff;
  e.saved_key_mode = 0;
}

void clear_library_slots(Runtime& rt) {
  for (auto& lib : rt.vm.libraries) lib.reset();
}

void release_script_images(Runtime& rt) {
  for (auto& l : rt.vm.levels) l.clear();
  clear_library_slots(rt);
  select_level(rt.vm, 0);
}

// Returns kEventStarted once execution has been redirected, kEventNotStarted when the script is
// left as it was, and kEventFatal when the runtime can't go on.
int fire_event(Runtime& rt, EventRegistration& reg, int slot) {
  Vm& vm = rt.vm;
  if (rt.shell.closing == 1 || rt.shell.quit) return kEventNotStarted;
  if (reg.mode == kEventLabel) {
    // The range test must come first, as it guards the two lookups in vm.levels.
    const bool in_place = reg.level >= 0 && reg.level < kNestLevels &&
                          vm.levels[size_t(reg.level)].generation == reg.generation &&
                          vm.levels[size_t(reg.level)].image != nullptr;
    if (!in_place) {
      // The image the handler lived in is gone.
      reg.mode = kEventOff;
      return kEventNotStarted;
    }
    // The handler's position means nothing in a nested level's image: the
    // event waits until the script is back at the registering level.
    if (reg.level != vm.level) return kEventNotStarted;
    // The interrupted position goes on the return stack before vm.pos is replaced; op_event_return
    // pops it to resume there.
    if (!push_return(rt, vm.pos)) return kEventFatal;
    vm.pos = reg.handler;
  } else if (reg.mode == kEventFile) {
    if (!push_return(rt, vm.pos)) return kEventFatal;
    // A copy, so the name doesn't change if the slot is written while the level is being entered.
    const std::string name = vm.file_names[size_t(slot)];
    switch (enter_level(rt, name)) {
      case EnterResult::kEntered: break;
      case EnterResult::kTooDeep: return fatal(rt, sjis::lit("gosub text の stack が足りません"));
      case EnterResult::kLoadFailed: return fatal(rt, sjis::lit("so4 file が読み込めません"));
    }
  } else {
    return kEventNotStarted;
  }
  // run_slice lowers this count by one after each instruction it dispatches.
  ++vm.pending_events;
  // Balanced by the pop_wait in the event-return handlers.
  push_wait(rt.shell, 0);
  return kEventStarted;
}

int fire_menu_event(Runtime& rt, uint32_t command) {
  EventSwitches& e = rt.vm.events;
  // Recorded even if the event doesn't start, so op_get_menu_id sees the latest command. Only the
  // low 16 bits are kept: 0x12345 becomes 0x2345.
  e.last_command = uint16_t(command);
  return fire_event(rt, e.menu, name_slot::kMenuEvent);
}

int fire_key_event(Runtime& rt, int code, int kind) {
  EventSwitches& e = rt.vm.events;
  e.last_key_code = code;
  e.last_key_kind = kind;
  return fire_event(rt, e.key, name_slot::kKeyEvent);
}

// Returns false only after a fatal failure. The countdown runs whether or not a timer event is
// registered.
bool timer_event_tick(Runtime& rt) {
  EventSwitches& e = rt.vm.events;
  if (e.timer_countdown != 0) {
    e.timer_countdown = int32_t(uint32_t(e.timer_countdown) - 1);
    return true;
  }
  // Restarted before firing, so an event that can't start now waits for another full countdown and
  // isn't retried on the next tick.
  restart_timer_countdown(e);
  return fire_event(rt, e.timer, name_slot::kTimerEvent) != kEventFatal;
}

namespace {

// Whether the key event is registered in a form that can run now.
bool key_event_live(Runtime& rt) {
  const EventRegistration& k = rt.vm.events.key;
  if (k.mode == kEventFile) return true;
  if (k.mode != kEventLabel) return false;
  const NestLevel& l = rt.vm.levels[size_t(k.level)];
  // A label handler counts as live only at its own level, so in a nested level the keys aren't
  // claimed for it.
  return k.level == rt.vm.level && l.generation == k.generation && l.image != nullptr;
}

// A code outside the table has rule 0, the same as a key without a rule.
int8_t key_rule(const Runtime& rt, int code) {
  return code >= 0 && code < kKeyTableSize ? rt.vm.events.key_table[size_t(code)] : 0;
}

}  // namespace

// Returns true when the key must go no further. Rule 1 fires on kind 1, rule 2 on the other kind
// and rule 3 on both. Rules 1 and 2 also swallow the kind they don't fire on: with rule 2, kind 1
// is claimed but starts nothing. The result of firing is ignored, so a key counts as claimed even
// if the event doesn't start.
bool key_event_claims_key(Runtime& rt, int vk, int kind) {
  if (!key_event_live(rt)) return false;
  const int8_t rule = key_rule(rt, vk);
  if (kind == 1) {
    if (rule == 1 || rule == 3) {
      fire_key_event(rt, vk, 1);
      return true;
    }
    return rule == 2;
  }
  if (rule == 2 || rule == 3) {
    fire_key_event(rt, vk, 2);
    return true;
  }
  return rule == 1;
}

// Unlike keys, a button is never swallowed silently. The rule serves as a bit mask: with rule 2,
// kind 1 gives 2 & 1 = 0 and the button is left unclaimed.
bool key_event_claims_button(Runtime& rt, int button, int kind) {
  if (!key_event_live(rt)) return false;
  const int8_t rule = key_rule(rt, button);
  const int bit = kind == 1 ? 1 : 2;
  if (!(rule & bit)) return false;
  fire_key_event(rt, button, kind);
  return true;
}

// --- Handlers --------------------------------------------------------------

int op_menu_event(Runtime& rt) { return register_label(rt, rt.vm.events.menu); }
int op_menu_event_file(Runtime& rt) {
  return register_file(rt, rt.vm.events.menu, name_slot::kMenuEvent);
}
int op_menu_event_off(Runtime& rt) {
  rt.vm.events.menu.mode = kEventOff;
  return next(rt.vm);
}

int op_get_menu_id(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  vm.vars.set(v, vm.events.last_command);
  return next(vm);
}

int op_timer_event(Runtime& rt) {
  const int r = register_label(rt, rt.vm.events.timer);
  // Registering restarts the count, so time already elapsed doesn't shorten the first wait. A
  // damaged instruction leaves the countdown alone.
  if (!rt.vm.damaged) restart_timer_countdown(rt.vm.events);
  return r;
}

int op_timer_event_file(Runtime& rt) {
  const int r = register_file(rt, rt.vm.events.timer, name_slot::kTimerEvent);
  if (!rt.vm.damaged) restart_timer_countdown(rt.vm.events);
  return r;
}

int op_timer_event_off(Runtime& rt) {
  rt.vm.events.timer.mode = kEventOff;
  return next(rt.vm);
}

int op_set_timer_interval(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t t = read_value(vm);
  if (vm.damaged) return 0;
  vm.events.timer_interval = t;
  // The new interval takes effect at once; whatever was left of the old countdown is dropped.
  restart_timer_countdown(vm.events);
  return next(vm);
}

int op_key_event(Runtime& rt) { return register_label(rt, rt.vm.events.key); }
int op_key_event_file(Runtime& rt) { return register_file(rt, rt.vm.events.key, name_slot::kKeyEvent); }

int op_key_event_suspend(Runtime& rt) {
  EventSwitches& e = rt.vm.events;
  // There is one saved mode, so suspends don't nest: a second one before a resume saves kEventOff.
  // The handler and level stay in the registration for the resume.
  e.saved_key_mode = e.key.mode;
  e.key.mode = kEventOff;
  return next(rt.vm);
}

int op_key_event_resume(Runtime& rt) {
  EventSwitches& e = rt.vm.events;
  e.key.mode = e.saved_key_mode;
  return next(rt.vm);
}

int op_get_key_event(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t code = read_variable(vm);
  const int32_t kind = read_variable(vm);
  // Both operands are read before either variable is written, so a damaged instruction changes
  // neither.
  if (vm.damaged) return 0;
  vm.vars.set(code, vm.events.last_key_code);
  vm.vars.set(kind, vm.events.last_key_kind);
  return next(vm);
}

// The rule is cut to a signed byte: 257 is stored as 1 and 255 as -1.
int op_set_key_rule(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t key = read_value(vm);
  const int32_t rule = read_value(vm);
  if (vm.damaged) return 0;
  // Keys are virtual-key codes; a number outside the table changes nothing.
  if (key >= 0 && key < kKeyTableSize) vm.events.key_table[size_t(key)] = int8_t(uint8_t(rule));
  return next(vm);
}

int op_get_key_rule(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t key = read_value(vm);
  if (vm.damaged) return 0;
  vm.vars.set(v, key_rule(rt, key));
  return next(vm);
}

// The exit event is only recorded: nothing in the runtime starts it.
int op_exit_event(Runtime& rt) { return register_label(rt, rt.vm.events.exit); }
int op_exit_event_file(Runtime& rt) {
  return register_file(rt, rt.vm.events.exit, name_slot::kExitEvent);
}
int op_exit_event_off(Runtime& rt) {
  rt.vm.events.exit.mode = kEventOff;
  return next(rt.vm);
}

// Ends a handler started by label. The result 1 ends the slice, and the next one resumes at the
// interrupted position.
int op_event_return(Runtime& rt) {
  uint32_t pos = 0;
  if (!pop_return(rt, pos)) return -1;
  rt.vm.pos = pos;
  pop_wait(rt.shell);
  return 1;
}

// Ends a handler that ran as a file: end_level leaves its level, and the wait pushed by fire_event
// is then removed.
int op_event_return_text(Runtime& rt) {
  if (end_level(rt) < 0) return -1;
  pop_wait(rt.shell);
  return 1;
}

int op_event_return_waits(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // Read before the position is replaced, since the operand belongs to this instruction.
  const int32_t k = read_value(vm);
  if (vm.damaged) return 0;
  uint32_t pos = 0;
  if (!pop_return(rt, pos)) return -1;
  vm.pos = pos;
  pop_waits(rt.shell, k);
  return 1;
}

}  // namespace nuvra
