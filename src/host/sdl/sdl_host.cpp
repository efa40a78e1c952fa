#include "host/sdl/sdl_host.h"

#include "core/sjis.h"
#include "host/sdl/keymap.h"

#include <ctime>
#include <string>
#include <vector>

namespace nuvra::host {

SdlHost::SdlHost(SdlOptions options) : options_(options) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return;
  tick_event_ = SDL_RegisterEvents(1);
  available_ = tick_event_ != Uint32(-1);
  set_fast_clock(SDL_GetTicks());
}

SdlHost::~SdlHost() {
  stop_tick_timer();
  if (main_) SDL_DestroyWindow(main_);
  if (available_) SDL_Quit();
}

uint32_t SdlHost::now_ms() {
  uint32_t t = SDL_GetTicks();
  set_fast_clock(t);
  return t;
}

// The slice loop reads the clock word after every instruction; refreshing it
// every few thousand instructions keeps it within microseconds of the truth
// at the cost of one clock read per interval.
void SdlHost::slice_progress() { set_fast_clock(SDL_GetTicks()); }

void SdlHost::busy_wait_until(uint32_t t) {
  // Input keeps arriving in SDL's queue while the runtime waits.
  for (;;) {
    uint32_t now = now_ms();
    int32_t left = int32_t(t - now);
    if (left <= 0) return;
    SDL_PumpEvents();
    SDL_Delay(left > 2 ? 1 : 0);
  }
}

LocalTime SdlHost::local_time() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.weekday = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.millis = int(SDL_GetTicks() % 1000);
  return lt;
}

Uint32 SdlHost::on_timer(Uint32 interval, void* p) {
  auto* self = static_cast<SdlHost*>(p);
  // A tick that is still queued is not queued twice, as a window timer
  // coalesces its messages.
  if (!self->tick_pending_.exchange(true)) {
    SDL_Event e{};
    e.type = self->tick_event_;
    SDL_PushEvent(&e);
  }
  return interval;
}

bool SdlHost::start_tick_timer(uint32_t period_ms) {
  if (!available_) return false;
  stop_tick_timer();
  timer_ = SDL_AddTimer(period_ms, on_timer, this);
  return timer_ != 0;
}

void SdlHost::stop_tick_timer() {
  if (timer_) SDL_RemoveTimer(timer_);
  timer_ = 0;
}

bool SdlHost::confirm_quit() {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"},
  };
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_WARNING;
  data.window = main_;
  data.title = "nuvra";
  data.message = "ゲームを終了しますか？";
  data.numbuttons = 2;
  data.buttons = buttons;
  int id = 0;
  return SDL_ShowMessageBox(&data, &id) == 0 && id == 1;
}

bool SdlHost::translate(const SDL_Event& e, Event& out) {
  if (e.type == tick_event_) {
    tick_pending_ = false;
    out = {EventKind::kTick};
    return true;
  }
  switch (e.type) {
    case SDL_QUIT:
      out = {EventKind::kHostStop};
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: {
          uint32_t now = SDL_GetTicks();
          if (closed_once_ && now - last_close_ <= options_.close_confirm_ms && confirm_quit()) {
            out = {EventKind::kHostStop};
            return true;
          }
          closed_once_ = true;
          last_close_ = now;
          out = {EventKind::kClose};
          return true;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: out = {EventKind::kActivate, 1}; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out = {EventKind::kActivate, 0}; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out = {EventKind::kResize, e.window.data1, e.window.data2};
          return true;
        default: return false;
      }
    case SDL_MOUSEMOTION:
      out = {EventKind::kMouseMove, e.motion.x, e.motion.y};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      out = {e.type == SDL_MOUSEBUTTONDOWN ? EventKind::kButtonDown : EventKind::kButtonUp, b,
             e.button.x, e.button.y};
      return true;
    }
    case SDL_MOUSEWHEEL:
      out = {EventKind::kWheel, e.wheel.y * 120};
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = sdl::virtual_key(e.key.keysym);
      if (!vk) return false;
      // Key data as a window receives it: repeat count 1, the previous
      // state in bit 30, the transition in bit 31.
      int32_t data = 1;
      if (e.type == SDL_KEYUP) data |= int32_t(0xC0000000u);
      else if (e.key.repeat) data |= 0x40000000;
      out = {e.type == SDL_KEYDOWN ? EventKind::kKeyDown : EventKind::kKeyUp, vk, data};
      return true;
    }
    default:
      return false;
  }
}

