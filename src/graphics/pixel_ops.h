// The pixel operations that compose pictures out of graphic windows: fills,
// plain and transparent copies, gradation copies, blends with constant and
// per-pixel alpha, compare copies, channel operations, stretches, copies
// between windows and integer variables, and the dissolve patterns. The
// opcodes (graphics/copy_ops.h), transitions, sprites, chips and the text
// renderer all draw through these.
//
// Clipping. Every rectangle is clipped to the windows it touches, so nothing
// is ever read or written outside a bitmap. An operation on a w x h area
// works on the pixels at offsets (i, j), 0 <= i < w, 0 <= j < h, and keeps
// exactly those offsets for which every window's pixel (x + i, y + j) lies
// inside that window's width and height; the others are left out, and the
// kept pixels stay where they are (a rectangle starting at x = -3 loses its
// three left columns, it does not move). A width or height of 0 or less is
// an empty area. Window numbers outside 0..260 and windows without a bitmap
// make an operation do nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/blend.h"
#include "graphics/graphics_state.h"
#include "graphics/windows.h"

namespace nuvra {

struct Runtime;

// A rectangle of a window, after clipping.
struct PixRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// A window number and a position in it, as the operations take them.
struct WinAt {
  int32_t window = 0;
  int32_t x = 0, y = 0;
};

// ---- Windows and clipping ------------------------------------------------

// The window numbered n, or nullptr when n is outside the table or the
// window has no usable bitmap (8 or 24 bits, rows as long as the record says).
GraphicWindow* find_window(Graphics& g, int32_t n);
inline uint8_t* pixel_at(GraphicWindow& w, int32_t x, int32_t y) {
  return w.row(y) + size_t(x) * size_t(bytes_per_pixel(w));
}
inline const uint8_t* pixel_at(const GraphicWindow& w, int32_t x, int32_t y) {
  return w.row(y) + size_t(x) * size_t(bytes_per_pixel(w));
}

// One window taking part in an operation, at the position of the area's
// offset (0, 0).
struct ClipPlace {
  const GraphicWindow* window;
  int32_t x, y;
};
// The part of a w x h area that lies inside every place's window: offsets
// i0, j0 of its first pixel and its size (empty when nothing is left).
struct ClipArea {
  int32_t i0 = 0, j0 = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};
ClipArea clip_area(int32_t w, int32_t h, std::span<const ClipPlace> places);

// ---- Raw pixel work on window records (no messages, no screen update) -----

// Fills the rectangle with a pixel value: a palette index for an 8-bit
// window, 0x00BBGGRR for a 24-bit one. Returns the rectangle filled.
PixRect fill_pixels(GraphicWindow& w, int32_t x, int32_t y, int32_t cw, int32_t ch, uint32_t pixel);

// The transparent key of a copy: a palette index when the source is 8-bit,
// 0x00BBGGRR when it is 24-bit.
struct CopyKey {
  bool on = false;
  uint32_t value = 0;
};
using Palette = std::array<PaletteEntry, 256>;

// Plain or transparent copy, 8 -> 8, 24 -> 24, or 8 -> 24 through the
// palette; 24 -> 8 copies nothing. Source and destination may be the same
// window, overlapping or not. Returns the destination rectangle written.
PixRect copy_pixels(const GraphicWindow& s, int32_t sx, int32_t sy, int32_t w, int32_t h, GraphicWindow& d,
                    int32_t dx, int32_t dy, CopyKey key, const Palette& palette, Kernel path = Kernel::kBest);

// ---- Operations with window numbers ----------------------------------------
// Each updates the shown window (type 1) of its destination with the
// rectangle it changed when `update` is true.

// Copies a rectangle of a window's bitmap to its shown window, when the
// window is shown; an empty or missing rectangle does nothing.
void show_updated_rect(Runtime& rt, int32_t window, PixRect r);
// The same whatever the window's type: an off-screen window's rectangle goes
// to the host window its record names (the main window).
void copy_to_host_window(Runtime& rt, int32_t window, PixRect r);

// Dissolve types 1..17 on a shown window with update start a dissolve: the
// operation is recorded, nothing is drawn, and 1 is returned (the caller
// sets the dissolve wait). Any other type draws at once and returns 0.
int fill_rect(Runtime& rt, int32_t dissolve, int32_t colour, bool rgb, int32_t window, int32_t x, int32_t y,
              int32_t w, int32_t h, bool update);
int copy_rect(Runtime& rt, int32_t dissolve, int32_t transparent, bool rgb, int32_t source, int32_t sx,
              int32_t sy, int32_t w, int32_t h, int32_t dest, int32_t dx, int32_t dy, bool update);

// The fill value and the transparent key as the fill and copy rules derive
// them (used again by every pass of a dissolve).
uint32_t fill_pixel_value(const Graphics& g, const GraphicWindow& w, int32_t colour, bool rgb);
CopyKey copy_key(const Graphics& g, const GraphicWindow& source, int32_t transparent, bool rgb);

// Gradation, blend and channel operations: 24-bit windows only. Levels,
// alphas and keys are 0x00BBGGRR; a key or transparent value of -1 means
// none where the operation says so. Channels are 0 blue, 1 green, 2 red.
void gradation_copy(Runtime& rt, uint32_t level, WinAt a, int32_t w, int32_t h, WinAt d, bool update);
void gradation_key_copy(Runtime& rt, uint32_t level, int32_t key, WinAt a, int32_t w, int32_t h, WinAt d,
                        bool update);
void gradation_key_transparent_copy(Runtime& rt, uint32_t level, int32_t key, int32_t transparent, WinAt a,
                                    int32_t w, int32_t h, WinAt d, bool update);
void gradation_compose(Runtime& rt, uint32_t level, int32_t key, int32_t transparent, WinAt a, WinAt m,
                       int32_t w, int32_t h, WinAt d, bool update);
void blend_copy(Runtime& rt, uint32_t alpha, WinAt a, WinAt b, int32_t w, int32_t h, WinAt d, bool update);
void mask_blend(Runtime& rt, WinAt a, WinAt b, WinAt m, int32_t w, int32_t h, WinAt d, bool update);
void channel_mask_blend(Runtime& rt, int32_t channel, WinAt a, WinAt b, WinAt m, int32_t w, int32_t h, WinAt d,
                        bool update);
void channel_min(Runtime& rt, int32_t channel_a, WinAt a, int32_t channel_b, WinAt b, int32_t w, int32_t h,
                 int32_t channel_d, WinAt d, bool update);
void channel_min_into(Runtime& rt, int32_t channel_a, WinAt a, int32_t w, int32_t h, int32_t channel_d, WinAt d,
                      bool update);
void self_blend(Runtime& rt, WinAt a, WinAt b, int32_t w, int32_t h, WinAt d, bool update);
void self_blend_into(Runtime& rt, WinAt a, int32_t w, int32_t h, WinAt d, bool update);

// Where A differs from C, D takes A (8 -> 8, 8 -> 24, 24 -> 24).
void CmpCopy(Runtime& rt, WinAt a, WinAt c, int32_t w, int32_t h, WinAt d, bool update);
// Nearest-pixel scaling of (ax, ay, aw, ah) onto (dx, dy, dw, dh), any depths.
// A negative width or height mirrors that axis, as the platform's stretch
// does: the rectangle then covers x + w .. x - 1.
void stretch_copy(Runtime& rt, WinAt a, int32_t aw, int32_t ah, WinAt d, int32_t dw, int32_t dh, bool update);
// Shows A's rectangle on D's shown window at (dx, dy); D's bitmap is kept.
void show_rect_in(Runtime& rt, WinAt a, int32_t w, int32_t h, WinAt d);
// A 24-bit rectangle to or from the integer variables from `variable` on, 3
// bytes per pixel, rows without padding. Bytes that would lie outside the
// variables are not transferred; the layout stays that of the whole w x h
// rectangle even where the rectangle was clipped.
void window_to_variables(Runtime& rt, WinAt a, int32_t w, int32_t h, int32_t variable);
void variables_to_window(Runtime& rt, int32_t variable, WinAt d, int32_t w, int32_t h, bool update);

// ---- The 0x0d1 operation family ------------------------------------------
constexpr uint32_t kBlitOperations = 42;
// Runs sub-operation `sub` with its operands as a script gives them (value
// operands, variable operands as their index). Sub-operations 35 and 36 are
// the image loader's; unknown numbers or too few operands do nothing.
// Returns 0, or -1 when the runtime is shutting down.
int run_blit(Runtime& rt, uint32_t sub, std::span<const int32_t> operands);

// ---- Dissolve patterns -----------------------------------------------------
// Reads pattern n from the bytes of a window (x + 8j + i, y + r), a bit set
// where the byte differs from the key's low byte. Bytes outside the window
// count as the key. Returns 1, or 0 for a missing window or n outside 2..17.
int GetCopyPat(Runtime& rt, int32_t window, int32_t key, int32_t n, int32_t x, int32_t y);
// Adds (colour's low byte + the pattern bit) to each byte of the 64 x 8 area
// and shows the area on the window's host window. Returns 1 or 0 as above.
int SetCopyPat(Runtime& rt, int32_t window, int32_t colour, int32_t n, int32_t x, int32_t y);
// Pattern 2 from sixteen little-endian 32-bit values: value 2j holds rows 0..3
// of cell j (row 0 in its low byte), value 2j + 1 rows 4..7.
void set_copy_pattern_values(Graphics& g, std::span<const int32_t, 16> values);
// The runtime reset's share: all sixteen patterns back to the built-in one,
// no dissolve recorded, an empty line coordinate list.
void reset_pixel_state(Graphics& g);

}  // namespace nuvra
