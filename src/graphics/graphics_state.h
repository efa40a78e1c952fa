// Graphic windows: the 261 numbered drawing surfaces and the palette.
#pragma once
#include "graphics/image_load.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nuvra {

constexpr int kGraphicWindows = 261;

// One drawing surface: a top-down bitmap of 8-bit palette indices or 24-bit
// blue-green-red pixels, optionally shown in a window of its own.
struct GraphicWindow {
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitmap_width = 0;   // width rounded up to a multiple of 8
  int32_t bitmap_height = 0;
  int32_t row_bytes = 0;      // bitmap_width x 1 or x 3, a multiple of 4
  int32_t rows = 0;
  int32_t scaled_frame_width = 0;
  int32_t scaled_frame_height = 0;
  int32_t scaled_width = 0;
  int32_t scaled_height = 0;
  int32_t type = 0;           // 0 off-screen, 1 shown in its own window
  int32_t color = 0;          // bits per pixel: 8 or 24
  int32_t text_x = 0, text_y = 0;
  int32_t text_left = 0, text_top = 0;
  int32_t text_width = 0, text_height = 0;
  int32_t tab_width = 0;
  int32_t line_start = 0;
  int32_t right_margin = 0;
  int32_t clear_mode = 0;
  int32_t clear_color = 0;
  int32_t clear_window = 0, clear_x = 0, clear_y = 0;
  int32_t clear_transparent = -1;
  int32_t palette_active = 0;
  int32_t movable = 1;
  int32_t drag_left = -1, drag_top = 0, drag_right = 0, drag_bottom = 0;
  int32_t zorder = 0;
  int32_t locate_x = 0, locate_y = 0;
  uint32_t ex_style = 0;
  uint32_t style = 0;
  uint32_t window = 0;        // the host window showing it (hwnd), 0 for none
  uint16_t indent_char = 0;

  // The bitmap: the window exists while this is non-empty. Row y starts at
  // pixels.data() + y * row_bytes.
  std::vector<uint8_t> pixels;
  bool exists() const { return !pixels.empty(); }
  uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(row_bytes); }
  const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(row_bytes); }
};

// A palette entry as the colour tables hold it.
struct PaletteEntry {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

struct Graphics {
  std::array<GraphicWindow, kGraphicWindows> windows{};
  std::array<PaletteEntry, 256> base_palette{};   // BasePalette
  std::array<PaletteEntry, 256> shown_palette{};  // ShownPalette
  std::array<uint8_t, 256> palette_flags{};       // PaletteFlags
  int32_t scale_x = 100;  // display scale in percent
  int32_t scale_y = 100;
  ImageLoadState images;  // last loads, plug-ins
};

}  // namespace nuvra
