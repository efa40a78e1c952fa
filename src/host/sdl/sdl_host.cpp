#include "host/sdl/sdl_host.h"

#include "core/sjis.h"
#include "host/sdl/gui.h"
#include "host/sdl/keymap.h"
#include "host/sdl/layout.h"
#include "host/sdl/x11_windows.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace nuvra::host {
namespace {

constexpr Rect kEverything{0, 0, 1 << 15, 1 << 15};

bool is_empty(const Rect& r) { return r.width() <= 0 || r.height() <= 0; }

void unite(Rect& into, const Rect& r) {
  if (is_empty(r)) return;
  if (is_empty(into)) {
    into = r;
    return;
  }
  into = Rect{std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
              std::max(into.bottom, r.bottom)};
}

// Writes r.width() x r.height() pixels of 0x00RRGGBB, which `draw` puts at
// (out, pitch), into the rectangle r of the surface: straight into it in
// the usual X11 and Wayland format, through a buffer in any other.
template <typename Draw>
void write_pixels(SDL_Surface* ws, const Rect& r, Draw draw) {
  const SDL_PixelFormat* fmt = ws->format;
  if (fmt->BytesPerPixel == 4 && fmt->Rmask == 0xFF0000 && fmt->Gmask == 0xFF00 && fmt->Bmask == 0xFF) {
    uint32_t* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(ws->pixels) +
                                                   size_t(r.top) * size_t(ws->pitch)) + r.left;
    draw(origin, ws->pitch / 4);
    return;
  }
  std::vector<uint32_t> px(size_t(r.width()) * size_t(r.height()));
  draw(px.data(), r.width());
  for (int32_t y = 0; y < r.height(); ++y) {
    uint8_t* row = static_cast<uint8_t*>(ws->pixels) + size_t(r.top + y) * size_t(ws->pitch);
    for (int32_t x = 0; x < r.width(); ++x) {
      const uint32_t c = px[size_t(y) * size_t(r.width()) + size_t(x)];
      Uint32 p = SDL_MapRGB(fmt, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
      std::memcpy(row + size_t(r.left + x) * fmt->BytesPerPixel, &p, fmt->BytesPerPixel);
    }
  }
}

}  // namespace

SdlHost::SdlHost(SdlOptions options) : options_(std::move(options)) {
  log_.open(options_.log_path);
  // The window surface without OpenGL: under software rendering (Xvfb, a
  // remote desktop) the framebuffer path is several times faster.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that activates the window also reaches the game, as a click on
  // an inactive window does on the system the games were made for.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The close box is the game's to answer: SDL must not turn it into a quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return;
  tick_event_ = SDL_RegisterEvents(1);
  available_ = tick_event_ != Uint32(-1);
  const char* driver = SDL_GetCurrentVideoDriver();
  x11_ = driver && std::strcmp(driver, "x11") == 0;
  set_fast_clock(SDL_GetTicks());
}

