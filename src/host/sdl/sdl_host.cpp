#include "host/sdl/sdl_host.h"

#include "core/sjis.h"
#include "host/sdl/keymap.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace nuvra::host {

SdlHost::SdlHost(SdlOptions options) : options_(options) {
  // The window surface without OpenGL: under software rendering (Xvfb, a
  // remote desktop) the framebuffer path is several times faster.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that activates the window also reaches the game, as a click on
  // an inactive window does on the system the games were made for.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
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
  // Input keeps arriving in SDL's queue while the runtime waits; what was
  // drawn meanwhile reaches the screen.
  flush();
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
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          int32_t w = e.window.data1, h = e.window.data2;
          snap_client_size(w, h);
          if (w != e.window.data1 || h != e.window.data2) SDL_SetWindowSize(main_, w, h);
          mark_dirty(Rect{0, 0, w, h});
          out = {EventKind::kResize, w, h};
          return true;
        }
        case SDL_WINDOWEVENT_EXPOSED:
          mark_dirty(Rect{0, 0, 1 << 15, 1 << 15});
          return false;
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
      // F1 opens the version box, the one item of the game's help menu.
      if (e.key.keysym.scancode == SDL_SCANCODE_F1) {
        if (e.type != SDL_KEYDOWN || e.key.repeat) return false;
        out = {EventKind::kCommand, 65535};
        return true;
      }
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
    if (!pending_.empty()) {
      out = pending_.front();
      pending_.pop_front();
      return out;
    }
    flush();
    if (!SDL_WaitEvent(&e)) return {EventKind::kHostStop};
    if (!translate(e, out)) continue;
    note_delivered_buttons(out);
    // A dragged window leaves where it was and shows where it goes.
    const WindowId dragged = router_.dragged();
    mark_window_dirty(dragged);
    routed_.clear();
    router_.route(desktop_, out, routed_);
    mark_window_dirty(dragged);
    if (routed_.empty()) continue;
    pending_.insert(pending_.end(), routed_.begin() + 1, routed_.end());
    return routed_.front();
  }
}

void SdlHost::note_delivered_buttons(const Event& e) {
  if ((e.kind != EventKind::kButtonDown && e.kind != EventKind::kButtonUp) || e.a < 0 || e.a > 2) return;
  delivered_buttons_[size_t(e.a)] = e.kind == EventKind::kButtonDown;
}

// The key state: SDL's keyboard state through the key map. The mouse
// buttons are as the events handed out so far leave them, so that a click
// whose press and release were queued together is still seen pressed while
// its press is handled (the live state would already say released).
bool SdlHost::key_down(int vk) {
  switch (vk) {
    case 0x01: return delivered_buttons_[0];
    case 0x02: return delivered_buttons_[1];
    case 0x04: return delivered_buttons_[2];
    default: break;
  }
  return live_key_down(vk);
}

bool SdlHost::live_key_down(int vk) {
  SDL_PumpEvents();
  const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  switch (vk) {
    case 0x01: return buttons & SDL_BUTTON_LMASK;
    case 0x02: return buttons & SDL_BUTTON_RMASK;
    case 0x04: return buttons & SDL_BUTTON_MMASK;
    default: break;
  }
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < count; ++sc) {
    if (!state[sc]) continue;
    SDL_Keysym key{};
    key.scancode = SDL_Scancode(sc);
    if (sdl::virtual_key(key) == vk) return true;
  }
  return false;
}

void SdlHost::busy_wait_keys_up(std::span<const int> vks) {
  flush();
  for (;;) {
    bool any = false;
    // The release may still be queued: this wait watches the devices.
    for (int vk : vks) any = any || live_key_down(vk);
    if (!any) return;
    SDL_Delay(1);
  }
}

// The SDL window is the main window's client area: the pointer is known
// while it is over it.
bool SdlHost::cursor_pos(Point& out) {
  if (!main_ || SDL_GetMouseFocus() != main_) return false;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  const Rect c = desktop_.client_rect(main_id_);
  out = Point{c.left + x, c.top + y};
  return true;
}

void SdlHost::set_cursor_pos(int32_t x, int32_t y) {
  if (!main_) return;
  const Rect c = desktop_.client_rect(main_id_);
  SDL_WarpMouseInWindow(main_, x - c.left, y - c.top);
}

