// Messages as a game shows them, written in the script language: typing
// at two speeds, a click wait with a new page, line breaks and a hanging
// indent, the decorations, smooth text on a 24-bit window and vertical
// writing. The pictures are the screen the player sees, compared with
// golden PNGs (drawn with the IPA fonts, which stand in for the two MS
// faces).
#include "text/text_fixture.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::TextGame;

constexpr int32_t kIdle = test::kModeIdle;

// Ink of the text colour (palette entry 255, white) in a rectangle.
int white(TextGame& t, int32_t x, int32_t y, int32_t w, int32_t h) { return t.count(0xFFFFFF, x, y, w, h); }

constexpr const char* kTyped = R"(
    _set_mes_area 0, 8, 8, 304, 60
    _mes 0, "ゆっくり打つ。Typed."
)";

TEST(TextScenario, AtSpeedZeroTheWholeMessageAppearsInOneInstruction) {
  TextGame t;
  t.start(test::script(kTyped));
  t.run();
  EXPECT_EQ(t.mode(), kIdle);  // no typing wait at all: the script went on
  EXPECT_TRUE(t.host().boxes().empty());
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_typed.png"));
}

TEST(TextScenario, AtSpeedEightOneCharacterEverySecondTick) {
  TextGame t;
  t.start(test::script(std::string("    _set v[1023], 8\n") + kTyped));
  t.run();
  ASSERT_EQ(t.mode(), test::kModeTyping);
  // Cells are 18 pixels wide (16 + bold + shadow). The first character is
  // drawn by _mes itself, the k-th on tick 2 (k - 1).
  auto drawn = [&] {
    int n = 0;
    for (int c = 0; c < 16; ++c) n += white(t, 8 + 18 * c, 8, 18, 17) > 0;
    return n;
  };
  EXPECT_EQ(drawn(), 1);
  t.tick();
  EXPECT_EQ(drawn(), 1);
  t.tick();
  EXPECT_EQ(drawn(), 2);
  t.ticks_(4);
  EXPECT_EQ(drawn(), 4);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_typed_half.png"));
  // 13 characters ("Typed." has six half-width ones): the last on tick 24;
  // the script goes on in the tick after.
  const int more = t.tick_until_idle();
  EXPECT_EQ(6 + more, 25);
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.var(1023), 8);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_typed.png"));
}

TEST(TextScenario, AFullAreaWaitsForAClickAndGoesOnOnANewPage) {
  TextGame t;
  // Three cells a line, two lines: the seventh character opens a new page.
  t.start(test::script(R"(
    _cls 0, 4, 0, 100, 100, 54, 34
    _set_mes_clear_color 0, 2
    _set_mes_area 0, 100, 100, 54, 34
    _mes 0, "一二三四五六七八"
    _set v[300], 1
)"));
  t.run();
  ASSERT_EQ(t.mode(), test::kModeClick);
  EXPECT_TRUE(t.rt().text.message.page_full);
  EXPECT_EQ(t.var(300), 0);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_page1.png"));
  t.tick();  // a click wait stays until the click
  ASSERT_EQ(t.mode(), test::kModeClick);
  t.click();
  // The area was cleared with colour 2 at once; typing goes on in mode 5.
  EXPECT_EQ(t.mode(), test::kModeTyping);
  EXPECT_EQ(t.window(0).text_x, 100);
  t.ticks_(2);  // the rest, then the script
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.var(300), 1);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_page2.png"));
}

TEST(TextScenario, LineBreaksAndAHangingIndent) {
  TextGame t;
  t.start(test::script(R"(
    _set_mes_indent 0, "「"
    _set_mes_area 0, 8, 8, 200, 200
    _mes 0, "一行目。-二行目は/ここから。-「かぎかっこの中は字下げされて続きます。」-名前｜|縦棒の後ろで折り返す行です。"
)"));
  t.run();
  EXPECT_EQ(t.mode(), kIdle);
  const GraphicWindow& w = t.window(0);
  // The last line began under the text that followed the bar.
  EXPECT_EQ(w.line_start, 8 + 3 * 18);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_breaks_indent.png"));
}

TEST(TextScenario, BoldAndShadowDecoration) {
  TextGame t;
  t.start(test::script(R"(
    _cls 0, 7, 0, 0, 0, 320, 120
    _set v[1017], 4
    _set v[1018], 249
    _set v[1019], 251
    _set_mes_area 0, 8, 8, 300, 110
    _set v[1020], 0
    _mes 0, "普通の文字 plain-"
    _set v[1020], 1
    _mes 0, "太字の文字 bold-"
    _set v[1020], 2
    _mes 0, "影つき文字 shadow-"
    _set v[1020], 3
    _mes 0, "太字で影つき both-"
    _set v[1020], 7
    _mes 0, "背景を塗る cell-"
    _set v[1020], 11
    _mes 0, "セルの内側 inside"
)"));
  t.run();
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_decoration.png"));
}

TEST(TextScenario, SmoothTextOnATwentyFourBitWindow) {
  TextGame t;
  t.start(test::script(R"(
    create_window 5, 1, 20, 20, 280, 90, 0, 0
    _set_window_color 5, 24
    _cls_rgb 0, 0x603020, 5, 0, 0, 280, 90
    _set_font 16, 2
    _set_mes_area 5, 4, 4, 272, 40
    _mes 5, "なめらかな文字。Smooth text."
    _set_font 16, 0
    _set_mes_area 5, 4, 44, 272, 40
    _mes 5, "普通の文字。Plain text."
)"));
  t.run();
  EXPECT_EQ(t.mode(), kIdle);
  // Blended pixels lie between the text colour and the background.
  const host::PngImage s = t.screen();
  int between = 0;
  for (int32_t y = 20; y < 60; ++y)
    for (int32_t x = 20; x < 300; ++x) {
      const uint32_t p = test::pixel_rgb(s, x, y);
      between += p != 0xFFFFFF && p != 0x203060 && p != 0;
    }
  EXPECT_GT(between, 50);
  EXPECT_TRUE(test::matches_golden(s, "text_smooth24.png"));
}

TEST(TextScenario, VerticalWriting) {
  TextGame t;
  t.start(test::script(R"(
    _set_vertical 1
    _set_mes_area 0, 100, 8, 200, 120
    _mes 0, "縦書きの文章です。-次の行は、ここから。長い行は折り返します。"
    _get_vertical v[300]
)"));
  t.run();
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.var(300), 1);
  EXPECT_TRUE(test::matches_golden(t.screen(), "text_vertical.png"));
}

}  // namespace
}  // namespace nuvra
