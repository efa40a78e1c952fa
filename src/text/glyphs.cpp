#include "text/glyphs.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"

#include <algorithm>
#include <cstring>

namespace nuvra {
namespace {

bool smooth_mode(const Runtime& rt) { return rt.text.smooth != 0; }

host::MonoBitmap kanji_bitmap(Runtime& rt) {
  KanjiWindow& k = rt.gfx.kanji;
  if (!k.exists()) return {};
  return host::MonoBitmap{k.bits.data(), k.row_bytes, k.width, k.height};
}

// The lead bytes the external-character scan knows.
bool sheet_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xF1); }

void set_kanji_bit(KanjiWindow& k, int32_t x, int32_t y, bool on) {
  if (x < 0 || y < 0 || x >= k.width || y >= k.height) return;
  uint8_t& b = k.bits[size_t(y) * size_t(k.row_bytes) + size_t(x >> 3)];
  const uint8_t m = uint8_t(0x80 >> (x & 7));
  b = on ? uint8_t(b | m) : uint8_t(b & ~m);
}

// Widens every row of the rectangle (0, 0, w, h) by `by` pixels to the
// right: the columns just right of it are cleared, then each row is OR-ed
// with itself shifted by 1 .. by pixels.
void dilate_right(KanjiWindow& k, int32_t w, int32_t h, int32_t by) {
  if (!k.exists() || w <= 0 || h <= 0) return;
  host::MonoBitmap t{k.bits.data(), k.row_bytes, k.width, k.height};
  host::clear_mono_rect(t, w, 0, by, h);
  const int32_t cols = std::min(k.width, w + by);
  const int32_t bytes = (cols + 7) / 8;
  const int32_t rows = std::min(k.height, h);
  const uint8_t last_mask = uint8_t(0xFF << ((8 - (cols & 7)) & 7));
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = k.bits.data() + size_t(y) * size_t(k.row_bytes);
    // From the right, so that each byte still sees its left neighbour unchanged.
    for (int32_t i = bytes - 1; i >= 0; --i) {
      const uint16_t pair = uint16_t((i > 0 ? row[i - 1] : 0) << 8 | row[i]);
      uint8_t add = 0;
      for (int32_t s = 1; s <= by; ++s) add |= uint8_t(pair >> s);
      uint8_t v = uint8_t(row[i] | add);
      if (i == bytes - 1) v = uint8_t((v & last_mask) | (row[i] & ~last_mask));
      row[i] = v;
    }
  }
}

// The rectangle of the kanji window that holds ink of the last rendering;
// cleared before the next one, so that a character never carries pixels of
// an earlier, larger one into its cell.
void clear_last_rendering(Runtime& rt) {
  Text& t = rt.text;
  if (t.kanji_dirty_w > 0 && t.kanji_dirty_h > 0)
    host::clear_mono_rect(kanji_bitmap(rt), 0, 0, t.kanji_dirty_w, t.kanji_dirty_h);
  t.kanji_dirty_w = t.kanji_dirty_h = 0;
}

// The smooth table of a colour with the current weights: each channel
// becomes t + (w x (d - t)) / 256, t the colour's channel, d the pixel's,
// w the pattern's weight kept in 0..255.
const SmoothTable& smooth_table(Runtime& rt, const PaletteEntry& pe) {
  Text& t = rt.text;
  for (const SmoothTable& s : t.smooth_tables)
    if (s.valid && s.blue == pe.blue && s.green == pe.green && s.red == pe.red && s.weights == t.blend_weights)
      return s;
  SmoothTable& s = t.smooth_tables[size_t(t.next_smooth_table)];
  t.next_smooth_table = 1 - t.next_smooth_table;
  s.valid = true;
  s.blue = pe.blue, s.green = pe.green, s.red = pe.red;
  s.weights = t.blend_weights;
  const int32_t tc[3] = {pe.blue, pe.green, pe.red};
  for (int p = 0; p < 16; ++p) {
    const int32_t wt = std::clamp(t.blend_weights[size_t(p)] / 512, 0, 255);
    for (int c = 0; c < 3; ++c)
      for (int32_t d = 0; d < 256; ++d) s.out[p][c][d] = uint8_t(tc[c] + (wt * (d - tc[c])) / 256);
  }
  return s;
}

