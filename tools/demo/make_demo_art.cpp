// Draws the demo game's pictures: indexed PNGs with one shared palette,
// made from shapes and gradients at build time (the demo borrows no art).
//   make_demo_art OUT_DIR
#include "host/png_writer.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using nuvra::host::PngImage;
using Rgb = std::array<uint8_t, 3>;

constexpr int kW = 800, kH = 600;

// Entries 0..9 and 246..255 are the system's own colours; the pictures use
// the fading range: 10..73 sky, 74..137 ground, 138..201 water, 202..217
// lights, 218..221 the message panel and its text.
std::vector<Rgb> palette() {
  std::vector<Rgb> p(256, Rgb{0, 0, 0});
  auto ramp = [&](int first, Rgb a, Rgb b) {
    for (int i = 0; i < 64; ++i)
      for (int c = 0; c < 3; ++c) p[size_t(first + i)][size_t(c)] = uint8_t(a[size_t(c)] + (b[size_t(c)] - a[size_t(c)]) * i / 63);
  };
  ramp(10, {20, 24, 80}, {250, 160, 120});    // dusk sky, top to horizon
  ramp(74, {40, 90, 40}, {10, 30, 16});       // hills
  ramp(138, {10, 40, 90}, {2, 8, 30});        // sea
  for (int i = 0; i < 16; ++i) p[size_t(202 + i)] = {255, uint8_t(200 + i * 3), uint8_t(80 + i * 10)};
  // The message panel and its text, inside the fading range so that they
  // fade with the picture.
  p[218] = {255, 255, 255};  // text
  p[219] = {16, 24, 64};     // panel
  p[220] = {160, 176, 224};  // panel edge
  p[221] = {0, 0, 0};        // text shadow
  p[255] = {255, 255, 255};
  return p;
}

PngImage picture(const std::function<uint8_t(int, int)>& f) {
  PngImage img;
  img.width = kW;
  img.height = kH;
  img.indexed = true;
  img.palette = palette();
  img.pixels.resize(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img.pixels[size_t(y) * kW + size_t(x)] = f(x, y);
  return img;
}

uint8_t sky(int y, int horizon) { return uint8_t(10 + std::min(63, y * 63 / std::max(horizon, 1))); }

// A few fixed "stars": a hash of the position.
bool star(int x, int y) { return ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) % 997 == 0; }

PngImage title() {
  return picture([](int x, int y) -> uint8_t {
    const double dx = x - 400, dy = y - 330;
    if (dx * dx + dy * dy < 90 * 90) return uint8_t(202 + int(std::hypot(dx, dy)) / 6 % 16);  // the sun
    if (y > 420) return uint8_t(138 + std::min(63, (y - 420) / 3));
    if (y < 300 && star(x, y)) return 217;
    return sky(y, 420);
  });
}

PngImage hills() {
  return picture([](int x, int y) -> uint8_t {
    const int ridge = 380 + int(40 * std::sin(x / 90.0) + 25 * std::sin(x / 37.0 + 1));
    if (y > ridge) return uint8_t(74 + std::min(63, (y - ridge) / 3));
    return sky(y, ridge);
  });
}

PngImage night_sea() {
  return picture([](int x, int y) -> uint8_t {
    if (y > 360) {
      // The moon's path on the water.
      if (std::abs(x - 560) < (y - 360) / 3 && (y / 6 + x / 40) % 3 == 0) return uint8_t(202 + (y % 16));
      return uint8_t(138 + std::min(63, (y - 360) / 4));
    }
    const double dx = x - 560, dy = y - 140;
    if (dx * dx + dy * dy < 40 * 40) return 218;
    if (star(x, y)) return 217;
    return uint8_t(10 + y / 24);
  });
}

PngImage town() {
  return picture([](int x, int y) -> uint8_t {
    const int block = x / 60;
    const int roof = 260 + (block * 37 % 5) * 30;
    if (y > roof) {
      if (y > 520) return 74 + 40;
      const bool window = (x % 60 > 12 && x % 60 < 28 && (y - roof) % 50 > 15 && (y - roof) % 50 < 35);
      return window && (block + y / 50) % 3 != 0 ? uint8_t(202 + block % 16) : 219;
    }
    return sky(y, 300);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_art OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::pair<const char*, PngImage> pictures[] = {
      {"title.png", title()}, {"hills.png", hills()}, {"sea.png", night_sea()}, {"town.png", town()}};
  for (const auto& [name, img] : pictures) {
    if (!nuvra::host::write_png(dir + "/" + name, img)) {
      std::fprintf(stderr, "make_demo_art: cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
