// Windows and the palette as a game script uses them, written in the
// script language.
#include "sdk/asm.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

// The panel is created hidden and shown by change_window, so the same queries are made in both
// states. At 24 bits a row of 64 pixels takes 64 x 3 = 192 bytes.
constexpr const char* kScript = R"(
; A status panel made off-screen, shown, read back and hidden again.
.const PANEL = 5
    create_window PANEL, 0, 40, 30, 64, 48, 0, 0
    change_window PANEL, 1
    _get_window_info v[100], PANEL, 10          ; type: 1 once shown
    _get_window_rect 0, PANEL, v[101], v[102], v[103], v[104]
    change_window PANEL, 0
    _get_window_info v[105], PANEL, 10
    _window_exists v[106], 260                  ; the scratch slot is empty again
    _set_window_color PANEL, 24
    _get_window_color v[107], PANEL
    _get_window_info v[108], PANEL, 40          ; 64 pixels x 3 bytes
; Palette: a colour, read back in the 0x00BBGGRR form, and the level.
    _set_palette_rgb 20, 255, 128, 0
    _set_palette_level 0
    _get_palette_color v[109], 20
    _set_palette_flag 20, 255
    _get_palette_flag v[110], 20
    _window_exists v[111], 999                  ; no such window: 0
    @0x001
)";

TEST(WindowsScenario, APanelShownReadAndHidden) {
  // The source includes nothing, so no include reader is passed.
  sdk::AsmResult a = sdk::assemble(kScript, "init.src", nullptr);
  ASSERT_TRUE(a.ok) << a.error;
  test::TestGame g;
  g.write_script("INIT.SO4", a.image);
  g.run();
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kEndOpcode);
  EXPECT_TRUE(g.host->boxes().empty());
  const auto& v = g.host->final_vars();
  // The checks below index up to 111, so a shorter variable array must stop the test here.
  ASSERT_GT(v.size(), 111u);
  EXPECT_EQ(v[100], 1);
  EXPECT_EQ(v[101], 40);
  EXPECT_EQ(v[102], 30);
  EXPECT_EQ(v[103], 64);
  EXPECT_EQ(v[104], 48);
  EXPECT_EQ(v[105], 0);
  EXPECT_EQ(v[106], 0);
  EXPECT_EQ(v[107], 24);
  EXPECT_EQ(v[108], 192);
  // Red is the lowest byte: 255, 128, 0 reads back as 0x0080FF. Setting the level to 0 beforehand
  // does not change the colour that is read.
  EXPECT_EQ(v[109], 0x0080FF);
  // The flag was written as 255 and comes back as a signed byte, so it reads -1.
  EXPECT_EQ(v[110], -1);
  EXPECT_EQ(v[111], 0);
}

}  // namespace
}  // namespace nuvra
