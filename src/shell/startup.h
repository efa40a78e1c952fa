// Start-up, the warning box and the orderly shutdown.
#pragma once
#include "host/host.h"

#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// The entry point: start-up, the message loop, the program after exit.
// Returns the process's exit code.
int run_entry_point(Runtime& rt);
// The entry point's steps up to the message loop; false when start-up
// failed (everything is released again).
bool start_runtime(Runtime& rt);
// Gets and dispatches events until the main window is gone.
void message_loop(Runtime& rt);

// Start-up phase one: 1 go on, 0 failure, -1 quiet exit (another instance).
int InitPre(Runtime& rt);
// Start-up phase two: non-zero go on, 0 failure.
int InitNext(Runtime& rt);

// Box styles of the warning box.
constexpr uint32_t kWarnOk = host::mb::kOk | host::mb::kIconWarning;
constexpr uint32_t kWarnRetryCancel = host::mb::kRetryCancel | host::mb::kIconWarning;

// The one box through which failures reach the user: the text, " (", the
// current script's name and ")". Returns the button pressed.
int warning_box(Runtime& rt, std::string_view text, uint32_t style = kWarnOk);
int warning_box_pair(Runtime& rt, std::string_view first, std::string_view second,
                     uint32_t style = kWarnOk);

// Begins the orderly shutdown; callers in the script machine return -1.
void shutdown_runtime(Runtime& rt);
// Releases everything start-up acquired, in its fixed order.
void release_runtime(Runtime& rt, host::WindowId main_window);
// Puts the state that scripts change back to its start values.
void reset_runtime_state(Runtime& rt);

// The main window's destroy message.
void main_window_destroyed(Runtime& rt);

// Starts the program the scripts named to run after the runtime.
void start_after_exit_command(Runtime& rt);

int op_end(Runtime& rt);

}  // namespace nuvra
