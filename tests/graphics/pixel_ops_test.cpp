// Pixel operations on small windows: the level and blend rules, fills and
// copies with their keys and depths, clipping at every edge, the gradation,
// blend, compare, channel, stretch and variable operations.
#include "graphics/blend.h"
#include "graphics/pixel_ops.h"
#include "scenario/pixel_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace nuvra {
namespace {

using test::get24;
using test::get8;
using test::make_window;
using test::scramble;
using test::set24;
using test::set8;
using test::TestGame;

struct PixelOps : ::testing::Test {
  TestGame g;
  Runtime& rt = g.make();
  void SetUp() override { ASSERT_TRUE(allocate_intvars(rt.vm, 3000)); }
  const std::vector<std::string>& boxes() { return g.host->boxes(); }
};

// ---- The tables and their arithmetic forms ------------------------------------

TEST(Tables, LevelAndBlendEntries) {
  struct Level {
    int l, v, expect;
  };
  for (const Level c : {Level{0, 200, 0}, {255, 3, 255}, {128, 77, 77}, {64, 200, 100}, {127, 255, 253},
                        {192, 0, 127}, {254, 0, 251}, {129, 254, 254}, {1, 255, 1}}) {
    EXPECT_EQ(level_of(uint8_t(c.l), uint8_t(c.v)), c.expect) << "l=" << c.l << " v=" << c.v;
  }
  struct Blend {
    int k, d, expect;
  };
  for (const Blend c : {Blend{0, -200, 0}, {255, -200, -200}, {255, 255, 255}, {128, -255, -127}, {128, 255, 127},
                        {1, -1, 0}, {200, -3, -2}, {254, 255, 253}}) {
    EXPECT_EQ(int8_t(blend_table().get(c.k, c.d)), int8_t(c.expect)) << "k=" << c.k << " d=" << c.d;
  }
  EXPECT_EQ(blend_of(0, 255, 128), 127);
  EXPECT_EQ(blend_of(10, 250, 0), 10);
  EXPECT_EQ(blend_of(250, 10, 255), 10);
}

// The arithmetic kernels (SSE2 and the processor's best) against the tables
// for every level or alpha and every pair of channel values, each channel
// with a different level.
TEST(Tables, ArithmeticKernelsEqualTheTablesEverywhere) {
  std::vector<uint8_t> a(65536 * 3), b(65536 * 3), k(65536 * 3), got(65536 * 3), want(65536 * 3);
  for (int p = 0; p < 65536; ++p) {
    for (int c = 0; c < 3; ++c) {
      a[size_t(p * 3 + c)] = uint8_t(p);
      b[size_t(p * 3 + c)] = uint8_t(p >> 8);
    }
  }
  for (int l = 0; l < 256; ++l) {
    const Bgr level{{uint8_t(l), uint8_t(255 - l), uint8_t(l * 7)}};
    for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(l + int(i % 3) * 85);
    for (Kernel path : {Kernel::kSse2, Kernel::kBest}) {
      gradation_row(a.data(), got.data(), 256, level, path);
      gradation_row(a.data(), want.data(), 256, level, Kernel::kTables);
      ASSERT_EQ(0, std::memcmp(got.data(), want.data(), 256 * 3)) << "level " << l;

      blend_row_const(a.data(), b.data(), got.data(), 65536, level, path);
      blend_row_const(a.data(), b.data(), want.data(), 65536, level, Kernel::kTables);
      ASSERT_EQ(got, want) << "alpha " << l;

      blend_row_bytes(a.data(), b.data(), k.data(), got.data(), 65536, path);
      blend_row_bytes(a.data(), b.data(), k.data(), want.data(), 65536, Kernel::kTables);
      ASSERT_EQ(got, want) << "per-byte alpha " << l;
    }
  }
}

// Rectangles whose rows leave every possible tail after the vector loops,
// with rows apart by more than their length, and kernels working in place.
TEST(Tables, KernelsAtEveryRowLengthAndInPlace) {
  constexpr int32_t kRows = 3;
  for (int n = 1; n <= 300; n += (n < 70 ? 1 : 37)) {
    const size_t stride = size_t(n) * 3 + 5;
    std::vector<uint8_t> a(stride * kRows), b(a.size()), m(a.size());
    scramble(a, uint32_t(n));
    scramble(b, uint32_t(n) + 1000);
    scramble(m, uint32_t(n) + 2000);
    for (int variant = 0; variant < 5; ++variant) {
      std::vector<uint8_t> out[3];
      for (int path = 0; path < 3; ++path) {
        std::vector<uint8_t>& d = out[path];
        d.assign(a.size(), 0x5A);
        const Kernel k = Kernel(path);
        const SrcRows ra{a.data(), stride}, rb{b.data(), stride}, rm{m.data(), stride};
        const DstRows rd{d.data(), stride};
        switch (variant) {
          case 0: gradation_rect(ra, rd, n, kRows, Bgr{{3, 140, 255}}, k); break;
          case 1: blend_rect_const(ra, rb, rd, n, kRows, Bgr{{0, 99, 255}}, k); break;
          case 2: blend_rect_bytes(ra, rb, rm, rd, n, kRows, k); break;
          case 3: blend_rect_channel(ra, rb, rm, n % 3, rd, n, kRows, k); break;
          case 4:  // self_blend_into: b is the destination itself
            d = b;
            blend_rect_bytes(ra, SrcRows{d.data(), stride}, ra, rd, n, kRows, k);
            break;
        }
      }
      ASSERT_EQ(out[1], out[0]) << "variant " << variant << " length " << n;
      ASSERT_EQ(out[2], out[0]) << "variant " << variant << " length " << n;
      for (int j = 0; j < kRows; ++j)  // the gap between rows is left alone
        for (size_t x = size_t(n) * 3; x < stride; ++x)
          ASSERT_EQ(out[0][size_t(j) * stride + x], variant == 4 ? b[size_t(j) * stride + x] : 0x5A);
    }
  }
}

// The channel blend for every alpha and every pair of channel values, with
// the alpha taken from each channel in turn.
TEST(Tables, ChannelBlendEqualsTheTablesEverywhere) {
  constexpr size_t kPixels = 65536;
  std::vector<uint8_t> a(kPixels * 3), b(kPixels * 3), m(kPixels * 3), got(kPixels * 3), want(kPixels * 3);
  for (size_t p = 0; p < kPixels; ++p) {
    for (size_t c = 0; c < 3; ++c) {
      a[p * 3 + c] = uint8_t(p);
      b[p * 3 + c] = uint8_t(p >> 8);
    }
  }
  scramble(m, 1);
  for (int channel = 0; channel < 3; ++channel) {
    for (int alpha = 0; alpha < 256; ++alpha) {
      for (size_t p = 0; p < kPixels; ++p) m[p * 3 + size_t(channel)] = uint8_t(alpha);
      blend_row_channel(a.data(), b.data(), m.data(), channel, want.data(), int32_t(kPixels), Kernel::kTables);
      for (Kernel path : {Kernel::kSse2, Kernel::kBest}) {
        blend_row_channel(a.data(), b.data(), m.data(), channel, got.data(), int32_t(kPixels), path);
        ASSERT_EQ(got, want) << "channel " << channel << " alpha " << alpha;
      }
    }
  }
}

// Rows that start at every address within a vector, sources placed
// differently from the destination, rows end to end (taken as one long row)
// or apart, and destinations that are also a source (the mask too).
TEST(Tables, KernelsAtEveryAlignmentAndPlace) {
  constexpr size_t kRows = 3, kSlack = 128;
  struct Place {
    size_t a, b, m, d;
  };
  for (int n : {11, 16, 21, 32, 33, 43, 64, 65, 97}) {
    for (size_t gap : {size_t(0), size_t(7)}) {
      const size_t stride = size_t(n) * 3 + gap, size = stride * kRows + kSlack;
      for (size_t shift = 0; shift < 32; ++shift) {
        const Place at{shift, (shift + 5) % 32, (shift + 19) % 32, shift};
        std::vector<uint8_t> pool(4 * size + 64);
        scramble(pool, uint32_t(n * 100 + int(gap) + int(shift)));
        uint8_t* base = pool.data() + (64 - reinterpret_cast<uintptr_t>(pool.data()) % 64);
        for (int variant = 0; variant < 9; ++variant) {
          std::vector<uint8_t> out[3];
          for (int path = 0; path < 3; ++path) {
            std::vector<uint8_t> work(base, base + 4 * size);  // a, b, m, d, each 64-byte aligned + its place
            auto area = [&](int k) { return work.data() + size_t(k) * size; };
            uint8_t* pa = area(0) + at.a;
            uint8_t* pb = area(1) + at.b;
            uint8_t* pm = area(2) + at.m;
            uint8_t* pd = area(3) + at.d;
            if (variant == 1 || variant == 8) pd = pa;  // in place: the destination is A
            if (variant == 3) pd = pb;                  // self_blend_into: B is the destination
            if (variant == 5 || variant == 7) pd = pm;  // the mask is the destination
            const SrcRows ra{pa, stride}, rb{pb, stride}, rm{pm, stride};
            const DstRows rd{pd, stride};
            const Kernel k = Kernel(path);
            const int channel = int(shift % 3);
            switch (variant) {
              case 0:
              case 1: gradation_rect(ra, rd, n, kRows, Bgr{{200, 17, 128}}, k); break;
              case 2:
              case 3: blend_rect_const(ra, rb, rd, n, kRows, Bgr{{255, 1, 130}}, k); break;
              case 4:
              case 5: blend_rect_bytes(ra, rb, rm, rd, n, kRows, k); break;
              case 6:
              case 7:
              case 8: blend_rect_channel(ra, rb, rm, channel, rd, n, kRows, k); break;
            }
            out[path] = std::move(work);
          }
          ASSERT_EQ(out[1], out[0]) << "variant " << variant << " length " << n << " gap " << gap << " shift " << shift;
          ASSERT_EQ(out[2], out[0]) << "variant " << variant << " length " << n << " gap " << gap << " shift " << shift;
        }
      }
    }
  }
}

// ---- Fills and clipping ---------------------------------------------------------

struct Area {
  int x, y, w, h;
};

// Every pixel of a 10 x 6 window (padding bytes included) after a fill.
void expect_fill(const GraphicWindow& win, Area r, uint32_t value, uint8_t sentinel) {
  const int bytes = win.color / 8;
  for (int y = 0; y < win.height; ++y) {
    for (int x = 0; x < win.row_bytes / bytes; ++x) {
      const bool in = x < win.width && int64_t(x) >= r.x && int64_t(x) < int64_t(r.x) + r.w && y >= r.y &&
                      int64_t(y) < int64_t(r.y) + r.h;
      if (bytes == 1) {
        ASSERT_EQ(get8(win, x, y), in ? value : sentinel) << x << "," << y;
      } else {
        ASSERT_EQ(get24(win, x, y), in ? value : sentinel * 0x010101u) << x << "," << y;
      }
    }
  }
}

TEST_F(PixelOps, FillsClipAtEveryEdge) {
  const Area cases[] = {
      {2, 1, 3, 2},   {-3, 1, 5, 2},  {1, -2, 3, 4},  {7, 1, 9, 2},          {2, 4, 3, 9},
      {-5, -5, 30, 30}, {2, 2, -3, 2}, {2, 2, 3, 0},   {-9, 0, 4, 6},         {0, 6, 10, 1},
      {10, 0, 1, 1},  {INT32_MAX - 1, 0, 5, 5}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
      {3, 3, INT32_MAX, INT32_MAX},
  };
  for (const Area& c : cases) {
    SCOPED_TRACE(testing::Message() << "rect " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    GraphicWindow& w8 = make_window(rt, 1, 10, 6, 8, 0, 0xEE);
    fill_rect(rt, 0, 0x1234, false, 1, c.x, c.y, c.w, c.h, true);
    expect_fill(w8, c, 0x34, 0xEE);
    GraphicWindow& w24 = make_window(rt, 2, 10, 6, 24, 0, 0xEE);
    fill_rect(rt, 0, 0x00112233, true, 2, c.x, c.y, c.w, c.h, true);
    expect_fill(w24, c, 0x112233, 0xEE);
  }
}

TEST_F(PixelOps, FillColourRules) {
  rt.gfx.base_palette[7] = PaletteEntry{0x30, 0x20, 0x10, 0};
  GraphicWindow& w24 = make_window(rt, 1, 4, 1, 24);
  fill_rect(rt, 0, 0x107, false, 1, 0, 0, 4, 1, false);  // index: the low byte, through the palette
  EXPECT_EQ(get24(w24, 3, 0), 0x302010u);
  fill_rect(rt, 0, 0x00A0B0C0, true, 1, 0, 0, 2, 1, false);
  EXPECT_EQ(get24(w24, 0, 0), 0xA0B0C0u);
  EXPECT_EQ(w24.row(0)[0], 0xA0);  // blue first in memory
  EXPECT_TRUE(boxes().empty());

  GraphicWindow& w8 = make_window(rt, 2, 4, 1, 8);
  fill_rect(rt, 0, 0x00A0B0C0, true, 2, 0, 0, 4, 1, false);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("8 bit window へ 24bit cls を実行しようとしました。", 0), 0u);
  EXPECT_EQ(get8(w8, 2, 0), 0xC0);
  EXPECT_EQ(g.host->box_requests()[0].style & host::mb::kIconMask, 0u);  // no icon

  // Missing windows and numbers outside the table do nothing.
  EXPECT_EQ(fill_rect(rt, 0, 1, false, 9, 0, 0, 4, 4, true), 0);
  EXPECT_EQ(fill_rect(rt, 0, 1, false, -1, 0, 0, 4, 4, true), 0);
  EXPECT_EQ(fill_rect(rt, 0, 1, false, 261, 0, 0, 4, 4, true), 0);
}

// ---- Copies ------------------------------------------------------------------------

struct CopyCase {
  Area src;  // sx, sy, w, h
  int dx, dy;
};

// A plain copy between two windows of different sizes, against a model of
// the clipping rule: offset (i, j) is copied when both pixels are inside.
TEST_F(PixelOps, CopiesClipSourceAndDestination) {
  const CopyCase cases[] = {
      {{0, 0, 4, 3}, 2, 1},     {{-2, 0, 4, 3}, 0, 0},   {{3, -1, 6, 3}, 1, 2},  {{0, 0, 9, 9}, -3, -2},
      {{5, 3, 4, 4}, 6, 2},     {{0, 0, 4, 3}, 9, 0},    {{0, 0, 4, -3}, 0, 0},  {{8, 0, 4, 3}, 0, 0},
      {{1, 1, 3, 3}, INT32_MAX, 0}, {{INT32_MIN, 0, INT32_MAX, 3}, 0, 0},
  };
  for (int depth : {8, 24}) {
    for (const CopyCase& c : cases) {
      SCOPED_TRACE(testing::Message() << depth << " bit, src " << c.src.x << "," << c.src.y << " " << c.src.w
                                      << "x" << c.src.h << " to " << c.dx << "," << c.dy);
      GraphicWindow& s = make_window(rt, 1, 7, 5, depth);
      scramble(s.pixels, 3);
      GraphicWindow& d = make_window(rt, 2, 9, 4, depth, 0, 0xEE);
      const GraphicWindow before = d;
      copy_rect(rt, 0, -1, false, 1, c.src.x, c.src.y, c.src.w, c.src.h, 2, c.dx, c.dy, true);
      const int bytes = depth / 8;
      for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.row_bytes / bytes; ++x) {
          const int64_t i = int64_t(x) - c.dx, j = int64_t(y) - c.dy;
          const int64_t sx = c.src.x + i, sy = c.src.y + j;
          const bool in = x < d.width && i >= 0 && i < c.src.w && j >= 0 && j < c.src.h && sx >= 0 &&
                          sx < s.width && sy >= 0 && sy < s.height;
          const uint8_t* got = d.row(y) + x * bytes;
          const uint8_t* want = in ? s.row(int(sy)) + sx * bytes : before.row(y) + x * bytes;
          ASSERT_EQ(0, std::memcmp(got, want, size_t(bytes))) << x << "," << y;
        }
      }
    }
  }
}

