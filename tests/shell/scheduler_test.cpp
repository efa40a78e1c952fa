// The tick's own rules: halted ticks, the limit on slices in one timer
// message, and the wait stack's bounds.
#include "scenario/calls_harness.h"
#include "shell/scheduler.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::Harness;

TEST(Scheduler, HaltedTicksDoNothing) {
  Harness h;
  h.first("_wait 100000\n@0x001\n");
  ASSERT_TRUE(h.start());
  h.tick();
  Runtime& rt = h.rt();
  const int32_t countdown = rt.vm.events.timer_countdown;
  push_wait(rt.shell, 1);
  h.tick();
  EXPECT_EQ(rt.vm.events.timer_countdown, countdown);  // no tick work
  pop_wait(rt.shell);
  h.tick();
  EXPECT_EQ(rt.vm.events.timer_countdown, countdown - 1);
}

TEST(Scheduler, ContinuousRunNeverHoldsOneTimerMessageForever) {
  // Each slice ends at once without a wait, so nothing but the limit on
  // slices ends the timer message.
  Harness h;
  h.first(R"(
  top: _inc v[1]
       _push top
       _event_return_waits 0        ; back to the top, ending the slice
  )");
  ASSERT_TRUE(h.start());
  h.rt().shell.continuous_run = true;
  h.tick();
  EXPECT_EQ(h.v(1), kMaxSlicesPerTimerMessage);
  h.tick();
  EXPECT_EQ(h.v(1), 2 * kMaxSlicesPerTimerMessage);
}

TEST(Scheduler, ContinuousRunEndsTheTimerMessageAfterATickPeriodOfWork) {
  Harness h;
  // 4096 instructions (one progress report) cost 256 ms.
  h.g.host_options.instructions_per_ms = 16;
  h.first("l: _inc v[1]\n_goto l\n");
  ASSERT_TRUE(h.start());
  h.rt().shell.continuous_run = true;
  h.tick();
  EXPECT_EQ(h.v(1), 2048);
  EXPECT_EQ(h.host().now_ms(), 55u + 256);
  h.tick();
  EXPECT_EQ(h.v(1), 4096);
}

TEST(Scheduler, MediaWaitEndsOnceWhenAButtonIsHeldAsTheMediaStops) {
  // No media plays yet, so a media wait's player has always stopped.
  Harness h;
  h.first("_wait 100000\n@0x001\n");
  h.input("60 down left\n500 up left\n");
  ASSERT_TRUE(h.start());
  h.tick();
  Runtime& rt = h.rt();
  ASSERT_EQ(wait_mode(rt.shell), 4);
  h.step();  // the press at 60 (a press message itself would end mode 8)
  push_wait(rt.shell, 8);
  h.tick();
  // The media wait ended; the held button is waited out above the timed
  // wait, which is still there.
  EXPECT_EQ(rt.shell.waits.top, 2);
  EXPECT_EQ(wait_mode(rt.shell), 14);
  EXPECT_EQ(rt.shell.waits.entries[1], 4);
  while (wait_mode(rt.shell) == 14 && h.step()) {
  }
  EXPECT_EQ(h.host().now_ms(), 605u);  // 550 saw the button up
  EXPECT_EQ(wait_mode(rt.shell), 4);
}

TEST(Scheduler, WaitStackStaysInsideItsEntries) {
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
