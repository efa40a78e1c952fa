// The screen as the player sees it: sub-windows stacked over the game
// screen at a display scale, frames, a palette fade half-way, the palette
// viewer; and the runner's screenshot options.
#include "app/runner.h"
#include "graphics/palette.h"
#include "host/headless/screenshot.h"
#include "scenario/golden.h"
#include "graphics/gfx_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace nuvra {
namespace {

using test::cat;
using test::create_z;
using test::GfxGame;
using test::ImageBuilder;
using test::r;
using test::v;

TEST(Screen, SubWindowsOverTheScreenAtScaleWithAFadeHalfWay) {
  GfxGame t;
  ImageBuilder b;
  create_z(b, 3, 1, 1, 20, 20, 80, 60, 0x00800000);       // thin border
  b.op(0x0a4, cat({v(3), v(24)}));
  create_z(b, 4, 1, 2, 60, 50, 100, 50, 0x00C00000);      // caption, above window 3
  create_z(b, 5, 1, 0, 430, 300, 40, 40);                 // under the viewer, partly off the screen
  Runtime& rt = t.start(b.end());
  t.steps(4);

  // Entries 10..245: a ramp from blue to red; they follow the level.
  for (int i = 10; i <= 245; ++i) {
    const uint32_t red = uint32_t((i - 10) * 255 / 235);
    set_palette_entry(rt, i, red << 16 | (255 - red));
  }
  apply_palette(rt);
  GraphicWindow& w0 = t.window(0);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) w0.row(y)[x] = uint8_t(y < 200 ? 10 + x * 235 / 319 : 249 + x / 64);
  GraphicWindow& w3 = t.window(3);  // 24-bit checker, no palette
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      uint8_t* p = w3.row(y) + 3 * x;
      const bool dark = ((x / 8) + (y / 8)) % 2;
      p[0] = dark ? 0x40 : 0x00, p[1] = dark ? 0x80 : 0xC0, p[2] = dark ? 0x20 : 0xFF;
    }
  GraphicWindow& w4 = t.window(4);  // stripes of fixed and levelled entries
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) w4.row(y)[x] = uint8_t(x < 50 ? 250 + x / 10 : 128);
  std::fill(t.window(5).pixels.begin(), t.window(5).pixels.end(), uint8_t(252));
  for (int n : {0, 3, 4, 5}) update_window(rt, n);
  rt.gfx.palette_viewer.x = 200;
  rt.gfx.palette_viewer.y = 100;
  ASSERT_EQ(open_palette_viewer(rt), 1);

  // Half-way down a fade to black: level 128 after 16 ticks of 8.
  rt.vm.vars.set(1003, 0);
  for (int i = 0; i < 16; ++i) palette_tick(rt);
  ASSERT_EQ(rt.vm.vars.get(1000), 128);
  ASSERT_EQ(set_display_scale(rt, 150, 150), 1);

  const host::PngImage screen = host::screen_picture(t.host().desktop());
  ASSERT_EQ(screen.width, 480);
  ASSERT_EQ(screen.height, 360);
  // A few pixels by hand: the left of the ramp (pure blue at half level),
  // the 24-bit checker unfaded, a fixed colour unfaded.
  const int32_t cx3 = 20 + 1, cy3 = 20 + 1;  // window 3's client inside its border
  EXPECT_EQ(test::pixel_rgb(screen, 0, 0), 0x000080u);
  EXPECT_EQ(test::pixel_rgb(screen, cx3, cy3), 0xFFC000u);
  EXPECT_EQ(test::pixel_rgb(screen, 0, 359), 0xFF0000u);
  EXPECT_TRUE(test::matches_golden(screen, "screen_scaled_fade.png"));
}