Event SdlHost::next_event() {
  SDL_Event e;
  Event out;
  for (;;) {
    if (!SDL_WaitEvent(&e)) return {EventKind::kHostStop};
    if (translate(e, out)) return out;
  }
}

Rect SdlHost::work_area() {
  SDL_Rect r{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &r);
  return {r.x, r.y, r.x + r.w, r.y + r.h};
}

WindowId SdlHost::create_main_window(const MainWindowSpec& spec) {
  if (!available_) return 0;
  FrameMetrics f = frame_metrics();
  // SDL sizes the client area; the frames are the window manager's.
  int w = spec.outer_width - 2 * f.fixed_frame_x;
  int h = spec.outer_height - 2 * f.fixed_frame_y - f.caption - f.menu;
  main_ = SDL_CreateWindow(sjis::to_utf8(spec.title_sjis).c_str(), SDL_WINDOWPOS_CENTERED,
                           SDL_WINDOWPOS_CENTERED, w > 0 ? w : 1, h > 0 ? h : 1,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  return main_ ? 1 : 0;
}

void SdlHost::show_window(WindowId w, bool shown) {
  if (w != 1 || !main_) return;
  if (shown)
    SDL_ShowWindow(main_);
  else
    SDL_HideWindow(main_);
}

void SdlHost::destroy_window(WindowId w) {
  if (w != 1 || !main_) return;
  SDL_DestroyWindow(main_);
  main_ = nullptr;
}

int SdlHost::message_box(const MessageBoxRequest& r) {
  struct Button {
    int id;
    const char* text;
  };
  std::vector<Button> buttons;
  switch (r.style & mb::kButtonMask) {
    case mb::kOkCancel: buttons = {{kIdOk, "OK"}, {kIdCancel, "キャンセル"}}; break;
    case mb::kAbortRetryIgnore:
      buttons = {{kIdAbort, "中止(&A)"}, {kIdRetry, "再試行(&R)"}, {kIdIgnore, "無視(&I)"}};
      break;
    case mb::kYesNoCancel: buttons = {{kIdYes, "はい(&Y)"}, {kIdNo, "いいえ(&N)"}, {kIdCancel, "キャンセル"}}; break;
    case mb::kYesNo: buttons = {{kIdYes, "はい(&Y)"}, {kIdNo, "いいえ(&N)"}}; break;
    case mb::kRetryCancel: buttons = {{kIdRetry, "再試行(&R)"}, {kIdCancel, "キャンセル"}}; break;
    default: buttons = {{kIdOk, "OK"}}; break;
  }
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i + 1 == buttons.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back({flags, buttons[i].id, buttons[i].text});
  }
  std::string text = sjis::to_utf8(r.text_sjis);
  std::string caption = sjis::to_utf8(r.caption_sjis);
  SDL_MessageBoxData box{};
  uint32_t icon = r.style & mb::kIconMask;
  box.flags = icon == mb::kIconError ? SDL_MESSAGEBOX_ERROR
              : icon == mb::kIconWarning ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
  box.window = r.owned ? main_ : nullptr;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = int(data.size());
  box.buttons = data.data();
  int id = buttons.back().id;
  if (SDL_ShowMessageBox(&box, &id) != 0 || id < 0) id = buttons.back().id;
  return id;
}

}  // namespace nuvra::host
