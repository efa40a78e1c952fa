// The runtime shell's state: start-up flags, the wait stack, the main window
// and how the run ended.
#pragma once
#include "host/host.h"

#include <array>
#include <cstdint>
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
