// Menu, timer and key events interrupting the script and its waits, run
// headless with timed input.
#include "scenario/calls_harness.h"
#include "vm/events.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using namespace test;

// Records the value of expression e at IntVars[100 + v0] and counts v0.
Script& rec_expr(Script& s, const std::vector<uint8_t>& e) {
  return s.op(opc::kSetArray, {val(100), vr(0), e}).op(opc::kInc, {vr(0)});
}

std::vector<int32_t> record(const Harness& h) {
  std::vector<int32_t> out;
  for (int i = 0; i < h.v(0); ++i) out.push_back(h.v(100 + i));
  return out;
}

TEST(MenuEvent, RunsDuringAClickWaitWhichThenGoesOn) {
  Harness h;
  Script s;
  s.op(opc::kMenuEvent, {Lab{"M"}}).op(opc::kMesWait, {val(0)}).op(opc::kGetTime, {vr(11)}).end();
  s.at("M").op(opc::kInc, {vr(1)}).op(opc::kGetMenuId, {vr(2)}).op(opc::kGetTime, {vr(3)});
  s.op(opc::kEventReturn);
  h.first(s);
  h.input("200 command 42\n400 down left\n450 up left\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(1), 1);
  EXPECT_EQ(h.v(2), 42);
  EXPECT_EQ(h.v(3), 220);   // the first tick after the command
  EXPECT_EQ(h.v(11), 495);  // the click at 450 ended the wait; the next tick runs on
}

TEST(MenuEvent, FileFormHandlerRunsOneLevelUpAndIsFreedOnReturn) {
  Harness h;
  Script s;
  s.op(opc::kMenuEventFile, {str("MENU.SO4")}).op(opc::kMesWait, {val(0)}).op(opc::kInc, {vr(2)}).end();
  Script menu;
  menu.op(opc::kInc, {vr(1)}).op(opc::kWait, {val(100)}).op(opc::kEventReturnText);
  h.first(s);
  h.script("MENU.SO4", menu);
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

TEST(MenuEvent, CloseBoxAndMaximizeReachTheHandlerAsCommands) {
  Harness h;
  Script s;
  s.op(opc::kMenuEvent, {Lab{"M"}}).op(opc::kWait, {val(1000)}).end();
  s.at("M").op(opc::kGetMenuId, {vr(5)});
  rec_expr(s, vr(5)).op(opc::kEventReturn);
  h.first(s);
  h.input("100 close\n300 maximize\n");
  h.run();
  EXPECT_EQ(record(h), (std::vector<int32_t>{65534, 65533}));
}

TEST(MenuEvent, WithoutAHandlerTheCloseBoxLeavesTheGameRunning) {
  Harness h;
  Script s;
  // The exit event is recorded but nothing ever starts it.
  s.op(opc::kExitEvent, {Lab{"X"}}).op(opc::kWait, {val(500)}).op(opc::kSet, {vr(9), val(1)}).end();
  s.at("X").op(opc::kInc, {vr(1)}).op(opc::kEventReturn);
  h.first(s);
  h.input("100 close\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(9), 1);
  EXPECT_EQ(h.v(1), 0);
}

TEST(MenuEvent, LabelHandlerWaitsForItsLevelAndDiesWithIt) {
  Harness h;
  Script s;
  s.op(opc::kMenuEvent, {Lab{"M"}}).op(opc::kGosubText, {str("SUB.SO4")});
  s.op(opc::kWait, {val(300)}).op(opc::kGosubText, {str("SUB2.SO4")}).op(opc::kWait, {val(300)}).end();
  s.at("M").op(opc::kGetMenuId, {vr(5)});
  rec_expr(s, vr(5)).op(opc::kEventReturn);
  Script sub;
  sub.op(opc::kWait, {val(300)}).op(opc::kReturnText);
  // A handler registered in a nested script dies with its level.
  Script sub2;
  sub2.op(opc::kMenuEvent, {Lab{"N"}}).op(opc::kReturnText).at("N").op(opc::kEventReturn);
  h.first(s);
  h.script("SUB.SO4", sub);
  h.script("SUB2.SO4", sub2);
  // 1 arrives at level 1, 2 back at level 0, 3 after SUB2 registered its own.
  h.input("100 command 1\n500 command 2\n1000 command 3\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(record(h), (std::vector<int32_t>{2}));
  EXPECT_EQ(h.rt().vm.events.menu.mode, kEventOff);
}

struct TimerCase {
  int32_t interval;
  int32_t first_ms;   // the tick of the first run
  int32_t period_ms;  // between runs
};

TEST(TimerEvent, FiresEveryIntervalPlusTwoTickWorks) {
  // A tick that starts the handler does a second tick work before the
  // handler's slice, so t + 2 tick works are t + 1 timer messages.
  const TimerCase cases[] = {{0, 165, 55}, {1, 220, 110}, {2, 275, 165}, {5, 440, 330}};
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.interval);
    Harness h;
    Script s;
    s.op(opc::kSetTimerInterval, {val(c.interval)}).op(opc::kTimerEvent, {Lab{"T"}});
    s.op(opc::kWait, {val(100000)}).end();
    s.at("T").op(opc::kGetTime, {vr(5)});
    rec_expr(s, vr(5)).op(opc::kEventReturn);
    h.first(s);
    h.g.host_options.max_ticks = 40;
    h.run();
    const auto r = record(h);
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], c.first_ms);
    for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i] - r[i - 1], c.period_ms) << i;
  }
}