SdlHost::~SdlHost() {
  stop_tick_timer();
  gui_.reset();
  for (auto& [id, s] : separate_)
    if (s.window) SDL_DestroyWindow(s.window);
  separate_.clear();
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
      if (WindowId w = sub_window_of(e.window.windowID)) return translate_sub(e, w, out);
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
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (gui_) gui_->feed(e);
          if (active_) return false;
          active_ = true;
          out = {EventKind::kActivate, 1};
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          // A menu closes when its window is left.
          if (gui_) {
            gui_->feed(e);
            gui_->menu().close();
            update_gui();
          }
          // The focus went to one of the game's own windows, which gives it
          // back: the game stays active.
          SDL_PumpEvents();
          SDL_Window* focus = SDL_GetKeyboardFocus();
          if (focus && focus != main_ && sub_window_of(SDL_GetWindowID(focus))) return false;
          if (!active_) return false;
          active_ = false;
          out = {EventKind::kActivate, 0};
          return true;
        }
        case SDL_WINDOWEVENT_MOVED:
          // Windows of their own keep their places relative to the client area.
          sync_sub_windows();
          return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          const sdl::Size c = sdl::snapped_client_size({e.window.data1, e.window.data2}, bar_,
                                                       {logical_width_, logical_height_});
          const int32_t w = c.w, h = c.h;
          if (w != e.window.data1 || h + bar_ != e.window.data2) SDL_SetWindowSize(main_, w, h + bar_);
          mark_dirty(Rect{0, 0, w, h});
          if (gui_) {
            gui_->invalidate();
            update_gui();
          }
          sync_sub_windows();
          out = {EventKind::kResize, w, h};
          return true;
        }
        case SDL_WINDOWEVENT_EXPOSED:
          mark_dirty(Rect{0, 0, 1 << 15, 1 << 15});
          if (gui_) gui_->invalidate();
          return false;
        case SDL_WINDOWEVENT_LEAVE:
          if (gui_hover_) {
            gui_hover_ = false;
            update_gui();
          }
          return false;
        default: return false;
      }
    case SDL_MOUSEMOTION:
      if (WindowId w = sub_window_of(e.motion.windowID)) return translate_sub(e, w, out);
      if (pointer_to_gui(e.motion.y)) {
        gui_input(e);
        return false;
      }
      if (gui_hover_) {
        // The pointer left the bar: its highlight goes.
        gui_hover_ = false;
        update_gui();
      }
      out = {EventKind::kMouseMove, e.motion.x, e.motion.y - bar_};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (WindowId w = sub_window_of(e.button.windowID)) return translate_sub(e, w, out);
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      const uint8_t bit = uint8_t(1u << b);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // A release goes where its press went.
      const bool to_gui = (!down && (gui_buttons_ & bit)) ||
                          ((down || !(game_buttons_ & bit)) && pointer_to_gui(e.button.y));
      if (to_gui) {
        gui_buttons_ = down ? uint8_t(gui_buttons_ | bit) : uint8_t(gui_buttons_ & ~bit);
        gui_input(e);
        return false;
      }
      game_buttons_ = down ? uint8_t(game_buttons_ | bit) : uint8_t(game_buttons_ & ~bit);
      out = {down ? EventKind::kButtonDown : EventKind::kButtonUp, b, e.button.x, e.button.y - bar_};
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (WindowId w = sub_window_of(e.wheel.windowID)) return translate_sub(e, w, out);
      int y = 0;
      SDL_GetMouseState(nullptr, &y);
      if (pointer_to_gui(y)) {
        gui_input(e);
        return false;
      }
      out = {EventKind::kWheel, e.wheel.y * 120};
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const SDL_Scancode sc = e.key.keysym.scancode;
      int vk = sdl::virtual_key(e.key.keysym);
      if (gui_) {
        // ImGui sees every release, so that no key stays down for it.
        if (!down) gui_->feed(e);
        if (!down && swallowed_[sc]) {
          swallowed_[sc] = false;
          if (gui_->menu().is_open()) update_gui();
          return false;
        }
        // An open menu takes the keyboard; Alt and a mnemonic open one.
        if (down && (gui_->menu().is_open() ||
                     (!e.key.repeat && (e.key.keysym.mod & KMOD_ALT) && gui_->menu().key_down(vk, true)))) {
          if (gui_->menu().is_open()) {
            gui_->feed(e);
            gui_->menu().key_down(vk, (e.key.keysym.mod & KMOD_ALT) != 0);
          }
          swallowed_[sc] = true;
          update_gui();
          return false;
        }
      }
      // F1 opens the version box, the one item of the game's help menu.
      if (sc == SDL_SCANCODE_F1) {
        if (!down || e.key.repeat) return false;
        out = {EventKind::kCommand, 65535};
        return true;
      }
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
    if (gui_) {
      if (std::optional<uint32_t> command = gui_->menu().take_command()) return {EventKind::kCommand, int32_t(*command)};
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
    if (dragged || router_.dragged()) sync_sub_windows();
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

// The SDL window is the main window's menu bar and client area: the pointer
// is known while it is over them.
bool SdlHost::cursor_pos(Point& out) {
  SDL_Window* focus = SDL_GetMouseFocus();
  if (!main_ || !focus) return false;
  const Rect c = desktop_.client_rect(main_id_);
  if (focus == main_) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    out = Point{c.left + x, c.top + y - bar_};
    return true;
  }
  // Over a sub-window's own window: the pointer on the screen, from where
  // the client area is.
  if (!sub_window_of(SDL_GetWindowID(focus))) return false;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  const Point o = client_origin_on_screen();
  out = Point{c.left + x - o.x, c.top + y - o.y};
  return true;
}

