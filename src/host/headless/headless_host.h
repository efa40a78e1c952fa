// The headless host: deterministic virtual time, a virtual desktop with
// classic frame metrics, message boxes answered from a list. It backs every
// test and the --headless runner.
#pragma once
#include "host/headless/input_script.h"
#include "host/desktop.h"
#include "host/fonts/freetype_fonts.h"
#include "host/host.h"
#include "host/run_log.h"

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace nuvra::host {

struct HeadlessOptions {
  uint64_t max_ticks = 100000;          // then the host ends the run
  // "ok", "cancel", "retry", "yes", "no", "abort", "ignore"; the disc prompt
  // takes "cancel", "ok" (the directory as offered) or "dir:PATH" (PATH, a
  // Windows path in UTF-8, entered).
  std::vector<std::string> answers;
  std::string log_path;                 // appended: box:, trace:, end: lines
  std::string dump_vars_path;           // IntVars written here when the run ends
  uint32_t start_ms = 0;                // the clock's value at start-up
  // Virtual time charged for script work: one millisecond per this many
  // instructions, so that a script looping without a wait still sees time pass.
  uint32_t instructions_per_ms = 16384;
  Rect work_area{0, 0, 1024, 768};
  bool buttons_swapped = false;
  int fail_timer_starts = 0;            // the first n tick-timer starts fail
  int fail_sub_windows = 0;             // the first n sub-window creations fail
  // Called when tick n has been served (n = 0: start-up is done, before the
  // first tick), before the host hands out the next event.
  std::function<void(uint64_t tick)> tick_end;
  std::vector<TimedInput> input;        // the input script (--input FILE)
};

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(HeadlessOptions options = {});
  ~HeadlessHost() override;

  uint32_t now_ms() override { return now_; }
  void slice_progress() override;
  void busy_wait_until(uint32_t t) override;
  LocalTime local_time() override;

  bool start_tick_timer(uint32_t period_ms) override;
  void stop_tick_timer() override;

  Event next_event() override;

  bool key_down(int vk) override;
  void busy_wait_keys_up(std::span<const int> vks) override;
  void flush_input() override;
  bool cursor_pos(Point& out) override;
  void set_cursor_pos(int32_t x, int32_t y) override;

  Rect work_area() override { return options_.work_area; }
  FrameMetrics frame_metrics() override { return FrameMetrics{}; }
  bool mouse_buttons_swapped() override { return options_.buttons_swapped; }
  WindowId create_main_window(const MainWindowSpec& spec) override;
  void show_window(WindowId w, bool shown) override;
  void destroy_window(WindowId w) override;
  WindowId create_sub_window(const SubWindowSpec& spec) override;
  bool move_window(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) override;
  Rect window_rect(WindowId w) override { return desktop_.window_rect(w); }
  Rect client_rect(WindowId w) override { return desktop_.client_rect(w); }
  int32_t window_data(WindowId w) override { return desktop_.data(w); }
  bool restack_windows(std::span<const WindowId> bottom_to_top) override { return desktop_.restack(bottom_to_top); }
  void present(WindowId w, const SurfaceView& surface, const Rect& r) override { desktop_.present(w, surface, r); }
  void display_scale_changed(int32_t scale_x, int32_t scale_y) override { desktop_.set_scale(scale_x, scale_y); }
  WindowId focus_window() override { return desktop_.focus(); }
  void activate_window(WindowId w) override { desktop_.activate(w); }
  void drag_window(WindowId w) override { router_.begin_drag(desktop_, w); }

  int message_box(const MessageBoxRequest& request) override;
  int dialog(const DialogRequest& request) override;
  std::optional<std::string> disc_prompt(const DiscPromptRequest& request) override;

  Fonts* fonts() override { return &fonts_; }
  FreeTypeFonts& freetype_fonts() { return fonts_; }

  void runtime_ending(std::span<const int32_t> intvars) override;
  void trace(std::string_view text_sjis) override;

  // Appends a UTF-8 line to the log file (when one is set).
  void log_line(std::string_view utf8);

  // What tests look at.
  const std::vector<std::string>& boxes() const { return boxes_; }  // UTF-8 texts shown
  const std::vector<MessageBoxRequest>& box_requests() const { return box_requests_; }
  const std::vector<DialogRequest>& dialog_requests() const { return dialog_requests_; }
  const std::vector<DiscPromptRequest>& disc_prompts() const { return disc_prompts_; }
  // Every position the runtime moved the pointer to (screen coordinates).
  const std::vector<Point>& cursor_moves() const { return cursor_moves_; }
  const MainWindowSpec& main_window_spec() const { return main_spec_; }
  bool main_window_exists() const { return main_window_ != 0; }
  const Desktop& desktop() const { return desktop_; }
  bool main_window_shown() const { return main_shown_; }
  uint64_t ticks() const { return ticks_; }
  // IntVars as they stood when the run ended.
  const std::vector<int32_t>& final_vars() const { return final_vars_; }
  void advance(uint32_t ms) { set_now(now_ + ms); }

 private:
  void set_now(uint32_t t);
  int answer_for(uint32_t style);

  HeadlessOptions options_;
  uint32_t now_ = 0;
  uint64_t work_ = 0;  // instructions since the last charged millisecond
  bool timer_running_ = false;
  uint32_t period_ = 55;
  uint32_t next_tick_ = 0;
  uint64_t ticks_ = 0;
  size_t next_answer_ = 0;
  WindowId main_window_ = 0;
  bool main_shown_ = false;
  MainWindowSpec main_spec_;
  std::vector<int32_t> final_vars_;
  std::vector<std::string> boxes_;
  std::vector<MessageBoxRequest> box_requests_;
  std::vector<DialogRequest> dialog_requests_;
  InputPlayer input_;
  std::deque<Event> host_events_;  // events of the host's own, before the script's
  bool activated_ = false;
  std::vector<DiscPromptRequest> disc_prompts_;
  std::vector<Point> cursor_moves_;
  RunLog log_;
  Desktop desktop_;
  PointerRouter router_;  // the script's pointer events reach the window under the pointer
  std::vector<Event> routed_;
  FreeTypeFonts fonts_;  // the IPA faces first, so pictures are the same on every machine
  uint64_t ended_ticks_ = UINT64_MAX;  // the last tick reported to tick_end
};

}  // namespace nuvra::host
