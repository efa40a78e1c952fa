// Graphic windows: the 261 numbered drawing surfaces and the palette.
#pragma once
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

// ---- Copy and blend operations: dissolve patterns, running dissolves and
// ---- the line coordinate list (graphics/pixel_ops.h works on these) -------

// A dissolve pattern: 8 cells of 8 rows, one byte per row of an 8 x 8 tile,
// bit 7 = the leftmost pixel. Patterns are numbered 2 to 17.
using CopyPattern = std::array<std::array<uint8_t, 8>, 8>;
constexpr int kFirstCopyPattern = 2;
constexpr int kLastCopyPattern = 17;

// The built-in pattern: each cell contains the one before it, growing from
// the middle of the tile's top and bottom rows until the tile is full.
constexpr CopyPattern kBuiltinCopyPattern = {{
    {0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18},
    {0x3C, 0x18, 0x00, 0x00, 0x00, 0x00, 0x18, 0x3C},
    {0x7E, 0x3C, 0x18, 0x00, 0x00, 0x18, 0x3C, 0x7E},
    {0x7E, 0x7E, 0x3C, 0x00, 0x00, 0x3C, 0x7E, 0x7E},
    {0xFF, 0x7E, 0x3C, 0x18, 0x18, 0x3C, 0x7E, 0xFF},
    {0xFF, 0xFF, 0x7E, 0x3C, 0x3C, 0x7E, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0x7E, 0x7E, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
}};

constexpr std::array<CopyPattern, 16> builtin_copy_patterns() {
  std::array<CopyPattern, 16> all{};
  for (auto& p : all) p = kBuiltinCopyPattern;
  return all;
}

// A fill or copy spread over several ticks. The rectangle is kept as the
// script gave it; every pass clips it again against the windows as they are.
struct Dissolve {
  bool running = false;
  int32_t type = 0;          // 1 = the diagonal dissolve, 2..17 = a pattern
  int32_t value = 0;         // fill colour, or the copy's transparent value
  bool rgb = false;          // value is 0x00BBGGRR
  int32_t source = 0;        // copies only
  int32_t sx = 0, sy = 0;
  int32_t window = 0;        // the window drawn into
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t pass = 0;          // the next pass to make
  int32_t ticks = 0;         // ticks since the last pass
};

constexpr int kLineListCapacity = 128;

struct PixelState {
  std::array<CopyPattern, 16> copy_patterns = builtin_copy_patterns();  // [n - 2]
  Dissolve dissolve_fill;
  Dissolve dissolve_copy;
  // The coordinates of the last polyline or segment opcode.
  std::array<int32_t, kLineListCapacity> line_list{};
  int32_t line_count = 0;
  // Stands in for the runtime setting use_mmx until the settings land: the
  // vector kernels run only while it is set (both paths give the same bytes).
  bool use_mmx = true;
};

struct Graphics {
  std::array<GraphicWindow, kGraphicWindows> windows{};
  std::array<PaletteEntry, 256> base_palette{};   // BasePalette
  std::array<PaletteEntry, 256> shown_palette{};  // ShownPalette
  std::array<uint8_t, 256> palette_flags{};       // PaletteFlags
  int32_t scale_x = 100;  // display scale in percent
  int32_t scale_y = 100;
  PixelState pix;  // copy and blend operations (see PixelState above)
};

}  // namespace nuvra
