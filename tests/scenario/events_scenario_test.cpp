// Menu, timer and key events interrupting the script and its waits,
// written in the script language and run headless with timed input. Ticks
// come every 55 ms, the first at 55. Scenarios record values at v[100]
// onward, counted by v[0].
#include "scenario/calls_harness.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::Harness;

TEST(MenuEventScenario, RunsDuringAClickWaitWhichThenGoesOn) {
  Harness h;
  h.first(R"(
      _menu_event m
      _mes_wait 0                   ; a click wait (mode 6)
      _get_time v[11]
      @0x001
  m:  _inc v[1]
      _get_menu_id v[2]
      _get_time v[3]
      _event_return
  )");
  h.input("200 command 42\n400 down left\n450 up left\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(1), 1);
  EXPECT_EQ(h.v(2), 42);
  EXPECT_EQ(h.v(3), 220);   // the first tick after the command
  EXPECT_EQ(h.v(11), 495);  // the click at 450 ended the wait; the next tick runs on
}

TEST(MenuEventScenario, FileFormHandlerRunsOneLevelUpAndIsFreedOnReturn) {
  Harness h;
  h.first(R"(
      _menu_event_file "MENU.SO4"
      _mes_wait 0
      _inc v[2]
      @0x001
  )");
  h.script("MENU.SO4", R"(
      _inc v[1]
      _wait 100
      _event_return_text
  )");
  h.input("100 command 7\n600 down left\n650 up left\n");
  ASSERT_TRUE(h.start());
  while (h.v(1) == 0 && h.step()) {
  }
  Runtime& rt = h.rt();
  EXPECT_EQ(rt.vm.level, 1);
  EXPECT_TRUE(rt.vm.levels[1].is_owned());
  EXPECT_EQ(rt.vm.file_names[2], "MENU.SO4");
  EXPECT_EQ(wait_mode(rt.shell), 4);
  while (rt.vm.level == 1 && h.step()) {
  }
  EXPECT_EQ(rt.vm.levels[1].image, nullptr);
  EXPECT_EQ(wait_mode(rt.shell), 6);  // the interrupted click wait
  EXPECT_EQ(h.v(2), 0);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(2), 1);
}

TEST(MenuEventScenario, CloseBoxAndMaximizeReachTheHandlerAsCommands) {
  Harness h;
  h.first(R"(
      _menu_event m
      _wait 1000
      @0x001
  m:  _get_menu_id v[5]
      _set_array 100, v[0], v[5]
      _inc v[0]
      _event_return
  )");
  h.input("100 close\n300 maximize\n");
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{65534, 65533}));
}

TEST(MenuEventScenario, WithoutAHandlerTheCloseBoxLeavesTheGameRunning) {
  Harness h;
  h.first(R"(
      _exit_event x                 ; recorded, but nothing ever starts it
      _wait 500
      _set v[9], 1
      @0x001
  x:  _inc v[1]
      _event_return
  )");
  h.input("100 close\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(9), 1);
  EXPECT_EQ(h.v(1), 0);
}

TEST(MenuEventScenario, LabelHandlerWaitsForItsLevelAndDiesWithIt) {
  Harness h;
  h.first(R"(
      _menu_event m
      _gosub_text "SUB.SO4"
      _wait 300
      _gosub_text "SUB2.SO4"
      _wait 300
      @0x001
  m:  _get_menu_id v[5]
      _set_array 100, v[0], v[5]
      _inc v[0]
      _event_return
  )");
  h.script("SUB.SO4", "_wait 300\n_return_text\n");
  // A handler registered by a nested script dies with its level.
  h.script("SUB2.SO4", "_menu_event n\n_return_text\nn: _event_return\n");
  // 1 arrives at level 1, 2 back at level 0, 3 after SUB2 registered its own.
  h.input("100 command 1\n500 command 2\n1000 command 3\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.record(), (std::vector<int32_t>{2}));
  EXPECT_EQ(h.rt().vm.events.menu.mode, kEventOff);
}

TEST(TimerEventScenario, FiresEveryIntervalPlusTwoTickWorks) {
  // A tick that starts the handler does a second tick work before the
  // handler's slice, so t + 2 tick works are t + 1 timer messages.
  struct Case {
    int32_t interval, first_ms, period_ms;
  } cases[] = {{0, 165, 55}, {1, 220, 110}, {2, 275, 165}, {5, 440, 330}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    Harness h;
    h.first(R"(
        _set_timer_interval )" + std::to_string(c.interval) + R"(
        _timer_event t
        _wait 100000
        @0x001
    t:  _get_time v[5]
        _set_array 100, v[0], v[5]
        _inc v[0]
        _event_return
    )");
    h.g.host_options.max_ticks = 40;
    h.run();
    const auto r = h.record();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], c.first_ms);
    for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i] - r[i - 1], c.period_ms) << i;
  }
}