void copy_gaiji_cell(Runtime& rt, int cell, int32_t x, int32_t y) {
  KanjiWindow& k = rt.gfx.kanji;
  const auto& rows = rt.text.gaiji.cells[size_t(cell)];
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i) set_kanji_bit(k, x + i, y + j, (rows[size_t(j)] >> (15 - i)) & 1);
}

}  // namespace

size_t char_bytes(std::string_view text, size_t p) {
  if (p >= text.size() || text[p] == '\0') return 0;
  if (sjis::is_lead(uint8_t(text[p])) && p + 1 < text.size() && text[p + 1] != '\0') return 2;
  return 1;
}

CharCell measure_char(Runtime& rt, std::string_view text, size_t p) {
  CharCell c;
  c.n = char_bytes(text, p);
  if (c.n == 0) return c;
  host::Fonts* f = rt.host.fonts();
  host::TextExtent e = f ? f->measure_sjis(rt.text.font.id, text.substr(p, c.n), 0) : host::TextExtent{};
  if (smooth_mode(rt)) {
    e.width >>= 1;
    e.height >>= 1;
  }
  const IntVars& v = rt.vm.vars;
  c.w = e.width + v.get(sysvar::kCellExtraWidth);
  c.h = e.height + v.get(sysvar::kCellExtraHeight);
  const int32_t deco = v.get(sysvar::kTextDecoration);
  if (!(deco & 8)) {
    switch (deco & 3) {
      case 1: c.w += 1; break;
      case 2: c.w += 1, c.h += 1; break;
      case 3: c.w += 2, c.h += 1; break;
      default: break;
    }
  }
  return c;
}

host::TextExtent render_glyph(Runtime& rt, std::string_view bytes, int32_t spacing, bool bold) {
  Text& t = rt.text;
  host::Fonts* fonts = rt.host.fonts();
  const bool smooth = smooth_mode(rt);
  const int32_t sp = smooth ? spacing * 2 : spacing;
  const host::MonoBitmap target = kanji_bitmap(rt);
  const host::FontId font = t.font.id;
  const bool vertical = t.vertical != 0;
  clear_last_rendering(rt);

  auto draw = [&](std::string_view run, int32_t x, int32_t y) -> host::TextExtent {
    return fonts ? fonts->draw_sjis(font, run, sp, target, x, y, true) : host::TextExtent{};
  };
  int32_t ew = 0, eh = 0;  // the extent at the rendered size
  int32_t pen = 0;          // along x (horizontal) or y (vertical)
  // An ordinary run at the pen.
  auto run = [&](std::string_view r) {
    if (r.empty()) return;
    if (!vertical) {
      const host::TextExtent e = draw(r, pen, 0);
      pen += e.width;
      eh = std::max(eh, e.height);
      return;
    }
    for (size_t i = 0; i < r.size();) {
      const size_t n = (sjis::is_lead(uint8_t(r[i])) && i + 1 < r.size()) ? 2 : 1;
      const host::TextExtent e = draw(r.substr(i, n), 0, pen);
      ew = std::max(ew, e.width);
      pen += e.height + sp;
      i += n;
    }
  };

  if (!t.gaiji.loaded) {
    run(bytes);
  } else {
    static const std::string kWideSpace = sjis::lit("　");
    size_t start = 0;
    for (size_t i = 0; i < bytes.size();) {
      const uint8_t b = uint8_t(bytes[i]);
      if (!sheet_lead(b) || i + 1 >= bytes.size()) {
        ++i;
        continue;
      }
      if (b == 0xEB || b == 0xEC) {
        run(bytes.substr(start, i - start));
        const host::TextExtent e = draw(kWideSpace, vertical ? 0 : pen, vertical ? pen : 0);
        const int cell = gaiji_cell(uint32_t(b) << 8 | uint8_t(bytes[i + 1]));
        // A code outside the sheet's 188 stays a blank full-width cell.
        if (cell >= 0 && e.width >= 16 && e.height >= 16) {
          const int32_t cx = (e.width - 16) / 2, cy = (e.height - 16) / 2;
          copy_gaiji_cell(rt, cell, vertical ? cx : pen + cx, vertical ? pen + cy : cy);
        }
        if (vertical) {
          ew = std::max(ew, e.width);
          pen += e.height + sp;
        } else {
          pen += e.width;
          eh = std::max(eh, e.height);
        }
        i += 2;
        start = i;
        continue;
      }
      i += 2;
    }
    run(bytes.substr(start));
  }
  if (vertical)
    eh = pen;
  else
    ew = pen;

  const int32_t widen = bold ? (smooth ? 3 : 1) : 0;
  if (bold) dilate_right(rt.gfx.kanji, ew, eh, widen);
  t.kanji_dirty_w = std::max(0, ew + widen);
  t.kanji_dirty_h = std::max(0, eh);
  if (smooth) {
    ew >>= 1;
    eh >>= 1;
  }
  return host::TextExtent{ew, eh};
}

