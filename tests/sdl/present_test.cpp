// The SDL host shows the player exactly the screen that the headless host's
// screenshot shows: the same scenario runs on both, and the SDL window's
// pixels, read back from the X server, are compared pixel for pixel with
// the screenshot, at 100 % and, after the player resized the window, at
// 200 %.
#include "host/headless/screenshot.h"
#include "host/png_writer.h"
#include "sdl/sdl_game.h"
#include "sdl/x11_window.h"
#include "text/fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace nuvra {
namespace {

using test::GameFolder;
using test::GameRun;
using test::x11::Picture;

// Bands of a palette ramp on the 8-bit screen, a block of the last entry,
// a 24-bit off-screen window whose updates land on the screen, and a line
// of text; then the game idles with the picture still. After that (the test
// lets it go on) small updates at odd places, and it idles again.
constexpr const char* kPaletteAndWindows = R"(
    _set v[1], 0
    _while v[1] < 64
        _set_palette_rgb 16 + v[1], v[1] * 4, 255 - v[1] * 3, 64 + v[1] * 2
        _set_add v[1], v[1], 1
    _endwhile 0
    _set_palette_rgb 254, 255, 255, 0
    _palette_apply
    _set v[1], 0
    _while v[1] < 64
        _cls 0, 16 + v[1], 0, v[1] * 5, 0, 5, 240
        _set_add v[1], v[1], 1
    _endwhile 0
    _cls 0, 254, 0, 12, 150, 61, 37

    create_window 4, 0, 0, 0, 320, 240, 0, 0
    _set_window_color 4, 24
    _set v[1], 0
    _while v[1] < 120
        _cls_rgb_noupdate 0, v[1] * 2 + (255 - v[1] * 2) * 256 + 0x800000, 4, 100 + v[1], 60, 1, 90
        _set_add v[1], v[1], 1
    _endwhile 0
    _update_window_rect 4, 100, 60, 120, 90
TEXT
    mes_lib _wait_input

    _update_window_rect 4, 100, 60, 120, 90
    _cls 0, 254, 0, 33, 47, 5, 3
    _cls_rgb_noupdate 0, 0x0000FF, 4, 231, 171, 7, 5
    _update_window_rect 4, 229, 170, 11, 7
    mes_lib _wait_input
    @0x001
)";

constexpr const char* kText = R"(
    _set_mes_area 0, 8, 200, 304, 36
    _mes 0, "画面の文字 Text 0123"
)";

std::string scenario(bool with_text) {
  std::string s = kPaletteAndWindows;
  s.replace(s.find("TEXT\n"), 5, with_text ? kText : "");
  return s;
}

// The face that the message font gets on a host.
std::string message_face(host::Host& h) {
  host::Fonts* f = h.fonts();
  if (!f) return {};
  const host::FontId id = f->open_font(host::FontRequest{gothic_face(), 16});
  std::string name = f->face_name(id);
  f->close_font(id);
  return name;
}

