// The runtime shell's state: start-up flags, the wait stack, the main window
// and how the run ended.
#pragma once
#include "host/host.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace nuvra {

constexpr int kWaitStackSize = 16;
constexpr uint32_t kTickPeriodMs = 55;
constexpr uint32_t kTickTimerId = 100;

// Windows virtual-key codes of the mouse buttons.
constexpr int kVkLButton = 0x01;
constexpr int kVkRButton = 0x02;
constexpr int kVkMButton = 0x04;

// How a run ended, as the runner reports it.
enum class EndReason { kNone, kEndOpcode, kShutdown, kMaxTicks, kStartFailed };

struct WaitStack {
  std::array<int32_t, kWaitStackSize> entries{};
  int top = 0;
  int32_t mode = 0;  // WaitMode: the entry at the top
};

// What the scaled screen copies derive from the display scale of one axis
// (the percentages themselves are in the graphics record): mode 0 at 100 %, 1 at a whole multiple of 100 % (factor times),
// 2 otherwise; period: the smallest count c >= 1 with c x scale a multiple
// of 100.
struct AxisScale {
  int32_t mode = 0;
  int32_t factor = 1;
  int32_t period = 1;
};

// Who a mouse button's press belongs to.
constexpr uint32_t kNoOwner = 0;             // idle
constexpr uint32_t kOwnerOutside = 0xFFFFFFFFu;  // went down outside any client area
// Any other value: the window the button went down in.

constexpr int kHotSpots = 256;

// A mouse hot spot: a rectangle of a graphic window that shows a hover and
// a pressed image and sends a menu command when clicked.
struct HotSpot {
  int32_t active = 0;
  int32_t command = 0;
  int32_t window = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t normal_window = 0, normal_x = 0, normal_y = 0;
  int32_t hover_window = 0, hover_x = 0, hover_y = 0;
  int32_t pressed_window = 0, pressed_x = 0, pressed_y = 0;  // pressed_x -2: inert
};

// One message the wheel posts: the message number and its two parameters.
struct WheelEntry {
  uint32_t message = 0;
  uint32_t wparam = 0;
  int32_t lparam = 0;
};

// A message posted to the main window, handled after the current one.
struct PostedMessage {
  uint32_t message = 0;
  uint32_t wparam = 0;
  int32_t lparam = 0;
};
constexpr size_t kPostedMessageLimit = 1024;

struct AfterExitCommand {
  std::string command_line;  // at most 259 bytes; empty: none
  std::string working_dir;   // empty: the current directory
};

struct Shell {
  WaitStack waits;

  bool refuse_direct_sound = false;  // the -DSN switch
  int primary_button = kVkLButton;
  int secondary_button = kVkRButton;
  bool buttons_swapped = false;

  host::WindowId main_window = 0;
  bool timer_running = false;
  int closing = 0;       // 1 once shutdown has begun
  bool quit = false;     // the message loop ends
  EndReason end_reason = EndReason::kNone;

  bool continuous_run = false;
  bool activation_handling = true;
  bool cursor_shown = false;

  // --- Scheduler -------------------------------------------------------------
  uint32_t deadline = 0;           // the timed wait's end (mode 4)
  uint32_t wait_until_target = 0;  // the absolute time of mode 10
  uint32_t release_wait = 0;       // modes 13 and 14: two bits
  bool redraw_request = false;     // set by a resize
  AxisScale scale_x, scale_y;      // derived from the display scale
  int32_t last_client_width = 0;   // the last client size a size message saw
  int32_t last_client_height = 0;

  // --- Mouse and activation -------------------------------------------------
  bool app_active = false;          // the runtime's application is the active one
  int32_t activation_count = -1;    // raised on activation, lowered on deactivation
  std::array<uint32_t, 3> button_owner{};  // left (primary), right (secondary), middle
  bool press_also_releases = false;
  int32_t drag_dx = 3, drag_dy = 3;  // drag tolerance of shown windows

  std::array<HotSpot, kHotSpots> hotspots{};
  bool hotspot_layer = false;
  int32_t current_hotspot = -1;
  int32_t hotspot_state = 0;        // 0 none, 1 hover, 2 pressed

  bool wheel_mapping = false;
  std::array<WheelEntry, 8> wheel_away{};    // a turn away from the user
  std::array<WheelEntry, 8> wheel_toward{};  // a turn toward the user

  std::deque<PostedMessage> posted;

  AfterExitCommand after_exit;
};

// The wait stack. A push beyond the last entry replaces the top entry and a
// pop below the bottom stays at the bottom (mode 0), so a runaway script can
// neither leave the stack nor wedge it.
void push_wait(Shell& s, int32_t mode);
void push_wait_below(Shell& s, int32_t mode);
void pop_wait(Shell& s);
void pop_waits(Shell& s, int count);
void reset_waits(Shell& s);
inline int32_t wait_mode(const Shell& s) { return s.waits.mode; }

}  // namespace nuvra
