// The timing of the wait modes on the headless clock (ticks every 55 ms,
// the first at 55), written in the script language.
#include "scenario/calls_harness.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::Harness;

TEST(WaitScenario, WaitEndsAtTheFirstTickPastItsDeadlineAndRunsOnTheNext) {
  struct Case {
    int32_t ms;
    int32_t resumed_at;  // the time the next instruction sees
  } cases[] = {{0, 55}, {1, 165}, {55, 165}, {56, 220}, {100, 220}, {-1, 165}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    Harness h;
    h.first("_wait " + std::to_string(c.ms) + "\n_get_time v[1]\n@0x001\n");
    h.run();
    EXPECT_EQ(h.end(), EndReason::kEndOpcode);
    EXPECT_EQ(h.v(1), c.resumed_at);
  }
}

TEST(WaitScenario, WaitUntilFarAheadWaitsInModeTenThenBusyWaitsTheLastSecond) {
  Harness h;
  h.first(R"(
      _get_time v[1]
      _wait_until v[1] + 5000
      _get_time v[2]
      @0x001
  )");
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

TEST(WaitScenario, WaitUntilNearOrPastAndSpinUntilGoOnInTheSlice) {
  // A busy-wait past the slice's 55 ms ends the slice after it.
  struct Case {
    const char* op;
    int32_t ahead, seen;
    uint64_t ticks;
  } cases[] = {
      {"_wait_until", -10, 55, 1},  {"_wait_until", 0, 55, 1},     {"_wait_until", 30, 85, 1},
      {"_wait_until", 999, 1054, 2}, {"_spin_until", 300, 355, 2}, {"_spin_until", -300, 55, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.ahead));
    Harness h;
    h.first("_get_time v[1]\n" + std::string(c.op) + " v[1] + (" + std::to_string(c.ahead) +
            ")\n_get_time v[2]\n@0x001\n");
    h.run();
    EXPECT_EQ(h.v(2), c.seen);
    EXPECT_EQ(h.host().ticks(), c.ticks);
  }
}

TEST(WaitScenario, TimeOpcodes) {
  Harness h;
  h.g.host_options.start_ms = 3 * 3600 * 1000 + 62 * 1000 + 7;  // 03:01:02.007 on day one
  h.first(R"(
      _set v[1], 9
      _get_zero v[1]
      _get_time v[2]
      _get_local_time v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]
      @0x001
  )");
  h.run();
  EXPECT_EQ(h.v(1), 0);
  EXPECT_EQ(h.v(2), int32_t(h.g.host_options.start_ms + 55));
  // year, month, weekday, day, hour, minute, second, millisecond
  const std::vector<int32_t> expect = {2000, 1, 6, 1, 3, 1, 2, 62};
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(h.v(10 + int(i)), expect[i]) << i;
}

TEST(WaitScenario, ReleaseWaitEndsOneTickAfterEverythingIsUp) {
  Harness h;
  h.first(R"(
      _message_box v[3], 0x40, "hello"
      _get_time v[1]                ; the script goes on in the slice
      _wait 1                       ; the timed wait lies above mode 13
      _get_time v[2]
      @0x001
  )");
  // Space and Control are held past the box; Control comes up last.
  h.input("0 key 0x20 down\n10 key 0x11 down\n300 key 0x20 up\n500 key 0x11 up\n");
  ASSERT_TRUE(h.start());
  h.tick();
  EXPECT_EQ(h.boxes(), (std::vector<std::string>{"hello"}));
  EXPECT_EQ(h.host().box_requests().back().style, 0x40u);
  EXPECT_EQ(h.host().box_requests().back().caption_sjis, h.rt().config.entry(1));
  EXPECT_EQ(h.v(3), 1);  // OK
  EXPECT_EQ(h.v(1), 55);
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

TEST(WaitScenario, MessageBoxWaitsForThePrimaryButtonBeforeGoingOn) {
  Harness h;
  h.first("_message_box v[3], 1, \"q\"\n_get_time v[1]\n@0x001\n");
  h.g.host_options.answers = {"cancel"};
  h.input("0 down left\n300 up left\n");
  h.run();
  EXPECT_EQ(h.v(3), 2);    // Cancel
  EXPECT_EQ(h.v(1), 300);  // busy-waited to the release
}

}  // namespace
}  // namespace nuvra
