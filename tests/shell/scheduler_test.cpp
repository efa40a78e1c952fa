// The tick and the wait modes on the headless clock: ticks every 55 ms, the
// first at 55.
#include "scenario/calls_harness.h"
#include "shell/scheduler.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using namespace test;

struct WaitCase {
  int32_t ms;
  int32_t resumed_at;  // the time the next instruction sees
};

TEST(Waits, WaitEndsAtTheFirstTickPastItsDeadlineAndRunsOnTheNext) {
  const WaitCase cases[] = {{0, 55}, {1, 165}, {55, 165}, {56, 220}, {100, 220}, {-1, 165}};
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.ms);
    Harness h;
    h.first(Script().op(opc::kWait, {val(c.ms)}).op(opc::kGetTime, {vr(1)}).end());
    h.run();
    EXPECT_EQ(h.end(), EndReason::kEndOpcode);
    EXPECT_EQ(h.v(1), c.resumed_at);
  }
}

TEST(Waits, WaitUntilFarAheadWaitsInModeTenThenBusyWaitsTheLastSecond) {
  Harness h;
  Script s;
  s.op(opc::kGetTime, {vr(1)}).op(opc::kWaitUntil, {vr_plus(1, 5000)}).op(opc::kGetTime, {vr(2)}).end();
  h.first(s);
  ASSERT_TRUE(h.start());
  h.tick();
  EXPECT_EQ(wait_mode(h.rt().shell), 10);
  h.run();
  EXPECT_EQ(h.v(1), 55);
  // 5055 - 4070 is the first distance of a second or less: that tick
  // busy-waits to the exact time and runs the script at once.
  EXPECT_EQ(h.v(2), 5055);
  EXPECT_EQ(h.host().ticks(), 4070u / 55);
}

TEST(Waits, WaitUntilNearOrPastAndSpinUntilGoOnInTheSlice) {
  // A busy-wait past the slice's 55 ms ends the slice after it.
  struct Case {
    uint16_t op;
    int32_t ahead;
    int32_t seen;
    uint64_t ticks;
  } cases[] = {
      {opc::kWaitUntil, -10, 55, 1},  {opc::kWaitUntil, 0, 55, 1},     {opc::kWaitUntil, 30, 85, 1},
      {opc::kWaitUntil, 999, 1054, 2}, {opc::kSpinUntil, 300, 355, 2}, {opc::kSpinUntil, -300, 55, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahead);
    Harness h;
    h.first(Script().op(opc::kGetTime, {vr(1)}).op(c.op, {vr_plus(1, c.ahead)}).op(opc::kGetTime, {vr(2)}).end());
    h.run();
    EXPECT_EQ(h.v(2), c.seen);
    EXPECT_EQ(h.host().ticks(), c.ticks);
  }
}

TEST(Waits, TimeOpcodes) {
  Harness h;
  h.g.host_options.start_ms = 3 * 3600 * 1000 + 62 * 1000 + 7;  // 03:01:02.007 on day one
  Script s;
  s.op(opc::kSet, {vr(1), val(9)}).op(opc::kGetZero, {vr(1)}).op(opc::kGetTime, {vr(2)});
  s.op(opc::kGetLocalTime, {vr(10), vr(11), vr(12), vr(13), vr(14), vr(15), vr(16), vr(17)}).end();
  h.first(s);
  h.run();
  EXPECT_EQ(h.v(1), 0);
  EXPECT_EQ(h.v(2), int32_t(h.g.host_options.start_ms + 55));
  const std::vector<int32_t> expect = {2000, 1, 6, 1, 3, 1, 2, 62};
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(h.v(10 + int(i)), expect[i]) << i;
}

