#include "text/glyphs.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#define NUVRA_SMOOTH_SSSE3 1
#endif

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

// Clears the pixels 0 .. w - 1 of a kanji window row (whole 32-bit words,
// w >= 1): up to 64 or 32 pixels as one word, which the glyph drawn next
// reads back as one word, longer rows without a partial word.
inline void clear_row_start(uint8_t* row, int32_t row_bytes, int32_t w) {
  constexpr bool little = std::endian::native == std::endian::little;
  if (w <= 64 && row_bytes >= 8) {
    uint64_t v;
    std::memcpy(&v, row, 8);
    const uint64_t clear = w == 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> w);  // the first w pixels, as read
    v &= little ? ~__builtin_bswap64(clear) : ~clear;
    std::memcpy(row, &v, 8);
  } else if (w <= 32) {
    uint32_t v;
    std::memcpy(&v, row, 4);
    const uint32_t clear = w == 32 ? ~uint32_t(0) : ~(~uint32_t(0) >> w);
    v &= little ? ~__builtin_bswap32(clear) : ~clear;
    std::memcpy(row, &v, 4);
  } else {
    std::memset(row, 0, size_t(w >> 3));
    if (w & 7) row[w >> 3] &= uint8_t(0xFF >> (w & 7));
  }
}

// Clears the two rectangles (0, 0, aw, ah) and (0, 0, bw, bh) of the
// kanji window (an empty one clears nothing), clipped to it.
void clear_from_origin(KanjiWindow& k, int32_t aw, int32_t ah, int32_t bw, int32_t bh) {
  if (!k.exists()) return;
  if (aw <= 0 || ah <= 0) aw = ah = 0;
  if (bw <= 0 || bh <= 0) bw = bh = 0;
  const int32_t rows = std::min(std::max(ah, bh), k.height);
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t w = std::min(std::max(y < ah ? aw : 0, y < bh ? bw : 0), k.width);
    clear_row_start(k.bits.data() + size_t(y) * size_t(k.row_bytes), k.row_bytes, w);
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

// A sample pair as read from a row (left sample in bit 1) to its two bits
// of a coverage pattern (left sample in bit 0).
constexpr int kPairPattern[4] = {0, 2, 1, 3};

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
  for (int q = 0; q < 16; ++q) {
    const int p = kPairPattern[q & 3] | kPairPattern[q >> 2] << 2;
    const int32_t wt = std::clamp(t.blend_weights[size_t(p)] / 512, 0, 255);
    for (int c = 0; c < 3; ++c)
      for (int32_t d = 0; d < 256; ++d)
        s.out[q][c][d] = p == 0 ? uint8_t(d) : uint8_t(tc[c] + (wt * (d - tc[c])) / 256);
  }
  return s;
}

// The sixteen sample pairs of a row word (pair k from the top bit) in the
// low halves of the sixteen nibbles of a 64-bit word (pair k in nibble
// 15 - k from the bottom).
inline uint64_t pairs_to_nibbles(uint32_t v) {
  uint64_t x = v;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  return x;
}

void copy_gaiji_cell(Runtime& rt, int cell, int32_t x, int32_t y) {
  KanjiWindow& k = rt.gfx.kanji;
  const auto& rows = rt.text.gaiji.cells[size_t(cell)];
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i) set_kanji_bit(k, x + i, y + j, (rows[size_t(j)] >> (15 - i)) & 1);
}

// Per mask byte (leftmost pixel in the top bit), the bytes of eight
// pixels as machine words: 0xFF under a set bit, 0 under a clear one; one
// word for 8-bit pixels, three for 24-bit ones.
struct Spread {
  uint64_t flat[256];
  uint64_t deep[256][3];
};

const Spread& spread_table() {
  static const Spread table = [] {
    Spread t{};
    for (int m = 0; m < 256; ++m) {
      uint8_t flat[8] = {}, deep[24] = {};
      for (int px = 0; px < 8; ++px)
        if (m & (0x80 >> px)) {
          flat[px] = 0xFF;
          deep[3 * px] = deep[3 * px + 1] = deep[3 * px + 2] = 0xFF;
        }
      std::memcpy(&t.flat[m], flat, 8);
      std::memcpy(t.deep[m], deep, 24);
    }
    return t;
  }();
  return table;
}

// A colour repeated over eight pixels, as the words of Spread.
struct Fill {
  uint64_t word[3] = {};
  explicit Fill(uint8_t index) { std::memset(word, index, 8); }
  Fill(uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t b[24];
    for (int px = 0; px < 8; ++px) b[3 * px] = blue, b[3 * px + 1] = green, b[3 * px + 2] = red;
    std::memcpy(word, b, 24);
  }
};

