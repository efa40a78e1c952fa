// The SDL host: the game in a real window with real input, boxes and time.
#pragma once
#include "host/host.h"

#include <SDL.h>

#include <array>
#include <atomic>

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

  Rect work_area() override;
  FrameMetrics frame_metrics() override { return FrameMetrics{}; }
  bool mouse_buttons_swapped() override { return false; }
  WindowId create_main_window(const MainWindowSpec& spec) override;
  void show_window(WindowId w, bool shown) override;
  void destroy_window(WindowId w) override;

  int message_box(const MessageBoxRequest& request) override;

 private:
  static Uint32 on_timer(Uint32 interval, void* self);
  bool translate(const SDL_Event& e, Event& out);
  bool confirm_quit();

  SdlOptions options_;
  bool available_ = false;
  Uint32 tick_event_ = 0;
  SDL_TimerID timer_ = 0;
  std::atomic<bool> tick_pending_{false};
  SDL_Window* main_ = nullptr;
  uint32_t last_close_ = 0;
  bool closed_once_ = false;
};

}  // namespace nuvra::host