TEST(TimerEvent, TheWaitItInterruptsStillEndsAtItsDeadline) {
  // With interval 0 the handler starts in every timer message, before the
  // wait's own check: the wait must end all the same.
  Harness h;
  Script s;
  s.op(opc::kSetTimerInterval, {val(0)}).op(opc::kTimerEvent, {Lab{"T"}});
  s.op(opc::kWait, {val(110)}).op(opc::kTimerEventOff).op(opc::kGetTime, {vr(9)}).end();
  s.at("T").op(opc::kInc, {vr(1)}).op(opc::kEventReturn);
  h.first(s);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(1), 2);  // at 165, the deadline's tick, and at 220
  EXPECT_EQ(h.v(9), 275);  // the handler had the slice at 220
}

TEST(TimerEvent, FileFormHandlerRunsAsANestedScript) {
  Harness h;
  Script s;
  s.op(opc::kTimerEventFile, {str("T.SO4")}).op(opc::kWait, {val(400)}).op(opc::kTimerEventOff).end();
  Script t;
  t.op(opc::kInc, {vr(1)}).op(opc::kEventReturnText);
  h.first(s);
  h.script("T.SO4", t);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_GE(h.v(1), 2);
  EXPECT_EQ(h.rt().vm.file_names[4], "T.SO4");
}

// Key event handler: records code x 10 + kind.
Script key_script(std::initializer_list<std::pair<int32_t, int32_t>> rules) {
  Script s;
  for (auto [key, rule] : rules) s.op(opc::kSetKeyRule, {val(key), val(rule)});
  s.op(opc::kKeyEvent, {Lab{"K"}}).op(opc::kWait, {val(100000)}).end();
  s.at("K").op(opc::kGetKeyEvent, {vr(5), vr(6)});
  rec_expr(s, cat({var(5), k(10), {0x88}, var(6), {0x8B, 0}})).op(opc::kEventReturn);
  return s;
}

TEST(KeyEvent, RulesDecideWhichPressesAndReleasesFire) {
  Harness h;
  // Space 3: both; Return 2: the release; 'A' 1: the press; 'B' 0: neither.
  // Left button 3: both; right button 2: the release; middle 1: the press.
  h.first(key_script({{0x20, 3}, {0x0D, 2}, {0x41, 1}, {1, 3}, {2, 2}, {4, 1}}));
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
  EXPECT_EQ(record(h), (std::vector<int32_t>{321, 322, 132, 651, 11, 12, 22, 41}));
}

TEST(KeyEvent, SuspendAndResume) {
  Harness h;
  Script s;
  s.op(opc::kSetKeyRule, {val(0x20), val(1)}).op(opc::kKeyEvent, {Lab{"K"}}).op(opc::kKeyEventSuspend);
  s.op(opc::kWait, {val(300)}).op(opc::kKeyEventResume).op(opc::kWait, {val(100000)}).end();
  s.at("K").op(opc::kInc, {vr(1)}).op(opc::kEventReturn);
  h.first(s);
  h.input("100 key 0x20 down\n150 key 0x20 up\n600 key 0x20 down\n650 key 0x20 up\n");
  h.g.host_options.max_ticks = 20;
  h.run();
  EXPECT_EQ(h.v(1), 1);
}

TEST(KeyEvent, RulesReadBackSignExtended) {
  Harness h;
  Script s;
  s.op(opc::kSetKeyRule, {val(0x41), val(0x1FF)}).op(opc::kGetKeyRule, {vr(1), val(0x41)});
  s.op(opc::kSetKeyRule, {val(300), val(3)}).op(opc::kGetKeyRule, {vr(2), val(300)}).end();
  h.first(s);
  h.run();
  EXPECT_EQ(h.v(1), -1);
  EXPECT_EQ(h.v(2), 0);
}

TEST(EventState, ResetsSwitchOffLabelFormsOnly) {
  Harness h;
  h.first(Script().op(opc::kWait, {val(100000)}).end());
  ASSERT_TRUE(h.start());
  Runtime& rt = h.rt();
  EventSwitches& e = rt.vm.events;
  e.menu.mode = kEventLabel;
  e.timer.mode = kEventFile;
  e.key.mode = kEventLabel;
  e.saved_key_mode = kEventLabel;
  e.key_table[0x20] = 3;
  rt.vm.soc.count = 5;
  push_wait(rt.shell, 4);
  reset_event_state(rt);
  EXPECT_EQ(e.menu.mode, kEventOff);
  EXPECT_EQ(e.timer.mode, kEventFile);
  EXPECT_EQ(e.key.mode, kEventOff);
  EXPECT_EQ(e.saved_key_mode, 0);
  EXPECT_EQ(e.key_table[0x20], 3);
  EXPECT_EQ(rt.vm.soc.count, 0);
  EXPECT_EQ(wait_mode(rt.shell), 0);
  reset_events(rt);
  EXPECT_EQ(e.key_table[0x20], 0);
  switch_off_all_events(rt);
  EXPECT_EQ(e.timer.mode, kEventOff);
}

}  // namespace
}  // namespace nuvra
