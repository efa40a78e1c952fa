/*
 * Draws fills and copies that are spread over several ticks, and edits the patterns that decide
 * which pixels a pass draws. A start function records the rectangle in the single fill or copy
 * slot of g.pix; the step functions then count ticks, choose the phase or cell of the pass and
 * draw it. Windows are looked up and clipped again in each pass, so they may change or vanish in
 * between. Both kinds of pass ask dissolve_row_selection for a byte that covers eight columns and
 * repeats across the row.
 */
#include "graphics/dissolve.h"

#include "graphics/blend.h"
#include "graphics/pixel_ops.h"
#include "runtime.h"

#include <cstring>
#include <vector>

namespace nuvra {
namespace {

// Column 10 tests bit 5, because 10 & 7 is 2 and bit 7 is the leftmost. Columns count from the
// unclipped rectangle's left edge, so callers add the clip offset.
inline bool selected(uint8_t selection, int32_t column) { return (selection >> (7 - (column & 7))) & 1; }

// For three bytes the value is 0x00BBGGRR: 0x00102030 stores blue 0x10, green 0x20 and red 0x30.
// For one byte only the low eight bits count.
void put_pixel(uint8_t* p, int bytes, uint32_t value) {
  if (bytes == 1) {
    p[0] = uint8_t(value);
  } else {
    p[0] = uint8_t(value >> 16);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value);
  }
}

// The area of a recorded fill inside its window as it is now.
PixRect fill_area(const GraphicWindow& w, const Dissolve& dv, ClipArea& c) {
  const ClipPlace place{&w, dv.x, dv.y};
  c = clip_area(dv.w, dv.h, {&place, 1});
  return c.empty() ? PixRect{} : PixRect{dv.x + c.i0, dv.y + c.j0, c.w, c.h};
}

void fill_pass(Runtime& rt, const Dissolve& dv, int32_t what) {
  GraphicWindow* w = find_window(rt.gfx, dv.window);
  if (!w) return;
  ClipArea c;
  if (fill_area(*w, dv, c).empty()) return;
  const uint32_t value = fill_pixel_value(rt.gfx, *w, dv.value, dv.rgb);
  const int bytes = bytes_per_pixel(*w);
  for (int32_t j = 0; j < c.h; ++j) {
    // The row within the unclipped rectangle: clipping at the top must not shift the pattern.
    const int32_t r = c.j0 + j;
    const uint8_t sel = dissolve_row_selection(rt.gfx, dv.type, what, r, dv.h);
    if (!sel) continue;
    uint8_t* row = pixel_at(*w, dv.x + c.i0, dv.y + r);
    for (int32_t i = 0; i < c.w; ++i)
      if (selected(sel, c.i0 + i)) put_pixel(row + size_t(i) * size_t(bytes), bytes, value);
  }
}

void copy_pass(Runtime& rt, const Dissolve& dv, int32_t what) {
  GraphicWindow* s = find_window(rt.gfx, dv.source);
  GraphicWindow* d = find_window(rt.gfx, dv.window);
  // A 24-bit source cannot go into an 8-bit window. The drawing loop relies on this: its last
  // branch writes three bytes without looking at the destination's depth.
  if (!s || !d || (s->color == 24 && d->color == 8)) return;
  const ClipPlace places[2] = {{s, dv.sx, dv.sy}, {d, dv.x, dv.y}};
  const ClipArea c = clip_area(dv.w, dv.h, places);
  if (c.empty()) return;
  const CopyKey key = copy_key(rt.gfx, *s, dv.value, dv.rgb);
  const Palette& pal = rt.gfx.base_palette;
  const int sbytes = bytes_per_pixel(*s), dbytes = bytes_per_pixel(*d);
  // Within one window, the pass reads the source as it was before the pass.
  std::vector<uint8_t> copy;
  const size_t len = size_t(c.w) * size_t(sbytes);
  const bool same = s == d;
  // Without the copy, an overlapping move would read pixels that this same pass has already
  // overwritten. What earlier passes drew is still seen, since the copy is taken anew each time.
  if (same) {
    copy.resize(len * size_t(c.h));
    for (int32_t j = 0; j < c.h; ++j)
      std::memcpy(copy.data() + size_t(j) * len, pixel_at(*s, dv.sx + c.i0, dv.sy + c.j0 + j), len);
  }
  for (int32_t j = 0; j < c.h; ++j) {
    const int32_t r = c.j0 + j;
    const uint8_t sel = dissolve_row_selection(rt.gfx, dv.type, what, r, dv.h);
    if (!sel) continue;
    const uint8_t* srow = same ? copy.data() + size_t(j) * len : pixel_at(*s, dv.sx + c.i0, dv.sy + r);
    uint8_t* drow = pixel_at(*d, dv.x + c.i0, dv.y + r);
    for (int32_t i = 0; i < c.w; ++i) {
      if (!selected(sel, c.i0 + i)) continue;
      const uint8_t* sp = srow + size_t(i) * size_t(sbytes);
      uint8_t* dp = drow + size_t(i) * size_t(dbytes);
      if (sbytes == 1) {
        // An 8-bit source compares its palette index with the key, a 24-bit source its packed
        // colour.
        if (key.on && sp[0] == key.value) continue;
        if (dbytes == 1) {
          dp[0] = sp[0];
        } else {
          dp[0] = pal[sp[0]].blue;
          dp[1] = pal[sp[0]].green;
          dp[2] = pal[sp[0]].red;
        }
      } else {
        if (key.on && packed_of(sp) == key.value) continue;
        dp[0] = sp[0];
        dp[1] = sp[1];
        dp[2] = sp[2];
      }
    }
  }
}

// One tick of a dissolve; `copy` selects the copy schedule.
bool dissolve_step(Runtime& rt, Dissolve& dv, bool copy) {
  if (!dv.running) return false;
  // With a delay of 2 the counter reaches 3 on every third tick, and that tick draws. A delay of 0
  // or less draws on every tick.
  if (++dv.ticks <= rt.vm.vars.get(kDissolveDelayVariable)) return true;
  dv.ticks = 0;
  const int32_t pass = dv.pass;
  // An empty pass still shows the rectangle and takes its share of the delay, so it lengthens the
  // dissolve without drawing.
  int32_t what = -1;  // phase or cell drawn by this pass; -1: an empty pass
  if (dv.type == 1) {
    if (pass >= 1 && pass <= 8) what = pass - 1;
  } else if (copy) {
    if (pass <= 7) what = pass;
  } else if (pass <= 8) {
    what = pass - 1;
  }
  if (what >= 0) (copy ? copy_pass : fill_pass)(rt, dv, what);
  if (GraphicWindow* w = find_window(rt.gfx, dv.window)) {
    ClipArea c;
    // For a copy this area is clipped against the destination only, so it can be larger than what
    // the pass drew.
    show_updated_rect(rt, dv.window, fill_area(*w, dv, c));
  }
  // Only the fill of type 1 ends at pass 8; the others run on to 9. The pass number also advances
  // when the window is gone, so a wait on the dissolve still ends.
  const int32_t last = copy || dv.type != 1 ? 9 : 8;
  if (pass >= last) {
    dv.running = false;
    return false;
  }
  dv.pass = pass + 1;
  return true;
}

}  // namespace

