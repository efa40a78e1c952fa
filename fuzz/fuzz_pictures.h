// Shared by the decoder fuzz targets: a small valid picture to encode as a
// seed, and the mutation that drives valid files deep into a format without
// a seed corpus.
#pragma once
#include "sdk/img_command.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuvra::fuzz {

// An indexed picture of colours palette entries: flat runs in its top rows
// (for run-length and match codes), a busy pattern below.
inline sdk::img::Image picture(int32_t width, int32_t height, int colours) {
  sdk::img::Image img;
  img.width = width;
  img.height = height;
  img.indexed = true;
  for (int i = 0; i < colours; ++i)
    img.palette.push_back(PaletteEntry{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 34 % 255), 0});
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      img.index.push_back(uint8_t(y < 4 ? (x / 3) % colours : (x * 7 + y * 13) % colours));
  for (uint8_t i : img.index) {
    const auto& c = img.palette[i];
    img.bgr.insert(img.bgr.end(), {c.blue, c.green, c.red});
  }
  return img;
}

// The valid file with the input XOR-ed into it from an offset the first two
// bytes give; a third byte with its top bit set first cuts the file short.
inline std::vector<uint8_t> mutated(const std::vector<uint8_t>& base, const uint8_t* d, size_t n) {
  std::vector<uint8_t> f = base;
  if (n < 3 || f.empty()) return f;
  const size_t at = size_t(d[0] | (d[1] << 8)) % f.size();
  if (d[2] & 0x80) f.resize(f.size() * size_t(d[2] & 0x7F) / 128);
  for (size_t i = 3; i < n && !f.empty(); ++i) f[(at + i - 3) % f.size()] ^= d[i];
  return f;
}

}  // namespace nuvra::fuzz