void colour_mask(Runtime& rt, int32_t window, int32_t colour, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  GraphicWindow* win = find_window(rt.gfx, window);
  const KanjiWindow& k = rt.gfx.kanji;
  if (!win || !k.exists() || w <= 0 || h <= 0) return;
  const bool smooth = smooth_mode(rt);
  const int32_t scale = smooth ? 2 : 1;
  // Target pixels (i, j) that lie in the window and read samples inside the kanji window.
  const int32_t i0 = std::max(0, -x0), j0 = std::max(0, -y0);
  const int32_t i1 = int32_t(std::min<int64_t>({int64_t(w), int64_t(win->width) - x0, (int64_t(k.width) + scale - 1) / scale}));
  const int32_t j1 = int32_t(std::min<int64_t>({int64_t(h), int64_t(win->height) - y0, (int64_t(k.height) + scale - 1) / scale}));
  if (i0 >= i1 || j0 >= j1) return;
  const uint8_t index = uint8_t(colour);
  const PaletteEntry& pe = rt.gfx.base_palette[index];
  const bool deep = win->color == 24;

  if (!smooth) {
    const int32_t b0 = i0 >> 3, b1 = (i1 - 1) >> 3;
    const uint8_t first_mask = uint8_t(0xFF >> (i0 & 7));
    const uint8_t last_mask = uint8_t(0xFF << (7 - ((i1 - 1) & 7)));
    for (int32_t j = j0; j < j1; ++j) {
      const uint8_t* krow = k.bits.data() + size_t(j) * size_t(k.row_bytes);
      uint8_t* drow = win->row(y0 + j) + (deep ? size_t(x0) * 3 : size_t(x0));
      for (int32_t bi = b0; bi <= b1; ++bi) {
        uint32_t bits = krow[bi];
        if (bi == b0) bits &= first_mask;
        if (bi == b1) bits &= last_mask;
        while (bits) {
          const int bit = __builtin_clz(bits) - 24;
          bits &= ~(0x80u >> bit);
          const size_t i = size_t(bi) * 8 + size_t(bit);
          if (deep) {
            uint8_t* p = drow + i * 3;
            p[0] = pe.blue, p[1] = pe.green, p[2] = pe.red;
          } else {
            drow[i] = index;
          }
        }
      }
    }
    return;
  }

  // Smooth: target pixel i takes sample columns 2i and 2i + 1 of sample
  // rows 2j and 2j + 1; one byte of each sample row covers four pixels.
  const SmoothTable& table = smooth_table(rt, pe);
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t sy = 2 * j;
    const uint8_t* top = k.bits.data() + size_t(sy) * size_t(k.row_bytes);
    const uint8_t* bottom = sy + 1 < k.height ? top + k.row_bytes : nullptr;
    uint8_t* drow = win->row(y0 + j);
    for (int32_t i = i0; i < i1;) {
      const int32_t bx = i >> 2;
      const uint32_t tb = top[bx], bb = bottom ? bottom[bx] : 0;
      if ((tb | bb) == 0) {
        i = (bx + 1) * 4;
        continue;
      }
      const int32_t end = std::min(i1, (bx + 1) * 4);
      for (; i < end; ++i) {
        const int shift = 6 - 2 * (i & 3);
        const int pattern = int((tb >> (shift + 1)) & 1) | int((tb >> shift) & 1) << 1 |
                            int((bb >> (shift + 1)) & 1) << 2 | int((bb >> shift) & 1) << 3;
        if (pattern == 0) continue;
        const int32_t x = x0 + i;
        if (!deep) {
          if (pattern & 1) drow[x] = index;
          continue;
        }
        uint8_t* p = drow + size_t(x) * 3;
        for (int c = 0; c < 3; ++c) p[c] = table.out[pattern][c][p[c]];
      }
    }
  }
}

