/*
 * Copies decoded pictures into a window bitmap, one function per pairing of pixel form and surface
 * depth. Each first has the placement clipped, then returns without writing if nothing is visible
 * or if the form or depth is not the one it handles. The row loops rely on that clip for their
 * bounds and do no checks of their own.
 */
#include "graphics/decode/place.h"

#include <algorithm>
#include <cstring>

namespace nuvra::decode {

Clip clip_to(const Surface& s, int32_t pw, int32_t ph, int64_t x, int64_t y) {
  Clip c;
  if (!s.pixels) return c;
  // The edges are computed in 64 bits so that x + pw cannot overflow for positions near the
  // int32_t limits. A picture 10 wide at x = -3 on a surface 100 wide gives x0 = 0 and x1 = 7,
  // hence px = 3 and w = 7.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + pw, s.width), y1 = std::min<int64_t>(y + ph, s.height);
  if (x1 <= x0 || y1 <= y0) return c;
  c.sx = int32_t(x0);
  c.sy = int32_t(y0);
  c.px = int32_t(x0 - x);
  c.py = int32_t(y0 - y);
  c.w = int32_t(x1 - x0);
  c.h = int32_t(y1 - y0);
  return c;
}

void place_bgr(const Picture& p, const Surface& s, int32_t x, int32_t y, int64_t transparent) {
  const Clip c = clip_to(s, p.width, p.height, x, y);
  if (c.empty() || s.depth != 24 || p.form != PixelForm::kBgr) return;
  for (int32_t r = 0; r < c.h; ++r) {
    const uint8_t* src = p.row(c.py + r) + 3 * size_t(c.px);
    uint8_t* dst = s.pixels + size_t(c.sy + r) * size_t(s.row_bytes) + 3 * size_t(c.sx);
    if (transparent == kNoTransparent) {
      std::memcpy(dst, src, 3 * size_t(c.w));
      continue;
    }
    for (int32_t i = 0; i < c.w; ++i, src += 3, dst += 3) {
      // Bytes are stored blue, green, red, so blue lands in the low byte and v compares directly
      // with 0x00RRGGBB.
      const int64_t v = int64_t(src[0]) | (int64_t(src[1]) << 8) | (int64_t(src[2]) << 16);
      if (v != transparent) std::memcpy(dst, src, 3);
    }
  }
}

void place_grey(const Picture& p, const Surface& s, int32_t x, int32_t y, int32_t channel) {
  const Clip c = clip_to(s, p.width, p.height, x, y);
  if (c.empty() || s.depth != 24 || p.form != PixelForm::kGrey) return;
  // Turns the channel code into a byte offset within the blue, green, red pixel; -1 selects all
  // three.
  const int only = channel == 1 ? 0 : channel == 2 ? 1 : channel == 4 ? 2 : -1;
  for (int32_t r = 0; r < c.h; ++r) {
    const uint8_t* src = p.row(c.py + r) + size_t(c.px);
    uint8_t* dst = s.pixels + size_t(c.sy + r) * size_t(s.row_bytes) + 3 * size_t(c.sx);
    if (only < 0) {
      for (int32_t i = 0; i < c.w; ++i, dst += 3) dst[0] = dst[1] = dst[2] = src[i];
    } else {
      for (int32_t i = 0; i < c.w; ++i) dst[3 * i + only] = src[i];
    }
  }
}

void place_index_as_bgr(const Picture& p, const Surface& s, int32_t x, int32_t y,
                        const std::array<PaletteEntry, 256>& table, int64_t transparent) {
  const Clip c = clip_to(s, p.width, p.height, x, y);
  if (c.empty() || s.depth != 24 || p.form != PixelForm::kIndex) return;
  for (int32_t r = 0; r < c.h; ++r) {
    const uint8_t* src = p.row(c.py + r) + size_t(c.px);
    uint8_t* dst = s.pixels + size_t(c.sy + r) * size_t(s.row_bytes) + 3 * size_t(c.sx);
    for (int32_t i = 0; i < c.w; ++i, dst += 3) {
      // An index is 0..255, so kNoTransparent (-1) matches nothing and needs no separate path.
      // Colours come from the caller's table; the picture's own palette is not consulted.
      if (src[i] == transparent) continue;
      const PaletteEntry& e = table[src[i]];
      dst[0] = e.blue;
      dst[1] = e.green;
      dst[2] = e.red;
    }
  }
}

void place_index(const Picture& p, const Surface& s, int32_t x, int32_t y, int64_t transparent) {
  const Clip c = clip_to(s, p.width, p.height, x, y);
  if (c.empty() || s.depth != 8 || p.form != PixelForm::kIndex) return;
  for (int32_t r = 0; r < c.h; ++r) {
    const uint8_t* src = p.row(c.py + r) + size_t(c.px);
    uint8_t* dst = s.pixels + size_t(c.sy + r) * size_t(s.row_bytes) + size_t(c.sx);
    // With nothing to skip, a whole row can be copied at once.
    if (transparent == kNoTransparent) {
      std::memcpy(dst, src, size_t(c.w));
      continue;
    }
    for (int32_t i = 0; i < c.w; ++i)
      if (src[i] != transparent) dst[i] = src[i];
  }
}

}  // namespace nuvra::decode
