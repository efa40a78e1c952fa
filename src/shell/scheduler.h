// The tick: each timer message serves the current wait mode, does the tick
// work of the animated subsystems and runs the script machine while nothing
// waits.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// Wait modes.
namespace wait {
constexpr int32_t kRunning = 0;
constexpr int32_t kHalted = 1;         // a modal box or dialog is open
constexpr int32_t kGradualCopy = 2;
constexpr int32_t kGradualCopy2 = 3;
constexpr int32_t kDeadline = 4;       // _wait
constexpr int32_t kTyping = 5;
constexpr int32_t kClickWait = 6;
constexpr int32_t kIdle = 7;
constexpr int32_t kMediaOrButton = 8;
constexpr int32_t kChoice = 9;
constexpr int32_t kUntil = 10;         // _wait_until
constexpr int32_t kMidiCd = 11;
constexpr int32_t kMeteredCopy = 12;
constexpr int32_t kRelease = 13;       // keys and buttons up, no tick work
constexpr int32_t kReleaseWorking = 14;
constexpr int32_t kMedia = 15;
constexpr int32_t kMovieOrButton = 16;
constexpr int32_t kMovie = 17;
}  // namespace wait

// One timer message of the tick timer.
void on_tick(Runtime& rt);
// The tick work of the animated subsystems; 0 when the runtime was shut
// down during it.
int tick_work(Runtime& rt);

// Whether any of the keys and buttons that modes 13 and 14 wait for is down.
bool release_keys_down(Runtime& rt);
// Waits until all keys and buttons are released: after a modal box, the
// version box and _flush_input.
void wait_for_release(Runtime& rt, int32_t mode);

// A timer message runs slices back to back while the script runs and the
// continuous-run flag or pending events ask for it, but for at most this
// many slices and one tick period of the clock; the next timer message goes
// on from there, so a script can never hold one message forever.
constexpr int kMaxSlicesPerTimerMessage = 256;

}  // namespace nuvra
