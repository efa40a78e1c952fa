// The virtual desktop: the main window and the sub-windows
// it owns, their outer rectangles, stacking and the pictures presented to
// them, kept at the windows' logical size.
#pragma once
#include "host/host.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nuvra::host {

// An RGB picture, three bytes a pixel (red, green, blue), rows packed.
struct RgbImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int32_t x, int32_t y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

// A picture of 0x00RRGGBB pixels, rows packed: the form windows keep what was
// presented to them in, and the form screens take.
struct XrgbImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> px;
  const uint32_t* row(int32_t y) const { return px.data() + size_t(y) * size_t(width); }
  uint32_t* row(int32_t y) { return px.data() + size_t(y) * size_t(width); }
};

struct DesktopWindow {
  WindowId id = 0;
  WindowId owner = 0;     // 0 for the main window
  bool is_main = false;
  bool shown = false;
  Rect outer;             // screen coordinates
  uint32_t style = 0, ex_style = 0;
  int32_t data = 0;       // the window's data word
  std::string title_sjis;
  XrgbImage picture;      // what was presented, as large as the largest surface shown in it
  // Shown in a window of its own on the screen rather than drawn into the
  // main window's picture; the hit test still finds it.
  bool separate = false;
};

// Where a point of the screen falls.
enum class WindowPart : uint8_t {
  kClient,
  kCaption,  // the caption bar of the frame
  kFrame,    // the rest of the frame
};

// A shown sub-window under a point, or window 0 when the point is the main
// window's.
struct DesktopHit {
  WindowId window = 0;
  int32_t x = 0, y = 0;  // the point in that window's client coordinates
  WindowPart part = WindowPart::kClient;
};

class Desktop {
 public:
  explicit Desktop(FrameMetrics metrics = {});

  WindowId create_main(const MainWindowSpec& spec);
  WindowId create_sub(const SubWindowSpec& spec);
  void show(WindowId w, bool shown);
  // Destroys a window and every window it owns.
  void destroy(WindowId w);
  bool move(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height);
  Rect window_rect(WindowId w) const;
  Rect client_rect(WindowId w) const;
  int32_t data(WindowId w) const;
  bool restack(std::span<const WindowId> bottom_to_top);
  void present(WindowId w, const SurfaceView& surface, const Rect& r);
  void set_scale(int32_t scale_x, int32_t scale_y);
  WindowId focus() const { return focus_; }
  void activate(WindowId w);
  // Whether a sub-window is shown in a window of its own (see DesktopWindow).
  void set_separate(WindowId w, bool separate);

  FrameMetrics metrics() const { return metrics_; }
  const DesktopWindow* find(WindowId w) const;
  WindowId main_window() const { return main_; }
  // The sub-windows, bottom of the stack first.
  std::vector<WindowId> stacking() const { return order_; }

  // The game screen as the player sees it: the main window's client area at
  // the display scale, with every shown sub-window of the main window over
  // it in stacking order, frames included; parts outside the client area are
  // cut off. Empty without a main window.
  RgbImage compose_screen() const;
  // The same for one rectangle of the screen (client coordinates of the
  // main window at the display scale).
  RgbImage compose_area(const Rect& area) const;
  // The same straight into a screen's pixels: area.width() x area.height()
  // pixels of 0x00RRGGBB, rows `pitch` pixels apart.
  void compose_into(const Rect& area, uint32_t* out, int32_t pitch) const;
  // One window alone, frame included, as its own screen shows it: the area
  // is in coordinates of its outer rectangle (0, 0 is its top-left corner)
  // at the display scale, written as compose_into writes.
  void compose_window(WindowId w, const Rect& area, uint32_t* out, int32_t pitch) const;
  // The shown sub-window of the main window whose outer rectangle holds the
  // point (client coordinates of the main window at the display scale), top
  // of the stack first.
  DesktopHit hit_test(int32_t main_x, int32_t main_y) const;
  int32_t scale_x() const { return scale_x_; }
  int32_t scale_y() const { return scale_y_; }

 private:
  DesktopWindow* get(WindowId w);
  FrameSizes frames(const DesktopWindow& w) const;
  void draw_window(const DesktopWindow& w, const Rect& area, int32_t origin_x, int32_t origin_y, uint32_t* out,
                   int32_t pitch) const;

  FrameMetrics metrics_;
  std::vector<DesktopWindow> windows_;
  std::vector<WindowId> order_;  // sub-windows, bottom to top
  WindowId next_id_ = 1;
  WindowId main_ = 0;
  WindowId focus_ = 0;
  int32_t scale_x_ = 100, scale_y_ = 100;
};

// Pointer events of the main window's client coordinates turned into
// events of the window under the pointer, as a window system delivers them
// to the window they fall on; and the system's drag of a sub-window, which
// moves it with the pointer while the button that started it stays down.
class PointerRouter {
 public:
  // Appends to out what event e becomes: nothing while a drag eats it, a
  // move event for each step of a drag, the event re-addressed to the
  // sub-window under the pointer (followed by its activation when a press
  // brings it to the front), or e itself.
  void route(Desktop& desktop, const Event& e, std::vector<Event>& out);
  // Starts the drag of w by the button of the last press routed.
  void begin_drag(Desktop& desktop, WindowId w);
  WindowId dragged() const { return drag_; }

 private:
  WindowId drag_ = 0;
  int drag_button_ = 0;
  int last_press_button_ = 0;
  int32_t x_ = 0, y_ = 0;  // the pointer, main-window client coordinates
  int32_t start_x_ = 0, start_y_ = 0;
  Rect start_outer_;
};

}  // namespace nuvra::host
