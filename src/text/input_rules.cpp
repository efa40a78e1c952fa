/*
 * Decides which keys and mouse buttons end the wait a script is in, and holds the opcodes that
 * change or query those rules. Key events are dispatched by the current wait mode. A click wait
 * looks the key up in rt.choice.click_keys, the table the opcodes write, and ends through
 * end_click_wait; typing and choice menus pass the key on to the message and choice code. A press
 * that a click wait or a choice does not take is tried as a developer key. Opcodes with operands
 * read them all and give up on a damaged VM before changing any state.
 */
#include "text/input_rules.h"
#include "core/virtual_keys.h"

#include "graphics/palette.h"
#include "runtime.h"
#include "shell/input.h"
#include "shell/scheduler.h"
#include "shell/subsystem_hooks.h"
#include "text/choice.h"
#include "text/message.h"
#include "vm/operands.h"

namespace nuvra {
namespace {

// A code outside the table reads as 0, which no rule here takes as a yes, so callers need not
// check the range.
int32_t click_key(const Runtime& rt, int vk) {
  return vk >= 0 && vk < kVirtualKeys ? rt.choice.click_keys[size_t(vk)] : 0;
}

bool is_enter_or_space(int vk) { return vk == kVkReturn || vk == kVkSpace; }

// --- Developer keys -------------------------------------------------------------
// The developer windows other than the palette viewer come later; their
// keys are reserved and do nothing yet.
void toggle_trace_window_reserved(Runtime&) {}
void toggle_file_window_reserved(Runtime&) {}
void toggle_variable_window_reserved(Runtime&) {}
void toggle_window_list_reserved(Runtime&) {}

// Shift with D, F, P, R or W opens or closes a developer window.
void developer_key(Runtime& rt, int vk) {
  if (!rt.host.key_down(kVkShift)) return;
  // Virtual-key codes of letters equal the capital ASCII codes, so the labels match the key itself
  // and not the character it would type.
  switch (vk) {
    case 'D': toggle_trace_window_reserved(rt); break;
    case 'F': toggle_file_window_reserved(rt); break;
    case 'P': toggle_palette_viewer(rt); break;
    case 'R': toggle_variable_window_reserved(rt); break;
    case 'W': toggle_window_list_reserved(rt); break;
    default: break;
  }
}

// --- Typing ---------------------------------------------------------------------
// A release of Enter or Space while a message is typed finishes the page
// when clicks complete pages and the guard time has passed.
void finish_typing_on_key_release(Runtime& rt) {
  if (rt.text.message.click_completes == 1 && message_guard_passed(rt)) finish_page_at_once(rt);
}

}  // namespace

// --- Click waits ------------------------------------------------------------------

void end_click_wait(Runtime& rt, int input) {
  set_last_wait_input(rt, input);
  pop_wait(rt.shell);
  wait_indicator_end(rt);
  // message_tick sets the flag to 1 when the text area ran full and to 0 at a "$H0" pause, so
  // after "$H0" the text goes on where it stopped.
  if (message_page_full(rt)) message_new_page(rt);
}

bool click_key_ends_wait(const Runtime& rt, int vk) {
  if (is_enter_or_space(vk)) return true;
  // Only the value 1 counts. op_set_click_key stores whatever the script gives, and a 2 would not
  // end a wait.
  auto on = [&](int k) { return click_key(rt, k) == 1; };
  switch (vk) {
    // The pairing works one way: with Down at 1 and keypad 2 at 0, keypad 2 ends the wait; with
    // the values swapped, Down does not.
    case kVkNumpad0: return on(kVkNumpad0) || on(kVkEscape);
    case kVkNumpad2: return on(kVkNumpad2) || on(kVkDown);
    case kVkNumpad4: return on(kVkNumpad4) || on(kVkLeft);
    case kVkNumpad8: return on(kVkNumpad8) || on(kVkUp);
    case kVkNumpad6: return on(kVkNumpad6) || on(kVkRight);
    default: return on(vk);
  }
}

void set_last_wait_input(Runtime& rt, int input) { rt.choice.last_wait_input = input; }

bool click_rules_allow_button(Runtime& rt, int button) { return click_key(rt, button) == 1; }

// --- Keys -------------------------------------------------------------------------

void keyboard_key_pressed(Runtime& rt, int, int vk, uint32_t) {
  switch (wait_mode(rt.shell)) {
    case wait::kClickWait:
      // A key that ends the wait is used up here: if the click key of 'P' is 1, Shift+P ends the
      // wait and leaves the palette viewer alone.
      if (click_key_ends_wait(rt, vk))
        end_click_wait(rt, vk);
      else
        developer_key(rt, vk);
      break;
    case wait::kIdle:
      if (vk != kVkTab) pop_wait(rt.shell);
      break;
    case wait::kMediaOrButton:
    case wait::kMovieOrButton:
      if (is_enter_or_space(vk) || vk == kVkEscape || vk == kVkNumpad0) pop_wait(rt.shell);
      break;
    case wait::kChoice:
      if (!choice_key_pressed(rt, vk)) developer_key(rt, vk);
      break;
    default: break;
  }
}

void keyboard_key_released(Runtime& rt, int, int vk, uint32_t) {
  switch (wait_mode(rt.shell)) {
    case wait::kTyping:
      // Typing reacts to the release alone; keyboard_key_pressed has no case for this mode, so the
      // press does nothing.
      if (is_enter_or_space(vk)) finish_typing_on_key_release(rt);
      break;
    case wait::kChoice: choice_key_released(rt, vk); break;
    default: break;
  }
}

// --- Opcodes ----------------------------------------------------------------------

namespace {

int next(Vm& vm) {
  vm.pos = vm.insn_end;
  return 0;
}

// An opcode with one variable operand that receives `value`.
int store(Runtime& rt, int32_t value) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  // On a damaged instruction neither the variable nor the script position is touched.
  if (vm.damaged) return 0;
  vm.vars.set(v, value);
  return next(vm);
}

}  // namespace