size_t draw_char(Runtime& rt, int32_t window, std::string_view text, size_t p, int32_t x, int32_t y, int show) {
  const size_t n = char_bytes(text, p);
  if (n == 0) return 0;
  const IntVars& v = rt.vm.vars;
  const int32_t extra_w = v.get(sysvar::kCellExtraWidth), extra_h = v.get(sysvar::kCellExtraHeight);
  const int32_t deco = v.get(sysvar::kTextDecoration);
  const int style = deco & 3;
  const host::TextExtent g = render_glyph(rt, text.substr(p, n), 0, (style & 1) != 0);
  int32_t x0, y0 = y + (extra_h >> 1);
  if (rt.text.vertical)
    x0 = x - g.width - (extra_w >> 1);
  else
    x0 = x + (extra_w >> 1);
  const int32_t W = g.width + extra_w, H = g.height + extra_h;

  int32_t cw = W, ch = H, tw = W, th = H, sw = 0, sh = 0;
  if (!(deco & 8)) {
    switch (style) {
      case 1: cw = tw = W + 1; break;
      case 2: cw = W + 1, ch = H + 1, sw = W, sh = H; break;
      case 3: cw = W + 2, ch = H + 1, sw = tw = W + 1, sh = H; break;
      default: break;
    }
  } else if (style >= 2) {
    sw = W - 1, sh = H - 1;
  }
  if (deco & 4) fill_rect(rt, 0, v.get(sysvar::kCellBackground), false, window, x0, y0, cw, ch, true);
  if (sw > 0 && sh > 0) colour_mask(rt, window, v.get(sysvar::kShadowColour), x0 + 1, y0 + 1, sw, sh);
  colour_mask(rt, window, v.get(sysvar::kTextColour), x0, y0, tw, th);
  if (show == 1) {
    const GraphicWindow* win = graphic_window(rt, window);
    if (win && win->type == 1) update_window_rect(rt, window, x0, y0, cw, ch);
  }
  return n;
}

void clear_kanji_window(Runtime& rt) {
  KanjiWindow& k = rt.gfx.kanji;
  std::fill(k.bits.begin(), k.bits.end(), uint8_t(0));
  rt.text.kanji_dirty_w = rt.text.kanji_dirty_h = 0;
}

int gaiji_cell(uint32_t code) {
  if (code >= 0xEB9F && code <= 0xEBFC) return int(code - 0xEB9F);
  if (code >= 0xEC40 && code <= 0xEC7E) return int(code - 0xEC40) + 94;
  if (code >= 0xEC80 && code <= 0xEC9E) return int(code - 0xEC80) + 157;
  return -1;
}

void load_gaiji(Runtime& rt, int32_t window) {
  GaijiBitmap& g = rt.text.gaiji;
  g = GaijiBitmap{};
  g.loaded = true;
  // A window without a picture gives a blank sheet.
  const GraphicWindow* win = find_window(rt.gfx, window);
  if (!win) return;
  const int32_t bpp = win->color == 24 ? 3 : 1;
  int32_t sx = 0, sy = 0;
  for (int cell = 0; cell < kGaijiCells; ++cell) {
    for (int32_t j = 0; j < 16; ++j) {
      uint16_t row = 0;
      const int32_t y = sy + j;
      if (y < win->height) {
        const uint8_t* src = win->row(y);
        for (int32_t i = 0; i < 16; ++i) {
          const int32_t x = sx + i;
          if (x >= win->width) break;
          const uint8_t* px = src + size_t(x) * size_t(bpp);
          const bool ink = bpp == 3 ? (px[0] | px[1] | px[2]) != 0 : px[0] != 0;
          if (ink) row = uint16_t(row | (0x8000 >> i));
        }
      }
      g.cells[size_t(cell)][size_t(j)] = row;
    }
    if (sx + 16 < win->width) {
      sx += 16;
    } else {
      sx = 0;
      sy += 16;
    }
  }
}

}  // namespace nuvra
