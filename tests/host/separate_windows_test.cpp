// Sub-windows shown in windows of their own: the desktop model draws each
// one alone and leaves it out of the main window's picture, and the SDL
// host's placement arithmetic keeps it where the composited screen has it.
#include "app/runner.h"
#include "host/desktop.h"
#include "host/sdl/layout.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra::host {
namespace {

constexpr uint32_t kWsCaption = 0x00C00000;

// A frameless main window at (20, 10) with a 40 x 30 client area, and a
// captioned sub-window (dialog frame 3, caption 19) whose 4 x 2 client
// area is at (30, 40) of the screen.
struct Fixture {
  Fixture() {
    MainWindowSpec m;
    m.x = 20, m.y = 10, m.outer_width = 40, m.outer_height = 30;
    desktop.create_main(m);
    SubWindowSpec s;
    s.owner = desktop.main_window();
    s.x = 27, s.y = 18, s.outer_width = 10, s.outer_height = 27, s.style = kWsCaption;
    sub = desktop.create_sub(s);
    desktop.show(sub, true);
    const uint8_t pixels[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t palette[256 * 4] = {};
    palette[4] = 0x30, palette[5] = 0x20, palette[6] = 0x10;  // index 1: 0x102030
    SurfaceView v{pixels, sizeof pixels, 4, 4, 2, 8, palette};
    desktop.present(sub, v, Rect{0, 0, 4, 2});
  }
  uint32_t main_pixel(int32_t x, int32_t y) {
    uint32_t p = 0xFFFFFFFF;
    desktop.compose_into(Rect{x, y, x + 1, y + 1}, &p, 1);
    return p;
  }
  Desktop desktop;
  WindowId sub = 0;
};

TEST(SeparateWindows, EachIsDrawnAloneAndLeftOutOfTheMainPicture) {
  Fixture f;
  // Composited: the sub-window's client pixel at (10, 30) of the main client area.
  EXPECT_EQ(f.main_pixel(10, 30), 0x102030u);
  f.desktop.set_separate(f.sub, true);
  EXPECT_EQ(f.main_pixel(10, 30), 0u);
  // The hit test still finds it, so that its pointer events route as before.
  const DesktopHit hit = f.desktop.hit_test(10, 30);
  EXPECT_EQ(hit.window, f.sub);
  EXPECT_EQ(hit.x, 0);
  EXPECT_EQ(hit.y, 0);

  // Alone, from its outer top-left: frame grey, caption navy, the picture.
  std::vector<uint32_t> px(10 * 27, 0xFFFFFFFF);
  f.desktop.compose_window(f.sub, Rect{0, 0, 10, 27}, px.data(), 10);
  EXPECT_EQ(px[0], 0xC0C0C0u);
  EXPECT_EQ(px[size_t(5) * 10 + 5], 0x000080u);   // the caption, below the top border
  EXPECT_EQ(px[size_t(22) * 10 + 3], 0x102030u);  // the client area, 4 x 2 at (3, 22)
  EXPECT_EQ(px[size_t(23) * 10 + 6], 0x102030u);
  EXPECT_EQ(px[size_t(22) * 10 + 7], 0xC0C0C0u);  // the right frame
  EXPECT_EQ(px[size_t(24) * 10 + 3], 0xC0C0C0u);  // the bottom frame
  // A part of it, at the same places.
  uint32_t one = 0;
  f.desktop.compose_window(f.sub, Rect{3, 23, 4, 24}, &one, 1);
  EXPECT_EQ(one, 0x102030u);

  // Shown in the main picture again; the main window cannot leave it.
  f.desktop.set_separate(f.sub, false);
  f.desktop.set_separate(f.desktop.main_window(), true);
  EXPECT_EQ(f.main_pixel(10, 30), 0x102030u);
  EXPECT_EQ(f.main_pixel(0, 0), 0u);
}

TEST(SeparateWindows, PlacedRelativeToTheClientAreaOnTheScreen) {
  const Rect main_client{20, 10, 60, 40};
  const Rect outer{27, 18, 37, 45};
  // The client area is really at (500, 319): the window keeps its offset (7, 8).
  const Rect r = sdl::separate_window_rect(outer, main_client, Point{500, 319});
  EXPECT_EQ(r.left, 507);
  EXPECT_EQ(r.top, 327);
  EXPECT_EQ(r.width(), 10);
  EXPECT_EQ(r.height(), 27);
  // Its pointer events in main client coordinates, as the composited screen has them.
  const Point p = sdl::main_client_point(outer, main_client, 3, 22);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 30);
}

TEST(SeparateWindows, AMenuOverThemDrawsThemAndAllBelowIntoTheMainWindow) {
  const Rect low{0, 0, 10, 10}, hidden{}, mid{100, 100, 120, 120}, top{200, 0, 220, 10};
  const Rect stack[] = {low, hidden, mid, top};
  const Rect menu{105, 19, 150, 60};  // over nothing
  EXPECT_EQ(sdl::sub_windows_under(stack, menu), 0u);
  EXPECT_EQ(sdl::sub_windows_under(stack, Rect{110, 110, 130, 130}), 3u);  // mid, and low below it
  EXPECT_EQ(sdl::sub_windows_under(stack, Rect{0, 0, 5, 5}), 1u);
  EXPECT_EQ(sdl::sub_windows_under(stack, Rect{0, 0, 800, 600}), 4u);
  EXPECT_EQ(sdl::sub_windows_under(stack, Rect{}), 0u);
}

TEST(SeparateWindows, TheRunnerTakesTheSetting) {
  test::TempDir dir;
  const std::string exe = (dir.path() / "GAME.EXE").string();
  for (const char* mode : {"separate", "composited"}) {
    const std::string args[] = {"--headless", "--max-ticks", "1", "--sub-windows", mode, exe};
    EXPECT_EQ(run_nuvra(args), 0) << mode;
  }
  const std::string bad[] = {"--headless", "--sub-windows", "floating", exe};
  EXPECT_EQ(run_nuvra(bad), 2);
}

}  // namespace
}  // namespace nuvra::host
