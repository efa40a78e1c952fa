// What the copy and blend operations show on the screen: the update flag,
// show_rect_in, the passes of a dissolve, and a composed game screen.
#include "graphics/gfx_fixture.h"
#include "graphics/gradual.h"
#include "graphics/lines.h"
#include "graphics/palette.h"
#include "graphics/pixel_ops.h"
#include "host/headless/screenshot.h"
#include "scenario/golden.h"
#include "scenario/pixel_fixture.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::cat;
using test::create;
using test::GfxGame;
using test::ImageBuilder;
using test::v;
using test::vals;
using test::word;

// The colour shown at (x, y) of window n's host window, as 0xRRGGBB.
uint32_t shown(GfxGame& t, int n, int x, int y) {
  const host::DesktopWindow* w = t.host().desktop().find(t.window(n).window);
  if (!w || x >= w->picture.width || y >= w->picture.height) return 0xFF000000u;
  return w->picture.row(y)[x];
}
// The colour of a 24-bit bitmap at (x, y), as 0xRRGGBB.
uint32_t bitmap(GfxGame& t, int n, int x, int y) {
  const uint8_t* p = t.window(n).row(y) + 3 * x;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(PixelScreen, UpdateFlagsAndShowRectIn) {
  GfxGame t;
  ImageBuilder b;
  create(b, 3, 1, 10, 10, 16, 8);
  b.op(0x0a4, cat({v(3), v(24)}));
  create(b, 4, 0, 0, 0, 16, 8);
  b.op(0x0a4, cat({v(4), v(24)}));
  b.op(0x0cc, vals({0, 0x000000FF, 3, 0, 0, 4, 4}))                // _cls_rgb_noupdate: red, not shown
      .op(0x0a2, vals({0, 0x0000FF00, 3, 8, 0, 4, 4}))             // _cls_rgb: green, shown
      .op(0x0cc, vals({0, 0x00FF0000, 4, 0, 0, 16, 8}))            // window 4 all blue
      .op(0x0d1, cat({word(30), vals({4, 0, 0, 2, 2, 3, 12, 4})}))  // show_rect_in at (12, 4)
      .op(0x0cd, vals({1, -1, 4, 0, 0, 2, 2, 3, 0, 6}))            // _copy_rgb_noupdate, dissolve: at once
      .op(0x502, vals({3, 0x00FFFFFF, 0, 7, 15, 7}));              // _line24, shown
  Runtime& rt = t.start(b.end());
  t.steps(4);
  ASSERT_EQ(t.window(3).color, 24);
  ASSERT_EQ(t.window(4).color, 24);

  t.step();
  EXPECT_EQ(bitmap(t, 3, 0, 0), 0xFF0000u);
  EXPECT_EQ(shown(t, 3, 0, 0), 0x000000u);
  t.step();
  EXPECT_EQ(shown(t, 3, 8, 0), 0x00FF00u);
  EXPECT_EQ(shown(t, 3, 0, 0), 0x000000u);
  t.steps(2);
  EXPECT_EQ(shown(t, 3, 12, 4), 0x0000FFu);
  EXPECT_EQ(shown(t, 3, 13, 5), 0x0000FFu);
  EXPECT_EQ(shown(t, 3, 14, 4), 0x000000u);
  EXPECT_EQ(bitmap(t, 3, 12, 4), 0x000000u);  // the bitmap keeps its own picture
  t.step();
  EXPECT_EQ(wait_mode(rt.shell), 0);
  EXPECT_EQ(bitmap(t, 3, 1, 7), 0x0000FFu);
  EXPECT_EQ(shown(t, 3, 1, 7), 0x000000u);
  t.step();
  for (int x : {0, 5, 15}) EXPECT_EQ(shown(t, 3, x, 7), 0xFFFFFFu) << x;
  EXPECT_TRUE(t.host().boxes().empty());
}

// After every pass, empty ones included, the whole rectangle is shown: the
// screen is the bitmap at every tick of the dissolve.
TEST(PixelScreen, EveryDissolvePassIsShown) {
  GfxGame t;
  ImageBuilder b;
  create(b, 3, 1, 10, 10, 16, 8);
  create(b, 4, 0, 0, 0, 16, 8);
  b.op(0x0ca, vals({0, 250, 4, 0, 0, 16, 8}))          // window 4: entry 250
      .op(0x007, vals({3, -1, 4, 0, 0, 16, 8, 3, 0, 0}));  // _copy with pattern 3
  Runtime& rt = t.start(b.end());
  t.steps(3);
  ASSERT_EQ(t.step(), 1);
  ASSERT_EQ(wait_mode(rt.shell), kWaitDissolveCopy);
  const PaletteEntry e = rt.gfx.shown_palette[250];
  const uint32_t ink = uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
  ASSERT_NE(ink, 0u);
  int ticks = 0;
  while (wait_mode(rt.shell) == kWaitDissolveCopy && ticks < 20) {
    gradual_copy2_step(rt);
    ++ticks;
    int inked = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t want = t.window(3).row(y)[x] == 250 ? ink : 0;
        ASSERT_EQ(shown(t, 3, x, y), want) << "tick " << ticks << " at " << x << "," << y;
        inked += want != 0;
      }
    if (ticks == 1) {
      EXPECT_EQ(inked, 2 * 2 * 2) << "cell 0: two pixels in two rows of each of the two tiles";
    }
  }
  EXPECT_EQ(ticks, 10);
}