// Transparent 8-bit copies and palette expansion at every width, with both
// paths (a transparent index 0 keeps the destination wherever the source
// holds 0).
TEST_F(PixelOps, CopiesAtEveryWidthWithBothPaths) {
  for (int i = 0; i < 256; ++i) rt.gfx.base_palette[size_t(i)] = PaletteEntry{uint8_t(i), uint8_t(~i), uint8_t(i * 3), 0xFF};
  for (bool mmx : {true, false}) {
    rt.gfx.pix.use_mmx = mmx;
    for (int w = 1; w <= 40; ++w) {
      GraphicWindow& s = make_window(rt, 1, w, 2, 8);
      scramble(s.pixels, uint32_t(w));
      for (size_t i = 0; i < s.pixels.size(); i += 3) s.pixels[i] = 0;
      GraphicWindow& d = make_window(rt, 2, w, 2, 8, 0, 0x77);
      copy_rect(rt, 0, 0, false, 1, 0, 0, w, 2, 2, 0, 0, false);
      GraphicWindow& e = make_window(rt, 3, 8 * ((w + 7) / 8), 2, 24, 0, 0x77);  // rows end at the last pixel
      copy_rect(rt, 0, -1, false, 1, 0, 0, w, 2, 3, 0, 0, false);
      GraphicWindow& k = make_window(rt, 4, w, 2, 24, 0, 0x77);
      copy_rect(rt, 0, 0, false, 1, 0, 0, w, 2, 4, 0, 0, false);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint8_t v = get8(s, x, y);
          const PaletteEntry& p = rt.gfx.base_palette[v];
          const uint32_t colour = uint32_t(p.blue) << 16 | uint32_t(p.green) << 8 | p.red;
          ASSERT_EQ(get8(d, x, y), v == 0 ? 0x77 : v) << w << " " << x;
          ASSERT_EQ(get24(e, x, y), colour) << w << " " << x;
          ASSERT_EQ(get24(k, x, y), v == 0 ? 0x777777u : colour) << w << " " << x;
        }
        if (w < e.width) {
          ASSERT_EQ(get24(e, w, y), 0x777777u);
        }
      }
    }
  }
}

