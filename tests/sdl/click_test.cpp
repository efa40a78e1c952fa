// A left click that the X server delivers to the SDL window ends the
// message click wait, and the script goes on to its end: a click held for a
// while and a quick one.
#include "graphics/graphics_state.h"
#include "sdl/sdl_game.h"
#include "sdl/x11_window.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra {
namespace {

using test::GameFolder;
using test::GameRun;

// v[10] is 1 once the click wait is over; the short wait after it lets the
// test see that before the end.
constexpr const char* kClickWait = R"(
    _set v[10], 0
    _mes_wait 0
    _set v[10], 1
    _wait 110
    _end
    @0x001
)";

// Each step of the click (the press seen, the wait over, the end) takes a
// few ticks and pointer events; far fewer turns than this.
constexpr int kTurns = 50;

// A click held for a while (the press is handled before the release comes),
// or a quick one whose press and release reach the window together.
class SdlClick : public test::SdlHostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SdlClick, ALeftClickThroughTheXServerEndsTheClickWait) {
  const bool quick = GetParam();
  GameFolder game;
  ASSERT_TRUE(game.first_script(kClickWait));
  GameRun run;
  ASSERT_TRUE(run.start(game, *sdl, "run"));
  ASSERT_TRUE(run.turn_until([&] { return run.mode() == wait::kClickWait; }, kTurns));
  // Nothing but a click ends it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run.next_tick());
  ASSERT_EQ(run.mode(), wait::kClickWait);
  ASSERT_EQ(run.var(10), 0);

  SDL_Window* window = test::x11::shown_window();
  ASSERT_NE(window, nullptr);
  std::string error;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // The middle of the window is the client area's, whatever bar lies above it.
  ASSERT_TRUE(test::x11::move_pointer(window, w / 2, h - 120, error)) << error;
  ASSERT_TRUE(test::x11::send_button(window, 1, true, error)) << error;
  if (!quick) {
    const int64_t self = run.rt->shell.main_window;
    ASSERT_TRUE(run.turn_until([&] { return run.rt->gfx.pointer.owner[kLeftButton] == self; }, kTurns))
        << "the press did not reach the game";
    EXPECT_EQ(run.mode(), wait::kClickWait) << "a press alone does not end the wait";
  }
  ASSERT_TRUE(test::x11::send_button(window, 1, false, error)) << error;
  ASSERT_TRUE(run.turn_until([&] { return run.var(10) == 1; }, kTurns)) << "the click did not end the wait";
  ASSERT_TRUE(run.turn_until([&] { return run.ended(); }, kTurns)) << "the script did not end";
  EXPECT_EQ(run.rt->shell.end_reason, EndReason::kEndOpcode);
}

INSTANTIATE_TEST_SUITE_P(HeldAndQuick, SdlClick, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Quick" : "Held"; });

}  // namespace
}  // namespace nuvra
