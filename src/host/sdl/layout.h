// The main SDL window's layout: the menu bar on top, under it the client
// area at the display scale; and where sub-windows shown in windows of
// their own go on the screen.
#pragma once
#include "host/host.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace nuvra::host::sdl {

struct Size {
  int32_t w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// The window for a logical client size at a display scale (percent).
inline Size main_window_size(Size logical, int32_t scale_x, int32_t scale_y, int32_t bar) {
  return {logical.w * scale_x / 100, logical.h * scale_y / 100 + bar};
}

// The client size a window of `window` pixels gets when the player sizes
// it: snapped down to whole percentages of the logical size, never below
// 100 %.
inline Size snapped_client_size(Size window, int32_t bar, Size logical) {
  Size c{window.w, window.h - bar};
  if (logical.w <= 0 || logical.h <= 0) return c;
  const int64_t pw = int64_t(std::max(c.w, logical.w)) * 100 / logical.w;
  const int64_t ph = int64_t(std::max(c.h, logical.h)) * 100 / logical.h;
  return {int32_t(logical.w * pw / 100), int32_t(logical.h * ph / 100)};
}

// The screen rectangle of a sub-window's own window: its outer rectangle
// keeps its place relative to the main window's client area of the desktop
// model, measured from where that client area is on the screen.
inline Rect separate_window_rect(const Rect& outer, const Rect& main_client, Point client_on_screen) {
  const int32_t dx = client_on_screen.x - main_client.left, dy = client_on_screen.y - main_client.top;
  return {outer.left + dx, outer.top + dy, outer.right + dx, outer.bottom + dy};
}

// A point of a sub-window's own window (x, y from its top-left corner) in
// the main window's client coordinates, where the composited screen has it.
inline Point main_client_point(const Rect& outer, const Rect& main_client, int32_t x, int32_t y) {
  return {outer.left - main_client.left + x, outer.top - main_client.top + y};
}

// How many sub-windows, counted from the bottom of the stack, are drawn
// into the main window while a menu or a dialog there covers `overlay`:
// those it overlaps and every one stacked below them, so that the stacking
// holds (what the main window draws is below every window of its own).
// The windows are given bottom first, in the overlay's coordinates; an
// empty rectangle is a window not shown.
inline size_t sub_windows_under(std::span<const Rect> bottom_first, const Rect& overlay) {
  size_t n = 0;
  if (overlay.width() <= 0 || overlay.height() <= 0) return n;
  for (size_t i = 0; i < bottom_first.size(); ++i) {
    const Rect& r = bottom_first[i];
    if (r.width() <= 0 || r.height() <= 0) continue;
    if (r.left < overlay.right && overlay.left < r.right && r.top < overlay.bottom && overlay.top < r.bottom)
      n = i + 1;
  }
  return n;
}

}  // namespace nuvra::host::sdl