// Palette expansion of areas large enough for the fast paths, at every
// width and starting column, with rows apart and rows end to end (whole
// windows whose width is a multiple of 8), both paths.
TEST_F(PixelOps, PaletteExpansionAtEveryWidthAndColumn) {
  for (int i = 0; i < 256; ++i) rt.gfx.base_palette[size_t(i)] = PaletteEntry{uint8_t(i * 5), uint8_t(~i), uint8_t(i ^ 0x5A), 0xFF};
  for (bool mmx : {true, false}) {
    rt.gfx.pix.use_mmx = mmx;
    for (int w = 1; w <= 72; ++w) {
      for (int x : {0, 1, 3}) {
        const int h = 256 / w + 2, ww = x + w + (w % 8 == 0 && x == 0 ? 0 : 5);
        GraphicWindow& s = make_window(rt, 1, ww, h, 8);
        scramble(s.pixels, uint32_t(w * 4 + x));
        GraphicWindow& d = make_window(rt, 2, ww, h, 24, 0, 0x77);
        copy_rect(rt, 0, -1, false, 1, x, 0, w, h, 2, x, 0, false);
        for (int y = 0; y < h; ++y) {
          for (int px = 0; px < d.row_bytes / 3; ++px) {
            const bool in = px >= x && px < x + w;
            const PaletteEntry& e = rt.gfx.base_palette[get8(s, px, y)];
            const uint32_t colour = uint32_t(e.blue) << 16 | uint32_t(e.green) << 8 | e.red;
            ASSERT_EQ(get24(d, px, y), in ? colour : 0x777777u) << mmx << " w " << w << " x " << x << " at " << px << "," << y;
          }
        }
      }
    }
  }
}

