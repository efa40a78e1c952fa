// The layout engine's rules: escapes, line codes, wrapping, pages, speeds
// and overrides, measured on the cursor and the variables. Decoration 0
// makes cells 16 x 16 (full width) and 8 x 16 (half width).
#include "core/sjis.h"
#include "text/fonts.h"
#include "settings/runtime_settings.h"
#include "text/glyphs.h"
#include "text/text_fixture.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::TextGame;

constexpr int32_t kIdle = test::kModeIdle;

std::string plain(std::string_view body) { return test::script(std::string("    _set v[1020], 0\n") + std::string(body)); }

struct EscapeCase {
  const char* text;   // message, in a 200 x 100 area at (0, 0)
  int32_t text_x;     // cursor afterwards
  int32_t mode;       // wait mode afterwards
  int32_t v300;       // variable 300 afterwards
};

TEST(Layout, EscapesAndTheirMalformedForms) {
  const EscapeCase cases[] = {
      {"a$BR300=7b", 16, kIdle, 7},            // assignment, permanent
      {"a$br300=r301b", 16, kIdle, 5},         // letters in either case; R: a variable's value
      {"a$BR300=VR302b", 16, kIdle, 5},        // VR: the variable named by a variable
      {"$Bx", 8, kIdle, 0},                    // no 'R': the byte reading stopped on is laid out
      {"$BR300x", 8, kIdle, 0},                // no '='
      {"a$.b$ob", 24, kIdle, 0},               // empty escapes
      {"$Q", 8, kIdle, 0},                     // another letter is laid out itself
      {"a$Hb", 16, kIdle, 0},                  // $H without a number lays out nothing
      {"a$H0b", 8, test::kModeClick, 0},       // a click wait
      {"a$H5xR300=9b", 16, kIdle, 9},          // another number: read on as $B after it
      {"a$H5", 8, kIdle, 0},                   // ... which stops at the text's end
      {"a$M1b", 8, kIdle, 0},                  // cursor back to the area's start
      {"a$W100b", 8, test::kModeDeadline, 0},  // a timed wait
      {"a$Wb", 16, kIdle, 0},                  // $W without a number: layout goes on
      {"a$C9=1b", 16, kIdle, 0},               // an override number outside 0..6 sets nothing
      {"ab$", 16, kIdle, 0},                   // '$' at the end
  };
  for (const auto& c : cases) {
    TextGame t;
    t.start(plain(std::string("    _set v[301], 5\n    _set v[302], 301\n    _set_mes_area 0, 0, 0, 200, 100\n"
                              "    _mes 0, \"") + c.text + "\""));
    t.run();
    EXPECT_EQ(t.window(0).text_x, c.text_x) << c.text;
    EXPECT_EQ(t.mode(), c.mode) << c.text;
    EXPECT_EQ(t.var(300), c.v300) << c.text;
    EXPECT_TRUE(t.host().boxes().empty()) << c.text;
  }
}

TEST(Layout, OverridesLastUntilTheMessageEndsAndSpeedChangesAtOnce) {
  TextGame t;
  t.start(plain(R"(
    _set v[1023], 6
    _set_mes_area 0, 0, 0, 200, 100
    _mes 0, "a$C0=249b$C0=250$C6=0cdefgh"
    _set v[300], v[1017]
    _set v[301], v[1023]
)"));
  t.run();
  // Speed 6 types two characters in _mes.
  ASSERT_EQ(t.mode(), test::kModeTyping);
  EXPECT_EQ(t.var(1017), 249);
  EXPECT_EQ(t.window(0).text_x, 16);
  // The next tick sees speed 0 after its first character and lays out the rest.
  t.tick();
  EXPECT_EQ(t.mode(), 0);
  EXPECT_EQ(t.window(0).text_x, 64);
  t.tick();  // the script goes on
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.window(0).text_x, 64);
  EXPECT_EQ(t.var(300), 255);  // both variables have their values back
  EXPECT_EQ(t.var(301), 6);
  EXPECT_FALSE(t.rt().text.overrides[0].pending);
  EXPECT_FALSE(t.rt().text.overrides[6].pending);
}

TEST(Layout, SpeedsGiveCharactersPerTick) {
  struct Case {
    int32_t speed, count, wait;
  } cases[] = {{0, 10000, 0}, {1, 7, 0}, {7, 1, 0}, {8, 1, 1}, {9, 1, 2}, {-3, 11, 0}};
  TextGame t;
  Runtime& rt = t.start(plain(""));
  for (const auto& c : cases) {
    rt.vm.vars.set(1023, c.speed);
    apply_text_speed(rt);
    EXPECT_EQ(rt.text.message.step_count, c.count) << c.speed;
    EXPECT_EQ(rt.text.message.step_wait, c.wait) << c.speed;
    EXPECT_EQ(rt.text.message.wait_counter, c.wait) << c.speed;
  }
}

