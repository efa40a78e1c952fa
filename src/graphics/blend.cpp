#include "graphics/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define NUVRA_HAVE_SSE2 1
#else
#define NUVRA_HAVE_SSE2 0
#endif

namespace nuvra {
namespace {

LevelTable build_level_table() {
  LevelTable t{};
  for (int l = 0; l < 256; ++l) {
    for (int v = 0; v < 256; ++v) {
      int r = l < 128 ? (v * l) >> 7 : v + (((255 - v) * (l - 128)) >> 7);
      if (l == 0) r = 0;
      if (l == 255) r = 255;
      t.at[l][v] = uint8_t(r);
    }
  }
  return t;
}

BlendTable build_blend_table() {
  BlendTable t{};
  for (int k = 0; k < 256; ++k) {
    for (int d = -256; d < 256; ++d) {
      int r;
      if (k == 255) {
        r = d;
      } else {
        const int m = (k * (d < 0 ? -d : d)) >> 8;
        r = d < 0 ? -m : m;
      }
      t.at[k][d + 256] = uint8_t(r);
    }
  }
  return t;
}

// The arithmetic forms of the two tables.
//
// Blend: with k' = k for k < 255 and k' = 256 for k = 255,
//   a + BlendTable[k][b - a] = b >= a ? a + ((k' * (b - a)) >> 8)
//                                     : a - ((k' * (a - b)) >> 8),
// which stays within [min(a, b), max(a, b)], so no wrap happens.
inline unsigned widen_alpha(unsigned k) { return k + ((k + 1) >> 8); }
inline uint8_t blend_arith(unsigned a, unsigned b, unsigned k1) {
  return b >= a ? uint8_t(a + ((k1 * (b - a)) >> 8)) : uint8_t(a - ((k1 * (a - b)) >> 8));
}

// Level: rows below 128 are (v * l) >> 7; rows 128..254 are
// v + (((v ^ 255) * (l - 128)) >> 7); row 255 is the brightening form with
// factor 128 (v + (255 - v) = 255). Row 0 is the darkening form with 0.
struct LevelCoef {
  uint8_t flip;  // 0xFF for the brightening rows
  uint8_t keep;  // mask of v added back: 0xFF for the brightening rows
  uint8_t k;     // 0..128
};
inline LevelCoef level_coef(uint8_t l) {
  if (l < 128) return {0, 0, l};
  if (l == 255) return {0xFF, 0xFF, 128};
  return {0xFF, 0xFF, uint8_t(l - 128)};
}
inline uint8_t level_arith(uint8_t v, LevelCoef c) {
  return uint8_t((v & c.keep) + ((unsigned(v ^ c.flip) * c.k) >> 7));
}

#if NUVRA_HAVE_SSE2
// Sixteen channel blends at once; klo and khi hold k' for the low and high
// eight bytes as 16-bit lanes.
inline __m128i blend16(__m128i a, __m128i b, __m128i klo, __m128i khi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i hi = _mm_max_epu8(a, b);
  const __m128i diff = _mm_sub_epi8(hi, _mm_min_epu8(a, b));
  const __m128i up = _mm_cmpeq_epi8(hi, b);  // b >= a
  const __m128i tlo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(diff, zero), klo), 8);
  const __m128i thi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(diff, zero), khi), 8);
  const __m128i t = _mm_packus_epi16(tlo, thi);
  return _mm_or_si128(_mm_and_si128(up, _mm_add_epi8(a, t)), _mm_andnot_si128(up, _mm_sub_epi8(a, t)));
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A per-channel constant laid out over 48 bytes (16 pixels): three vectors
// of 16 bytes, or six of eight 16-bit lanes.
struct ChannelBytes {
  __m128i v[3];
};
struct ChannelWords {
  __m128i lo[3], hi[3];
};
inline ChannelBytes channel_bytes(const uint8_t c[3]) {
  alignas(16) uint8_t b[48];
  for (int i = 0; i < 48; ++i) b[i] = c[i % 3];
  ChannelBytes r;
  for (int q = 0; q < 3; ++q) r.v[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(b + 16 * q));
  return r;
}
inline ChannelWords channel_words(const uint16_t c[3]) {
  alignas(16) uint16_t w[48];
  for (int i = 0; i < 48; ++i) w[i] = c[i % 3];
  ChannelWords r;
  for (int q = 0; q < 3; ++q) {
    r.lo[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16 * q));
    r.hi[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16 * q + 8));
  }
  return r;
}
#endif

}  // namespace

const LevelTable& level_table() {
  static const LevelTable t = build_level_table();
  return t;
}

const BlendTable& blend_table() {
  static const BlendTable t = build_blend_table();
  return t;
}

