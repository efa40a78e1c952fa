// Colouring the kanji window into graphic windows, eight pixels or sixteen
// sample pairs at a time, against the rule applied pixel by pixel: random
// ink, random window contents and per-pattern weights, rectangles that
// cross every edge of both bitmaps, windows whose rows end mid-word.
#include "text/glyphs.h"
#include "text/text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace nuvra {
namespace {

using test::TextGame;

bool sample(const KanjiWindow& k, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= k.width || y >= k.height) return false;
  return (k.bits[size_t(y) * size_t(k.row_bytes) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// The window's pixels after colour_mask, worked out pixel by pixel.
std::vector<uint8_t> expected(const Runtime& rt, const GraphicWindow& win, int32_t colour, int32_t x0, int32_t y0,
                              int32_t w, int32_t h) {
  std::vector<uint8_t> px = win.pixels;
  const KanjiWindow& k = rt.gfx.kanji;
  const bool smooth = rt.text.smooth != 0, deep = win.color == 24;
  const PaletteEntry& pe = rt.gfx.base_palette[size_t(uint8_t(colour))];
  const int s = smooth ? 2 : 1;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const int64_t x = int64_t(x0) + i, y = int64_t(y0) + j;
      if (x < 0 || y < 0 || x >= win.width || y >= win.height) continue;
      if (int64_t(s) * i >= k.width || int64_t(s) * j >= k.height) continue;
      uint8_t* p = px.data() + size_t(y) * size_t(win.row_bytes) + size_t(x) * (deep ? 3 : 1);
      if (!smooth) {
        if (!sample(k, i, j)) continue;
        if (deep)
          p[0] = pe.blue, p[1] = pe.green, p[2] = pe.red;
        else
          p[0] = uint8_t(colour);
        continue;
      }
      const int pattern = sample(k, 2 * i, 2 * j) | sample(k, 2 * i + 1, 2 * j) << 1 |
                          sample(k, 2 * i, 2 * j + 1) << 2 | sample(k, 2 * i + 1, 2 * j + 1) << 3;
      if (pattern == 0) continue;
      if (!deep) {
        if (pattern & 1) p[0] = uint8_t(colour);
        continue;
      }
      const int32_t wt = std::clamp(rt.text.blend_weights[size_t(pattern)] / 512, 0, 255);
      const int32_t tc[3] = {pe.blue, pe.green, pe.red};
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(tc[c] + (wt * (p[c] - tc[c])) / 256);
    }
  return px;
}

TEST(ColourMask, WordWideColouringIsThePixelRuleOverClippedRectangles) {
  TextGame t;
  Runtime& rt = t.start(test::script(""));
  std::mt19937 rng(20240611);
  auto roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  KanjiWindow& k = rt.gfx.kanji;
  ASSERT_TRUE(k.exists());
  for (int i = 0; i < 256; ++i)
    rt.gfx.base_palette[size_t(i)] = PaletteEntry{uint8_t(roll(0, 255)), uint8_t(roll(0, 255)), uint8_t(roll(0, 255)), 0};
  // Windows 37 pixels wide with unpadded rows: the last word of a row
  // would cross into the next row, or past the bitmap's end.
  auto make = [&](int n, int depth) {
    GraphicWindow& w = rt.gfx.windows[size_t(n)];
    w.width = w.bitmap_width = 37;
    w.height = w.rows = w.bitmap_height = 23;
    w.row_bytes = 37 * depth / 8;
    w.color = depth;
    w.pixels.assign(size_t(w.row_bytes) * 23, 0);
  };
  make(5, 8);
  make(6, 24);
  int differ = 0;
  for (int round = 0; round < 400; ++round) {
    const int density = roll(0, 3);  // empty, sparse, half, dense ink
    for (uint8_t& b : k.bits) {
      uint8_t v = 0;
      for (int bit = 0; bit < 8; ++bit) v = uint8_t(v << 1 | (roll(0, 3) < density));
      b = v;
    }
    rt.text.smooth = roll(0, 1);
    for (int32_t& wt : rt.text.blend_weights) wt = roll(-10, 300) * 512;
    const int window = roll(5, 6);
    GraphicWindow& win = rt.gfx.windows[size_t(window)];
    for (uint8_t& b : win.pixels) b = uint8_t(roll(0, 255));
    const int32_t colour = roll(0, 255);
    const int32_t x0 = roll(-40, 45), y0 = roll(-30, 30), w = roll(1, 80), h = roll(1, 40);
    const std::vector<uint8_t> want = expected(rt, win, colour, x0, y0, w, h);
    colour_mask(rt, window, colour, x0, y0, w, h);
    if (win.pixels != want && differ++ == 0)
      ADD_FAILURE() << "round " << round << ": smooth " << rt.text.smooth << ", depth " << win.color << ", rect ("
                    << x0 << ", " << y0 << ", " << w << ", " << h << ")";
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace nuvra