void start_dissolve_fill(Graphics& g, int32_t type, int32_t colour, bool rgb, int32_t window, int32_t x,
                         int32_t y, int32_t w, int32_t h) {
  Dissolve& dv = g.pix.dissolve_fill;
  // Clears the tick count and leftovers of a dissolve that was still running.
  dv = Dissolve{};
  dv.running = true;
  dv.type = type;
  dv.value = colour;
  dv.rgb = rgb;
  dv.window = window;
  dv.x = x;
  dv.y = y;
  dv.w = w;
  dv.h = h;
  dv.pass = 1;
}

void start_dissolve_copy(Graphics& g, int32_t type, int32_t transparent, bool rgb, int32_t source, int32_t sx,
                         int32_t sy, int32_t w, int32_t h, int32_t dest, int32_t dx, int32_t dy) {
  Dissolve& dv = g.pix.dissolve_copy;
  dv = Dissolve{};
  dv.running = true;
  dv.type = type;
  dv.value = transparent;
  dv.rgb = rgb;
  dv.source = source;
  dv.sx = sx;
  dv.sy = sy;
  dv.window = dest;
  dv.x = dx;
  dv.y = dy;
  dv.w = w;
  dv.h = h;
  // Copies count from 0 and fills from 1, as the schedule in dissolve_step expects.
  dv.pass = 0;
}

bool dissolve_fill_step(Runtime& rt) { return dissolve_step(rt, rt.gfx.pix.dissolve_fill, false); }
bool dissolve_copy_step(Runtime& rt) { return dissolve_step(rt, rt.gfx.pix.dissolve_copy, true); }

