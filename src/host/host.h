// The host: the runtime's operating system. Everything the game does to
// windows, input, clocks, dialogs and the outside world goes through here.
// Two backends implement it: headless (deterministic, for tests and the
// --headless runner) and sdl (a real window).
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::host {

// Message box styles and results, with the values of the Windows API so that
// scripts can pass them through unchanged.
namespace mb {
constexpr uint32_t kOk = 0x00;
constexpr uint32_t kOkCancel = 0x01;
constexpr uint32_t kAbortRetryIgnore = 0x02;
constexpr uint32_t kYesNoCancel = 0x03;
constexpr uint32_t kYesNo = 0x04;
constexpr uint32_t kRetryCancel = 0x05;
constexpr uint32_t kButtonMask = 0x0F;
constexpr uint32_t kIconError = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconWarning = 0x30;
constexpr uint32_t kIconInformation = 0x40;
constexpr uint32_t kIconMask = 0xF0;
}  // namespace mb

enum Answer : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

struct MessageBoxRequest {
  std::string text_sjis;     // engine text, Shift-JIS
  std::string caption_sjis;  // empty: no caption
  uint32_t style = mb::kOk | mb::kIconWarning;
  bool owned = true;         // owned by the main window (false: no owner)
};

// A window the host created for the runtime; 0 means none.
using WindowId = uint32_t;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

// Frame thickness of the classic overlapped window styles, in pixels.
struct FrameMetrics {
  int32_t frame_x = 4;        // sizing border, each side
  int32_t frame_y = 4;
  int32_t fixed_frame_x = 3;  // dialog frame of a fixed-size window
  int32_t fixed_frame_y = 3;
  int32_t border_x = 1;       // thin border
  int32_t border_y = 1;
  int32_t caption = 19;
  int32_t menu = 19;
};

struct MainWindowSpec {
  std::string title_sjis;
  int32_t x = 0, y = 0, outer_width = 0, outer_height = 0;
  uint32_t style = 0, ex_style = 0;
};

enum class EventKind : uint8_t {
  kNone,
  kTick,         // the tick timer fired
  kHostStop,     // the host ends the run (headless tick limit, SDL quit)
  kMouseMove,    // a = x, b = y (client coordinates)
  kButtonDown,   // a = button (0 left, 1 right, 2 middle), b/c = x, y
  kButtonUp,
  kKeyDown,      // a = virtual-key code, b = key data
  kKeyUp,
  kCommand,      // a = menu command identifier
  kClose,        // the close box
  kMaximize,     // the maximize request
  kWheel,        // a = delta (multiples of 120)
  kActivate,     // a = 1 active, 0 inactive
  kResize,       // a = client width, b = client height
};

struct Event {
  EventKind kind = EventKind::kNone;
  int32_t a = 0, b = 0, c = 0;
};

// A modal dialog of the runtime's own resources (the version box is
// resource 109): its caption and the texts of its items by identifier.
struct DialogItem {
  int id = 0;
  std::string text_sjis;
};
struct DialogRequest {
  int resource = 0;
  std::string caption_sjis;
  std::vector<DialogItem> items;
};

struct LocalTime {
  int year = 1970, month = 1, day = 1, weekday = 4, hour = 0, minute = 0, second = 0, millis = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Clock -------------------------------------------------------------
  // The millisecond tick counter (wrapping at 32 bits).
  virtual uint32_t now_ms() = 0;
  // The same counter read without a call: the backend keeps it current.
  // The slice loop reads it after every instruction.
  uint32_t fast_now_ms() const { return clock_.load(std::memory_order_relaxed); }
  // Called by the slice loop every kProgressInterval instructions. The
  // headless clock charges virtual time for script work here, so that a
  // script that loops without waiting still sees time pass.
  static constexpr uint32_t kProgressInterval = 4096;
  virtual void slice_progress() {}
  virtual void busy_wait_until(uint32_t t) = 0;
  virtual LocalTime local_time() = 0;

  // --- Tick timer ----------------------------------------------------------
  virtual bool start_tick_timer(uint32_t period_ms) = 0;
  virtual void stop_tick_timer() = 0;

  // --- Events --------------------------------------------------------------
  // Blocks until the next event. Ticks arrive while the timer runs.
  virtual Event next_event() = 0;

  // --- Input state ---------------------------------------------------------
  // The asynchronous key state: whether the key or mouse button with this
  // Windows virtual-key code (1 left, 2 right, 4 middle button) is down now.
  virtual bool key_down(int vk) {
    (void)vk;
    return false;
  }
  // Busy-waits until none of the keys is down (input keeps arriving in the
  // key state meanwhile, not in the queue).
  virtual void busy_wait_keys_up(std::span<const int> vks) { (void)vks; }
  // Discards from the main window's queue, once each, the first pending
  // left, right and middle button-down and button-up message, the first
  // key-down and the first key-up message.
  virtual void flush_input() {}

  // --- Desktop -------------------------------------------------------------
  virtual Rect work_area() = 0;
  virtual FrameMetrics frame_metrics() = 0;
  virtual bool mouse_buttons_swapped() = 0;
  virtual WindowId create_main_window(const MainWindowSpec& spec) = 0;
  virtual void show_window(WindowId w, bool shown) = 0;
  virtual void destroy_window(WindowId w) = 0;

  // --- Dialogs -------------------------------------------------------------
  // A modal message box; returns the answer (kIdOk ...).
  virtual int message_box(const MessageBoxRequest& request) = 0;
  // A modal dialog; returns the identifier of the button that closed it.
  virtual int dialog(const DialogRequest& request) {
    (void)request;
    return kIdOk;
  }

  // --- Run bookkeeping -----------------------------------------------------
  // The runtime is about to release everything: the variables as they stand.
  virtual void runtime_ending(std::span<const int32_t> intvars) { (void)intvars; }
  // A developer trace line (Shift-JIS).
  virtual void trace(std::string_view text_sjis) { (void)text_sjis; }

 protected:
  void set_fast_clock(uint32_t ms) { clock_.store(ms, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> clock_{0};
};

}  // namespace nuvra::host
