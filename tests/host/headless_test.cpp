// The headless host: answers to boxes, virtual time and the tick timer.
#include "host/headless/headless_host.h"

#include <gtest/gtest.h>

namespace nuvra::host {
namespace {

TEST(HeadlessHost, AnswersBoxesFromTheListThenByDefault) {
  HeadlessOptions o;
  o.answers = {"retry", "yes", "retry", "no"};
  HeadlessHost h(o);
  auto box = [&](uint32_t style) { return h.message_box({"t", "c", style, true}); };
  EXPECT_EQ(box(mb::kRetryCancel), kIdRetry);
  EXPECT_EQ(box(mb::kYesNo), kIdYes);
  EXPECT_EQ(box(mb::kOk), kIdOk);             // "retry" is not offered: used up
  EXPECT_EQ(box(mb::kYesNoCancel), kIdNo);
  // The list is used up: OK, else Cancel, else No.
  EXPECT_EQ(box(mb::kOkCancel), kIdOk);
  EXPECT_EQ(box(mb::kRetryCancel), kIdCancel);
  EXPECT_EQ(box(mb::kYesNo), kIdNo);
  EXPECT_EQ(h.boxes().size(), 7u);
}

TEST(HeadlessHost, TicksAdvanceVirtualTimeAndCoalesceWhenLate) {
  HeadlessOptions o;
  o.max_ticks = 3;
  HeadlessHost h(o);
  EXPECT_EQ(h.next_event().kind, EventKind::kHostStop);  // no timer yet
  ASSERT_TRUE(h.start_tick_timer(55));
  EXPECT_EQ(h.next_event().kind, EventKind::kTick);
  EXPECT_EQ(h.now_ms(), 55u);
  h.busy_wait_until(200);                 // late by more than two periods
  EXPECT_EQ(h.next_event().kind, EventKind::kTick);
  EXPECT_EQ(h.now_ms(), 200u);            // one message, at once
  EXPECT_EQ(h.next_event().kind, EventKind::kTick);
  EXPECT_EQ(h.now_ms(), 220u);            // then the period's grid again
  EXPECT_EQ(h.next_event().kind, EventKind::kHostStop);
  EXPECT_EQ(h.fast_now_ms(), h.now_ms());
}

TEST(HeadlessHost, ScriptWorkIsChargedAsVirtualTime) {
  HeadlessOptions o;
  o.instructions_per_ms = Host::kProgressInterval * 2;
  HeadlessHost h(o);
  h.slice_progress();
  EXPECT_EQ(h.now_ms(), 0u);
  h.slice_progress();
  EXPECT_EQ(h.now_ms(), 1u);
  h.busy_wait_until(0);  // a time already passed does not move the clock back
  EXPECT_EQ(h.now_ms(), 1u);
}

}  // namespace
}  // namespace nuvra::host