// Copies whose rows lie end to end in both windows go as one block; within
// one window a shift by whole rows still reads the source first.
TEST_F(PixelOps, WholeRowCopies) {
  for (int depth : {8, 24}) {
    GraphicWindow& s = make_window(rt, 1, 16, 9, depth);
    scramble(s.pixels, uint32_t(depth));
    GraphicWindow& d = make_window(rt, 2, 16, 9, depth, 0, 0x33);
    copy_rect(rt, 0, -1, false, 1, 0, 2, 16, 5, 2, 0, 3, false);
    const size_t row = size_t(s.row_bytes);
    for (int y = 0; y < 9; ++y) {
      const bool in = y >= 3 && y < 8;
      if (in) {
        ASSERT_EQ(0, std::memcmp(d.row(y), s.row(y - 1), row)) << depth << " row " << y;
      } else {
        ASSERT_EQ(std::vector<uint8_t>(d.row(y), d.row(y) + row), std::vector<uint8_t>(row, 0x33)) << depth << " row " << y;
      }
    }
    for (int dy : {-2, 2}) {
      GraphicWindow& w = make_window(rt, 3, 16, 9, depth);
      scramble(w.pixels, uint32_t(depth + dy));
      const GraphicWindow before = w;
      copy_rect(rt, 0, -1, false, 3, 0, 2, 16, 5, 3, 0, 2 + dy, false);
      for (int y = 0; y < 9; ++y) {
        const bool in = y >= 2 + dy && y < 7 + dy;
        ASSERT_EQ(0, std::memcmp(w.row(y), in ? before.row(y - dy) : before.row(y), row)) << depth << " " << dy << " row " << y;
      }
    }
  }
}

TEST_F(PixelOps, CopyKeysAndDepths) {
  rt.gfx.base_palette[5] = PaletteEntry{0x01, 0x02, 0x03, 0};
  rt.gfx.base_palette[9] = PaletteEntry{0x90, 0x91, 0x92, 0};
  struct Case {
    const char* name;
    int src_depth;
    int transparent;
    bool rgb;
    std::vector<uint32_t> src, expect;  // four pixels; the destination starts at 0xEEEEEE / 0xEE
    int dst_depth;
  };
  const Case cases[] = {
      {"24 to 24, colour key", 24, 0x00010203, true, {0x010203, 0x0A0B0C, 0x010203, 0x000000},
       {0xEEEEEE, 0x0A0B0C, 0xEEEEEE, 0x000000}, 24},
      {"24 to 24, key through the palette", 24, 5, false, {0x010203, 0x030201, 0x010203, 5},
       {0xEEEEEE, 0x030201, 0xEEEEEE, 5}, 24},
      {"24 to 24, no key", 24, -1, true, {0x010203, 0, 1, 2}, {0x010203, 0, 1, 2}, 24},
      {"24 to 24, key's top byte ignored", 24, 0x7F010203, true, {0x010203, 0x000001, 0, 0},
       {0xEEEEEE, 0x000001, 0, 0}, 24},
      {"8 to 24 through the palette, index key", 8, 5, true, {5, 9, 5, 9}, {0xEEEEEE, 0x909192, 0xEEEEEE, 0x909192},
       24},
      {"8 to 8, key is the low byte", 8, 0x105, false, {5, 9, 4, 5}, {0xEE, 9, 4, 0xEE}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicWindow& s = make_window(rt, 1, 4, 1, c.src_depth);
    GraphicWindow& d = make_window(rt, 2, 4, 1, c.dst_depth, 0, 0xEE);
    for (int x = 0; x < 4; ++x) c.src_depth == 24 ? set24(s, x, 0, c.src[size_t(x)]) : set8(s, x, 0, uint8_t(c.src[size_t(x)]));
    EXPECT_EQ(copy_rect(rt, 0, c.transparent, c.rgb, 1, 0, 0, 4, 1, 2, 0, 0, true), 0);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(c.dst_depth == 24 ? get24(d, x, 0) : get8(d, x, 0), c.expect[size_t(x)]) << "pixel " << x;
  }
  EXPECT_TRUE(boxes().empty());

  // 24 to 8 is refused, with a notice, even when a dissolve was asked for.
  make_window(rt, 1, 4, 1, 24, 0, 0x33);
  GraphicWindow& d8 = make_window(rt, 2, 4, 1, 8, 1, 0xEE);
  EXPECT_EQ(copy_rect(rt, 1, -1, false, 1, 0, 0, 4, 1, 2, 0, 0, true), 0);
  EXPECT_EQ(get8(d8, 0, 0), 0xEE);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("24bit から 8bit への copy は出来ません", 0), 0u);
  EXPECT_FALSE(rt.gfx.pix.dissolve_copy.running);
}