void SdlHost::set_cursor_pos(int32_t x, int32_t y) {
  if (!main_) return;
  const Rect c = desktop_.client_rect(main_id_);
  SDL_WarpMouseInWindow(main_, x - c.left, y - c.top + bar_);
}

bool SdlHost::pointer_to_gui(int32_t y) const {
  if (!gui_ || game_buttons_) return false;
  return gui_buttons_ || y < bar_ || gui_->menu().is_open();
}

void SdlHost::update_gui() {
  gui_->update();
  // An open menu or a dialog may now cover sub-windows, or no longer.
  sync_sub_windows();
}

void SdlHost::gui_input(const SDL_Event& e) {
  gui_->feed(e);
  gui_hover_ = true;
  update_gui();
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
  // The menu bar sits above the client area, as tall as the frame metrics say.
  bar_ = frame_metrics().menu;
  main_ = SDL_CreateWindow(sjis::to_utf8(spec.title_sjis).c_str(), SDL_WINDOWPOS_CENTERED,
                           SDL_WINDOWPOS_CENTERED, logical_width_, logical_height_ + bar_,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!main_) {
    desktop_.destroy(main_id_);
    main_id_ = 0;
    bar_ = 0;
    return 0;
  }
  SDL_SetWindowMinimumSize(main_, logical_width_, logical_height_ + bar_);
  gui_ = std::make_unique<sdl::Gui>(main_, bar_);
  gui_->menu().set_menu(spec.menu);
  update_gui();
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
  sync_sub_windows();
}

void SdlHost::destroy_window(WindowId w) {
  mark_window_dirty(w);
  desktop_.destroy(w);
  sync_sub_windows();
  if (w == main_id_ && main_) {
    gui_.reset();
    SDL_DestroyWindow(main_);
    main_ = nullptr;
    main_id_ = 0;
    bar_ = 0;
  }
}

void SdlHost::set_menu(WindowId w, const Menu& menu) {
  if (!gui_ || w != main_id_) return;
  gui_->menu().set_menu(menu);
  update_gui();
}

WindowId SdlHost::create_sub_window(const SubWindowSpec& spec) { return desktop_.create_sub(spec); }

bool SdlHost::move_window(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) {
  mark_window_dirty(w);
  bool ok = desktop_.move(w, x, y, outer_width, outer_height);
  mark_window_dirty(w);
  sync_sub_windows();
  return ok;
}

bool SdlHost::restack_windows(std::span<const WindowId> bottom_to_top) {
  for (WindowId w : bottom_to_top) mark_window_dirty(w);
  const bool ok = desktop_.restack(bottom_to_top);
  sync_sub_windows();
  return ok;
}

Rect SdlHost::screen_rect_of(WindowId w, const Rect& r) const {
  const Rect mc = desktop_.client_rect(main_id_);
  const Rect c = desktop_.client_rect(w);
  const int32_t sx = desktop_.scale_x(), sy = desktop_.scale_y();
  // Round outwards so that every screen pixel a logical pixel covers is redrawn.
  return Rect{c.left - mc.left + r.left * sx / 100, c.top - mc.top + r.top * sy / 100,
              c.left - mc.left + (r.right * sx + 99) / 100, c.top - mc.top + (r.bottom * sy + 99) / 100};
}

void SdlHost::mark_dirty(const Rect& r) { unite(dirty_, r); }

