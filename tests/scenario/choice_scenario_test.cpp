// Choices and click waits in games written in the script language, played
// on the headless host with timed input.
#include "host/headless/screenshot.h"
#include "scenario/choice_harness.h"
#include "scenario/golden.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ChoiceGame;
using test::Harness;

// Runs the game until the clock reaches t.
void run_until(Harness& h, uint32_t t) {
  while (h.host().now_ms() < t && h.step()) {
  }
}

host::PngImage screen(Harness& h) { return host::screen_picture(h.host().desktop()); }

TEST(ChoiceScenario, ATextMenuChosenWithTheKeyboard) {
  ChoiceGame g;
  g.h.first(R"(
      _set_palette_rgb 10, 0, 0, 96
      _set_palette_rgb 11, 40, 40, 160
      _cls 0, 10, 0, 0, 0, 320, 240
      _cls 0, 11, 0, 40, 40, 160, 64
      _add_choice 1, "東へ行く"
      _add_choice 2, "西へ行く"
      _add_choice 3, "やめる"
      _set v[10], 1
      _flush_input
      Select v[10], 0x13, 0, 48, 44, 144, 56    ; every item as wide as the widest
      _get_choice_input v[12]
      _if v[10] == 3
        _set v[11], 30
      _else
        _set v[11], 99
      _endif
      @0x001
  )");
  // Down twice: from the first item to the third; then Enter.
  g.h.input(
      "500 key 0x28 down\n550 key 0x28 up\n700 key 0x28 down\n750 key 0x28 up\n"
      "1000 key 0x0D down\n1050 key 0x0D up\n");
  ASSERT_TRUE(g.h.start());
  run_until(g.h, 600);
  EXPECT_EQ(wait_mode(g.rt().shell), 9);
  EXPECT_EQ(g.menu().current, 1);
  run_until(g.h, 900);
  EXPECT_EQ(g.menu().current, 2);
  EXPECT_EQ(g.menu().phase, 2);
  EXPECT_TRUE(test::matches_golden(screen(g.h), "choice_keyboard.png"));
  run_until(g.h, 1020);
  EXPECT_EQ(wait_mode(g.rt().shell), 9);  // Enter pressed: the item shows pressed
  g.h.run();
  EXPECT_EQ(g.h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(g.h.v(10), 3);
  EXPECT_EQ(g.h.v(11), 30);
  EXPECT_EQ(g.h.v(12), 0x0D);
}

// Three picture buttons drawn from window 5: normal grey with a dark
// face, highlighted light with a dark face, pressed light with a red face.
constexpr const char* kButtons = R"(
      _set_palette_rgb 10, 0, 64, 0
      _set_palette_rgb 12, 128, 128, 128
      _set_palette_rgb 13, 48, 48, 48
      _set_palette_rgb 14, 220, 220, 220
      _set_palette_rgb 15, 200, 0, 0
      _cls 0, 10, 0, 0, 0, 320, 240
      create_window 5, 0, 0, 0, 96, 24, 0, 0
      _cls 0, 12, 5, 0, 0, 32, 24
      _cls 0, 14, 5, 32, 0, 64, 24
      _cls 0, 13, 5, 4, 4, 24, 16
      _cls 0, 13, 5, 36, 4, 24, 16
      _cls 0, 15, 5, 68, 4, 24, 16
      _add_choice_image 1, 0, 0, 0, 32, 24, 5, 0, 0, 5, 32, 0, 5, 64, 0
      _add_choice_image 2, 1, 40, 0, 32, 24, 5, 0, 0, 5, 32, 0, 5, 64, 0
      _add_choice_image 3, 2, 80, 0, 32, 24, 5, 0, 0, 5, 32, 0, 5, 64, 0
)";

TEST(ChoiceScenario, APictureMenuChosenWithTheMouse) {
  ChoiceGame g;
  g.h.first(std::string(kButtons) + R"(
      _set v[10], 3
      Select v[10], 3, 0, 60, 150, 0, 0
      _get_choice_input v[12]
      _get_time v[13]
      @0x001
  )");
  // Over the first button, then the second; press and release it.
  g.h.input("300 move 70 160\n350 move 110 160\n400 down left\n500 up left\n");
  ASSERT_TRUE(g.h.start());
  run_until(g.h, 200);
  EXPECT_EQ(g.menu().current, 2);  // the variable's item, the pointer elsewhere
  run_until(g.h, 320);
  EXPECT_EQ(g.menu().current, 0);
  run_until(g.h, 450);
  EXPECT_EQ(g.menu().current, 1);
  EXPECT_EQ(g.menu().phase, 2);
  EXPECT_TRUE(test::matches_golden(screen(g.h), "choice_mouse.png"));
  g.h.run();
  EXPECT_EQ(g.h.v(10), 2);
  EXPECT_EQ(g.h.v(12), 1);
  EXPECT_EQ(g.h.v(13), 550);  // the next tick after the release
}