// Copies within one window read every source pixel before writing over it,
// whichever way the rectangles overlap.
TEST_F(PixelOps, OverlappingCopiesWithinOneWindow) {
  struct Shift {
    int sx, sy, dx, dy;
  };
  for (int depth : {8, 24}) {
    for (bool keyed : {false, true}) {
      for (const Shift s : {Shift{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 0, 3, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 1}}) {
        GraphicWindow& w = make_window(rt, 1, 12, 8, depth);
        scramble(w.pixels, 9);
        const GraphicWindow before = w;
        copy_rect(rt, 0, keyed ? 0 : -1, false, 1, s.sx, s.sy, 9, 6, 1, s.dx, s.dy, false);
        const int bytes = depth / 8;
        for (int j = 0; j < 6; ++j) {
          for (int i = 0; i < 9; ++i) {
            const uint8_t* src = before.row(s.sy + j) + (s.sx + i) * bytes;
            const bool transparent = keyed && (bytes == 1 ? src[0] == 0 : (src[0] | src[1] | src[2]) == 0);
            const uint8_t* want = transparent ? before.row(s.dy + j) + (s.dx + i) * bytes : src;
            ASSERT_EQ(0, std::memcmp(w.row(s.dy + j) + (s.dx + i) * bytes, want, size_t(bytes)))
                << depth << " " << keyed << " " << i << "," << j;
          }
        }
      }
    }
  }
}

// ---- Gradation, blend and channel operations --------------------------------------

TEST_F(PixelOps, BlendAndGradationEdgeCases) {
  GraphicWindow& a = make_window(rt, 1, 5, 2, 24);
  GraphicWindow& b = make_window(rt, 2, 5, 2, 24);
  GraphicWindow& d = make_window(rt, 3, 5, 2, 24);
  scramble(a.pixels, 1);
  scramble(b.pixels, 2);
  const WinAt A{1, 0, 0}, B{2, 0, 0}, D{3, 0, 0};
  auto same = [](const GraphicWindow& x, const GraphicWindow& y) {
    return std::memcmp(x.row(0), y.row(0), 15) == 0 && std::memcmp(x.row(1), y.row(1), 15) == 0;
  };
  for (bool mmx : {true, false}) {
    rt.gfx.pix.use_mmx = mmx;
    blend_copy(rt, 0, A, B, 5, 2, D, true);
    EXPECT_TRUE(same(d, a));
    blend_copy(rt, 0x00FFFFFF, A, B, 5, 2, D, true);
    EXPECT_TRUE(same(d, b));
    gradation_copy(rt, 0x00808080, A, 5, 2, D, true);
    EXPECT_TRUE(same(d, a));
  }
  set24(a, 0, 0, 0);
  set24(b, 0, 0, 0xFFFFFF);
  blend_copy(rt, 0x00808080, A, B, 1, 1, D, true);
  EXPECT_EQ(get24(d, 0, 0), 0x7F7F7Fu);
  set24(a, 0, 0, 0x405060);
  gradation_copy(rt, 0x000000FF, A, 1, 1, D, true);
  EXPECT_EQ(get24(d, 0, 0), 0x0000FFu);  // red white, the others black
  EXPECT_TRUE(boxes().empty());
}