TEST(Layout, ATextEndingExactlyAtAFullAreaCompletesWithoutAClick) {
  TextGame t;
  t.start(plain(R"(
    _set_mes_area 0, 0, 0, 32, 32
    _mes 0, "一二三四"
    _set v[300], 1
    _mes 0, "五"
)"));
  t.run();
  EXPECT_EQ(t.var(300), 1);
  // The next message's first character did not fit: only now a new page.
  EXPECT_EQ(t.mode(), test::kModeClick);
  EXPECT_TRUE(t.rt().text.message.page_full);
  t.click();
  t.ticks_(2);
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.window(0).text_x, 16);
  EXPECT_EQ(t.window(0).text_y, 0);
}

TEST(Layout, LineCodes) {
  struct Case {
    const char* text;
    int32_t text_x, text_y, line_start, mode;
  } cases[] = {
      // One line of room. A '-' at the end ends the text without a page check.
      {"ab-", 0, 16, 0, kIdle},
      // A '-' whose next line does not fit asks for a new page before anything is drawn.
      {"ab-c", 0, 16, 0, test::kModeClick},
      // '/' keeps the hanging indent; '|' sets it.
      {"ab|c/d", 16, 16, 16, test::kModeClick},
      // '_' with no tab step does nothing.
      {"a_b", 16, 0, 0, kIdle},
  };
  for (const auto& c : cases) {
    TextGame t;
    t.start(plain(std::string("    _set_mes_area 0, 0, 0, 200, 16\n    _mes 0, \"") + c.text + "\""));
    t.run();
    EXPECT_EQ(t.window(0).text_x, c.text_x) << c.text;
    EXPECT_EQ(t.window(0).text_y, c.text_y) << c.text;
    EXPECT_EQ(t.window(0).line_start, c.line_start) << c.text;
    EXPECT_EQ(t.mode(), c.mode) << c.text;
  }
}

