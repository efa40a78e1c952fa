// Graphic windows: the 261 numbered drawing surfaces and the palette.
#pragma once
#include "graphics/image_load.h"
#include "host/host.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nuvra {

constexpr int kGraphicWindows = 261;
constexpr int kScreenWindow = 0;        // the game screen, shown in the main window
constexpr int kFirstWorkWindow = 256;   // 256, 257, 258: the work windows
constexpr int kPaletteViewerWindow = 259;
constexpr int kScratchWindow = 260;     // used by change_window

// A palette entry as the colour tables hold it.
struct PaletteEntry {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// One drawing surface: a top-down bitmap of 8-bit palette indices or 24-bit
// blue-green-red pixels, optionally shown in a window of its own.
//
// Every record starts all zero (also clear_transparent, movable and the drag
// bands): allocate_bitmap gives movable and the drag bands their defaults and
// keeps the clearing source as it stands.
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
  int32_t clear_transparent = 0;
  int32_t palette_active = 0;
  int32_t movable = 0;
  int32_t drag_left = 0, drag_top = 0, drag_right = 0, drag_bottom = 0;
  int32_t zorder = 0;
  int32_t locate_x = 0, locate_y = 0;
  uint32_t ex_style = 0;
  uint32_t style = 0;
  // The host window showing it (hwnd): its own window for type 1, the main
  // window for type 0 once placed; 0 for none.
  uint32_t window = 0;
  uint16_t indent_char = 0;

  // Handle number of the bitmap: non-zero exactly while pixels is non-empty.
  uint32_t bitmap = 0;
  // The bitmap: the window exists while this is non-empty. Row y starts at
  // pixels.data() + y * row_bytes. For existing windows the size fields
  // never address outside it (see window_geometry_safe in windows.h).
  std::vector<uint8_t> pixels;
  // The colour table of an 8-bit bitmap: set from ShownPalette when the
  // bitmap is made and by every palette apply; the shown window's colours
  // come from it. It travels with the bitmap.
  std::array<PaletteEntry, 256> color_table{};

  bool exists() const { return !pixels.empty(); }
  uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(row_bytes); }
  const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(row_bytes); }
};

// The system palette object's entries: red, green, blue, flags.
struct LogicalPaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};
constexpr uint8_t kPaletteReserved = 0x01;  // flag of entries 10..245
constexpr uint16_t kLogicalPaletteVersion = 0x300;

// The 1-bit glyph canvas of text rendering: top-down, colour 0 black,
// colour 1 white, the most significant bit of a byte is the leftmost pixel.
struct KanjiWindow {
  int32_t width = 0;      // configuration entry 10 rounded up to a multiple of 32
  int32_t height = 0;     // configuration entry 11
  int32_t row_bytes = 0;  // width / 8
  int32_t row_skip = 0;   // 2 - width / 8, kept for the glyph routines
  uint32_t bitmap = 0;    // handle number, non-zero while it exists
  std::vector<uint8_t> bits;
  bool exists() const { return !bits.empty(); }
};

// One axis of the display scale as the scaled screen copies use it.
struct ScaleAxis {
  int32_t mode = 0;    // 0: 100 %, 1: a whole multiple of 100 %, 2: other
  int32_t factor = 1;  // scale / 100 in mode 1
  int32_t period = 1;  // smallest p >= 1 with p x scale a multiple of 100
};

// The palette viewer's entries of the developer-window layout (values 15,
// 16 and 17 of the placement file); 100000 means "unset".
struct PaletteViewerPlacement {
  int32_t shown = 0;
  int32_t x = 100000;
  int32_t y = 100000;
};

struct Runtime;

// Mouse delivery to the message, choice and hot-spot code, in a window's
// logical coordinates. The shell fills these in; an empty one delivers
// nothing.
using MouseHandler = void (*)(Runtime& rt, int32_t window, int32_t x, int32_t y);
struct MouseDelivery {
  MouseHandler left_pressed = nullptr, left_released = nullptr;
  MouseHandler right_pressed = nullptr, right_released = nullptr;
  MouseHandler middle_pressed = nullptr, middle_released = nullptr;
  MouseHandler moved = nullptr;
};

// The pointer state the sub-window procedure shares with the main window's
// hit test: button owners (0 idle, a host window, or kOwnerOutside), the
// activation state and the drag tolerance.
constexpr int64_t kOwnerOutside = -1;
enum MouseButton : int { kLeftButton = 0, kRightButton = 1, kMiddleButton = 2 };
struct PointerState {
  MouseDelivery deliver;
  bool application_active = true;
  int32_t activation_counter = -1;
  std::array<int64_t, 3> owner{};
  int32_t drag_tolerance_x = 3, drag_tolerance_y = 3;
  bool dragging = false;            // a sub-window is being dragged
  host::Rect press_position{};      // outer rectangle of the window at the last press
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
  std::array<LogicalPaletteEntry, 256> logical_palette{};  // LogicalPalette
  std::array<uint8_t, 256> palette_flags{};       // PaletteFlags
  uint32_t palette_handle = 0;       // PaletteHandle: a new number on every apply, 0 none
  bool palette_apply_requested = false;  // request_palette_apply

  int32_t scale_x = 100;  // display scale in percent
  int32_t scale_y = 100;
  ScaleAxis scale_axis_x, scale_axis_y;
  host::Rect last_client_size{};  // the main window's client size last seen

  int32_t work_window_depth = 8;  // depth of windows 256..258
  int32_t menu_height = 0;        // the main window's menu bar, as last measured
  bool restacking = false;        // raised while restack_windows reorders
  bool full_screen = false;       // set by the display-mode code while full screen
  uint32_t next_bitmap = 0;       // last bitmap handle number given out

  // Window positions remembered around a display-mode change.
  std::array<host::Rect, kGraphicWindows> saved_positions{};

  KanjiWindow kanji;
  PaletteViewerPlacement palette_viewer;
  PointerState pointer;

  PixelState pix;  // copy and blend operations (see PixelState above)
  ImageLoadState images;  // last loads, plug-ins
};

}  // namespace nuvra