TEST(ChoiceScenario, ClickOnPressChoosesWithAButtonAlreadyHeld) {
  ChoiceGame g;
  g.h.first(std::string(kButtons) + R"(
      _click_on_press_on
      _wait 100                     ; the button goes down meanwhile
      _set v[10], 1
      Select v[10], 3, 0, 60, 150, 0, 0
      _get_time v[13]
      @0x001
  )");
  g.h.input("0 move 110 160\n100 down left\n2000 up left\n");
  g.h.run();
  EXPECT_EQ(g.h.v(10), 2);
  EXPECT_EQ(g.h.v(13), 275);  // Select ran at 220 and chose at once
}

TEST(ChoiceScenario, TheCancelKeysEndAMenuWithTheirValue) {
  ChoiceGame g;
  g.h.first(std::string(kButtons) + R"(
      _set_choice_cancel -1
      _set v[10], 1
      Select v[10], 3, 0, 60, 150, 0, 0
      _set v[11], v[10]
      Select v[10], 3, 0, 60, 150, 0, 0
      _get_choice_input v[12]
      @0x001
  )");
  g.h.input("300 move 5 5\n310 down right\n320 up right\n600 key 0x1B down\n650 key 0x1B up\n");
  g.h.run();
  EXPECT_EQ(g.h.v(11), -1);
  EXPECT_EQ(g.h.v(10), -1);
  EXPECT_EQ(g.h.v(12), 0x1B);
}

TEST(ClickRulesScenario, ClickKeysEndClickWaits) {
  Harness h;
  h.first(R"(
      _set_escape_click 1
      _mes_wait 0
      _get_wait_input v[1]
      _get_time v[2]
      _mes_wait 0
      _get_wait_input v[3]
      _mes_wait 0
      _get_wait_input v[4]
      _set_click_key 12, 1          ; keypad 2
      _mes_wait 0
      _get_wait_input v[5]
      _mes_wait 0
      _get_wait_input v[6]
      @0x001
  )");
  h.input(
      "200 key 0x41 down\n250 key 0x41 up\n"   // ends nothing
      "300 move 10 10\n310 down right\n350 up right\n"
      "500 key 0x1B down\n520 key 0x1B up\n"
      "700 key 0x60 down\n720 key 0x60 up\n"   // keypad 0 by Escape's entry
      "800 down middle\n820 up middle\n"       // ends nothing
      "900 key 0x62 down\n920 key 0x62 up\n"
      "1100 down left\n1120 up left\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ((std::vector<int32_t>{h.v(1), h.v(3), h.v(4), h.v(5), h.v(6)}),
            (std::vector<int32_t>{2, 0x1B, 0x60, 0x62, 1}));
  EXPECT_EQ(h.v(2), 385);  // the first tick after the right button's release
}

TEST(ClickRulesScenario, EscapeEndsTheClickWaitOfAFullPageAndTheNextPageFollows) {
  ChoiceGame g;
  g.h.first(R"(
      _set_palette_rgb 10, 0, 0, 96
      _set_mes_clear_color 0, 10
      _set_mes_area 0, 16, 16, 64, 17       ; one line of three characters
      _mes_cls 0
      _set_escape_click 1
      _mes 0, "あいうえお"
      _get_wait_input v[1]
      _get_time v[2]
      @0x001
  )");
  g.h.input("200 key 0x41 down\n220 key 0x41 up\n300 key 0x1B down\n320 key 0x1B up\n");
  ASSERT_TRUE(g.h.start());
  auto ink_in_third_cell = [&] {
    int n = 0;
    for (int y = 16; y < 33; ++y)
      for (int x = 16 + 36; x < 16 + 54; ++x) n += g.screen(x, y) != 10;
    return n;
  };
  run_until(g.h, 250);
  EXPECT_EQ(wait_mode(g.rt().shell), 6);  // the letter ended nothing
  EXPECT_EQ(g.rt().text.message.page_full, 1);
  EXPECT_GT(ink_in_third_cell(), 10);
  run_until(g.h, 330);
  EXPECT_EQ(wait_mode(g.rt().shell), 0);
  EXPECT_EQ(ink_in_third_cell(), 0);  // a new page of two characters
  EXPECT_TRUE(test::matches_golden(screen(g.h), "choice_click_new_page.png"));
  g.h.run();
  EXPECT_EQ(g.h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(g.h.v(1), 0x1B);
  EXPECT_EQ(g.h.v(2), 385);  // 330 types the new page, 385 runs on
}

}  // namespace
}  // namespace nuvra