TEST(Layout, TabsRoundUpToTheGridAndResetTheIndent) {
  TextGame t;
  t.start(plain(R"(
    _set_mes_area 0, 10, 0, 200, 100
    _mes 0, "a|"
    _set_mes_tab 0, 32
    _mes 0, "_b_c__"
)"));
  t.run();
  const GraphicWindow& w = t.window(0);
  EXPECT_EQ(w.line_start, 10);  // _set_mes_tab put it back to the left edge
  // a at 10; '_' -> 42; b -> 50; '_' -> 74; c -> 82; '_' -> 106, '_' stays.
  EXPECT_EQ(w.text_x, 106);
}

TEST(Layout, PunctuationHangsIntoTheMarginAndTheIndentCharacterIndents) {
  TextGame t;
  t.start(plain(R"(
    _set_mes_area 0, 0, 0, 48, 100
    _set_mes_margin 0, 16
    _mes 0, "ああ、"
)"));
  t.run();
  EXPECT_EQ(t.window(0).text_x, 48);  // 、 fitted at 32..48
  EXPECT_EQ(t.window(0).text_y, 0);

  TextGame u;
  u.start(plain(R"(
    _set_mes_area 0, 0, 0, 48, 100
    _set_mes_margin 0, 16
    _mes 0, "あああ"
)"));
  u.run();
  EXPECT_EQ(u.window(0).text_x, 16);  // the third wrapped
  EXPECT_EQ(u.window(0).text_y, 16);

  TextGame v;
  v.start(plain(R"(
    _set_mes_indent 0, "「"
    _set_mes_area 0, 0, 0, 64, 100
    _mes 0, "「ああああ"
)"));
  v.run();
  EXPECT_EQ(v.window(0).line_start, 16);
  EXPECT_EQ(v.window(0).text_x, 32);  // the continuation stands under the first あ
  EXPECT_EQ(v.window(0).text_y, 16);
}

TEST(Layout, VerticalColumnsMoveLeft) {
  TextGame t;
  t.start(plain(R"(
    _set_vertical 1
    _set_mes_area 0, 100, 0, 40, 48
    _mes 0, "あいうえ"
)"));
  t.run();
  const GraphicWindow& w = t.window(0);
  EXPECT_EQ(w.text_left, 140);
  EXPECT_EQ(w.text_x, 124);  // the fourth character opened the second column
  EXPECT_EQ(w.text_y, 16);
  EXPECT_EQ(t.mode(), kIdle);
  // A third column would pass the area's left edge: a new page.
  TextGame u;
  u.start(plain(R"(
    _set_vertical 1
    _set_mes_area 0, 100, 0, 32, 32
    _mes 0, "あいうえお"
)"));
  u.run();
  EXPECT_EQ(u.mode(), test::kModeClick);
  EXPECT_TRUE(u.rt().text.message.page_full);
}

TEST(Layout, AreaOpcodes) {
  TextGame t;
  t.start(plain(R"(
    _set_mes_area 0, 10, 20, 100, 50
    _mes 0, "ab"
    _move_mes_area 0, 30, 60
    _set_mes_clear_mode 0, 1
    _set_mes_clear_copy 0, 256, 1, 2, 3
)"));
  t.run();
  const GraphicWindow& w = t.window(0);
  EXPECT_EQ(w.text_left, 30);
  EXPECT_EQ(w.line_start, 30);
  EXPECT_EQ(w.text_top, 60);
  EXPECT_EQ(w.text_x, 46);  // the cursor kept its offset
  EXPECT_EQ(w.text_y, 60);
  EXPECT_EQ(w.clear_mode, 1);
  EXPECT_EQ(w.clear_window, 256);
  EXPECT_EQ(w.clear_x, 1);
  EXPECT_EQ(w.clear_y, 2);
  EXPECT_EQ(w.clear_transparent, 3);
}

TEST(Layout, DirectMessagesDrawWithoutShowingAndStopAtAWait) {
  TextGame t;
  t.start(plain(R"(
    _set_mes_area 0, 0, 0, 200, 100
    mes_lib _mes_direct, 0, "ab$H0cd"
)"));
  t.run();
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.window(0).text_x, 16);
  // Drawn into the bitmap, not shown.
  EXPECT_EQ(t.count(0xFFFFFF, 0, 0, 16, 16), 0);
  int ink = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ink += t.window(0).row(y)[x] == 255;
  EXPECT_GT(ink, 10);
}

TEST(Layout, ClickWaitOpcodesNoWaitAndTheIndicator) {
  TextGame t;
  t.start(plain(R"(
    _set_wait_anime_fill 3, 2, 10, 10, 4, 4
    _mes_wait 0
    _mes_nowait_on
    _set_mes_area 0, 0, 0, 200, 16
    _mes 0, "a-b"
)"));
  t.run();
  ASSERT_EQ(t.mode(), test::kModeClick);
  EXPECT_FALSE(t.rt().text.message.page_full);
  t.click();
  EXPECT_EQ(t.count(0x008000, 10, 10, 4, 4), 16);  // the indicator's end fills its rectangle
  t.run();
  // No-wait: the full area's click wait ends on the next tick, with a new page.
  ASSERT_EQ(t.mode(), test::kModeClick);
  t.tick();
  EXPECT_EQ(t.mode(), test::kModeTyping);
  t.ticks_(2);
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.window(0).text_x, 8);
}

TEST(Layout, OverflowWarningWhenTheSettingAsksForIt) {
  TextGame t;
  Runtime& rt = t.start(plain(R"(
    _set_mes_area 0, 0, 0, 16, 16
    _mes 0, "abc"
)"));
  set_setting(rt.settings, setting::kWarnMessageOverflow, 1);
  t.run();
  ASSERT_EQ(t.host().boxes().size(), 1u);
  EXPECT_EQ(t.host().boxes()[0], "メッセージのオーバーフローです。(_mes) (INIT.SO4)");
  EXPECT_EQ(t.mode(), test::kModeClick);
}

TEST(Layout, TimedWaitAndFinishingAPage) {
  TextGame t;
  Runtime& rt = t.start(plain(R"(
    _set v[1023], 9
    _set_mes_area 0, 0, 0, 200, 100
    _mes 0, "a$W200bcd"
)"));
  t.run();
  // "a" in _mes, then the timed wait after three ticks of speed 9.
  t.ticks_(3);
  ASSERT_EQ(t.mode(), test::kModeDeadline);
  t.ticks_(3);
  EXPECT_EQ(t.mode(), test::kModeDeadline);
  t.tick();  // 220 ms later
  EXPECT_EQ(t.mode(), test::kModeTyping);
  rt.text.message.click_completes = 1;
  message_click(rt);
  t.ticks_(2);
  EXPECT_EQ(t.mode(), kIdle);
  EXPECT_EQ(t.window(0).text_x, 32);
  EXPECT_EQ(rt.text.message.step_wait, 2);  // the saved speed is back
}

}  // namespace
}  // namespace nuvra
