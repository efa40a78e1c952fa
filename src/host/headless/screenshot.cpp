/*
 * Builds PNG pictures from the composed desktop or from a single surface and writes them to disk.
 * The picture functions do the conversion; the write functions call them and return false without
 * writing when the picture has width 0.
 */
#include "host/headless/screenshot.h"

#include <algorithm>

namespace nuvra::host {

PngImage screen_picture(const Desktop& desktop) {
  RgbImage screen = desktop.compose_screen();
  PngImage img;
  img.width = screen.width;
  img.height = screen.height;
  img.pixels = std::move(screen.rgb);
  return img;
}

PngImage surface_picture(const SurfaceView& s, const uint8_t* palette) {
  PngImage img;
  if (!s.pixels || s.width <= 0 || s.height <= 0 || (s.depth != 8 && s.depth != 24)) return img;
  const size_t bpp = s.depth == 24 ? 3 : 1;
  // The sign test comes first, as a negative row_bytes would turn into a huge size_t. A 24-bit row
  // 10 pixels wide needs at least 30 bytes.
  if (s.row_bytes < 0 || size_t(s.row_bytes) < size_t(s.width) * bpp ||
      size_t(s.row_bytes) * size_t(s.height) > s.size)
    return img;
  if (s.depth == 8 && !palette) return img;
  img.width = s.width;
  img.height = s.height;
  img.indexed = s.depth == 8;
  img.pixels.resize(size_t(s.width) * size_t(s.height) * bpp);
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* in = s.pixels + size_t(y) * size_t(s.row_bytes);
    // Output rows are packed: with row_bytes 32 and 30 bytes of pixels, the 2 padding bytes are
    // skipped.
    uint8_t* out = img.pixels.data() + size_t(y) * size_t(s.width) * bpp;
    if (bpp == 1) {
      std::copy_n(in, size_t(s.width), out);
    } else {
      for (int32_t x = 0; x < s.width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
  }
  if (img.indexed)
    for (int i = 0; i < 256; ++i) img.palette.push_back({palette[i * 4 + 2], palette[i * 4 + 1], palette[i * 4]});
  return img;
}

bool write_screen_png(const Desktop& desktop, const std::string& path) {
  PngImage img = screen_picture(desktop);
  return img.width > 0 && write_png(path, img);
}

bool write_surface_png(const SurfaceView& surface, const uint8_t* palette, const std::string& path) {
  PngImage img = surface_picture(surface, palette);
  return img.width > 0 && write_png(path, img);
}

}  // namespace nuvra::host
