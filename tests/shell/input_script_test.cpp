// The headless host's input script: its format, the queue and the key
// state it plays, and the runner's --input option.
#include "app/runner.h"
#include "host/headless/input_script.h"
#include "scenario/calls_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nuvra::host {
namespace {

// One script holds each event name once, along with the forms the parser must put up with:
// comments, an empty line, a CR before the line end, and hex as well as decimal numbers.
TEST(InputScript, ParsesEveryEventKind) {
  std::vector<TimedInput> in;
  std::string error;
  ASSERT_TRUE(parse_input_script(
      "# a comment line\n"
      "10 move 3 -4\n"
      "20 down left   # trailing comment\r\n"
      "\n"
      "30 up middle\n"
      "40 key 0x20 down\n"
      "50 key 13 up\n"
      "60 command 65535\n"
      "70 close\n"
      "75 maximize\n"
      "80 wheel -120\n"
      "90 activate 0\n"
      "100 resize 1024 768\n",
      in, error))
      << error;
  ASSERT_EQ(in.size(), 11u);
  // The three numbers are the event's a, b and c. For a button, a is 0 for left and 2 for middle,
  // and b and c are the pointer position from the last move. That is why both button events carry
  // (3, -4) although their lines name no point.
  const std::vector<std::pair<EventKind, std::array<int32_t, 3>>> expect = {
      {EventKind::kMouseMove, {3, -4, 0}},
      {EventKind::kButtonDown, {0, 3, -4}},  // at the pointer
      {EventKind::kButtonUp, {2, 3, -4}},
      {EventKind::kKeyDown, {0x20, int32_t(kKeyDataDown), 0}},
      {EventKind::kKeyUp, {13, int32_t(kKeyDataUp), 0}},
      {EventKind::kCommand, {65535, 0, 0}},
      {EventKind::kClose, {0, 0, 0}},
      {EventKind::kMaximize, {0, 0, 0}},
      {EventKind::kWheel, {-120, 0, 0}},
      {EventKind::kActivate, {0, 0, 0}},
      {EventKind::kResize, {1024, 768, 0}},
  };
  for (size_t i = 0; i < expect.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in[i].event.kind, expect[i].first);
    EXPECT_EQ(in[i].event.a, expect[i].second[0]);
    EXPECT_EQ(in[i].event.b, expect[i].second[1]);
    EXPECT_EQ(in[i].event.c, expect[i].second[2]);
  }
  EXPECT_EQ(in[0].at_ms, 10u);
  EXPECT_EQ(in[10].at_ms, 100u);
}

// The lines are out of order on purpose. By time they become move 1 1, key 65, key 66, move 9 9,
// down left. The two keys share time 10 and must stay in the order written, or a script could not
// rely on its own sequence.
TEST(InputScript, SortsByTimeKeepingTheOrderWithinATime) {
  std::vector<TimedInput> in;
  std::string error;
  ASSERT_TRUE(parse_input_script("50 move 9 9\n10 key 65 down\n10 key 66 down\n0 move 1 1\n60 down left\n", in,
                                 error));
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(in[0].event.kind, EventKind::kMouseMove);
  EXPECT_EQ(in[1].event.a, 65);
  EXPECT_EQ(in[2].event.a, 66);
  // In the text the last move before the press is the one to (1, 1), but by time it is the one to
  // (9, 9). Getting 9 shows that button positions are filled in after sorting.
  EXPECT_EQ(in[4].event.b, 9);  // the press where the pointer then is
}

TEST(InputScript, RejectsBadLinesNamingThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"10 jump\n", "line 1: unknown event jump"},
      {"\n\nx move 1 1\n", "line 3: the time must be a number of milliseconds"},
      {"-5 close\n", "line 1: the time must be a number of milliseconds"},
      {"10\n", "line 1: an event name must follow the time"},
      {"10 move 1\n", "line 1: move takes 2 arguments"},
      {"10 down up\n", "line 1: down takes left, right or middle"},
      {"10 key 300 down\n", "line 1: key takes a virtual-key code from 1 to 255"},
      {"10 key 1 down\n", "line 1: the mouse buttons are pressed with down and up"},
      {"10 key 65 pressed\n", "line 1: key takes VK down or VK up"},
      {"10 command 70000\n", "line 1: command takes an identifier from 0 to 65535"},
      {"10 close now\n", "line 1: close takes 0 arguments"},
      {"10 activate 2\n", "line 1: activate takes 0 or 1"},
      {"10 resize 0 10\n", "line 1: resize takes a client width and height"},
      {"10 wheel 0x10000\n", "line 1: wheel takes a turn from -32768 to 32767"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<TimedInput> in;
    std::string error;
    EXPECT_FALSE(parse_input_script(text, in, error)) << text;
    EXPECT_EQ(error, message) << text;
    // A failed parse hands back no events at all, so a caller cannot play part of a script.
    EXPECT_TRUE(in.empty());
  }
}

