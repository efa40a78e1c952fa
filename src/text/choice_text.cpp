#include "text/choice_text.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "vm/vm_state.h"

#include <algorithm>

namespace nuvra {
namespace {

// --- Stand-in text renderer ---------------------------------------------------
// Until the message renderer is part of this code base, choice texts are
// drawn with blocks: every character is a cell of 8 x 16 (one byte) or
// 16 x 16 (two bytes) whose ink is the cell less a one-pixel border at the
// sides and two at top and bottom. The rules around it (spacing, decoration,
// placement) are the real ones.
namespace standin {

constexpr int32_t kHeight = 16;

int32_t char_width(size_t bytes) { return bytes == 2 ? 16 : 8; }

size_t char_bytes(std::string_view t, size_t p) {
  if (p >= t.size() || t[p] == '\0') return 0;
  return (sjis::is_lead(uint8_t(t[p])) && p + 1 < t.size() && t[p + 1] != '\0') ? 2 : 1;
}

TextSize extent(std::string_view t) {
  TextSize s;
  for (size_t p = 0, n; (n = char_bytes(t, p)) != 0; p += n) s.w += char_width(n);
  if (s.w > 0) s.h = kHeight;
  return s;
}

void set_bit(KanjiWindow& k, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= k.width || y >= k.height) return;
  k.bits[size_t(y) * size_t(k.row_bytes) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
}

bool bit(const KanjiWindow& k, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= k.width || y >= k.height) return false;
  return (k.bits[size_t(y) * size_t(k.row_bytes) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

// The run into the kanji window at its origin, `spacing` after every
// character, stacked downwards in vertical writing; bold widens the ink one
// pixel to the right.
TextSize render(Runtime& rt, std::string_view t, int32_t spacing, bool bold, bool vertical) {
  KanjiWindow& k = rt.gfx.kanji;
  std::fill(k.bits.begin(), k.bits.end(), uint8_t(0));
  TextSize e;
  int32_t pen = 0;
  for (size_t p = 0, n; (n = char_bytes(t, p)) != 0; p += n) {
    const int32_t cw = char_width(n);
    const int32_t ox = vertical ? 0 : pen, oy = vertical ? pen : 0;
    for (int32_t y = 2; y < kHeight - 2; ++y)
      for (int32_t x = 1; x < cw - 1; ++x) set_bit(k, ox + x, oy + y);
    if (vertical) {
      e.w = std::max(e.w, cw);
      pen += kHeight + spacing;
    } else {
      e.h = kHeight;
      pen += cw + spacing;
    }
  }
  if (vertical)
    e.h = pen;
  else
    e.w = pen;
  if (bold)
    for (int32_t y = 0; y < e.h; ++y)
      for (int32_t x = e.w; x > 0; --x)
        if (bit(k, x - 1, y)) set_bit(k, x, y);
  return e;
}

// The set pixels of the kanji window's (0, 0, w, h) in a palette colour.
void colour(Runtime& rt, int32_t window, int32_t colour, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  GraphicWindow* win = find_window(rt.gfx, window);
  const KanjiWindow& k = rt.gfx.kanji;
  if (!win || !k.exists()) return;
  const uint32_t v = fill_pixel_value(rt.gfx, *win, colour, false);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = x0 + i, y = y0 + j;
      if (!bit(k, i, j) || x < 0 || y < 0 || x >= win->width || y >= win->height) continue;
      fill_pixels(*win, x, y, 1, 1, v);
    }
}

}  // namespace standin

int32_t var(Runtime& rt, int i) { return rt.vm.vars.get(i); }

// Characters of a text: a double-byte character counts once.
int32_t count_chars(std::string_view t) {
  int32_t n = 0;
  for (size_t p = 0, b; (b = standin::char_bytes(t, p)) != 0; p += b) ++n;
  return n;
}

}  // namespace

bool choice_vertical_writing(Runtime&) { return false; }

TextSize measure_string(Runtime& rt, std::string_view text) {
  const int32_t n = count_chars(text);
  const int32_t ew = var(rt, sysvar::kCellExtraWidth), eh = var(rt, sysvar::kCellExtraHeight);
  const int32_t deco = var(rt, sysvar::kTextDecoration);
  const int32_t style = deco & 3;
  const bool keep_inside = (deco & 8) != 0;
  TextSize s;
  if (!choice_vertical_writing(rt)) {
    s = standin::extent(text);
    s.w += n * ew;
    s.h += eh;
    if (!keep_inside) {
      if (style == 1) s.w += n;
      if (style == 2) s.w += n, s.h += 1;
      if (style == 3) s.w += 2 * n, s.h += 1;
    }
    return s;
  }
  for (size_t p = 0, b; (b = standin::char_bytes(text, p)) != 0; p += b) {
    const TextSize c = standin::extent(text.substr(p, b));
    s.w = std::max(s.w, c.w);
    s.h += c.h;
  }
  s.w += ew;
  s.h += n * eh;
  if (!keep_inside) {
    if (style == 1) s.h += n;
    if (style == 2) s.w += 1, s.h += n;
    if (style == 3) s.w += 2, s.h += n;
  }
  return s;
}

void draw_string(Runtime& rt, int32_t window, std::string_view text, int32_t x, int32_t y) {
  const int32_t ew = var(rt, sysvar::kCellExtraWidth), eh = var(rt, sysvar::kCellExtraHeight);
  const int32_t deco = var(rt, sysvar::kTextDecoration);
  const int32_t style = deco & 3;
  const bool keep_inside = (deco & 8) != 0;
  static constexpr int32_t kGrowth[4] = {0, 1, 1, 2};
  const int32_t spacing = ew + (keep_inside ? 0 : kGrowth[style]);
  const int32_t x0 = x + (ew >> 1), y0 = y + (eh >> 1);
  const TextSize e = standin::render(rt, text, spacing, (style & 1) != 0, choice_vertical_writing(rt));
  const int32_t W = e.w, H = e.h;

  // Cell, shadow and text sizes by style; the shadow sits one pixel down
  // and right.
  TextSize cell{W, H}, shadow{0, 0}, ink{W, H};
  if (!keep_inside) {
    switch (style) {
      case 1: cell = {W + 1, H}, ink = {W + 1, H}; break;
      case 2: cell = {W + 1, H + 1}, shadow = {W, H}; break;
      case 3: cell = {W + 2, H + 1}, shadow = {W + 1, H}, ink = {W + 1, H}; break;
      default: break;
    }
  } else if (style >= 2) {
    shadow = {W - 1, H - 1};
  }
  if (deco & 4) fill_rect(rt, 0, var(rt, sysvar::kCellBackground), false, window, x0, y0, cell.w, cell.h, true);
  if (shadow.w > 0 && shadow.h > 0)
    standin::colour(rt, window, var(rt, sysvar::kShadowColour), x0 + 1, y0 + 1, shadow.w, shadow.h);
  standin::colour(rt, window, var(rt, sysvar::kTextColour), x0, y0, ink.w, ink.h);
  show_updated_rect(rt, window, PixRect{x0, y0, cell.w, cell.h});
}

}  // namespace nuvra
