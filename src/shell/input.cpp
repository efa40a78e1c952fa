/*
 * Turns the main window's sampled buttons, pointer moves, keys, wheel and activation into input
 * for the running script. main_window_hit_test samples the buttons and calls the pressed and
 * released handlers, which reset_input_state also hands to the sub-windows, so both share one
 * path. A button handler drops input during a release wait, then offers it to the key events, then
 * (left button only) to the hot spots, and last acts on the wait mode. The hot spots keep their
 * drawing state in Shell, and the opcodes maintain their table.
 */
#include "shell/input.h"

#include "core/sjis.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "shell/main_window.h"
#include "shell/scheduler.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "vm/events.h"
#include "vm/operands.h"

#include <array>

namespace nuvra {
namespace {

// Key-event codes of the mouse buttons.
constexpr int kEventLeft = 1;
constexpr int kEventRight = 2;
constexpr int kEventMiddle = 4;

constexpr int kPressed = 1;
constexpr int kReleased = 2;

// A pressed_x of this value marks a hot spot that takes presses and releases but draws nothing and
// runs no command.
constexpr int32_t kInertPressedX = -2;

// Asked by the mouse handlers only; main_window_key makes no such test.
bool input_blocked(const Runtime& rt) {
  const int32_t m = wait_mode(rt.shell);
  return m == wait::kRelease || m == wait::kReleaseWorking;
}

// A click wait ended by a button (1 left, 2 right, 4 middle).
void end_click_wait(Runtime& rt, int input) {
  set_last_wait_input(rt, input);
  pop_wait(rt.shell);
  wait_indicator_end(rt);
  if (message_page_full(rt)) message_new_page(rt);
}

// --- Hot spots ----------------------------------------------------------

// The first active hot spot of window w containing the point, or -1.
int hotspot_at(const Shell& s, int32_t w, int32_t x, int32_t y) {
  if (!s.hotspot_layer) return -1;
  for (int i = 0; i < kHotSpots; ++i) {
    const HotSpot& h = s.hotspots[size_t(i)];
    if (!h.active || h.window != w) continue;
    // The right and bottom edges are exclusive: x 10 with width 20 covers 10 to 29. The 64-bit
    // sums keep large script values from overflowing.
    if (x >= h.x && int64_t(x) < int64_t(h.x) + h.width && y >= h.y && int64_t(y) < int64_t(h.y) + h.height)
      return i;
  }
  return -1;
}

bool hotspot_layer_used(const Shell& s) {
  for (const HotSpot& h : s.hotspots)
    if (h.active) return true;
  return false;
}

void draw_image(Runtime& rt, const HotSpot& h, int32_t src, int32_t sx, int32_t sy) {
  copy_rect_plain(rt, src, sx, sy, h.width, h.height, h.window, h.x, h.y);
}

// Puts the normal image back where a hover (state 1) or pressed (state 2) image is showing. State
// 0 means there is nothing to undo. The state itself is left for the caller to change.
void restore_current(Runtime& rt) {
  Shell& s = rt.shell;
  if (s.current_hotspot < 0 || s.current_hotspot >= kHotSpots || s.hotspot_state == 0) return;
  const HotSpot& h = s.hotspots[size_t(s.current_hotspot)];
  draw_image(rt, h, h.normal_window, h.normal_x, h.normal_y);
}

bool inert(const HotSpot& h) { return h.pressed_x == kInertPressedX; }

// --- Button sampling ------------------------------------------------------

using Delivery = MouseHandler;

// The owner tells where a held button went down: 0 for nowhere yet, the main window, or some other
// value. A press is delivered when the button is down without an owner, a release only when the
// main window owned the press. Without press_releases, samples of down, down, up give one press
// and one release; a press owned elsewhere gives neither.
void sample_button(Runtime& rt, MouseButton which, int vk, Delivery pressed, Delivery released,
                   bool press_releases, int32_t x, int32_t y) {
  int64_t& owner = rt.gfx.pointer.owner[size_t(which)];
  const int64_t self = rt.shell.main_window;
  if (rt.host.key_down(vk)) {
    if (owner != 0) return;
    // Claimed before the handler runs, so a sample taken during the handler finds the button owned
    // and sends no second press.
    owner = self;
    pressed(rt, 0, x, y);
    if (press_releases) {
      released(rt, 0, x, y);
      owner = 0;
    }
  } else {
    // Without a main window self is 0 and would equal a free owner, so each sample with the button
    // up would deliver a release.
    if (owner == self && self != 0) released(rt, 0, x, y);
    owner = 0;
  }
}

// The caption band of the main window in client coordinates (above the
// menu bar), as the default hit test finds it.
bool on_caption(Runtime& rt, int32_t cx, int32_t cy) {
  const host::FrameMetrics f = rt.host.frame_metrics();
  const host::Rect client = main_client_size(rt);
  // The band lies above the client area, so cy is negative: a menu of 20 and a caption of 30 give
  // -50 to -21.
  return cx >= 0 && cx < client.right && cy < -f.menu && cy >= -f.menu - f.caption;
}

}  // namespace

// --- Delivery ---------------------------------------------------------------

void left_pressed(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  if (input_blocked(rt)) return;
  // Each true result consumes the press, so the order of these calls decides who gets it.
  if (key_event_claims_button(rt, kEventLeft, kPressed)) return;
  if (hotspots_pressed(rt, w, x, y)) return;
  if (wait_mode(rt.shell) == wait::kChoice) choice_left_pressed(rt, w, x, y);
}

void left_released(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  if (input_blocked(rt)) return;
  if (key_event_claims_button(rt, kEventLeft, kReleased)) return;
  if (hotspots_released(rt, w, x, y)) return;
  // Waits end on the release, not on the press, and only when neither a key event nor a hot spot
  // took it.
  switch (wait_mode(rt.shell)) {
    case wait::kTyping: message_click(rt); break;
    case wait::kClickWait: end_click_wait(rt, kEventLeft); break;
    case wait::kIdle:
    case wait::kMediaOrButton:
    case wait::kMovieOrButton: pop_wait(rt.shell); break;
    case wait::kChoice: choice_left_released(rt, w, x, y); break;
    default: break;
  }
}

namespace {

// Shared by the right and middle buttons. Unlike the left button they pass the hot spots by, do
// nothing while a message is typing, and end a click wait only if the click rules allow that
// button.
void other_button_released(Runtime& rt, int button, int32_t w, int32_t x, int32_t y, Delivery choice) {
  if (input_blocked(rt)) return;
  if (key_event_claims_button(rt, button, kReleased)) return;
  switch (wait_mode(rt.shell)) {
    case wait::kClickWait:
      if (click_rules_allow_button(rt, button)) end_click_wait(rt, button);
      break;
    case wait::kIdle:
    case wait::kMediaOrButton:
    case wait::kMovieOrButton: pop_wait(rt.shell); break;
    case wait::kChoice: choice(rt, w, x, y); break;
    default: break;
  }
}

}  // namespace

void right_pressed(Runtime& rt, int32_t, int32_t, int32_t) {
  if (input_blocked(rt)) return;
  // The key event is the only taker of this press, so the result is not needed.
  key_event_claims_button(rt, kEventRight, kPressed);
}

void right_released(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  other_button_released(rt, kEventRight, w, x, y, choice_right_released);
}

void middle_pressed(Runtime& rt, int32_t, int32_t, int32_t) {
  if (input_blocked(rt)) return;
  key_event_claims_button(rt, kEventMiddle, kPressed);
}

void middle_released(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  other_button_released(rt, kEventMiddle, w, x, y, choice_middle_released);
}

void mouse_moved(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  if (input_blocked(rt)) return;
  if (hotspots_moved(rt, w, x, y)) return;
  if (wait_mode(rt.shell) == wait::kChoice) choice_pointer_moved(rt, w, x, y);
}

// --- Hot spots ----------------------------------------------------------------

bool hotspots_moved(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  Shell& s = rt.shell;
  const int i = hotspot_at(s, w, x, y);
  // An inert hot spot draws nothing: the pointer over it counts as over
  // no hot spot.
  if (i < 0 || inert(s.hotspots[size_t(i)])) {
    restore_current(rt);
    s.hotspot_state = 0;
    return false;
  }
  // Staying on the same hot spot redraws nothing, which also keeps a pressed image in place while
  // the pointer moves within it.
  if (i == s.current_hotspot && s.hotspot_state != 0) return true;
  restore_current(rt);
  const HotSpot& h = s.hotspots[size_t(i)];
  draw_image(rt, h, h.hover_window, h.hover_x, h.hover_y);
  s.current_hotspot = i;
  s.hotspot_state = 1;
  return true;
}

bool hotspots_pressed(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  Shell& s = rt.shell;
  const int i = hotspot_at(s, w, x, y);
  if (i < 0) return false;
  const HotSpot& h = s.hotspots[size_t(i)];
  // Taking the press without drawing keeps it from a choice at the same point.
  if (inert(h)) return true;
  if (i == s.current_hotspot && s.hotspot_state == 2) return true;
  if (s.current_hotspot != i || s.hotspot_state == 1) restore_current(rt);
  draw_image(rt, h, h.pressed_window, h.pressed_x, h.pressed_y);
  s.current_hotspot = i;
  s.hotspot_state = 2;
  return true;
}

bool hotspots_released(Runtime& rt, int32_t w, int32_t x, int32_t y) {
  Shell& s = rt.shell;
  const int i = hotspot_at(s, w, x, y);
  if (i < 0) return false;
  const HotSpot h = s.hotspots[size_t(i)];
  if (inert(h)) return true;
  restore_current(rt);
  draw_image(rt, h, h.normal_window, h.normal_x, h.normal_y);
  // Cleared before the command runs; with the old state, hotspots_moved below would think the
  // image still up and return without drawing the hover image.
  s.hotspot_state = 0;
  // Only the low 16 bits count: 65537 runs command 1.
  main_window_command(rt, uint32_t(h.command) & 0xFFFF);
  // The command may have ended the game, and then nothing more is drawn.
  if (rt.shell.quit) return true;
  // Looks the point up again, because the command may have changed the hot spots.
  hotspots_moved(rt, w, x, y);
  return true;
}

// --- The main window's input messages -----------------------------------------

host::Rect main_client_size(const Runtime& rt) {
  const host::Rect& last = rt.gfx.last_client_size;
  // Until a client size has been recorded, window 0's scaled size stands in.
  if (last.right > 0 && last.bottom > 0) return last;
  const GraphicWindow& w0 = rt.gfx.windows[0];
  return host::Rect{0, 0, w0.scaled_width, w0.scaled_height};
}

void main_window_hit_test(Runtime& rt, int32_t cx, int32_t cy) {
  Shell& s = rt.shell;
  PointerState& p = rt.gfx.pointer;
  if (!p.application_active) return;
  // The full-screen menu bar that slides in at the top row comes with the
  // display modes.
  const GraphicWindow& w0 = rt.gfx.windows[0];
  const int32_t sx = rt.gfx.scale_x > 0 ? rt.gfx.scale_x : 100;
  const int32_t sy = rt.gfx.scale_y > 0 ? rt.gfx.scale_y : 100;
  // Client pixels become unscaled window coordinates: at a scale of 150, cx 300 gives 200. A scale
  // of 0 or below counts as 100, which also avoids a division by zero.
  const int32_t x = int32_t(int64_t(cx) * 100 / sx);
  const int32_t y = int32_t(int64_t(cy) * 100 / sy);
  if (x < 0 || y < 0 || x >= w0.width || y >= w0.height) {
    // A fixed window's caption counts as client area: its presses keep
    // their owners.
    if (!w0.movable && on_caption(rt, cx, cy)) return;
    // A button held while the pointer comes back in gives no press until it has been seen up once.
    // A press begun inside loses its release when the pointer is sampled out here.
    p.owner.fill(kOwnerOutside);
    return;
  }
  sample_button(rt, kLeftButton, s.primary_button, left_pressed, left_released, s.press_also_releases, x, y);
  // A handler may end the game, so quit is checked before the next button is sampled.
  if (s.quit) return;
  sample_button(rt, kRightButton, s.secondary_button, right_pressed, right_released, false, x, y);
  if (s.quit) return;
  sample_button(rt, kMiddleButton, kVkMButton, middle_pressed, middle_released, false, x, y);
}

void main_window_mouse_move(Runtime& rt, int32_t cx, int32_t cy) {
  if (!rt.gfx.pointer.application_active) return;
  // The message carries the client position as two unsigned 16-bit numbers.
  const int32_t sx = rt.gfx.scale_x > 0 ? rt.gfx.scale_x : 100;
  const int32_t sy = rt.gfx.scale_y > 0 ? rt.gfx.scale_y : 100;
  // A position of -1 becomes 65535, so a pointer left of or above the window reads as far right or
  // below.
  const int32_t ux = int32_t(uint16_t(cx));
  const int32_t uy = int32_t(uint16_t(cy));
  mouse_moved(rt, 0, ux * 100 / sx, uy * 100 / sy);
}

void main_window_key(Runtime& rt, int vk, uint32_t key_data, bool down) {
  vk &= 0xFF;
  // Key events come first; a key they claim does not reach the keyboard handlers.
  if (key_event_claims_key(rt, vk, down ? kPressed : kReleased)) return;
  if (down)
    keyboard_key_pressed(rt, 0, vk, key_data);
  else
    keyboard_key_released(rt, 0, vk, key_data);
}

void main_window_wheel(Runtime& rt, int32_t delta) {
  Shell& s = rt.shell;
  if (!s.wheel_mapping) return;
  // Only the sign of delta matters: each call posts its list once, however large the step, and 0
  // counts as toward.
  const auto& list = delta > 0 ? s.wheel_away : s.wheel_toward;
  for (const WheelEntry& e : list)
    if (e.message != 0) post_message(rt, e.message, e.wparam, e.lparam);
}

void main_window_activate(Runtime& rt, bool active) {
  Shell& s = rt.shell;
  PointerState& p = rt.gfx.pointer;
  // Closing state 2 swallows one activation message, of either kind: the application is marked
  // active, while the counter, sound and window order stay as they are.
  if (s.closing == 2) {
    s.closing = 0;
    p.application_active = true;
    return;
  }
  if (!s.activation_handling) return;
  if (!active) {
    p.application_active = false;
    --p.activation_counter;
    // Closing state 1 skips the restore. A failed restore shuts the runtime down, so the sound is
    // not paused after it.
    if (s.closing != 1 && restore_display_setting(rt) == -1) {
      warning_box(rt, sjis::lit("window の作り替えに失敗しました(restore_display_setting)"));
      shutdown_runtime(rt);
      return;
    }
    pause_sound(rt);
    return;
  }
  const std::array<int, 3> buttons = {s.primary_button, s.secondary_button, kVkMButton};
  // The wait comes before application_active is set, because main_window_hit_test ignores buttons
  // until then; the click that activated the window is thus not taken as a press.
  rt.host.busy_wait_keys_up(buttons);
  p.application_active = true;
  ++p.activation_counter;
  resume_sound(rt);
  restack_windows(rt);
}

void flush_input(Runtime& rt) { rt.host.flush_input(); }

void reset_input_state(Runtime& rt) {
  rt.shell.press_also_releases = false;
  // The sub-windows deliver their presses, releases and moves here too.
  rt.gfx.pointer.deliver = MouseDelivery{left_pressed,    left_released,   right_pressed, right_released,
                                         middle_pressed, middle_released, mouse_moved};
}

// --- Opcodes --------------------------------------------------------------------

int op_set_drag_tolerance(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t dx = read_value(vm);
  const int32_t dy = read_value(vm);
  // Both operands are read before either is stored, so a damaged instruction leaves the tolerances
  // unchanged.
  if (vm.damaged) return 0;
  rt.gfx.pointer.drag_tolerance_x = dx;
  rt.gfx.pointer.drag_tolerance_y = dy;
  vm.pos = vm.insn_end;
  return 0;
}

int op_set_hotspot(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  std::array<int32_t, 15> f{};
  for (int32_t& v : f) v = read_value(vm);
  if (vm.damaged) return 0;
  // Moved on before the range test, so an instruction with a bad number is still skipped whole.
  vm.pos = vm.insn_end;
  // A number outside the table sets nothing.
  if (n < 0 || n >= kHotSpots) return 0;
  HotSpot& h = rt.shell.hotspots[size_t(n)];
  // The leading 1 is the active flag; the fifteen operands follow in the order of HotSpot's
  // fields.
  h = HotSpot{1, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]};
  rt.shell.hotspot_layer = true;
  return 0;
}

int op_remove_hotspot(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  if (n < 0 || n >= kHotSpots) return 0;
  rt.shell.hotspots[size_t(n)].active = 0;
  // Recomputed so that removing the last active hot spot lets hotspot_at return at once.
  rt.shell.hotspot_layer = hotspot_layer_used(rt.shell);
  return 0;
}

int op_clear_hotspots(Runtime& rt) {
  rt.shell.hotspots[0].active = 0;
  rt.shell.hotspot_layer = false;
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

}  // namespace nuvra
