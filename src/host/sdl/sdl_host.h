// The SDL host: the game in a real window with real input, boxes and time.
#pragma once
#include "host/desktop.h"
#include "host/fonts/freetype_fonts.h"
#include "host/host.h"
#include "host/run_log.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nuvra::host::sdl {
class Gui;
class ModalDialog;
struct DialogSpec;
}  // namespace nuvra::host::sdl

namespace nuvra::host {

// How shown sub-windows reach the screen.
enum class SubWindowMode : uint8_t {
  kSeparate,    // each in a window of its own where windows can be placed (X11, not full screen)
  kComposited,  // drawn into the main window at their places
};

struct SdlOptions {
  // A second close within this many milliseconds of the first asks the
  // player whether to quit, so that a game that ignores the close box can
  // still be left.
  uint32_t close_confirm_ms = 3000;
  SubWindowMode sub_windows = SubWindowMode::kSeparate;
  std::string log_path;  // the run's log (boxes, trace lines, the end); empty: none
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
  void set_menu(WindowId w, const Menu& menu) override;

  // Shows on screen what was presented since the last call.
  void flush();
  // Whether shown sub-windows are in windows of their own now.
  bool separate_sub_windows() const;

  int message_box(const MessageBoxRequest& request) override;
  int dialog(const DialogRequest& request) override;
  std::optional<std::string> disc_prompt(const DiscPromptRequest& request) override;

  Fonts* fonts() override { return &fonts_; }

  void trace(std::string_view text_sjis) override;
  // Appends a line to the run's log.
  void log_line(std::string_view utf8) { log_.line(utf8); }

 private:
  static Uint32 on_timer(Uint32 interval, void* self);
  bool translate(const SDL_Event& e, Event& out);
  bool confirm_quit();
  int show_box(const sdl::DialogSpec& spec, uint32_t style);
  // Whether a pointer event at window row y is the menu's rather than the
  // game's: a button held keeps it where it went down.
  bool pointer_to_gui(int32_t y) const;
  // Hands an event to the menu bar and lets it draw what follows.
  void gui_input(const SDL_Event& e);
  // Runs ImGui frames until the picture settles.
  void update_gui();
  // Runs a dialog inside the main window until the player answers it.
  void run_dialog(sdl::ModalDialog& dialog);
  void dialog_event(const SDL_Event& e, sdl::ModalDialog& dialog, bool& stop);
  int dialog_as_message_box(const DialogRequest& request);
  // Composes a rectangle of the window (window coordinates, clipped to the
  // client part) from the desktop model into the surface.
  void compose(SDL_Surface* ws, Rect r, std::vector<SDL_Rect>& updates);

  // A shown sub-window in a window of its own: the SDL window, where it was
  // put on the screen, and what of it (outer coordinates at the display
  // scale) is to be drawn again.
  struct SeparateWindow {
    SDL_Window* window = nullptr;
    Uint32 sdl_id = 0;
    Rect placed;
    bool shown = false;
    Rect dirty;
  };
  // Makes the windows of their own follow the desktop model: made, shown,
  // hidden, placed relative to the main window's client area on the screen,
  // stacked; and gone when their sub-window is.
  void sync_sub_windows();
  SeparateWindow* separate_window(WindowId w);
  WindowId sub_window_of(Uint32 sdl_id) const;
  // The pointer and window events of a window of its own.
  bool translate_sub(const SDL_Event& e, WindowId w, Event& out);
  void flush_separate(WindowId w, SeparateWindow& s);
  // Where the main window's client area is on the screen.
  Point client_origin_on_screen() const;
  void note_delivered_buttons(const Event& e);
  bool live_key_down(int vk);
  // Marks a rectangle of the main window's client area (in its coordinates
  // on screen, at the display scale) as changed.
  void mark_dirty(const Rect& r);
  void mark_window_dirty(WindowId w);
  Rect screen_rect_of(WindowId w, const Rect& logical) const;

  SdlOptions options_;
  RunLog log_;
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
  Rect dirty_;  // client coordinates at the display scale
  // The menu bar and the dialogs; the bar is bar_ pixels above the client
  // area in the SDL window.
  std::unique_ptr<sdl::Gui> gui_;
  int32_t bar_ = 0;
  uint8_t gui_buttons_ = 0, game_buttons_ = 0;  // held buttons, by where they went down
  bool gui_hover_ = false;                      // the pointer was last the menu's
  std::bitset<SDL_NUM_SCANCODES> swallowed_;    // keys whose release the game does not get
  bool active_ = false;                         // the last activation reported
  bool x11_ = false;                            // the video driver places windows
  std::map<WindowId, SeparateWindow> separate_;
  std::vector<WindowId> stacked_;               // the shown separate windows as stacked, bottom first
  int32_t logical_width_ = 0, logical_height_ = 0;
  uint32_t last_close_ = 0;
  bool closed_once_ = false;
  std::array<bool, 3> delivered_buttons_{};  // left, right, middle
};

}  // namespace nuvra::host
