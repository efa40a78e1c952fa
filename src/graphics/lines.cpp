#include "graphics/lines.h"

#include <algorithm>
#include <cstdlib>

namespace nuvra {
namespace {

// Moves end (a, b) (a = the clipped coordinate) onto a = edge along the
// line towards the other end (oa, ob); b changes proportionally, truncated.
inline void move_end(int64_t& a, int64_t& b, int64_t oa, int64_t ob, int64_t edge) {
  b -= (a - edge) * (ob - b) / (oa - a);
  a = edge;
}

// Clips one axis: a1, a2 the coordinates on that axis, b1, b2 the others.
bool clip_axis(int64_t& a1, int64_t& b1, int64_t& a2, int64_t& b2, int64_t limit) {
  if (a1 < 0 && a2 < 0) return false;
  if (a1 < 0)
    move_end(a1, b1, a2, b2, 0);
  else if (a2 < 0)
    move_end(a2, b2, a1, b1, 0);
  if (a1 > limit && a2 > limit) return false;
  if (a1 > limit)
    move_end(a1, b1, a2, b2, limit);
  else if (a2 > limit)
    move_end(a2, b2, a1, b1, limit);
  return true;
}

}  // namespace

void draw_line(GraphicWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if (!clip_axis(ax, ay, bx, by, w.width - 1)) return;
  if (!clip_axis(ay, ax, by, bx, w.height - 1)) return;
  // The proportional moves keep both ends between the original ones, so they
  // are inside now; checked all the same, as nothing may be written outside.
  if (std::min(ax, bx) < 0 || std::max(ax, bx) >= w.width || std::min(ay, by) < 0 || std::max(ay, by) >= w.height)
    return;

  const int bytes = bytes_per_pixel(w);
  const uint8_t b0 = bytes == 1 ? uint8_t(colour) : uint8_t(colour >> 16);
  const uint8_t b1 = uint8_t(colour >> 8), b2 = uint8_t(colour);
  const size_t stride = size_t(w.row_bytes);
  auto put = [&](uint8_t* p) {
    p[0] = b0;
    if (bytes == 3) {
      p[1] = b1;
      p[2] = b2;
    }
  };

  const int32_t px = int32_t(ax), py = int32_t(ay), qx = int32_t(bx), qy = int32_t(by);
  if (py == qy) {
    uint8_t* p = pixel_at(w, std::min(px, qx), py);
    for (int32_t n = std::abs(qx - px); n >= 0; --n, p += bytes) put(p);
    return;
  }
  if (px == qx) {
    uint8_t* p = pixel_at(w, px, std::min(py, qy));
    for (int32_t n = std::abs(qy - py); n >= 0; --n, p += stride) put(p);
    return;
  }
  const int32_t dx = std::abs(qx - px), dy = std::abs(qy - py);
  const int32_t sx = qx > px ? 1 : -1, sy = qy > py ? 1 : -1;
  if (dx > dy) {
    for (int32_t k = 0; k <= dx; ++k) put(pixel_at(w, px + sx * k, py + sy * int32_t(int64_t(k) * dy / dx)));
  } else {
    for (int32_t k = 0; k <= dy; ++k) put(pixel_at(w, px + sx * int32_t(int64_t(k) * dx / dy), py + sy * k));
  }
}

PixRect line_update_rect(const GraphicWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  auto clamp = [](int32_t v, int32_t limit) { return v < 0 ? 0 : v >= limit ? limit - 1 : v; };
  const int32_t l = clamp(std::min(x1, x2), w.width), r = clamp(std::max(x1, x2), w.width);
  const int32_t t = clamp(std::min(y1, y2), w.height), b = clamp(std::max(y1, y2), w.height);
  return PixRect{l, t, r - l + 1, b - t + 1};
}

}  // namespace nuvra