void SdlHost::mark_window_dirty(WindowId w) {
  if (!main_id_ || !desktop_.find(w)) return;
  if (w == main_id_) {
    mark_dirty(kEverything);
    return;
  }
  if (SeparateWindow* s = separate_window(w)) {
    s->dirty = kEverything;
    return;
  }
  const Rect mc = desktop_.client_rect(main_id_);
  const Rect o = desktop_.window_rect(w);
  mark_dirty(Rect{o.left - mc.left, o.top - mc.top, o.right - mc.left, o.bottom - mc.top});
}

void SdlHost::present(WindowId w, const SurfaceView& surface, const Rect& r) {
  desktop_.present(w, surface, r);
  const Rect on_main = screen_rect_of(w, r);
  if (SeparateWindow* s = separate_window(w)) {
    // In the window's own coordinates, from its outer top-left corner.
    const Rect mc = desktop_.client_rect(main_id_), o = desktop_.window_rect(w);
    const int32_t dx = o.left - mc.left, dy = o.top - mc.top;
    unite(s->dirty, Rect{on_main.left - dx, on_main.top - dy, on_main.right - dx, on_main.bottom - dy});
    return;
  }
  // A sub-window's update also changes what shows through around it.
  mark_dirty(on_main);
}

void SdlHost::display_scale_changed(int32_t scale_x, int32_t scale_y) {
  desktop_.set_scale(scale_x, scale_y);
  if (!main_) return;
  const sdl::Size size = sdl::main_window_size({logical_width_, logical_height_}, scale_x, scale_y, bar_);
  const int32_t w = size.w, h = size.h - bar_;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(main_, &cw, &ch);
  if (cw != size.w || ch != size.h) SDL_SetWindowSize(main_, size.w, size.h);
  // The model's main window keeps its place and takes the scaled client size.
  const Rect o = desktop_.window_rect(main_id_), c = desktop_.client_rect(main_id_);
  desktop_.move(main_id_, o.left, o.top, o.width() - c.width() + w, o.height() - c.height() + h);
  mark_dirty(Rect{0, 0, w, h});
  for (auto& [id, s] : separate_) s.dirty = kEverything;
  sync_sub_windows();
}

void SdlHost::compose(SDL_Surface* ws, Rect r, std::vector<SDL_Rect>& updates) {
  r = Rect{std::max(r.left, 0), std::max(r.top, bar_), std::min(r.right, ws->w), std::min(r.bottom, ws->h)};
  if (is_empty(r)) return;
  // The desktop model's area is in client coordinates.
  const Rect area{r.left, r.top - bar_, r.right, r.bottom - bar_};
  write_pixels(ws, r, [&](uint32_t* out, int32_t pitch) { desktop_.compose_into(area, out, pitch); });
  updates.push_back(SDL_Rect{r.left, r.top, r.width(), r.height()});
}

void SdlHost::flush() {
  if (!main_) return;
  for (auto& [id, s] : separate_) flush_separate(id, s);
  const bool dirty = !is_empty(dirty_);
  if (!dirty && !(gui_ && gui_->changed())) return;
  SDL_Surface* ws = SDL_GetWindowSurface(main_);
  if (!ws) return;
  const Rect area{dirty_.left, dirty_.top + bar_, dirty_.right, dirty_.bottom + bar_};
  dirty_ = Rect{};
  std::vector<SDL_Rect> updates;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  if (dirty) compose(ws, area, updates);
  if (gui_) {
    // Game pixels drawn over an open menu or a dialog, or a changed menu
    // picture: ImGui draws again. What it covered and covers is restored
    // from the desktop model first, so that it never blends over itself.
    const Rect last = gui_->rendered_bounds();
    const bool under = dirty && area.left < last.right && last.left < area.right && area.top < last.bottom &&
                       last.top < area.bottom;
    if (gui_->changed() || under) {
      compose(ws, last, updates);
      compose(ws, gui_->bounds(), updates);
      gui_->render(ws);
      const Rect b = gui_->bounds();
      updates.push_back(SDL_Rect{0, 0, ws->w, std::min(bar_, ws->h)});
      const Rect r{std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, ws->w), std::min(b.bottom, ws->h)};
      if (!is_empty(r)) updates.push_back(SDL_Rect{r.left, r.top, r.width(), r.height()});
    }
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (!updates.empty()) SDL_UpdateWindowSurfaceRects(main_, updates.data(), int(updates.size()));
}