uint8_t dissolve_row_selection(const Graphics& g, int32_t type, int32_t what, int32_t r, int32_t h) {
  if (type == 1) {
    // Selects the one column i of eight for which (base + i) mod 8 equals the phase. With h = 8
    // and phase 3, row 0 has n = 8 and base 0, giving column 3 (0x10); row 1 has n = 7 and base 6,
    // giving column 5 (0x04). Over the eight phases each column is drawn exactly once.
    const int32_t n = h - r;
    const int32_t base = (n & 2) | ((n & 1) << 2);
    return uint8_t(0x80u >> ((what - base) & 7));
  }
  if (type >= kFirstCopyPattern && type <= kLastCopyPattern && what >= 0 && what < 8)
    return g.pix.copy_patterns[size_t(type - kFirstCopyPattern)][size_t(what)][size_t(r & 7)];
  // An unknown type or cell selects nothing.
  return 0;
}

// ---- Dissolve patterns ------------------------------------------------------

int GetCopyPat(Runtime& rt, int32_t window, int32_t key, int32_t n, int32_t x, int32_t y) {
  // Reads a strip 64 bytes wide and 8 rows high, with cell j in bytes 8j to 8j + 7. A bit is set
  // where the byte differs from the key: with key 0 the bytes 0 0 0 5 5 0 0 0 give 0x18. Positions
  // count bytes, not pixels, also in a 24-bit window. A missing window or a bad pattern number
  // returns 0 and leaves the pattern alone.
  GraphicWindow* w = find_window(rt.gfx, window);
  if (!w || n < kFirstCopyPattern || n > kLastCopyPattern) return 0;
  const int64_t row_len = int64_t(w->width) * bytes_per_pixel(*w);
  const uint8_t k = uint8_t(key);
  CopyPattern& p = rt.gfx.pix.copy_patterns[size_t(n - kFirstCopyPattern)];
  for (int j = 0; j < 8; ++j) {
    for (int r = 0; r < 8; ++r) {
      const int64_t yy = int64_t(y) + r;
      uint8_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        const int64_t xx = int64_t(x) + 8 * j + i;
        // Positions outside the bitmap leave their bit clear.
        if (yy < 0 || yy >= w->height || xx < 0 || xx >= row_len) continue;
        if (w->row(int32_t(yy))[xx] != k) bits |= uint8_t(0x80 >> i);
      }
      p[size_t(j)][size_t(r)] = bits;
    }
  }
  return 1;
}

int SetCopyPat(Runtime& rt, int32_t window, int32_t colour, int32_t n, int32_t x, int32_t y) {
  // Uses the same strip layout as GetCopyPat; parts outside the bitmap are skipped.
  GraphicWindow* w = find_window(rt.gfx, window);
  if (!w || n < kFirstCopyPattern || n > kLastCopyPattern) return 0;
  const int64_t row_len = int64_t(w->width) * bytes_per_pixel(*w);
  const uint8_t c = uint8_t(colour);
  const CopyPattern& p = rt.gfx.pix.copy_patterns[size_t(n - kFirstCopyPattern)];
  for (int j = 0; j < 8; ++j) {
    for (int r = 0; r < 8; ++r) {
      const int64_t yy = int64_t(y) + r;
      if (yy < 0 || yy >= w->height) continue;
      uint8_t* row = w->row(int32_t(yy));
      for (int i = 0; i < 8; ++i) {
        const int64_t xx = int64_t(x) + 8 * j + i;
        if (xx < 0 || xx >= row_len) continue;
        row[xx] = uint8_t(row[xx] + c + ((p[size_t(j)][size_t(r)] >> (7 - i)) & 1));
      }
    }
  }
  const ClipPlace place{w, x, y};
  const ClipArea a = clip_area(64, 8, {&place, 1});
  if (!a.empty()) copy_to_host_window(rt, window, PixRect{x + a.i0, y + a.j0, a.w, a.h});
  return 1;
}

// Replaces pattern 2 only. Two values make a cell, four rows each, with the upper row in the low
// byte: 0x00000018 and 0x18000000 give the first built-in cell, 0x18 in its top and bottom rows.
void set_copy_pattern_values(Graphics& g, std::span<const int32_t, 16> values) {
  CopyPattern& p = g.pix.copy_patterns[0];
  for (size_t j = 0; j < 8; ++j) {
    const uint32_t top = uint32_t(values[2 * j]), bottom = uint32_t(values[2 * j + 1]);
    for (size_t r = 0; r < 4; ++r) {
      p[j][r] = uint8_t(top >> (8 * r));
      p[j][r + 4] = uint8_t(bottom >> (8 * r));
    }
  }
}

// Drops running dissolves without finishing them; the next step then reports that none is running.
// use_mmx keeps its value.
void reset_pixel_state(Graphics& g) {
  g.pix.copy_patterns = builtin_copy_patterns();
  g.pix.dissolve_fill = Dissolve{};
  g.pix.dissolve_copy = Dissolve{};
  g.pix.line_list.fill(0);
  g.pix.line_count = 0;
}

}  // namespace nuvra