// The rules with keys, on one row of four pixels: key, transparent, other.
TEST_F(PixelOps, GradationKeyRules) {
  constexpr uint32_t kKey = 0x102030, kTrans = 0x405060, kOther = 0x708090, kD = 0x808080;
  constexpr uint32_t kLevel = 0x00FF4000;  // blue white, green (v * 64) >> 7, red black
  auto tinted = [](uint32_t v) {
    return 0xFF0000u | (((((v >> 8) & 0xFF) * 64) >> 7) << 8);
  };
  struct Case {
    const char* name;
    int op;  // 0 key copy, 1 key transparent copy, 2 compose (row of a = mask)
    int32_t key, transparent;
    std::vector<uint32_t> expect;
  };
  // a = {key, trans, other, key}; the mask (compose) the same; d = kD everywhere;
  // compose takes A from window 4, filled with kOther.
  const Case cases[] = {
      {"key copy", 0, int32_t(kKey), 0, {tinted(kD), kTrans, kOther, tinted(kD)}},
      {"key copy, no key = gradation copy", 0, -1, 0,
       {tinted(kKey), tinted(kTrans), tinted(kOther), tinted(kKey)}},
      {"key transparent copy", 1, int32_t(kKey), int32_t(kTrans), {tinted(kD), kD, kOther, tinted(kD)}},
      {"key transparent copy, key tested first", 1, int32_t(kKey), int32_t(kKey), {tinted(kD), kTrans, kOther, tinted(kD)}},
      {"key transparent copy, no transparent = key copy", 1, int32_t(kKey), -1,
       {tinted(kD), kTrans, kOther, tinted(kD)}},
      {"key transparent copy, no key = transparent copy", 1, -1, int32_t(kTrans), {kKey, kD, kOther, kKey}},
      {"compose", 2, int32_t(kKey), int32_t(kTrans), {tinted(kOther), kOther, kOther, tinted(kOther)}},
      {"compose, -1 matches white", 2, -1, int32_t(kKey), {kOther, kTrans, kOther, kOther}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicWindow& a = make_window(rt, 1, 4, 1, 24);
    GraphicWindow& d = make_window(rt, 3, 4, 1, 24);
    GraphicWindow& other = make_window(rt, 4, 4, 1, 24);
    const uint32_t row[4] = {kKey, kTrans, kOther, kKey};
    for (int x = 0; x < 4; ++x) {
      set24(a, x, 0, row[x]);
      set24(d, x, 0, kD);
      set24(other, x, 0, kOther);
    }
    if (c.op == 2) set24(a, 2, 0, 0xFFFFFF);  // the mask's white pixel
    const WinAt A{1, 0, 0}, D{3, 0, 0};
    if (c.op == 0) gradation_key_copy(rt, kLevel, c.key, A, 4, 1, D, true);
    if (c.op == 1) gradation_key_transparent_copy(rt, kLevel, c.key, c.transparent, A, 4, 1, D, true);
    if (c.op == 2) gradation_compose(rt, kLevel, c.key, c.transparent, WinAt{4, 0, 0}, A, 4, 1, D, true);
    std::vector<uint32_t> expect = c.expect;
    if (c.op == 2 && c.key == -1) expect[2] = tinted(kOther);  // white equals the key -1
    else if (c.op == 2) expect[2] = 0xFFFFFF;                 // neither: the mask itself
    for (int x = 0; x < 4; ++x) EXPECT_EQ(get24(d, x, 0), expect[size_t(x)]) << "pixel " << x;
  }
}

TEST_F(PixelOps, MaskChannelAndSelfBlends) {
  GraphicWindow& a = make_window(rt, 1, 2, 1, 24);
  GraphicWindow& b = make_window(rt, 2, 2, 1, 24);
  GraphicWindow& m = make_window(rt, 3, 2, 1, 24);
  GraphicWindow& d = make_window(rt, 4, 2, 1, 24);
  set24(a, 0, 0, 0x000000);
  set24(b, 0, 0, 0xFFFFFF);
  set24(m, 0, 0, 0xFF8000);  // blue 255, green 128, red 0
  set24(a, 1, 0, 0x80C0FF);
  set24(b, 1, 0, 0x000000);
  set24(m, 1, 0, 0x00FF40);
  const WinAt A{1, 0, 0}, B{2, 0, 0}, M{3, 0, 0}, D{4, 0, 0};

  mask_blend(rt, A, B, M, 2, 1, D, false);
  EXPECT_EQ(get24(d, 0, 0), 0xFF7F00u);
  EXPECT_EQ(get24(d, 1, 0), uint32_t(0x80 << 16 | 0x00 << 8 | (0xFF - ((0x40 * 0xFF) >> 8))));

  channel_mask_blend(rt, 1, A, B, M, 2, 1, D, false);  // green of the mask for all three
  EXPECT_EQ(get24(d, 0, 0), 0x7F7F7Fu);
  EXPECT_EQ(get24(d, 1, 0), 0x000000u);
  set24(d, 0, 0, 0x123456);
  channel_mask_blend(rt, 3, A, B, M, 2, 1, D, false);  // no such channel: nothing
  EXPECT_EQ(get24(d, 0, 0), 0x123456u);

  // self_blend: alpha = A itself; self_blend_into blends towards D.
  set24(a, 0, 0, 0x80FF00);
  set24(b, 0, 0, 0x000000);
  self_blend(rt, A, B, 1, 1, D, false);
  EXPECT_EQ(get24(d, 0, 0), uint32_t((0x80 - ((0x80 * 0x80) >> 8)) << 16 | 0x00 << 8 | 0x00));
  set24(d, 0, 0, 0xFFFFFF);
  self_blend_into(rt, A, 1, 1, D, false);
  EXPECT_EQ(get24(d, 0, 0), uint32_t((0x80 + ((0x80 * 0x7F) >> 8)) << 16 | 0xFF << 8 | 0x00));
}

TEST_F(PixelOps, ChannelMinimum) {
  GraphicWindow& a = make_window(rt, 1, 2, 1, 24);
  GraphicWindow& b = make_window(rt, 2, 2, 1, 24);
  GraphicWindow& d = make_window(rt, 3, 2, 1, 24);
  set24(a, 0, 0, 0x10C020);  // blue 0x10, green 0xC0, red 0x20
  set24(b, 0, 0, 0x305070);
  set24(a, 1, 0, 0xFFFFFF);
  set24(b, 1, 0, 0x000001);
  set24(d, 0, 0, 0xAAAAAA);
  set24(d, 1, 0, 0xAAAAAA);
  // D's red := min(A's green, B's blue)
  channel_min(rt, 1, WinAt{1, 0, 0}, 0, WinAt{2, 0, 0}, 2, 1, 2, WinAt{3, 0, 0}, true);
  EXPECT_EQ(get24(d, 0, 0), 0xAAAA30u);
  EXPECT_EQ(get24(d, 1, 0), 0xAAAA00u);
  // D's blue := min(itself, A's red)
  channel_min_into(rt, 2, WinAt{1, 0, 0}, 2, 1, 0, WinAt{3, 0, 0}, true);
  EXPECT_EQ(get24(d, 0, 0), 0x20AA30u);
  EXPECT_EQ(get24(d, 1, 0), 0xAAAA00u);
}

// Every 24-bit operation reports an 8-bit window once and leaves it alone.
TEST_F(PixelOps, EightBitWindowsInTwentyFourBitOperations) {
  make_window(rt, 1, 4, 4, 24, 0, 0x11);
  GraphicWindow& d = make_window(rt, 2, 4, 4, 8, 0, 0x22);
  const WinAt A{1, 0, 0}, D{2, 0, 0};
  gradation_copy(rt, 0, A, 4, 4, D, true);
  blend_copy(rt, 0, A, A, 4, 4, D, true);
  mask_blend(rt, A, A, A, 4, 4, D, true);
  self_blend_into(rt, A, 4, 4, D, true);
  channel_min_into(rt, 0, A, 4, 4, 0, D, true);
  gradation_key_transparent_copy(rt, 0, -1, 0, A, 4, 4, D, true);
  ASSERT_EQ(boxes().size(), 6u);
  for (const std::string& b : boxes()) EXPECT_EQ(b.rfind("8 bit window へ gradationt copy を実行しようとしました。", 0), 0u);
  EXPECT_EQ(d.pixels, std::vector<uint8_t>(d.pixels.size(), 0x22));
}

TEST_F(PixelOps, CompareCopy) {
  rt.gfx.base_palette[3] = PaletteEntry{0x33, 0x22, 0x11, 0};
  GraphicWindow& a8 = make_window(rt, 1, 4, 1, 8);
  GraphicWindow& c8 = make_window(rt, 2, 4, 1, 8);
  GraphicWindow& d8 = make_window(rt, 3, 4, 1, 8, 0, 0xEE);
  GraphicWindow& d24 = make_window(rt, 4, 4, 1, 24, 0, 0xEE);
  const uint8_t av[4] = {3, 1, 3, 0}, cv[4] = {3, 2, 0, 0};
  for (int x = 0; x < 4; ++x) {
    set8(a8, x, 0, av[x]);
    set8(c8, x, 0, cv[x]);
  }
  CmpCopy(rt, WinAt{1, 0, 0}, WinAt{2, 0, 0}, 4, 1, WinAt{3, 0, 0}, true);
  EXPECT_EQ(std::vector<uint8_t>(d8.row(0), d8.row(0) + 4), (std::vector<uint8_t>{0xEE, 1, 3, 0xEE}));
  CmpCopy(rt, WinAt{1, 0, 0}, WinAt{2, 0, 0}, 4, 1, WinAt{4, 0, 0}, true);
  EXPECT_EQ(get24(d24, 0, 0), 0xEEEEEEu);
  EXPECT_EQ(get24(d24, 1, 0), 0x000000u);  // index 1 of the palette
  EXPECT_EQ(get24(d24, 2, 0), 0x332211u);

  GraphicWindow& a24 = make_window(rt, 5, 2, 1, 24);
  GraphicWindow& c24 = make_window(rt, 6, 2, 1, 24);
  set24(a24, 0, 0, 0x010203);
  set24(c24, 0, 0, 0x010204);  // one byte differs
  set24(a24, 1, 0, 0x0A0B0C);
  set24(c24, 1, 0, 0x0A0B0C);
  CmpCopy(rt, WinAt{5, 0, 0}, WinAt{6, 0, 0}, 2, 1, WinAt{4, 0, 0}, true);
  EXPECT_EQ(get24(d24, 0, 0), 0x010203u);
  EXPECT_EQ(get24(d24, 1, 0), 0x000000u);  // equal: left as the 8-bit copy made it
  EXPECT_TRUE(boxes().empty());

  // Depth mismatches: a notice each and nothing copied.
  const std::vector<uint8_t> before = d8.pixels;
  CmpCopy(rt, WinAt{5, 0, 0}, WinAt{2, 0, 0}, 2, 1, WinAt{3, 0, 0}, true);
  CmpCopy(rt, WinAt{5, 0, 0}, WinAt{6, 0, 0}, 2, 1, WinAt{3, 0, 0}, true);
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0].rfind("CmpCopy source と cmp の colorbit が違います。", 0), 0u);
  EXPECT_EQ(boxes()[1].rfind("CmpCopy source の colorbit が 24bit で dist の colorbit が 8bit です。", 0), 0u);
  EXPECT_EQ(d8.pixels, before);
}