// A composed game screen: bands filled through the palette of window 0, a
// round sprite with index 0 transparent copied four times (once clipped at
// the top right), and a 24-bit sub-window holding a blend of two ramps, a
// gradation copy and a frame of lines.
TEST(PixelScreen, ComposedScreen) {
  GfxGame t;
  ImageBuilder b;
  create(b, 5, 0, 0, 0, 64, 48);  // the sprite (8-bit, off-screen)
  create(b, 6, 1, 180, 20, 120, 80);
  b.op(0x0a4, cat({v(6), v(24)}));
  create(b, 7, 0, 0, 0, 120, 80);
  b.op(0x0a4, cat({v(7), v(24)}));
  Runtime& rt = t.start(b.end());
  t.steps(5);
  for (int i = 10; i <= 245; ++i) set_palette_entry(rt, i, uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 0x40);
  set_palette_entry(rt, 246, 0xFFFF00);
  apply_palette(rt);

  for (int y = 0; y < 240; ++y) fill_rect(rt, 0, 10 + y * 235 / 239, false, 0, 0, y, 320, 1, false);
  GraphicWindow& sprite = t.window(5);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const int dx = x - 32, dy = y - 24, r2 = dx * dx + dy * dy;
      sprite.row(y)[x] = uint8_t(r2 < 400 ? (r2 < 100 ? 246 : 20 + 3 * x) : 0);
    }
  for (int k = 0; k < 3; ++k) copy_rect(rt, 0, 0, false, 5, 0, 0, 64, 48, 0, 20 + 70 * k, 150 + 20 * k, false);
  copy_rect(rt, 0, 0, false, 5, 0, 0, 64, 48, 0, 290, -10, false);

  GraphicWindow& a = t.window(6);
  GraphicWindow& c = t.window(7);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      test::set24(a, x, y, uint32_t(x * 2) << 16 | 0x000040);
      test::set24(c, x, y, uint32_t(y * 3) << 8 | 0x0000C0);
    }
  blend_copy(rt, 0x00408080, WinAt{6, 0, 0}, WinAt{7, 0, 0}, 120, 40, WinAt{6, 0, 0}, false);
  gradation_copy(rt, 0x00FF8040, WinAt{7, 0, 40}, 60, 40, WinAt{6, 60, 40}, false);
  const int32_t frame[] = {0, 0, 119, 0, 119, 79, 0, 79, 0, 0};
  for (int k = 0; k + 3 < 10; k += 2) draw_line(a, frame[k], frame[k + 1], frame[k + 2], frame[k + 3], 0x000000FF);
  update_window(rt, 0);
  update_window(rt, 6);

  // A few pixels by hand: a band, the sprite's middle over it, its
  // transparent corner, the blend and the gradation in window 6.
  EXPECT_EQ(t.window(0).row(0)[0], 10);
  EXPECT_EQ(t.window(0).row(174)[52], 246);  // sprite 0 centre at (52, 174)
  EXPECT_EQ(t.window(0).row(150)[20], 10 + 150 * 235 / 239);
  // Blend: blue 20 towards 0 by 0x40 = 15, green 0 towards 30 by 0x80 = 15,
  // red 0x40 towards 0xC0 by 0x80 = 0x80.
  EXPECT_EQ(test::get24(a, 10, 10), 0x0F0F80u);
  // Gradation of (10, 50): blue 0 at level 0xFF = 0xFF, green 150 at 0x80
  // unchanged, red 0xC0 at 0x40 = 0x60.
  EXPECT_EQ(test::get24(a, 70, 50), 0xFF9660u);
  const host::PngImage screen = host::screen_picture(t.host().desktop());
  EXPECT_TRUE(test::matches_golden(screen, "pixel_composed.png"));
}

}  // namespace
}  // namespace nuvra
