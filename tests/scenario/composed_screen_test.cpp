// A composed game screen, as a player sees it: images made by the SDK and
// loaded by the script (an 8-bit BMP background with its palette, a packed
// sprite sheet, PT1 pictures in a 24-bit sub-window), sprites copied with a
// transparent index, a blend, a PT1 with a transparent colour over it, and a
// palette fade caught half-way.
#include "app/runner.h"
#include "host/png_writer.h"
#include "scenario/golden.h"
#include "sdk/asm.h"
#include "sdk/img_command.h"
#include "storage/lz.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using host::PngImage;

// One palette for the background and the sprites: entries 10..73 a ramp for
// the background, 80..95 warm colours for the sprites.
std::vector<std::array<uint8_t, 3>> game_palette() {
  std::vector<std::array<uint8_t, 3>> p(96, {0, 0, 0});
  for (int i = 0; i < 64; ++i) p[size_t(10 + i)] = {uint8_t(i * 4), uint8_t(128 - i), uint8_t(255 - i * 4)};
  for (int i = 0; i < 16; ++i) p[size_t(80 + i)] = {255, uint8_t(i * 16), 32};
  return p;
}

PngImage indexed(int w, int h, const std::function<uint8_t(int, int)>& f) {
  PngImage img;
  img.width = w;
  img.height = h;
  img.indexed = true;
  img.palette = game_palette();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels.push_back(f(x, y));
  return img;
}

PngImage colour(int w, int h, const std::function<uint32_t(int, int)>& f) {
  PngImage img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = f(x, y);
      img.pixels.insert(img.pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  return img;
}

constexpr const char* kScript = R"(
    _load_image 0, -1, 0, 0, 0, 1, v[100], "BG.BMP"
    create_window 2, 0, 0, 0, 64, 48, 0, 0
    _load_image 2, -2, 0, 0, 0, -2, v[100], "SPRITE.PK"
    _copy 0, 0, 2, 0, 0, 64, 48, 0, 20, 150
    _copy 0, 0, 2, 0, 0, 64, 48, 0, 110, 165
    _copy 0, 0, 2, 0, 0, 64, 48, 0, 280, -10

    create_window 4, 0, 0, 0, 120, 80, 0, 0
    _set_window_color 4, 24
    loadgrph 4, -2, 0, 0, 0, "RAMP.PT1"
    create_window 3, 1, 180, 20, 120, 80, 0, 0
    _set_window_color 3, 24
    loadgrph 3, -2, 0, 0, 0, "PIC.PT1"
    _blit 18, 0x00808080, 3, 0, 0, 4, 0, 0, 120, 40, 3, 0, 0
    loadgrph 3, -1, 0, 40, 30, "STAR.PT1"

    _set v[1004], 16
    _set v[1003], 0
    _wait_palette_fade
    _wait 10000
    @0x001
)";

TEST(ComposedScreen, LoadedImagesTransparencyBlendAndAFadeHalfWay) {
  test::TempDir dir;
  auto path = [&](const char* name) { return (dir.path() / name).string(); };
  // A 320 x 240 screen, loose files, no mutex.
  dir.write_text("GAME.cfg",
                 "T\n320\n240\n100\n100\nINIT.SO4\nDEBUG\n\n\n\n1632\n1204\n\n1632\n1204\n\n\n\n\n");
  ASSERT_TRUE(host::write_png(path("bg.png"), indexed(320, 240, [](int x, int y) {
                                return uint8_t(10 + (x / 5 + y / 4) % 64);
                              })));
  ASSERT_TRUE(host::write_png(path("sprite.png"), indexed(64, 48, [](int x, int y) {
                                const int dx = x - 32, dy = y - 24, r2 = dx * dx + dy * dy;
                                return uint8_t(r2 < 400 ? 80 + r2 / 25 : 0);
                              })));
  ASSERT_TRUE(host::write_png(path("pic.png"), colour(120, 80, [](int x, int y) {
                                return uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | 0x40;
                              })));
  ASSERT_TRUE(host::write_png(path("ramp.png"), colour(120, 80, [](int x, int) {
                                return uint32_t(0x20) << 16 | uint32_t(x * 2) << 8 | 0xC0;
                              })));
  ASSERT_TRUE(host::write_png(path("star.png"), colour(40, 40, [](int x, int y) {
                                const int dx = x - 20, dy = y - 20;
                                return std::abs(dx) + std::abs(dy) < 16 ? 0xFFFF40u : 0xFF00FFu;
                              })));
  using Args = std::vector<std::string>;
  ASSERT_EQ(sdk::img::img_main(Args{"bmp8", path("bg.png"), path("BG.BMP")}), 0);
  ASSERT_EQ(sdk::img::img_main(Args{"packed256", path("sprite.png"), path("SPRITE.PK"), "--transparent", "0"}), 0);
  ASSERT_EQ(sdk::img::img_main(Args{"pt1", path("pic.png"), path("PIC.PT1")}), 0);
  ASSERT_EQ(sdk::img::img_main(Args{"pt1", path("ramp.png"), path("RAMP.PT1")}), 0);
  ASSERT_EQ(sdk::img::img_main(Args{"pt1", path("star.png"), path("STAR.PT1"), "--transparent", "0xFF00FF"}), 0);

  auto r = sdk::assemble(kScript, "init.src", [](const std::string&) { return std::optional<std::string>(); });
  ASSERT_TRUE(r.ok) << r.error;
  dir.write("INIT.SO4", lz_encode_tool_block(r.image));

  // The fade moves the level by 16 a tick from 256: at tick 9 it stands at
  // 128, half-way to black. The 24-bit sub-window does not fade.
  ASSERT_EQ(run_nuvra(Args{"--headless", "--max-ticks", "12", "--log", path("log.txt"), "--screenshot",
                           "9:" + path("shot.png"), path("GAME.EXE")}),
            0);
  std::ifstream log(path("log.txt"));
  std::string first;
  std::getline(log, first);
  EXPECT_EQ(first, "end: max-ticks");  // no box was shown
  PngImage shot;
  ASSERT_TRUE(host::read_png(path("shot.png"), shot));
  EXPECT_TRUE(test::matches_golden(shot, "composed_screen.png"));
}

}  // namespace
}  // namespace nuvra
