// What every image decoder produces: a picture in memory, top-down rows
// without padding, plus the position, transparency and palette its file
// carries. Decoders read only their input span and write only the picture;
// a damaged or oversized file yields an error and no picture.
#pragma once
#include "graphics/graphics_state.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nuvra::decode {

// Pictures larger than this are refused before anything is allocated: no
// side may exceed kMaxSide pixels and the whole no more than kMaxPixels
// (8192 x 4096; 96 MiB at 24 bits).
constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 25;

enum class Error : uint8_t {
  kNone,
  kDamaged,     // truncated, inconsistent or oversized
  kVersion,     // PT1 version outside 0..2
  kCompressed,  // BMP with a compression other than 0
  kBitCount,    // BMP bit count the decoder does not take
  kPlanes,      // BMP with a plane count other than 1
};

enum class PixelForm : uint8_t {
  kBgr,    // 3 bytes per pixel: blue, green, red
  kGrey,   // 1 byte per pixel, one channel (PT1 version 1)
  kIndex,  // 1 byte per pixel, an index into `palette`
};

struct Picture {
  PixelForm form = PixelForm::kBgr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0, y = 0;      // position stored in the file (0 where it has none)
  int32_t transparent = -1;  // transparent value stored in the file, the format's own terms
  std::vector<uint8_t> pixels;

  // Index pictures: the colour table and which of its entries the file holds.
  std::array<PaletteEntry, 256> palette{};
  std::array<bool, 256> present{};
  int32_t palette_count = 0;  // BMP: entries in the colour table

  int bytes_per_pixel() const { return form == PixelForm::kBgr ? 3 : 1; }
  size_t row_size() const { return size_t(width) * size_t(bytes_per_pixel()); }
  uint8_t* row(int32_t y0) { return pixels.data() + size_t(y0) * row_size(); }
  const uint8_t* row(int32_t y0) const { return pixels.data() + size_t(y0) * row_size(); }
};

// True when a picture of this size may be allocated.
inline bool size_allowed(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// Sizes the picture's pixel buffer (zeroed); false when the size is refused.
bool allocate_picture(Picture& p, PixelForm form, int64_t width, int64_t height);
// Sets the size but leaves the pixels empty, for decoders that append rows
// as they produce them: a damaged stream then fails before its whole
// claimed size has been allocated.
bool start_picture(Picture& p, PixelForm form, int64_t width, int64_t height);

}  // namespace nuvra::decode