void gradation_row(const uint8_t* a, uint8_t* d, int32_t pixels, Bgr level, bool fast) {
  const int32_t n = pixels * 3;
  if (!fast) {
    const LevelTable& t = level_table();
    const uint8_t* row[3] = {t.at[level.c[0]], t.at[level.c[1]], t.at[level.c[2]]};
    for (int32_t i = 0; i < n; i += 3) {
      d[i] = row[0][a[i]];
      d[i + 1] = row[1][a[i + 1]];
      d[i + 2] = row[2][a[i + 2]];
    }
    return;
  }
  const LevelCoef c[3] = {level_coef(level.c[0]), level_coef(level.c[1]), level_coef(level.c[2])};
  int32_t i = 0;
#if NUVRA_HAVE_SSE2
  {
    const uint8_t flip[3] = {c[0].flip, c[1].flip, c[2].flip};
    const uint8_t keep[3] = {c[0].keep, c[1].keep, c[2].keep};
    const uint16_t k[3] = {c[0].k, c[1].k, c[2].k};
    const ChannelBytes fv = channel_bytes(flip), kv = channel_bytes(keep);
    const ChannelWords kw = channel_words(k);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 48 <= n; i += 48) {
      for (int q = 0; q < 3; ++q) {
        const __m128i v = load(a + i + 16 * q);
        const __m128i x = _mm_xor_si128(v, fv.v[q]);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), kw.lo[q]), 7);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), kw.hi[q]), 7);
        store(d + i + 16 * q, _mm_add_epi8(_mm_and_si128(v, kv.v[q]), _mm_packus_epi16(lo, hi)));
      }
    }
  }
#endif
  for (; i < n; i += 3) {
    d[i] = level_arith(a[i], c[0]);
    d[i + 1] = level_arith(a[i + 1], c[1]);
    d[i + 2] = level_arith(a[i + 2], c[2]);
  }
}

void blend_row_const(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t pixels, Bgr alpha,
                     bool fast) {
  const int32_t n = pixels * 3;
  if (!fast) {
    const BlendTable& t = blend_table();
    const uint8_t* row[3] = {t.at[alpha.c[0]] + 256, t.at[alpha.c[1]] + 256, t.at[alpha.c[2]] + 256};
    for (int32_t i = 0; i < n; i += 3) {
      for (int c = 0; c < 3; ++c) d[i + c] = uint8_t(a[i + c] + row[c][int(b[i + c]) - int(a[i + c])]);
    }
    return;
  }
  const uint16_t k[3] = {uint16_t(widen_alpha(alpha.c[0])), uint16_t(widen_alpha(alpha.c[1])),
                         uint16_t(widen_alpha(alpha.c[2]))};
  int32_t i = 0;
#if NUVRA_HAVE_SSE2
  {
    const ChannelWords kw = channel_words(k);
    for (; i + 48 <= n; i += 48) {
      for (int q = 0; q < 3; ++q) {
        const int32_t o = i + 16 * q;
        store(d + o, blend16(load(a + o), load(b + o), kw.lo[q], kw.hi[q]));
      }
    }
  }
#endif
  for (; i < n; i += 3) {
    d[i] = blend_arith(a[i], b[i], k[0]);
    d[i + 1] = blend_arith(a[i + 1], b[i + 1], k[1]);
    d[i + 2] = blend_arith(a[i + 2], b[i + 2], k[2]);
  }
}

void blend_row_bytes(const uint8_t* a, const uint8_t* b, const uint8_t* k, uint8_t* d, int32_t pixels,
                     bool fast) {
  const int32_t n = pixels * 3;
  if (!fast) {
    const BlendTable& t = blend_table();
    for (int32_t i = 0; i < n; ++i) d[i] = uint8_t(a[i] + t.get(k[i], int(b[i]) - int(a[i])));
    return;
  }
  int32_t i = 0;
#if NUVRA_HAVE_SSE2
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    for (; i + 16 <= n; i += 16) {
      const __m128i kb = load(k + i);
      __m128i klo = _mm_unpacklo_epi8(kb, zero);
      __m128i khi = _mm_unpackhi_epi8(kb, zero);
      klo = _mm_sub_epi16(klo, _mm_cmpeq_epi16(klo, full));  // 255 -> 256
      khi = _mm_sub_epi16(khi, _mm_cmpeq_epi16(khi, full));
      store(d + i, blend16(load(a + i), load(b + i), klo, khi));
    }
  }
#endif
  for (; i < n; ++i) d[i] = blend_arith(a[i], b[i], widen_alpha(k[i]));
}

void blend_row_channel(const uint8_t* a, const uint8_t* b, const uint8_t* m, int channel, uint8_t* d,
                       int32_t pixels, bool fast) {
  if (!fast) {
    const BlendTable& t = blend_table();
    for (int32_t p = 0; p < pixels; ++p) {
      const int32_t i = p * 3;
      const uint8_t k = m[i + channel];
      for (int c = 0; c < 3; ++c) d[i + c] = uint8_t(a[i + c] + t.get(k, int(b[i + c]) - int(a[i + c])));
    }
    return;
  }
  // Spread the chosen channel over all three bytes of each pixel, a chunk at
  // a time, and blend with that as a per-byte alpha.
  constexpr int32_t kChunk = 256;
  uint8_t alpha[kChunk * 3];
  for (int32_t p0 = 0; p0 < pixels; p0 += kChunk) {
    const int32_t count = pixels - p0 < kChunk ? pixels - p0 : kChunk;
    const uint8_t* mm = m + p0 * 3 + channel;
    for (int32_t p = 0; p < count; ++p) alpha[p * 3] = alpha[p * 3 + 1] = alpha[p * 3 + 2] = mm[p * 3];
    blend_row_bytes(a + p0 * 3, b + p0 * 3, alpha, d + p0 * 3, count, true);
  }
}

}  // namespace nuvra
