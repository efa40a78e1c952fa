// The SDL host: the game in a real window with real input, boxes and time.
#pragma once
#include "host/desktop.h"
#include "host/fonts/freetype_fonts.h"
#include "host/host.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <deque>
#include <vector>

namespace nuvra::host {

struct SdlOptions {
  // A second close within this many milliseconds of the first asks the
  // player whether to quit, so that a game that ignores the close box can
  // still be left.
  uint32_t close_confirm_ms = 3000;
};

class SdlHost final : public Host {
 public:
  // Opens SDL's video; available() tells whether that worked.
  explicit SdlHost(SdlOptions options = {});
  ~SdlHost() override;
  bool available() const { return available_; }

  uint32_t now_ms() override;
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

  Rect work_area() override;
  FrameMetrics frame_metrics() override { return FrameMetrics{}; }
  bool mouse_buttons_swapped() override { return false; }
  WindowId create_main_window(const MainWindowSpec& spec) override;
  void show_window(WindowId w, bool shown) override;
  void destroy_window(WindowId w) override;
  WindowId create_sub_window(const SubWindowSpec& spec) override;
  bool move_window(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) override;
  Rect window_rect(WindowId w) override { return desktop_.window_rect(w); }
  Rect client_rect(WindowId w) override { return desktop_.client_rect(w); }
  int32_t window_data(WindowId w) override { return desktop_.data(w); }
  bool restack_windows(std::span<const WindowId> bottom_to_top) override;
  void present(WindowId w, const SurfaceView& surface, const Rect& r) override;
  void display_scale_changed(int32_t scale_x, int32_t scale_y) override;
  WindowId focus_window() override { return desktop_.focus(); }
  void activate_window(WindowId w) override { desktop_.activate(w); }
  void drag_window(WindowId w) override { router_.begin_drag(desktop_, w); }

  // Shows on screen what was presented since the last call.
  void flush();

  int message_box(const MessageBoxRequest& request) override;
  int dialog(const DialogRequest& request) override;

  Fonts* fonts() override { return &fonts_; }

 private:
  static Uint32 on_timer(Uint32 interval, void* self);
  bool translate(const SDL_Event& e, Event& out);
  bool confirm_quit();
  void note_delivered_buttons(const Event& e);
  bool live_key_down(int vk);
  // Marks a rectangle of the main window's client area (in its coordinates
  // on screen, at the display scale) as changed.
  void mark_dirty(const Rect& r);
  void mark_window_dirty(WindowId w);
  Rect screen_rect_of(WindowId w, const Rect& logical) const;
  // Snaps a client size to whole percentages of the logical size, never
  // below 100 %.
  void snap_client_size(int32_t& w, int32_t& h) const;

  SdlOptions options_;
  bool available_ = false;
  Uint32 tick_event_ = 0;
  SDL_TimerID timer_ = 0;
  std::atomic<bool> tick_pending_{false};
  SDL_Window* main_ = nullptr;
  WindowId main_id_ = 0;
  Desktop desktop_;
  // Sub-windows are drawn into the main window: its pointer events go to
  // the one under the pointer, and their drags happen here.
  PointerRouter router_;
  std::vector<Event> routed_;
  std::deque<Event> pending_;
  FreeTypeFonts fonts_{FreeTypeFontsOptions{true}};  // MS faces first where installed
  Rect dirty_;
  int32_t logical_width_ = 0, logical_height_ = 0;
  uint32_t last_close_ = 0;
  bool closed_once_ = false;
  std::array<bool, 3> delivered_buttons_{};  // left, right, middle
};

}  // namespace nuvra::host