// The client area is the bottom rows of the window, as wide as it: a bar
// the host draws above it does not count.
::testing::AssertionResult client_area_matches(const Picture& window, const host::PngImage& shot,
                                               const std::string& name) {
  if (window.width != shot.width || window.height < shot.height)
    return ::testing::AssertionFailure() << "the window is " << window.width << " x " << window.height
                                         << ", the screen " << shot.width << " x " << shot.height;
  const int32_t top = window.height - shot.height;
  size_t differ = 0;
  int32_t fx = 0, fy = 0;
  for (int32_t y = 0; y < shot.height; ++y)
    for (int32_t x = 0; x < shot.width; ++x) {
      const uint8_t* p = shot.pixels.data() + (size_t(y) * size_t(shot.width) + size_t(x)) * 3;
      const uint32_t want = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (window.at(x, top + y) != want && differ++ == 0) fx = x, fy = y;
    }
  if (differ == 0) return ::testing::AssertionSuccess();
  // Both pictures are left behind for a look.
  const auto dir = std::filesystem::temp_directory_path();
  const std::string shown = (dir / ("nuvra-sdl-" + name + "-window.png")).string();
  const std::string wanted = (dir / ("nuvra-sdl-" + name + "-headless.png")).string();
  host::PngImage w;
  w.width = window.width;
  w.height = window.height;
  for (uint32_t c : window.px) w.pixels.insert(w.pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  host::write_png(shown, w);
  host::write_png(wanted, shot);
  const uint8_t* p = shot.pixels.data() + (size_t(fy) * size_t(shot.width) + size_t(fx)) * 3;
  return ::testing::AssertionFailure() << differ << " pixels differ, the first at (" << fx << ", " << fy << "): "
                                       << std::hex << window.at(fx, top + fy) << " instead of "
                                       << (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << std::dec
                                       << " (pictures: " << shown << ", " << wanted << ")";
}

class SdlPresent : public test::SdlHostTest {};

TEST_F(SdlPresent, TheWindowShowsTheHeadlessScreenshotAt100And200Percent) {
  GameFolder game;
  host::HeadlessHost headless;
  // Text only where both hosts draw it with the same face (the SDL host
  // prefers MS faces where a machine has them).
  const bool with_text = message_face(headless) == message_face(*sdl);
  if (!with_text) std::cout << "note: the hosts pick different faces; the scenario leaves the text out\n";
  ASSERT_TRUE(game.first_script(scenario(with_text)));

  // The screenshots: idle at 100 %; after the resize to 200 %; after the
  // updates that follow.
  std::vector<host::PngImage> shots;
  {
    GameRun run;
    ASSERT_TRUE(run.start(game, headless, "run-headless"));
    ASSERT_TRUE(run.turn_until([&] { return run.mode() == wait::kIdle; }, 100));
    shots.push_back(host::screen_picture(headless.desktop()));
    dispatch_event(*run.rt, host::Event{host::EventKind::kResize, 640, 480});
    ASSERT_TRUE(run.next_tick());
    ASSERT_EQ(run.rt->gfx.scale_x, 200);
    shots.push_back(host::screen_picture(headless.desktop()));
    pop_wait(run.rt->shell);
    ASSERT_TRUE(run.turn_until([&] { return run.mode() == wait::kIdle; }, 100));
    shots.push_back(host::screen_picture(headless.desktop()));
    ASSERT_TRUE(headless.boxes().empty()) << headless.boxes().front();
  }
  ASSERT_EQ(shots[0].width, 320);
  ASSERT_EQ(shots[1].width, 640);
  ASSERT_EQ(shots[1].height, 480);

  GameRun run;
  ASSERT_TRUE(run.start(game, *sdl, "run-sdl"));
  // Still, then one more turn: the loop shows what was drawn before it
  // waits for the next event.
  auto settle = [&](const std::function<bool()>& still) {
    ASSERT_TRUE(run.turn_until(still, 200)) << "mode " << run.mode() << " after " << run.turns << " turns";
    ASSERT_TRUE(run.turn());
  };
  SDL_Window* window = nullptr;
  Picture shown;
  std::string error;

  ASSERT_NO_FATAL_FAILURE(settle([&] { return run.mode() == wait::kIdle; }));
  window = test::x11::shown_window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(test::x11::read_window(window, shown, error)) << error;
  EXPECT_TRUE(client_area_matches(shown, shots[0], "100"));

  // The player drags the border to twice the size; rows the host keeps
  // above the client area stay as they are.
  const int32_t above = shown.height - 240;
  ASSERT_TRUE(test::x11::resize_window(window, 640, 480 + above, error)) << error;
  ASSERT_NO_FATAL_FAILURE(settle([&] {
    return run.rt->gfx.scale_x == 200 && run.rt->gfx.scale_y == 200 && !run.rt->gfx.palette_apply_requested;
  }));
  ASSERT_TRUE(test::x11::read_window(window, shown, error)) << error;
  EXPECT_TRUE(client_area_matches(shown, shots[1], "200"));

  pop_wait(run.rt->shell);
  ASSERT_NO_FATAL_FAILURE(settle([&] { return run.mode() == wait::kIdle; }));
  ASSERT_TRUE(test::x11::read_window(window, shown, error)) << error;
  EXPECT_TRUE(client_area_matches(shown, shots[2], "200-updates"));
  EXPECT_FALSE(run.ended());
}

}  // namespace
}  // namespace nuvra
