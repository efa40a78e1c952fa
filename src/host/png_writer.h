// PNG files of pictures: RGB or indexed with a palette. Written the same
// way every time (fixed compression settings, no time or text chunks), so
// equal pictures give equal files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nuvra::host {

struct PngImage {
  int32_t width = 0, height = 0;
  bool indexed = false;
  // RGB: three bytes a pixel (red, green, blue); indexed: one palette
  // index a pixel. Rows packed, top row first.
  std::vector<uint8_t> pixels;
  std::vector<std::array<uint8_t, 3>> palette;  // indexed: up to 256 red, green, blue
};

// False when the file cannot be written or the picture is inconsistent.
bool write_png(const std::string& path, const PngImage& image);
// Reads an 8-bit RGB, RGBA (alpha dropped), grey or palette PNG; palette
// files stay indexed. False on any error.
bool read_png(const std::string& path, PngImage& image);

}  // namespace nuvra::host