TEST(Screen, AnOffScreenUpdateLandsOnTheGameScreenAndLeavesTheRest) {
  GfxGame t;
  ImageBuilder b;
  test::create(b, 6, 0, 0, 0, 16, 8);
  b.op(0x098, cat({v(6), v(0), v(0), v(16), v(8)}));
  Runtime& rt = t.start(b.end());
  t.step();
  set_palette_entry(rt, 100, 0x00FF00);
  set_palette_entry(rt, 101, 0x0000FF);
  apply_palette(rt);
  std::fill(t.window(0).pixels.begin(), t.window(0).pixels.end(), uint8_t(100));
  update_window(rt, 0);
  std::fill(t.window(6).pixels.begin(), t.window(6).pixels.end(), uint8_t(101));
  t.step();  // an off-screen window's rectangle goes to the main window
  const host::PngImage screen = host::screen_picture(t.host().desktop());
  EXPECT_EQ(test::pixel_rgb(screen, 15, 7), 0x0000FFu);
  EXPECT_EQ(test::pixel_rgb(screen, 16, 7), 0x00FF00u);
  EXPECT_EQ(test::pixel_rgb(screen, 319, 239), 0x00FF00u);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Screen, RunnerWritesScreenAndWindowScreenshots) {
  test::TempDir dir;
  // The single-instance lock lives in a folder of this test's own.
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
  test::TestGame g;
  ImageBuilder b;
  create_z(b, 5, 1, 0, 100, 50, 40, 30, 0x00800000);
  b.op(0x0a4, cat({v(5), v(24)}));
  b.op(0x101, cat({v(0), v(255), v(0), v(0)}));  // entry 0 red: the whole screen
  b.op(0x115, cat({v(0), v(0)}));                // (flag of entry 0 stays 0)
  b.op(0x116, cat({r(1003), v(0)}));             // fade target 0 ...
  b.op(0x110);                                   // ... and wait for it
  g.set_first_script(b.end());
  const std::string exe = (g.dir.path() / "GAME.EXE").string();
  const std::string shot = (dir.path() / "screen.png").string();
  const std::string w5 = (dir.path() / "w5.png").string();
  const std::string w0 = (dir.path() / "w0.png").string();
  const std::string late = (dir.path() / "late.png").string();
  std::vector<std::string> args = {"--headless", "--max-ticks", "40", "--screenshot", "2:" + shot,
                                   "--screenshot-window", "5:2:" + w5, "--screenshot-window", "0:1:" + w0,
                                   exe};
  EXPECT_EQ(run_nuvra(args), 0);

  host::PngImage img;
  ASSERT_TRUE(host::read_png(shot, img));
  EXPECT_EQ(img.width, 800);
  EXPECT_EQ(img.height, 600);
  EXPECT_FALSE(img.indexed);
  EXPECT_EQ(test::pixel_rgb(img, 0, 0), 0xFF0000u);
  EXPECT_EQ(test::pixel_rgb(img, 99, 49), 0xC0C0C0u) << "the border of window 5";
  EXPECT_EQ(test::pixel_rgb(img, 100, 50), 0x000000u);
  EXPECT_EQ(test::pixel_rgb(img, 141, 81), 0xFF0000u);

  ASSERT_TRUE(host::read_png(w5, img));
  EXPECT_EQ(img.width, 40);
  EXPECT_EQ(img.height, 30);
  EXPECT_FALSE(img.indexed);
  ASSERT_TRUE(host::read_png(w0, img));
  EXPECT_EQ(img.width, 800);
  ASSERT_TRUE(img.indexed);
  EXPECT_EQ(img.palette.size(), 256u);
  EXPECT_EQ(test::pixel_rgb(img, 5, 5), 0xFF0000u);

  // The same run twice gives the same bytes.
  const std::string again = (dir.path() / "again.png").string();
  std::vector<std::string> args2 = {"--headless", "--max-ticks", "40", "--screenshot", "2:" + again, exe};
  EXPECT_EQ(run_nuvra(args2), 0);
  EXPECT_EQ(file_bytes(shot), file_bytes(again));

  // A tick the run never reaches: reported, nothing written.
  std::vector<std::string> args3 = {"--headless", "--max-ticks", "3", "--screenshot", "50:" + late, exe};
  EXPECT_EQ(run_nuvra(args3), 1);
  EXPECT_FALSE(std::filesystem::exists(late));
  std::vector<std::string> bad = {"--screenshot-window", "261:1:x.png", exe};
  EXPECT_EQ(run_nuvra(bad), 2);
}

}  // namespace
}  // namespace nuvra
