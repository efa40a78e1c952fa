// Fills and copies spread over several ticks. A dissolve fill or copy is
// recorded by fill_rect or copy_rect; every scheduler tick then calls its
// step, which makes one pass on every (delay + 1)-th tick (the delay is
// integer variable 1024). Each pass draws the pixels that the dissolve type
// selects for it and shows the whole rectangle:
//
//   fill, type 1     passes 1..8, pass p draws phase p - 1
//   fill, pattern    passes 1..9, pass p <= 8 draws cell p - 1
//   copy, type 1     passes 0..9, pass p in 1..8 draws phase p - 1
//   copy, pattern    passes 0..9, pass p <= 7 draws cell p
//
// Type 1 gives column i (0 = the rectangle's left edge) of a row n rows
// above the bottom edge plus one (n = h for the top row) the phase
// (((n & 2) | ((n & 1) << 2)) + i) mod 8. Types 2..17 use that pattern:
// row r of the rectangle uses row r mod 8 of the cell, column i its bit
// 7 - (i mod 8).
#pragma once
#include <cstdint>

namespace nuvra {

struct Graphics;
struct Runtime;

constexpr int kDissolveDelayVariable = 1024;

// Types 1..17 dissolve; every other value (0 included) draws at once.
inline bool is_dissolve_type(int32_t t) { return t >= 1 && t <= 17; }

// Record a dissolve, replacing the one of its kind that may be running.
void start_dissolve_fill(Graphics& g, int32_t type, int32_t colour, bool rgb, int32_t window, int32_t x,
                         int32_t y, int32_t w, int32_t h);
void start_dissolve_copy(Graphics& g, int32_t type, int32_t transparent, bool rgb, int32_t source, int32_t sx,
                         int32_t sy, int32_t w, int32_t h, int32_t dest, int32_t dx, int32_t dy);

// One tick of the running dissolve. Returns true while it goes on, false
// once it has made its last pass (or when none is running).
bool dissolve_fill_step(Runtime& rt);
bool dissolve_copy_step(Runtime& rt);

// The columns a pass selects in row r (0 = top) of a rectangle h rows high:
// column i is selected when bit 7 - (i mod 8) is set. `what` is the phase
// for type 1 and the cell for a pattern.
uint8_t dissolve_row_selection(const Graphics& g, int32_t type, int32_t what, int32_t r, int32_t h);

}  // namespace nuvra