// ---- Stretch -----------------------------------------------------------------------------

TEST_F(PixelOps, StretchNearestPixel) {
  GraphicWindow& s = make_window(rt, 1, 4, 2, 8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) set8(s, x, y, uint8_t(10 * y + x + 1));
  struct Case {
    const char* name;
    int sx, sy, sw, sh, dx, dy, dw, dh;
    std::vector<std::string> rows;  // destination 8 x 3, '.' = untouched, digits = source value - 1 (row 1: +10)
  };
  auto run = [&](const Case& c) {
    GraphicWindow& d = make_window(rt, 2, 8, 3, 8);
    stretch_copy(rt, WinAt{1, c.sx, c.sy}, c.sw, c.sh, WinAt{2, c.dx, c.dy}, c.dw, c.dh, true);
    std::vector<std::string> rows;
    for (int y = 0; y < 3; ++y) {
      std::string r;
      for (int x = 0; x < 8; ++x) {
        const int v = get8(d, x, y);
        r += v == 0 ? '.' : v > 10 ? char('a' + v - 11) : char('0' + v - 1);
      }
      rows.push_back(r);
    }
    return rows;
  };
  const Case cases[] = {
      {"twice as wide", 0, 0, 4, 1, 0, 0, 8, 1, {"00112233", "........", "........"}},
      {"half as wide keeps the first of each pair", 0, 0, 4, 2, 0, 0, 2, 2, {"02......", "ac......", "........"}},
      {"mirrored by a negative destination width", 0, 0, 4, 1, 4, 0, -4, 1, {"3210....", "........", "........"}},
      {"mirrored source and destination cancel", 4, 0, -4, 1, 4, 0, -4, 1, {"0123....", "........", "........"}},
      {"clipped at the destination's left edge", 0, 0, 4, 1, -2, 0, 8, 1, {"112233..", "........", "........"}},
      {"source partly outside", 2, 0, 4, 1, 0, 0, 4, 1, {"23......", "........", "........"}},
      {"rows doubled", 1, 0, 1, 2, 0, 0, 1, 3, {"1.......", "1.......", "b......."}},
      {"empty source", 0, 0, 0, 1, 0, 0, 4, 1, {"........", "........", "........"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.rows) << c.name;

  // Depths: 8 to 24 through the palette, 24 to 8 to the nearest entry.
  rt.gfx.base_palette[2] = PaletteEntry{0x20, 0x40, 0x60, 0};
  rt.gfx.base_palette[200] = PaletteEntry{0xF0, 0xF0, 0xF0, 0};
  GraphicWindow& d24 = make_window(rt, 3, 2, 1, 24);
  stretch_copy(rt, WinAt{1, 1, 0}, 1, 1, WinAt{3, 0, 0}, 2, 1, false);
  EXPECT_EQ(get24(d24, 1, 0), 0x204060u);
  set24(d24, 0, 0, 0xEEF0F2);
  GraphicWindow& d8 = make_window(rt, 4, 2, 1, 8);
  stretch_copy(rt, WinAt{3, 0, 0}, 2, 1, WinAt{4, 0, 0}, 2, 1, false);
  EXPECT_EQ(get8(d8, 0, 0), 200);
  EXPECT_EQ(get8(d8, 1, 0), 2);
}

// ---- Windows and variables -----------------------------------------------------------

TEST_F(PixelOps, WindowToVariablesAndBack) {
  GraphicWindow& w = make_window(rt, 1, 4, 3, 24);
  scramble(w.pixels, 5);
  const int base = 100;
  window_to_variables(rt, WinAt{1, 1, 1}, 2, 2, base);
  const uint8_t* mem = rt.vm.vars.bytes() + base * 4;
  EXPECT_EQ(0, std::memcmp(mem, w.row(1) + 3, 6));
  EXPECT_EQ(0, std::memcmp(mem + 6, w.row(2) + 3, 6));
  EXPECT_EQ(rt.vm.vars.get(base + 3), 0);  // 12 bytes: exactly three variables

  // Clipped at the right edge: the layout stays that of the whole 3 x 2
  // rectangle, the bytes of the missing column are left alone.
  window_to_variables(rt, WinAt{1, 2, 0}, 3, 2, 200);
  const uint8_t* clipped = rt.vm.vars.bytes() + 800;
  EXPECT_EQ(0, std::memcmp(clipped, w.row(0) + 6, 6));
  EXPECT_EQ(0, std::memcmp(clipped + 9, w.row(1) + 6, 6));
  EXPECT_EQ(std::vector<uint8_t>(clipped + 6, clipped + 9), std::vector<uint8_t>(3, 0));

  GraphicWindow& w2 = make_window(rt, 2, 4, 3, 24, 0, 0xEE);
  variables_to_window(rt, base, WinAt{2, 1, 1}, 2, 2, true);
  EXPECT_EQ(0, std::memcmp(w2.row(1) + 3, w.row(1) + 3, 6));
  EXPECT_EQ(0, std::memcmp(w2.row(2) + 3, w.row(2) + 3, 6));
  EXPECT_EQ(get24(w2, 0, 1), 0xEEEEEEu);
  EXPECT_EQ(get24(w2, 3, 2), 0xEEEEEEu);

  // At the end of the variables only the bytes inside them are transferred.
  const int32_t last = int32_t(rt.vm.vars.size()) - 1;
  window_to_variables(rt, WinAt{1, 0, 0}, 4, 1, last);
  EXPECT_EQ(0, std::memcmp(rt.vm.vars.bytes() + size_t(last) * 4, w.row(0), 4));
  GraphicWindow& w3 = make_window(rt, 3, 4, 1, 24, 0, 0xEE);
  variables_to_window(rt, last, WinAt{3, 0, 0}, 4, 1, false);
  EXPECT_EQ(0, std::memcmp(w3.row(0), w.row(0), 4));
  EXPECT_EQ(std::vector<uint8_t>(w3.row(0) + 4, w3.row(0) + 12), std::vector<uint8_t>(8, 0xEE));
  window_to_variables(rt, WinAt{1, 0, 0}, 4, 1, -1);  // 12 bytes from byte -4: 8 land
  EXPECT_EQ(0, std::memcmp(rt.vm.vars.bytes(), w.row(0) + 4, 8));
  EXPECT_EQ(rt.vm.vars.get(2), 0);
}

// Pattern areas that leave the window: bytes outside read as the key and
// are never written.
TEST_F(PixelOps, DissolvePatternsAtTheWindowEdge) {
  GraphicWindow& w = make_window(rt, 1, 44, 6, 8, 0, 9);  // rows padded to 48
  ASSERT_EQ(GetCopyPat(rt, 1, 0, 3, 30, -1), 1);
  const CopyPattern& p = rt.gfx.pix.copy_patterns[1];
  EXPECT_EQ(p[0][0], 0x00);  // row y = -1
  EXPECT_EQ(p[0][1], 0xFF);
  EXPECT_EQ(p[1][1], 0xFC);  // x = 38..45: 44 and beyond are outside
  EXPECT_EQ(p[2][1], 0x00);
  EXPECT_EQ(p[0][7], 0x00);  // y = 6 is outside
  ASSERT_EQ(SetCopyPat(rt, 1, 1, 3, 30, -1), 1);
  EXPECT_EQ(get8(w, 30, 0), 11);  // 9 + 1 + bit
  EXPECT_EQ(get8(w, 43, 0), 11);
  EXPECT_EQ(w.row(0)[44], 9);     // padding untouched
  EXPECT_EQ(get8(w, 29, 0), 9);

  reset_pixel_state(rt.gfx);
  EXPECT_EQ(rt.gfx.pix.copy_patterns[1], kBuiltinCopyPattern);
}

}  // namespace
}  // namespace nuvra
