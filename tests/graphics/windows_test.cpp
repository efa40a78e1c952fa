// Graphic windows on the headless host.
#include "graphics/windows.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ImageBuilder;
using test::TestGame;

TEST(GraphicWindows, StartUpMakesScreenAndWorkWindows) {
  TestGame g;
  g.set_first_script(ImageBuilder().end());
  Runtime& rt = g.make();
  ASSERT_TRUE(start_runtime(rt));
  const GraphicWindow& w0 = rt.gfx.windows[0];
  EXPECT_TRUE(w0.exists());
  EXPECT_EQ(w0.width, 800);
  EXPECT_EQ(w0.frame_width, 806);
  EXPECT_EQ(w0.frame_height, 600 + 41 + 3);
  EXPECT_EQ(rt.gfx.menu_height, 19);
  for (int n = 256; n <= 258; ++n) EXPECT_TRUE(rt.gfx.windows[size_t(n)].exists());
  host::Rect c = rt.host.client_rect(rt.shell.main_window);
  EXPECT_EQ(c.width(), 800);
  EXPECT_EQ(c.height(), 600);
}

}  // namespace
}  // namespace nuvra
