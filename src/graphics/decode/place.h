// Placing a decoded picture into a window bitmap. Every placement is
// clipped to the bitmap's visible width and height on all four sides, so a
// picture that does not fit (or a negative position) writes only the part
// inside; pixels equal to the transparent value leave the bitmap unchanged.
#pragma once
#include "graphics/decode/picture.h"

#include <cstdint>

namespace nuvra::decode {

// A view of a window's bitmap: top-down rows of row_bytes bytes.
struct Surface {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t row_bytes = 0;
  int32_t depth = 0;  // 8 or 24
};

// The rectangle of the picture placed at (x, y) that lies inside the
// surface, in picture coordinates; empty when nothing does.
struct Clip {
  int32_t px = 0, py = 0;  // first picture pixel
  int32_t sx = 0, sy = 0;  // where it lands
  int32_t w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};
Clip clip_to(const Surface& s, int32_t picture_width, int32_t picture_height, int64_t x, int64_t y);

constexpr int64_t kNoTransparent = -1;

// kBgr pictures into a 24-bit surface; `transparent` is 0x00RRGGBB or
// kNoTransparent (any other value matches nothing).
void place_bgr(const Picture& p, const Surface& s, int32_t x, int32_t y, int64_t transparent);
// kGrey pictures into a 24-bit surface: channel 1 writes blue only, 2 green
// only, 4 red only, anything else all three.
void place_grey(const Picture& p, const Surface& s, int32_t x, int32_t y, int32_t channel);
// kIndex pictures into a 24-bit surface through `table`; pixels with the
// index `transparent` (0..255, or kNoTransparent) are skipped.
void place_index_as_bgr(const Picture& p, const Surface& s, int32_t x, int32_t y,
                        const std::array<PaletteEntry, 256>& table, int64_t transparent);
// kIndex pictures into an 8-bit surface as they are.
void place_index(const Picture& p, const Surface& s, int32_t x, int32_t y, int64_t transparent);

}  // namespace nuvra::decode