// The player keeps two things apart: the queue, which only take and flush shorten, and the key
// state, which advance moves on with the clock.
TEST(InputPlayer, KeyStateFollowsDueEventsWhetherDeliveredOrNot) {
  std::vector<TimedInput> in;
  std::string error;
  ASSERT_TRUE(parse_input_script("100 down left\n100 key 65 down\n200 key 65 up\n300 up left\n", in, error));
  InputPlayer p;
  p.load(in, 1000);  // the script's times count from start-up
  EXPECT_EQ(p.next_time(), 1100u);
  // One millisecond before the press is due (1000 + 100), so the button must still read as up.
  p.advance(1099);
  EXPECT_FALSE(p.key_down(0x01));
  // By 1250 the events of 1100 and 1200 have taken effect: the left button is down, and key 65 has
  // gone down and up again.
  p.advance(1250);
  EXPECT_TRUE(p.key_down(0x01));
  EXPECT_FALSE(p.key_down(65));
  // The next change of key state is the release at 300 + 1000, even though the events from 1100 on
  // are still queued.
  EXPECT_EQ(p.next_state_time(), 1300u);
  // Nothing was taken off the queue; flushing drops the first press of the
  // left button, the first key-down and the first key-up.
  p.flush(1250);
  EXPECT_EQ(p.next_time(), 1300u);
  EXPECT_EQ(p.take().kind, EventKind::kButtonUp);
  // An empty queue gives no time at all instead of a zero, which could be mistaken for an event
  // due at once.
  EXPECT_FALSE(p.next_time().has_value());
}

// The host's clock is simulated: it jumps to whatever comes next, so the exact times below hold on
// a machine of any speed.
TEST(HeadlessInput, InputComesBeforeTheTimerAndBusyWaitsRunToTheRelease) {
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(parse_input_script("55 key 32 down\n70 down right\n400 up right\n", o.input, error));
  HeadlessHost h(o);
  ASSERT_TRUE(h.start_tick_timer(55));
  EXPECT_EQ(h.next_event().kind, EventKind::kKeyDown);  // at the tick's own time
  EXPECT_EQ(h.now_ms(), 55u);
  EXPECT_EQ(h.next_event().kind, EventKind::kTick);
  EXPECT_TRUE(h.key_down(32));
  // Key code 2 is the right button. Its press is due at 70 and the clock stands at 55, so it is
  // not down yet.
  EXPECT_FALSE(h.key_down(2));
  EXPECT_EQ(h.next_event().kind, EventKind::kButtonDown);
  EXPECT_EQ(h.now_ms(), 70u);
  const int right[] = {2};
  // The wait moves the clock from 70 straight to the release at 400 but takes nothing off the
  // queue, so the release still arrives as an event further down.
  h.busy_wait_keys_up(right);
  EXPECT_EQ(h.now_ms(), 400u);
  const int space[] = {32};
  h.busy_wait_keys_up(space);  // never released: the wait gives up
  EXPECT_EQ(h.now_ms(), 400u);
  EXPECT_EQ(h.next_event().kind, EventKind::kButtonUp);  // late, as queued input is
  EXPECT_EQ(h.next_event().kind, EventKind::kTick);
}

TEST(RunnerInput, InputOptionFeedsTheRun) {
  test::TestGame g;
  // The instance lock lives in this test's own folder.
  ::setenv("XDG_RUNTIME_DIR", (g.dir.path() / "run").c_str(), 1);
  // The script waits far longer than the run may last, and its menu handler ends the game. The
  // command at 300 ms is therefore what brings the end opcode about within the 50 ticks.
  g.write_script("INIT.SO4", test::assemble_source("_menu_event m\n_wait 100000\n@0x001\nm: _end\n"));
  g.dir.write_text("input.txt", "300 command 5\n");
  const std::string log = (g.dir.path() / "log.txt").string();
  const std::string exe = (g.dir.path() / "GAME.EXE").string();
  const std::string input = (g.dir.path() / "input.txt").string();
  std::vector<std::string> args = {"--headless", "--max-ticks", "50", "--input", input, "--log", log, exe};
  EXPECT_EQ(run_nuvra(args), 0);
  std::ifstream f(log);
  std::stringstream text;
  text << f.rdbuf();
  // The log names the reason for the end, which tells a run ended by the command from one stopped
  // by the tick limit.
  EXPECT_EQ(text.str(), "end: end-opcode\n");

  g.dir.write_text("bad.txt", "300 explode\n");
  // Element 4 is the path after --input, so inserting an option before it means changing this
  // index. A script that does not parse makes the runner return 2 instead of playing the game.
  args[4] = (g.dir.path() / "bad.txt").string();
  EXPECT_EQ(run_nuvra(args), 2);
}

}  // namespace
}  // namespace nuvra::host
