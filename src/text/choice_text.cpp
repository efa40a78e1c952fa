/*
 * Measures and draws a choice's text as one run in the message font. Both steps read spacing and
 * decoration from the system variables at each call, so the sizes agree only while those stay
 * unchanged in between. Drawing goes through the kanji window: render_glyph leaves a one-bit mask
 * there, and colour_mask paints shadow and text from it onto the target window.
 */
#include "text/choice_text.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "text/glyphs.h"
#include "vm/vm_state.h"

#include <algorithm>

namespace nuvra {
namespace {

// The extent of a run in the message font with no spacing, halved in
// smooth mode.
TextSize extent(Runtime& rt, std::string_view t) {
  host::Fonts* f = rt.host.fonts();
  if (!f) return {};
  const host::TextExtent e = f->measure_sjis(rt.text.font.id, t, 0);
  TextSize s{e.width, e.height};
  if (rt.text.smooth != 0) {
    s.w >>= 1;
    s.h >>= 1;
  }
  return s;
}

int32_t var(Runtime& rt, int i) { return rt.vm.vars.get(i); }

// Characters of a text: a double-byte character counts once.
int32_t count_chars(std::string_view t) {
  // char_bytes gives 0 at a NUL as well as at the end, so nothing after a NUL is counted.
  int32_t n = 0;
  for (size_t p = 0, b; (b = char_bytes(t, p)) != 0; p += b) ++n;
  return n;
}

}  // namespace

bool choice_vertical_writing(Runtime& rt) { return rt.text.vertical != 0; }

TextSize measure_string(Runtime& rt, std::string_view text) {
  const int32_t n = count_chars(text);
  const int32_t ew = var(rt, sysvar::kCellExtraWidth), eh = var(rt, sysvar::kCellExtraHeight);
  const int32_t deco = var(rt, sysvar::kTextDecoration);
  const int32_t style = deco & 3;
  const bool keep_inside = (deco & 8) != 0;
  TextSize s;
  if (!choice_vertical_writing(rt)) {
    s = extent(rt, text);
    // Three characters of 16 x 16 with ew 2, eh 4 and style 3 give w = 48 + 6 + 6 = 60 and h = 16
    // + 4 + 1 = 21.
    s.w += n * ew;
    s.h += eh;
    if (!keep_inside) {
      if (style == 1) s.w += n;
      if (style == 2) s.w += n, s.h += 1;
      if (style == 3) s.w += 2 * n, s.h += 1;
    }
    return s;
  }
  // Written downwards, the widest character sets the width and the heights add up, so the
  // per-character growth goes to h.
  for (size_t p = 0, b; (b = char_bytes(text, p)) != 0; p += b) {
    const TextSize c = extent(rt, text.substr(p, b));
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
  // Bold and shadow widen each character by one pixel apiece, so their growth belongs in the
  // spacing.
  const int32_t spacing = ew + (keep_inside ? 0 : kGrowth[style]);
  const int32_t x0 = x + (ew >> 1), y0 = y + (eh >> 1);
  const host::TextExtent e = render_glyph(rt, text, spacing, (style & 1) != 0);
  const int32_t W = e.width, H = e.height;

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
    // Painted one pixel down and right, a shadow one pixel smaller still ends at the cell's edge.
    shadow = {W - 1, H - 1};
  }
  // The order matters: the shadow covers the background, and the text covers both.
  if (deco & 4) fill_rect(rt, 0, var(rt, sysvar::kCellBackground), false, window, x0, y0, cell.w, cell.h, true);
  if (shadow.w > 0 && shadow.h > 0)
    colour_mask(rt, window, var(rt, sysvar::kShadowColour), x0 + 1, y0 + 1, shadow.w, shadow.h);
  colour_mask(rt, window, var(rt, sysvar::kTextColour), x0, y0, ink.w, ink.h);
  show_updated_rect(rt, window, PixRect{x0, y0, cell.w, cell.h});
}

}  // namespace nuvra