// The eight bytes at p take `fill` under the set bytes of `mask`.
inline void merge_word(uint8_t* p, uint64_t mask, uint64_t fill) {
  uint64_t d;
  std::memcpy(&d, p, 8);
  d = (d & ~mask) | (fill & mask);
  std::memcpy(p, &d, 8);
}

inline uint32_t load_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

#ifdef NUVRA_SMOOTH_SSSE3
// Sixteen 24-bit pixels at p through the smooth rule at once. `blocks` as
// pairs_to_nibbles gives them; `weights` holds the weight of every block
// (0..255, the block without samples aside); `bgr` the colour's blue,
// green and red in its low three bytes.
__attribute__((target("ssse3"))) void smooth16_ssse3(uint8_t* p, uint64_t blocks, const uint8_t (&weights)[16],
                                                     uint32_t bgr) {
  const __m128i nibbles = _mm_set_epi64x(0, int64_t(blocks));
  const __m128i low = _mm_set1_epi8(0x0F);
  // Nibble m into byte m, then reversed: byte i is pixel i's block.
  const __m128i spread = _mm_unpacklo_epi8(_mm_and_si128(nibbles, low), _mm_and_si128(_mm_srli_epi64(nibbles, 4), low));
  const __m128i block = _mm_shuffle_epi8(spread, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  const __m128i weight = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)), block);
  const __m128i empty = _mm_cmpeq_epi8(block, _mm_setzero_si128());
  // Each pixel's value for its three channel bytes.
  const __m128i by_channel[3] = {_mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
                                 _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
                                 _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15)};
  // The colour over sixteen pixels, in the three phases of a 16-byte vector.
  const __m128i packed = _mm_cvtsi32_si128(int32_t(bgr));
  const __m128i colour[3] = {
      _mm_shuffle_epi8(packed, _mm_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0)),
      _mm_shuffle_epi8(packed, _mm_setr_epi8(1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1)),
      _mm_shuffle_epi8(packed, _mm_setr_epi8(2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2))};
  const __m128i zero = _mm_setzero_si128();
  for (int v = 0; v < 3; ++v) {
    __m128i* at = reinterpret_cast<__m128i*>(p + 16 * v);
    const __m128i d = _mm_loadu_si128(at);
    const __m128i t = colour[v];
    const __m128i w = _mm_shuffle_epi8(weight, by_channel[v]);
    const __m128i keep = _mm_shuffle_epi8(empty, by_channel[v]);
    // t + (w x (d - t)) / 256, truncating toward zero: the step
    // (w x |d - t|) >> 8 taken from t toward d.
    const __m128i hi = _mm_max_epu8(d, t), lo = _mm_min_epu8(d, t);
    const __m128i up = _mm_cmpeq_epi8(hi, d);
    const __m128i gap = _mm_sub_epi8(hi, lo);
    const __m128i step_lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(gap, zero), _mm_unpacklo_epi8(w, zero)), 8);
    const __m128i step_hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(gap, zero), _mm_unpackhi_epi8(w, zero)), 8);
    const __m128i step = _mm_packus_epi16(step_lo, step_hi);
    const __m128i blended =
        _mm_or_si128(_mm_and_si128(up, _mm_add_epi8(t, step)), _mm_andnot_si128(up, _mm_sub_epi8(t, step)));
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended)));
  }
}

