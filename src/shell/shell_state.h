// The runtime shell's state: start-up flags, the wait stack, the main window
// and how the run ended.
#pragma once
#include "host/host.h"
#include "core/virtual_keys.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace nuvra {

constexpr int kWaitStackSize = 16;
constexpr uint32_t kTickPeriodMs = 55;
constexpr uint32_t kTickTimerId = 100;

// How a run ended, as the runner reports it.
enum class EndReason { kNone, kEndOpcode, kShutdown, kMaxTicks, kStartFailed };

struct WaitStack {
  std::array<int32_t, kWaitStackSize> entries{};
  int top = 0;
  int32_t mode = 0;  // WaitMode: the entry at the top
};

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

  // --- Mouse ------------------------------------------------------------------
  // The button owners, the activation state and the drag tolerance are
  // shared with the sub-windows' procedure: Graphics::pointer.
  bool press_also_releases = false;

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