TEST(TimerEventScenario, TheWaitItInterruptsStillEndsAtItsDeadline) {
  // With interval 0 the handler starts in every timer message, before the
  // wait's own check: the wait must end all the same.
  Harness h;
  h.first(R"(
      _set_timer_interval 0
      _timer_event t
      _wait 110                     ; until 165
      _timer_event_off
      _get_time v[9]
      @0x001
  t:  _inc v[1]
      _event_return
  )");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(1), 2);    // at 165, the deadline's tick, and at 220
  EXPECT_EQ(h.v(9), 275);  // the handler had the slice at 220
}

TEST(TimerEventScenario, FileFormHandlerRunsAsANestedScript) {
  Harness h;
  h.first(R"(
      _timer_event_file "T.SO4"
      _wait 400
      _timer_event_off
      @0x001
  )");
  h.script("T.SO4", "_inc v[1]\n_event_return_text\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(1), 4);  // at 220, 330, 440 and 550, before the script goes on at 605
  EXPECT_EQ(h.rt().vm.file_names[4], "T.SO4");
}

// Key rules, then a handler that records code x 10 + kind.
std::string key_game(const std::string& rules) {
  return rules + R"(
      _key_event k
      _wait 100000
      @0x001
  k:  _get_key_event v[5], v[6]
      _set_array 100, v[0], v[5] * 10 + v[6]
      _inc v[0]
      _event_return
  )";
}

TEST(KeyEventScenario, RulesDecideWhichPressesAndReleasesFire) {
  Harness h;
  // Space 3: both; Return 2: the release only, the press does nothing;
  // 'A' 1: the press only; 'B' 0: neither. Left button 3: both; right
  // button 2: the release; middle button 1: the press.
  h.first(key_game(R"(
      _set_key_rule 0x20, 3
      _set_key_rule 13, 2
      _set_key_rule 'A', 1
      _set_key_rule 1, 3
      _set_key_rule 2, 2
      _set_key_rule 4, 1
  )"));
  h.input(
      "100 key 0x20 down\n200 key 0x20 up\n"
      "300 key 13 down\n400 key 13 up\n"
      "500 key 0x41 down\n600 key 0x41 up\n"
      "700 key 0x42 down\n800 key 0x42 up\n"
      "900 down left\n1000 up left\n"
      "1100 down right\n1200 up right\n"
      "1300 down middle\n1400 up middle\n");
  h.g.host_options.max_ticks = 40;
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{321, 322, 132, 651, 11, 12, 22, 41}));
}

TEST(KeyEventScenario, SuspendAndResume) {
  Harness h;
  h.first(R"(
      _set_key_rule 0x20, 1
      _key_event k
      _key_event_suspend
      _wait 300
      _key_event_resume
      _wait 100000
      @0x001
  k:  _inc v[0]
      _event_return
  )");
  h.input("100 key 0x20 down\n150 key 0x20 up\n600 key 0x20 down\n650 key 0x20 up\n");
  h.g.host_options.max_ticks = 20;
  h.run();
  EXPECT_EQ(h.v(0), 1);
}

TEST(KeyEventScenario, RulesReadBackSignExtended) {
  Harness h;
  h.first(R"(
      _set_key_rule 'A', 0x1FF
      _get_key_rule v[1], 'A'
      _set_key_rule 300, 3          ; outside the table: nothing
      _get_key_rule v[2], 300
      @0x001
  )");
  h.run();
  EXPECT_EQ(h.v(1), -1);
  EXPECT_EQ(h.v(2), 0);
}

}  // namespace
}  // namespace nuvra