bool has_ssse3() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return yes;
}
#endif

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
  if (t.gaiji.loaded || vertical) clear_last_rendering(rt);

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

  if (!t.gaiji.loaded && !vertical) {
    // One run at the origin: the last rendering and the run's box (which
    // an opaque drawing would clear) are cleared together, then the run
    // is drawn over them.
    const bool ink = fonts && !bytes.empty();
    const host::TextExtent box = ink ? fonts->measure_sjis(font, bytes, sp) : host::TextExtent{};
    clear_from_origin(rt.gfx.kanji, t.kanji_dirty_w, t.kanji_dirty_h, box.width, box.height);
    t.kanji_dirty_w = t.kanji_dirty_h = 0;
    if (ink) {
      const host::TextExtent e = fonts->draw_sjis(font, bytes, sp, target, 0, 0, false);
      pen = e.width;
      eh = e.height;
    }
  } else if (!t.gaiji.loaded) {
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
    const size_t bpp = deep ? 3 : 1;
    const Fill fill = deep ? Fill(pe.blue, pe.green, pe.red) : Fill(index);
    const Spread& spread = spread_table();
    for (int32_t j = j0; j < j1; ++j) {
      const uint8_t* krow = k.bits.data() + size_t(j) * size_t(k.row_bytes);
      uint8_t* row = win->row(y0 + j);
      for (int32_t bi = b0; bi <= b1; ++bi) {
        uint32_t bits = krow[bi];
        if (bi == b0) bits &= first_mask;
        if (bi == b1) bits &= last_mask;
        if (!bits) continue;
        // The eight pixels of this byte at once where all of them lie in
        // the row; pixels of clear bits are written back unchanged.
        const int64_t px = int64_t(x0) + int64_t(bi) * 8;
        if (px >= 0 && (px + 8) * int64_t(bpp) <= int64_t(win->row_bytes)) {
          uint8_t* p = row + size_t(px) * bpp;
          if (deep) {
            for (int q = 0; q < 3; ++q) merge_word(p + 8 * q, spread.deep[bits][q], fill.word[q]);
          } else {
            merge_word(p, spread.flat[bits], fill.word[0]);
          }
          continue;
        }
        while (bits) {
          const int bit = __builtin_clz(bits) - 24;
          bits &= ~(0x80u >> bit);
          uint8_t* p = row + size_t(px + bit) * bpp;
          if (deep) {
            p[0] = pe.blue, p[1] = pe.green, p[2] = pe.red;
          } else {
            p[0] = index;
          }
        }
      }
    }
    return;
  }

  // Smooth: target pixel i takes sample columns 2i and 2i + 1 of sample
  // rows 2j and 2j + 1. Sixteen pixels are read as one 32-bit word of each
  // sample row (rows are whole words long); sample pair k of a word,
  // counted from its top bit, is pixel k. The colour table is made only
  // when pixels go through it.
  const SmoothTable* table = nullptr;
#ifdef NUVRA_SMOOTH_SSSE3
  const bool vector = deep && has_ssse3();
  uint8_t weights[16] = {};
  const uint32_t bgr = uint32_t(pe.blue) | uint32_t(pe.green) << 8 | uint32_t(pe.red) << 16;
  if (vector)
    for (int q = 0; q < 16; ++q) {
      const int p = kPairPattern[q & 3] | kPairPattern[q >> 2] << 2;
      // w / 512 kept in 0..255.
      weights[q] = uint8_t(std::clamp(rt.text.blend_weights[size_t(p)], 0, 255 * 512 + 511) >> 9);
    }
#endif
  if (deep) {
    // The rows of a cell lie far apart in a large window: their first and
    // last pixels are asked for at once, not one row after the other.
    for (int32_t j = j0; j < j1; ++j) {
      const uint8_t* r = win->row(y0 + j);
      __builtin_prefetch(r + size_t(x0 + i0) * 3, 1);
      __builtin_prefetch(r + size_t(x0 + i1) * 3 - 1, 1);
    }
  }
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t sy = 2 * j;
    const uint8_t* top = k.bits.data() + size_t(sy) * size_t(k.row_bytes);
    const uint8_t* bottom = sy + 1 < k.height ? top + k.row_bytes : nullptr;
    uint8_t* drow = win->row(y0 + j);
    for (int32_t c = i0 >> 4; c <= (i1 - 1) >> 4; ++c) {
      const uint32_t t = load_be32(top + 4 * c), b = bottom ? load_be32(bottom + 4 * c) : 0;
      if ((t | b) == 0) continue;
      const int32_t first = std::max(i0 - 16 * c, 0), last = std::min(i1 - 16 * c, 16);
      const size_t x = size_t(x0 + 16 * c);
      if (!deep) {
        // The upper left sample decides.
        for (int32_t i = first; i < last; ++i)
          if ((t >> (31 - 2 * i)) & 1) drow[x + size_t(i)] = index;
        continue;
      }
      // Every pixel of the range through the table, without branches: a
      // block without samples maps each value to itself. The blocks of
      // the sixteen pixels, one a nibble, pixel 0 in the top one.
      const uint64_t blocks = pairs_to_nibbles(t) | pairs_to_nibbles(b) << 2;
      uint8_t* p = drow + x * 3;
      auto one = [&](int32_t i) {
        const auto& out = table->out[(blocks >> (60 - 4 * i)) & 15];
        uint8_t* q = p + 3 * i;
        const uint8_t v0 = out[0][q[0]], v1 = out[1][q[1]], v2 = out[2][q[2]];
        q[0] = v0, q[1] = v1, q[2] = v2;
      };
      if (first == 0 && last == 16) {
#ifdef NUVRA_SMOOTH_SSSE3
        if (vector) {
          smooth16_ssse3(p, blocks, weights, bgr);
          continue;
        }
#endif
        if (!table) table = &smooth_table(rt, pe);
#pragma GCC unroll 16
        for (int32_t i = 0; i < 16; ++i) one(i);
      } else {
        if (!table) table = &smooth_table(rt, pe);
        for (int32_t i = first; i < last; ++i) one(i);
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
