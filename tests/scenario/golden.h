// Golden pictures: a test compares a picture pixel for pixel with a PNG in
// tests/scenario/golden/. With NUVRA_UPDATE_GOLDEN=1 in the environment the
// golden file is written from the picture instead.
#pragma once
#include "host/png_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace nuvra::test {

// Reduces both pictures to RGB before comparing them, so an indexed picture can match a golden
// stored in another pixel format or with another palette order. The path is built from the source
// directory, so it does not depend on the working directory. Failures come back as assertion
// results whose text names the cause.
inline std::string golden_path(const std::string& name) {
  return std::string(NUVRA_SOURCE_DIR) + "/tests/scenario/golden/" + name;
}

// Colour of pixel (x, y) as 0xRRGGBB, through the palette for indexed pictures.
inline uint32_t pixel_rgb(const host::PngImage& img, int32_t x, int32_t y) {
  // Rows are packed without padding: at width 16, pixel (3, 2) has index 35. Callers keep x and y
  // in range.
  const size_t i = size_t(y) * size_t(img.width) + size_t(x);
  if (img.indexed) {
    const uint8_t k = img.pixels[i];
    // The set top byte keeps an index beyond the palette unequal to every real colour.
    if (k >= img.palette.size()) return 0xFF000000u;
    const auto& c = img.palette[k];
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
  }
  const uint8_t* p = img.pixels.data() + i * 3;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

inline ::testing::AssertionResult matches_golden(const host::PngImage& picture, const std::string& name) {
  const std::string path = golden_path(name);
  const char* update = std::getenv("NUVRA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    if (!host::write_png(path, picture)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "golden " << name << " written";
  }
  host::PngImage golden;
  if (!host::read_png(path, golden))
    return ::testing::AssertionFailure() << "no golden " << path << " (run with NUVRA_UPDATE_GOLDEN=1)";
  // The loop below reads both pictures with one set of bounds, so the sizes must agree first.
  if (golden.width != picture.width || golden.height != picture.height)
    return ::testing::AssertionFailure() << "size " << picture.width << "x" << picture.height << ", golden "
                                         << golden.width << "x" << golden.height;
  size_t differ = 0;
  int32_t fx = -1, fy = -1;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x)
      if (pixel_rgb(picture, x, y) != pixel_rgb(golden, x, y) && differ++ == 0) fx = x, fy = y;
  if (differ == 0) return ::testing::AssertionSuccess();
  // std::hex comes after the decimal count and coordinates; colours print without leading zeros,
  // 0x000080 as 80.
  return ::testing::AssertionFailure() << differ << " pixels differ from " << name << ", the first at (" << fx
                                       << ", " << fy << "): " << std::hex << pixel_rgb(picture, fx, fy)
                                       << " instead of " << pixel_rgb(golden, fx, fy);
}

}  // namespace nuvra::test
