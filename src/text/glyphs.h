// Characters on the way to a window: measured in the message font, drawn
// white on black into the kanji window, then coloured into a graphic window
// with the decoration of system variables 1017..1022.
#pragma once
#include "host/host.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// Bytes of the character at p: 2 for a Shift-JIS lead byte followed by a
// trail byte, 0 at the end of the text (or on a NUL), else 1.
size_t char_bytes(std::string_view text, size_t p);

// The cell of the character at p: its extent in the message font (halved in
// smooth mode), plus the extra cell size of variables 1021 and 1022 and the
// growth of the decoration. n is its byte count; the end of the text gives
// an empty cell and n = 0.
struct CharCell {
  int32_t w = 0, h = 0;
  size_t n = 0;
};
CharCell measure_char(Runtime& rt, std::string_view text, size_t p);

// Draws the character at p with its cell at (x, y) (vertical writing: x is
// the right edge of the column) into window's bitmap with the current
// decoration; with show = 1 a window shown in its own window gets the cell
// on screen. Returns the bytes consumed.
size_t draw_char(Runtime& rt, int32_t window, std::string_view text, size_t p, int32_t x, int32_t y, int show);

// Renders the bytes into the kanji window at its origin, white on black, in
// the message font with `spacing` pixels after each character (doubled in
// smooth mode); vertical writing stacks the characters downwards, and
// external characters come from the loaded sheet. Bold widens every stroke
// by one pixel to the right (three at the double size of smooth mode).
// Returns the extent, halved in smooth mode.
host::TextExtent render_glyph(Runtime& rt, std::string_view bytes, int32_t spacing, bool bold);

// Colours the set pixels of the kanji window's rectangle (0, 0, w, h) into
// the window at (x, y) with the palette colour: the index in an 8-bit
// window, the BasePalette entry in a 24-bit one. In smooth mode every pixel
// takes a 2 x 2 block of the kanji window, blended by BlendWeights in a
// 24-bit window. Clipped to both bitmaps.
void colour_mask(Runtime& rt, int32_t window, int32_t colour, int32_t x, int32_t y, int32_t w, int32_t h);

// Clears the whole kanji window.
void clear_kanji_window(Runtime& rt);

// The external-character sheet from a graphic window: 188 cells of 16 x 16
// read left to right, top to bottom; a pixel that is not 0 is ink.
void load_gaiji(Runtime& rt, int32_t window);
// The sheet cell of a character code (lead byte << 8 | trail byte), or -1.
int gaiji_cell(uint32_t code);

}  // namespace nuvra