TEST(Waits, ReleaseWaitEndsOneTickAfterEverythingIsUp) {
  Harness h;
  Script s;
  s.op(opc::kMessageBox, {vr(3), val(0x40), str("hello")}).op(opc::kGetTime, {vr(1)});
  s.op(opc::kWait, {val(1)}).op(opc::kGetTime, {vr(2)}).end();
  h.first(s);
  // Space and Control are held past the box; Control comes up last.
  h.input("0 key 0x20 down\n10 key 0x11 down\n300 key 0x20 up\n500 key 0x11 up\n");
  ASSERT_TRUE(h.start());
  h.tick();  // 55: the box, then the timed wait above mode 13
  EXPECT_EQ(h.boxes(), (std::vector<std::string>{"hello"}));
  EXPECT_EQ(h.host().box_requests().back().style, 0x40u);
  EXPECT_EQ(h.host().box_requests().back().caption_sjis, h.rt().config.entry(1));
  EXPECT_EQ(h.v(3), 1);  // OK
  EXPECT_EQ(h.v(1), 55);  // the script went on in the slice
  std::vector<std::pair<uint32_t, int32_t>> modes;
  while (h.v(2) == 0 && !h.rt().shell.quit && h.host().now_ms() < 1000) {
    h.tick();
    modes.push_back({h.host().now_ms(), wait_mode(h.rt().shell)});
  }
  // 550 is the first tick to see both keys up; 605 ends the wait; 660 runs.
  const std::vector<std::pair<uint32_t, int32_t>> expect = {
      {110, 13}, {165, 13}, {220, 13}, {275, 13}, {330, 13}, {385, 13},
      {440, 13}, {495, 13}, {550, 13}, {605, 0},  {660, 0}};
  EXPECT_EQ(modes, expect);
  EXPECT_EQ(h.v(2), 660);
}

TEST(Waits, MessageBoxWaitsForThePrimaryButtonBeforeGoingOn) {
  Harness h;
  h.first(Script().op(opc::kMessageBox, {vr(3), val(1), str("q")}).op(opc::kGetTime, {vr(1)}).end());
  h.g.host_options.answers = {"cancel"};
  h.input("0 down left\n300 up left\n");
  h.run();
  EXPECT_EQ(h.v(3), 2);    // Cancel
  EXPECT_EQ(h.v(1), 300);  // busy-waited to the release
}

TEST(Waits, HaltedTicksDoNothing) {
  Harness h;
  h.first(Script().op(opc::kWait, {val(100000)}).end());
  ASSERT_TRUE(h.start());
  h.tick();
  Runtime& rt = h.rt();
  const int32_t countdown = rt.vm.events.timer_countdown;
  push_wait(rt.shell, 1);
  h.tick();
  EXPECT_EQ(rt.vm.events.timer_countdown, countdown);
  pop_wait(rt.shell);
  h.tick();
  EXPECT_EQ(rt.vm.events.timer_countdown, countdown - 1);
}

TEST(Waits, ContinuousRunNeverHoldsOneTimerMessageForever) {
  // Each slice ends at once without waiting, so nothing but the limit on
  // slices ends the timer message.
  Harness h;
  Script s;
  s.op(opc::kInc, {vr(1)}).op(opc::kPush, {val(0)}).op(opc::kEventReturnWaits, {val(0)});
  h.first(s);
  ASSERT_TRUE(h.start());
  h.rt().shell.continuous_run = true;
  h.tick();
  EXPECT_EQ(h.v(1), kMaxSlicesPerTimerMessage);
  h.tick();
  EXPECT_EQ(h.v(1), 2 * kMaxSlicesPerTimerMessage);
}

TEST(Waits, ContinuousRunEndsTheTimerMessageAfterATickPeriodOfWork) {
  Harness h;
  // 4096 instructions (one progress report) cost 256 ms.
  h.g.host_options.instructions_per_ms = 16;
  Script s;
  s.at("L").op(opc::kInc, {vr(1)}).op(opc::kGoto, {Lab{"L"}});
  h.first(s);
  ASSERT_TRUE(h.start());
  h.rt().shell.continuous_run = true;
  h.tick();
  EXPECT_EQ(h.v(1), 2048);
  EXPECT_EQ(h.host().now_ms(), 55u + 256);
  h.tick();
  EXPECT_EQ(h.v(1), 4096);
}

TEST(Waits, WaitStackStaysInsideItsEntries) {
  Shell s;
  for (int i = 0; i < 40; ++i) push_wait(s, i + 1);
  EXPECT_EQ(s.waits.top, kWaitStackSize - 1);
  EXPECT_EQ(wait_mode(s), 40);
  pop_waits(s, 100);
  EXPECT_EQ(s.waits.top, 0);
  EXPECT_EQ(wait_mode(s), 0);
  push_wait(s, 6);
  push_wait_below(s, 5);
  EXPECT_EQ(wait_mode(s), 6);
  pop_wait(s);
  EXPECT_EQ(wait_mode(s), 6);
}

}  // namespace
}  // namespace nuvra