void SdlHost::flush_separate(WindowId w, SeparateWindow& s) {
  if (!s.shown || is_empty(s.dirty)) return;
  SDL_Surface* ws = SDL_GetWindowSurface(s.window);
  if (!ws) return;
  const Rect r{std::max(s.dirty.left, 0), std::max(s.dirty.top, 0), std::min(s.dirty.right, ws->w),
               std::min(s.dirty.bottom, ws->h)};
  s.dirty = Rect{};
  if (is_empty(r)) return;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  write_pixels(ws, r, [&](uint32_t* out, int32_t pitch) { desktop_.compose_window(w, r, out, pitch); });
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  const SDL_Rect sr{r.left, r.top, r.width(), r.height()};
  SDL_UpdateWindowSurfaceRects(s.window, &sr, 1);
}

bool SdlHost::separate_sub_windows() const {
  // Windows can be placed on X11; a full-screen main window has nothing
  // beside it.
  if (options_.sub_windows != SubWindowMode::kSeparate || !x11_ || !main_) return false;
  return (SDL_GetWindowFlags(main_) & SDL_WINDOW_FULLSCREEN) == 0;
}

Point SdlHost::client_origin_on_screen() const {
  int x = 0, y = 0;
  if (main_) SDL_GetWindowPosition(main_, &x, &y);
  return Point{x, y + bar_};
}

SdlHost::SeparateWindow* SdlHost::separate_window(WindowId w) {
  const DesktopWindow* d = desktop_.find(w);
  if (!d || !d->separate) return nullptr;
  auto it = separate_.find(w);
  return it == separate_.end() ? nullptr : &it->second;
}

WindowId SdlHost::sub_window_of(Uint32 sdl_id) const {
  for (const auto& [id, s] : separate_)
    if (s.sdl_id == sdl_id) return id;
  return 0;
}

void SdlHost::sync_sub_windows() {
  if (!main_id_) return;
  const bool on = separate_sub_windows();
  const Rect mc = desktop_.client_rect(main_id_);
  const Point origin = client_origin_on_screen();
  const std::vector<WindowId> order = desktop_.stacking();
  // A menu or a dialog over the client area is drawn in the main window:
  // the sub-windows under it are drawn there too, below it, and with them
  // every window stacked below one of them, so that the stacking holds.
  size_t composited = 0;
  if (gui_ && gui_->bounds().bottom > bar_) {
    std::vector<Rect> in_main(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const DesktopWindow* d = desktop_.find(order[i]);
      if (!d || !d->shown) continue;
      in_main[i] = Rect{d->outer.left - mc.left, d->outer.top - mc.top + bar_, d->outer.right - mc.left,
                        d->outer.bottom - mc.top + bar_};
    }
    composited = sdl::sub_windows_under(in_main, gui_->bounds());
  }
  std::vector<WindowId> stack;
  for (size_t i = 0; i < order.size(); ++i) {
    const WindowId w = order[i];
    const DesktopWindow* d = desktop_.find(w);
    if (!d) continue;
    const bool want = on && i >= composited && d->shown && d->owner == main_id_ && !is_empty(d->outer);
    auto it = separate_.find(w);
    if (!want) {
      if (it != separate_.end() && it->second.shown) {
        SDL_HideWindow(it->second.window);
        it->second.shown = false;
      }
      if (d->separate) {
        // Drawn into the main window again.
        desktop_.set_separate(w, false);
        mark_window_dirty(w);
      }
      continue;
    }
    const Rect r = sdl::separate_window_rect(d->outer, mc, origin);
    if (it == separate_.end()) {
      SeparateWindow s;
      s.window = SDL_CreateWindow(sjis::to_utf8(d->title_sjis).c_str(), r.left, r.top, r.width(), r.height(),
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                                      SDL_WINDOW_UTILITY);
      // Without a window of its own it stays in the main window's picture.
      if (!s.window) continue;
      s.sdl_id = SDL_GetWindowID(s.window);
      s.placed = r;
      sdl::x11_make_owned(s.window, main_);
      it = separate_.emplace(w, s).first;
    }
    SeparateWindow& s = it->second;
    if (!d->separate) {
      // Leaves the main window's picture.
      mark_window_dirty(w);
      desktop_.set_separate(w, true);
    }
    if (r.width() != s.placed.width() || r.height() != s.placed.height()) {
      SDL_SetWindowSize(s.window, r.width(), r.height());
      s.dirty = kEverything;
    }
    if ((r.left != s.placed.left || r.top != s.placed.top) && !sdl::x11_move(s.window, r.left, r.top))
      SDL_SetWindowPosition(s.window, r.left, r.top);
    s.placed = r;
    if (!s.shown) {
      SDL_ShowWindow(s.window);
      s.shown = true;
      s.dirty = kEverything;
    }
    stack.push_back(w);
  }
  for (auto it = separate_.begin(); it != separate_.end();) {
    if (desktop_.find(it->first)) {
      ++it;
      continue;
    }
    SDL_DestroyWindow(it->second.window);
    std::erase(stacked_, it->first);
    it = separate_.erase(it);
  }
  // The model's stacking, bottom first; all of them stay above the main
  // window, which owns them.
  if (stack != stacked_) {
    for (WindowId w : stack) sdl::x11_raise(separate_[w].window);
    stacked_ = stack;
  }
}