void SdlHost::flush_input() {
  // Takes the queued input out, drops the first button-down, button-up,
  // key-down and key-up of it, and puts the rest back in order.
  std::vector<SDL_Event> queued(256);
  int n = SDL_PeepEvents(queued.data(), int(queued.size()), SDL_GETEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL);
  if (n <= 0) return;
  queued.resize(size_t(n));
  bool down[3] = {}, up[3] = {}, key_dn = false, key_up = false;
  std::vector<SDL_Event> kept;
  for (const SDL_Event& e : queued) {
    bool drop = false;
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      bool* seen = e.type == SDL_MOUSEBUTTONDOWN ? down : up;
      drop = !seen[b];
      seen[b] = true;
    } else if (e.type == SDL_KEYDOWN) {
      drop = !key_dn;
      key_dn = true;
    } else if (e.type == SDL_KEYUP) {
      drop = !key_up;
      key_up = true;
    }
    if (!drop) kept.push_back(e);
  }
  if (!kept.empty()) SDL_PeepEvents(kept.data(), int(kept.size()), SDL_ADDEVENT, 0, 0);
  // A dropped release would leave its button pressed for good.
  for (int b = 0; b < 3; ++b) delivered_buttons_[size_t(b)] = live_key_down(b == 0 ? 0x01 : b == 1 ? 0x02 : 0x04);
}

// The runtime's own dialogs (the version box) as a message box: its item
// texts, one paragraph each, and one button.
int SdlHost::dialog(const DialogRequest& r) {
  std::string text;
  for (const DialogItem& item : r.items) {
    if (item.text_sjis.empty()) continue;
    if (!text.empty()) text += "\n\n";
    text += sjis::to_utf8(item.text_sjis);
  }
  std::string caption = sjis::to_utf8(r.caption_sjis);
  const SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                    kIdOk, "OK"};
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = main_;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = 1;
  box.buttons = &ok;
  int id = kIdOk;
  SDL_ShowMessageBox(&box, &id);
  return kIdOk;
}