int op_continuous_off(Runtime& rt) {
  rt.shell.continuous_run = false;
  return next(rt.vm);
}

int op_continuous_on(Runtime& rt) {
  rt.shell.continuous_run = true;
  return next(rt.vm);
}

// Either flag is enough: Escape at 1 and the right button at 0 give 1.
int op_get_escape_click(Runtime& rt) { return store(rt, click_key(rt, kVkEscape) | click_key(rt, kVkRButton)); }

int op_set_escape_click(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t flag = read_value(vm);
  if (vm.damaged) return 0;
  rt.choice.click_keys[kVkEscape] = flag;
  rt.choice.click_keys[kVkRButton] = flag;
  return next(vm);
}

// Clicks on press: the shell then follows every left press at once with a
// release.
int op_click_on_press_on(Runtime& rt) {
  rt.shell.press_also_releases = true;
  return next(rt.vm);
}

int op_click_on_press_off(Runtime& rt) {
  rt.shell.press_also_releases = false;
  return next(rt.vm);
}

int op_flush_input(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // Bit 1 (value 2) flushes the input, bit 0 (value 1) waits for the release; without an operand
  // both happen, the flush first.
  const int32_t mode = has_operand(vm) ? read_value(vm) : 3;
  if (vm.damaged) return 0;
  // The position moves on before the wait is set up, so the script later resumes behind this
  // instruction.
  next(vm);
  if (mode & 2) flush_input(rt);
  if (mode & 1) wait_for_release(rt, wait::kReleaseWorking);
  return 1;
}

int op_get_wait_input(Runtime& rt) { return store(rt, rt.choice.last_wait_input); }

int op_set_click_key(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t kind = read_value(vm), value = read_value(vm);
  if (vm.damaged) return 0;
  const int vk = key_kind_code(kind);
  // A kind without a key code changes nothing, yet the instruction still completes.
  if (vk >= 0) rt.choice.click_keys[size_t(vk)] = value;
  return next(vm);
}

int op_get_choice_input(Runtime& rt) { return store(rt, rt.choice.select.last_choice_input); }

}  // namespace nuvra