bool SdlHost::translate_sub(const SDL_Event& e, WindowId w, Event& out) {
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // A sub-window gives the activation back to the main window.
        if (main_) SDL_SetWindowInputFocus(main_);
        return false;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (auto it = separate_.find(w); it != separate_.end()) it->second.dirty = kEverything;
        return false;
      default:
        // Its close box belongs to the window manager, not to the game.
        return false;
    }
  }
  if (gui_hover_) {
    gui_hover_ = false;
    update_gui();
  }
  const bool menu_open = gui_ && gui_->menu().is_open();
  if (e.type == SDL_MOUSEWHEEL) {
    if (menu_open) return false;
    out = {EventKind::kWheel, e.wheel.y * 120};
    return true;
  }
  const bool motion = e.type == SDL_MOUSEMOTION;
  int b = 0;
  if (!motion) {
    b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
    const uint8_t bit = uint8_t(1u << b);
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // A press beside an open menu closes it and goes no further, nor does
    // its release.
    if (down && menu_open) {
      gui_->menu().close();
      update_gui();
      gui_buttons_ = uint8_t(gui_buttons_ | bit);
      return false;
    }
    if (!down && (gui_buttons_ & bit)) {
      gui_buttons_ = uint8_t(gui_buttons_ & ~bit);
      return false;
    }
    game_buttons_ = down ? uint8_t(game_buttons_ | bit) : uint8_t(game_buttons_ & ~bit);
  } else if (menu_open) {
    return false;
  }
  Point p;
  if (motion && router_.dragged()) {
    // The window moves under the pointer: where the pointer is on the
    // screen tells the drag more truly than the event's place in it.
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    const Point o = client_origin_on_screen();
    p = Point{gx - o.x, gy - o.y};
  } else {
    const int32_t x = motion ? e.motion.x : e.button.x, y = motion ? e.motion.y : e.button.y;
    p = sdl::main_client_point(desktop_.window_rect(w), desktop_.client_rect(main_id_), x, y);
  }
  // As the composited screen has it: the main window's client coordinates,
  // which the pointer routing turns into the window's own.
  if (motion)
    out = {EventKind::kMouseMove, p.x, p.y};
  else
    out = {e.type == SDL_MOUSEBUTTONDOWN ? EventKind::kButtonDown : EventKind::kButtonUp, b, p.x, p.y};
  return true;
}

}  // namespace nuvra::host