Rect SdlHost::work_area() {
  SDL_Rect r{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &r);
  return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// The desktop model keeps the classic window layout the game computes with;
// on screen, the main window's client area is the SDL window and shown
// sub-windows are composited into it at their places.
WindowId SdlHost::create_main_window(const MainWindowSpec& spec) {
  if (!available_) return 0;
  main_id_ = desktop_.create_main(spec);
  Rect c = desktop_.client_rect(main_id_);
  logical_width_ = std::max(c.width(), 1);
  logical_height_ = std::max(c.height(), 1);
  main_ = SDL_CreateWindow(sjis::to_utf8(spec.title_sjis).c_str(), SDL_WINDOWPOS_CENTERED,
                           SDL_WINDOWPOS_CENTERED, logical_width_, logical_height_,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!main_) {
    desktop_.destroy(main_id_);
    main_id_ = 0;
    return 0;
  }
  SDL_SetWindowMinimumSize(main_, logical_width_, logical_height_);
  return main_id_;
}

void SdlHost::show_window(WindowId w, bool shown) {
  desktop_.show(w, shown);
  if (w == main_id_ && main_) {
    if (shown)
      SDL_ShowWindow(main_);
    else
      SDL_HideWindow(main_);
  }
  mark_window_dirty(w);
}

void SdlHost::destroy_window(WindowId w) {
  mark_window_dirty(w);
  desktop_.destroy(w);
  if (w == main_id_ && main_) {
    SDL_DestroyWindow(main_);
    main_ = nullptr;
    main_id_ = 0;
  }
}

WindowId SdlHost::create_sub_window(const SubWindowSpec& spec) { return desktop_.create_sub(spec); }

bool SdlHost::move_window(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) {
  mark_window_dirty(w);
  bool ok = desktop_.move(w, x, y, outer_width, outer_height);
  mark_window_dirty(w);
  return ok;
}

bool SdlHost::restack_windows(std::span<const WindowId> bottom_to_top) {
  for (WindowId w : bottom_to_top) mark_window_dirty(w);
  return desktop_.restack(bottom_to_top);
}

Rect SdlHost::screen_rect_of(WindowId w, const Rect& r) const {
  const Rect mc = desktop_.client_rect(main_id_);
  const Rect c = desktop_.client_rect(w);
  const int32_t sx = desktop_.scale_x(), sy = desktop_.scale_y();
  // Round outwards so that every screen pixel a logical pixel covers is redrawn.
  return Rect{c.left - mc.left + r.left * sx / 100, c.top - mc.top + r.top * sy / 100,
              c.left - mc.left + (r.right * sx + 99) / 100, c.top - mc.top + (r.bottom * sy + 99) / 100};
}

void SdlHost::mark_dirty(const Rect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  if (dirty_.width() <= 0 || dirty_.height() <= 0) {
    dirty_ = r;
    return;
  }
  dirty_ = Rect{std::min(dirty_.left, r.left), std::min(dirty_.top, r.top), std::max(dirty_.right, r.right),
                std::max(dirty_.bottom, r.bottom)};
}

void SdlHost::mark_window_dirty(WindowId w) {
  if (!main_id_ || !desktop_.find(w)) return;
  if (w == main_id_) {
    mark_dirty(Rect{0, 0, 1 << 15, 1 << 15});
    return;
  }
  const Rect mc = desktop_.client_rect(main_id_);
  const Rect o = desktop_.window_rect(w);
  mark_dirty(Rect{o.left - mc.left, o.top - mc.top, o.right - mc.left, o.bottom - mc.top});
}

void SdlHost::present(WindowId w, const SurfaceView& surface, const Rect& r) {
  desktop_.present(w, surface, r);
  // A sub-window's update also changes what shows through around it.
  mark_dirty(screen_rect_of(w, r));
}

void SdlHost::display_scale_changed(int32_t scale_x, int32_t scale_y) {
  desktop_.set_scale(scale_x, scale_y);
  if (!main_) return;
  const int32_t w = logical_width_ * scale_x / 100, h = logical_height_ * scale_y / 100;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(main_, &cw, &ch);
  if (cw != w || ch != h) SDL_SetWindowSize(main_, w, h);
  // The model's main window keeps its place and takes the scaled client size.
  const Rect o = desktop_.window_rect(main_id_), c = desktop_.client_rect(main_id_);
  desktop_.move(main_id_, o.left, o.top, o.width() - c.width() + w, o.height() - c.height() + h);
  mark_dirty(Rect{0, 0, w, h});
}

void SdlHost::snap_client_size(int32_t& w, int32_t& h) const {
  if (logical_width_ <= 0 || logical_height_ <= 0) return;
  const int32_t pw = std::max(w, logical_width_) * 100 / logical_width_;
  const int32_t ph = std::max(h, logical_height_) * 100 / logical_height_;
  w = logical_width_ * pw / 100;
  h = logical_height_ * ph / 100;
}

void SdlHost::flush() {
  if (!main_ || dirty_.width() <= 0 || dirty_.height() <= 0) return;
  SDL_Surface* ws = SDL_GetWindowSurface(main_);
  if (!ws) return;
  Rect area{std::max(dirty_.left, 0), std::max(dirty_.top, 0), std::min(dirty_.right, ws->w),
            std::min(dirty_.bottom, ws->h)};
  dirty_ = Rect{};
  if (area.width() <= 0 || area.height() <= 0) return;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  const SDL_PixelFormat* fmt = ws->format;
  if (fmt->BytesPerPixel == 4 && fmt->Rmask == 0xFF0000 && fmt->Gmask == 0xFF00 && fmt->Bmask == 0xFF) {
    // The usual X11 and Wayland format: composed straight into the window.
    uint32_t* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(ws->pixels) +
                                                   size_t(area.top) * size_t(ws->pitch)) + area.left;
    desktop_.compose_into(area, origin, ws->pitch / 4);
  } else {
    std::vector<uint32_t> px(size_t(area.width()) * size_t(area.height()));
    desktop_.compose_into(area, px.data(), area.width());
    for (int32_t y = 0; y < area.height(); ++y) {
      uint8_t* row = static_cast<uint8_t*>(ws->pixels) + size_t(area.top + y) * size_t(ws->pitch);
      for (int32_t x = 0; x < area.width(); ++x) {
        const uint32_t c = px[size_t(y) * size_t(area.width()) + size_t(x)];
        Uint32 p = SDL_MapRGB(fmt, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        std::memcpy(row + size_t(area.left + x) * fmt->BytesPerPixel, &p, fmt->BytesPerPixel);
      }
    }
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_Rect sr{area.left, area.top, area.width(), area.height()};
  SDL_UpdateWindowSurfaceRects(main_, &sr, 1);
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
