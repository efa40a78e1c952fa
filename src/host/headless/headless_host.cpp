/*
 * Runs the runtime on virtual time, with no real screen or clock. Every change of the clock passes
 * through set_now, which keeps now_, the fast clock and the input player's key state at the same
 * moment. next_event drives the run: it picks between queued host events, the input script and the
 * tick timer, and jumps the clock forward to the one it serves. Script work and busy waits move
 * the same clock between events. Message boxes, dialogs and disc prompts return at once, drawing
 * on one shared answer list, and each is recorded.
 */
#include "host/headless/headless_host.h"

#include "core/sjis.h"

namespace nuvra::host {

HeadlessHost::HeadlessHost(HeadlessOptions options) : options_(std::move(options)) {
  // The script is loaded before the clock is set, because set_now applies due events to the key
  // state. An event at script time 0 is due at start_ms.
  input_.load(options_.input, options_.start_ms);
  set_now(options_.start_ms);
  log_.open(options_.log_path);
}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::set_now(uint32_t t) {
  now_ = t;
  set_fast_clock(t);
  input_.advance(t);
}

void HeadlessHost::slice_progress() {
  // At the default 16384 instructions per millisecond, every fourth call moves the clock by 1. At
  // 1000, the first call moves it by 4 and carries 96 over in work_.
  work_ += kProgressInterval;
  if (options_.instructions_per_ms == 0) return;
  while (work_ >= options_.instructions_per_ms) {
    work_ -= options_.instructions_per_ms;
    set_now(now_ + 1);
  }
}

void HeadlessHost::busy_wait_until(uint32_t t) {
  // The signed difference survives the counter's wrap: 0x10 counts as 32 ms after 0xFFFFFFF0. A
  // time already past leaves the clock alone.
  if (int32_t(t - now_) > 0) set_now(t);
}

LocalTime HeadlessHost::local_time() {
  // A fixed date, moved on by the virtual clock.
  LocalTime lt{2000, 1, 1, 6, 0, 0, 0, 0};
  uint32_t s = now_ / 1000;
  lt.millis = int(now_ % 1000);
  lt.second = int(s % 60);
  lt.minute = int(s / 60 % 60);
  lt.hour = int(s / 3600 % 24);
  uint32_t days = s / 86400;
  // The day stays within 1 to 28 and the month never changes, while the weekday runs on from
  // Saturday (6). At 90061001 ms this gives day 2, Sunday (0), 01:01:01.001.
  lt.day += int(days % 28);
  lt.weekday = int((6 + days) % 7);
  return lt;
}

bool HeadlessHost::start_tick_timer(uint32_t period_ms) {
  if (options_.fail_timer_starts > 0) {
    --options_.fail_timer_starts;
    return false;
  }
  timer_running_ = true;
  // A period of 0 would keep the catch-up loop in next_event from ever ending, since it adds
  // period_ until the deadline lies past the clock.
  period_ = period_ms ? period_ms : 1;
  next_tick_ = now_ + period_;
  return true;
}

void HeadlessHost::stop_tick_timer() { timer_running_ = false; }

Event HeadlessHost::next_event() {
  // ended_ticks_ starts at UINT64_MAX, so the first call reports tick 0. Later calls within the
  // same tick report nothing.
  if (options_.tick_end && ended_ticks_ != ticks_) {
    ended_ticks_ = ticks_;
    options_.tick_end(ticks_);
  }
  // This test precedes the queue, so waiting events stay undelivered once the timer is off or the
  // tick limit is reached.
  if (!timer_running_ || ticks_ >= options_.max_ticks) return Event{EventKind::kHostStop};
  if (!host_events_.empty()) {
    Event e = host_events_.front();
    host_events_.pop_front();
    return e;
  }
  // Input comes before the timer: every event due by the time the next
  // timer message is due (or by now, when that is later) goes first.
  while (auto t = input_.next_time()) {
    const uint32_t limit = int32_t(next_tick_ - now_) > 0 ? next_tick_ : now_;
    // With the next tick at 55 and the clock at 0, an event at 55 goes before the tick and one at
    // 56 waits until after it.
    if (int32_t(*t - limit) > 0) break;
    if (int32_t(*t - now_) > 0) set_now(*t);
    // Pointer events go to the window under the pointer; a drag eats them.
    routed_.clear();
    router_.route(desktop_, input_.take(), routed_);
    if (routed_.empty()) continue;
    // One script event may route to several; the rest wait in host_events_, which is emptied
    // before the script is read again.
    host_events_.insert(host_events_.end(), routed_.begin() + 1, routed_.end());
    return routed_.front();
  }
  // A late timer delivers one message, as a coalesced timer does.
  if (int32_t(next_tick_ - now_) > 0) set_now(next_tick_);
  while (int32_t(next_tick_ - now_) <= 0) next_tick_ += period_;
  // The deadline has already stepped past the clock in whole periods: due at 55 with period 55 and
  // the clock at 200, it is now 220, and the ticks for 110 and 165 are dropped.
  ++ticks_;
  return Event{EventKind::kTick};
}

WindowId HeadlessHost::create_main_window(const MainWindowSpec& spec) {
  main_spec_ = spec;
  main_window_ = desktop_.create_main(spec);
  return main_window_;
}

void HeadlessHost::show_window(WindowId w, bool shown) {
  if (w == main_window_) {
    main_shown_ = shown;
    // The shown window becomes the active one.
    if (shown && !activated_) {
      activated_ = true;
      host_events_.push_back(Event{EventKind::kActivate, 1, 0, 0});
    }
  }
  desktop_.show(w, shown);
}

bool HeadlessHost::key_down(int vk) {
  input_.advance(now_);
  return input_.key_down(vk);
}

void HeadlessHost::busy_wait_keys_up(std::span<const int> vks) {
  for (;;) {
    input_.advance(now_);
    bool down = false;
    for (int vk : vks) down = down || input_.key_down(vk);
    if (!down) return;
    // Time runs on to the script's next event; a key the script never
    // releases ends the wait at once.
    auto t = input_.next_state_time();
    // Each round applies at least one more script event, so the loop ends. The events passed over
    // stay in the queue and next_event still delivers them.
    if (!t) return;
    if (int32_t(*t - now_) > 0) set_now(*t);
  }
}

void HeadlessHost::flush_input() { input_.flush(now_); }

// The script's pointer positions are relative to the main window's client
// area.
bool HeadlessHost::cursor_pos(Point& out) {
  if (main_window_ == 0) return false;
  input_.advance(now_);
  const Rect c = desktop_.client_rect(main_window_);
  const Point p = input_.pointer();
  out = Point{c.left + p.x, c.top + p.y};
  return true;
}

void HeadlessHost::set_cursor_pos(int32_t x, int32_t y) {
  cursor_moves_.push_back(Point{x, y});
  if (main_window_ == 0) return;
  // Moves already due are applied first; otherwise a later advance would overwrite the position
  // set here.
  input_.advance(now_);
  const Rect c = desktop_.client_rect(main_window_);
  input_.set_pointer(Point{x - c.left, y - c.top});
}

void HeadlessHost::destroy_window(WindowId w) {
  if (w == main_window_) {
    main_window_ = 0;
    main_shown_ = false;
  }
  desktop_.destroy(w);
}

WindowId HeadlessHost::create_sub_window(const SubWindowSpec& spec) {
  if (options_.fail_sub_windows > 0) {
    --options_.fail_sub_windows;
    return 0;
  }
  return desktop_.create_sub(spec);
}

bool HeadlessHost::move_window(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) {
  bool ok = desktop_.move(w, x, y, outer_width, outer_height);
  // The stored spec follows successful moves only, so main_window_spec() keeps the last placement
  // that took effect.
  if (ok && w == main_window_) {
    main_spec_.x = x;
    main_spec_.y = y;
    main_spec_.outer_width = outer_width;
    main_spec_.outer_height = outer_height;
  }
  return ok;
}

int HeadlessHost::answer_for(uint32_t style) {
  uint32_t kind = style & mb::kButtonMask;
  auto offered = [&](int a) {
    switch (kind) {
      case mb::kOk: return a == kIdOk;
      case mb::kOkCancel: return a == kIdOk || a == kIdCancel;
      case mb::kAbortRetryIgnore: return a == kIdAbort || a == kIdRetry || a == kIdIgnore;
      case mb::kYesNoCancel: return a == kIdYes || a == kIdNo || a == kIdCancel;
      case mb::kYesNo: return a == kIdYes || a == kIdNo;
      case mb::kRetryCancel: return a == kIdRetry || a == kIdCancel;
      default: return a == kIdOk;
    }
  };
  // Without an answer: OK, or Cancel where the box has no OK (No for a
  // yes/no box, Abort for abort/retry/ignore).
  int fallback = offered(kIdOk) ? kIdOk
                 : offered(kIdCancel) ? kIdCancel
                 : offered(kIdNo) ? kIdNo
                                      : kIdAbort;
  if (next_answer_ >= options_.answers.size()) return fallback;
  // An answer is used up even when the box does not offer it. "ok" for a yes/no box falls back to
  // No, and an unknown word becomes 0, which no box offers.
  const std::string& a = options_.answers[next_answer_++];
  int id = a == "ok" ? kIdOk
           : a == "cancel" ? kIdCancel
           : a == "retry" ? kIdRetry
           : a == "yes" ? kIdYes
           : a == "no" ? kIdNo
           : a == "abort" ? kIdAbort
           : a == "ignore" ? kIdIgnore
                           : 0;
  return offered(id) ? id : fallback;
}

int HeadlessHost::message_box(const MessageBoxRequest& request) {
  std::string text = sjis::to_utf8(request.text_sjis);
  // boxes_ also receives dialog texts, so its indices match those of box_requests_ only until the
  // first dialog.
  boxes_.push_back(text);
  box_requests_.push_back(request);
  log_line("box: " + text);
  return answer_for(request.style);
}

int HeadlessHost::dialog(const DialogRequest& request) {
  std::string text = sjis::to_utf8(request.caption_sjis);
  for (const DialogItem& item : request.items) text += "\n" + sjis::to_utf8(item.text_sjis);
  boxes_.push_back(text);
  dialog_requests_.push_back(request);
  log_line("box: " + text);
  // Any button closes the dialog; the answer list is read as for a box
  // with one OK button.
  return answer_for(mb::kOk);
}

std::optional<std::string> HeadlessHost::disc_prompt(const DiscPromptRequest& request) {
  disc_prompts_.push_back(request);
  log_line("disc: " + sjis::to_utf8(request.directory_sjis));
  // Without an answer the prompt is cancelled.
  if (next_answer_ >= options_.answers.size()) return std::nullopt;
  const std::string& a = options_.answers[next_answer_++];
  if (a.starts_with("dir:")) return sjis::from_utf8(std::string_view(a).substr(4));
  if (a == "ok") return request.directory_sjis;
  return std::nullopt;
}

void HeadlessHost::runtime_ending(std::span<const int32_t> intvars) {
  final_vars_.assign(intvars.begin(), intvars.end());
  if (options_.dump_vars_path.empty()) return;
  std::ofstream out(options_.dump_vars_path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> bytes(intvars.size() * 4);
  for (size_t i = 0; i < intvars.size(); ++i) {
    uint32_t v = uint32_t(intvars[i]);
    // Bytes go out lowest first whatever the machine's byte order: -2 is written as FE FF FF FF.
    for (int k = 0; k < 4; ++k) bytes[i * 4 + size_t(k)] = uint8_t(v >> (8 * k));
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void HeadlessHost::trace(std::string_view text_sjis) { log_line("trace: " + sjis::to_utf8(text_sjis)); }

void HeadlessHost::log_line(std::string_view utf8) { log_.line(utf8); }

}  // namespace nuvra::host
