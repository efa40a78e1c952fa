// The main SDL window's layout: the menu bar on top, under it the client
// area at the display scale.
#pragma once
#include <algorithm>
#include <cstdint>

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

}  // namespace nuvra::host::sdl
