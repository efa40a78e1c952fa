#include "graphics/blend.h"

// SSE2 is part of every x86-64 processor; AVX2 is chosen at run time, per
// call, when the processor has it. Elsewhere the kernels run their scalar
// arithmetic.
#if defined(__SSE2__)
#include <emmintrin.h>
#define NUVRA_HAVE_SSE2 1
#else
#define NUVRA_HAVE_SSE2 0
#endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NUVRA_HAVE_AVX2 1
#define NUVRA_AVX2 __attribute__((target("avx2")))
namespace nuvra {
inline bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace nuvra
#else
#define NUVRA_HAVE_AVX2 0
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

// ---- The arithmetic forms of the two tables ------------------------------------
//
// Blend: with k' = k for k < 255 and k' = 256 for k = 255,
//   a + BlendTable[k][b - a] = b >= a ? a + ((k' * (b - a)) >> 8)
//                                     : a - ((k' * (a - b)) >> 8),
// which stays within [min(a, b), max(a, b)], so no wrap happens.
//
// Level: rows below 128 are (v * l) >> 7; rows 128..254 are
// v + (((v ^ 255) * (l - 128)) >> 7); row 255 is that brightening form with
// factor 128 (v + (255 - v) = 255); row 0 is the darkening form with 0. So
// every row is (v & keep) + (((v ^ flip) * k) >> 7) with k <= 128.
//
// The vector forms work on 16-bit lanes without unpacking: the even byte of
// a lane is masked out and its product shifted down into the low byte, the
// odd byte is shifted down and its product masked to the high byte (for the
// level, the odd factor is 2k so that the product's high byte is already
// (x * k) >> 7). Products stay below 65536: 255 * 256 at most.

inline unsigned widen_alpha(unsigned k) { return k + ((k + 1) >> 8); }
inline uint8_t blend_arith(unsigned a, unsigned b, unsigned k1) {
  return b >= a ? uint8_t(a + ((k1 * (b - a)) >> 8)) : uint8_t(a - ((k1 * (a - b)) >> 8));
}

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

// Per-channel constants of one operation, laid out for vectors of 16 or 32
// bytes over a period of 48 or 96 bytes (16 or 32 pixels).
template <int N>
struct Pattern {
  alignas(32) uint8_t bytes[3][N];      // channel byte values
  alignas(32) uint16_t even[3][N / 2];  // per 16-bit lane: the even byte's value
  alignas(32) uint16_t odd[3][N / 2];   //                  the odd byte's value
  Pattern(const uint16_t byte_value[3], const uint16_t even_value[3], const uint16_t odd_value[3]) {
    for (int q = 0; q < 3; ++q) {
      for (int j = 0; j < N; ++j) bytes[q][j] = uint8_t(byte_value[(q * N + j) % 3]);
      for (int j = 0; j < N / 2; ++j) {
        even[q][j] = even_value[(q * N + 2 * j) % 3];
        odd[q][j] = odd_value[(q * N + 2 * j + 1) % 3];
      }
    }
  }
};

// The scalar tails (and the whole rows where no vectors are available).
inline void gradation_tail(const uint8_t* a, uint8_t* d, int32_t i, int32_t n, const LevelCoef c[3]) {
  for (; i < n; i += 3) {
    d[i] = level_arith(a[i], c[0]);
    d[i + 1] = level_arith(a[i + 1], c[1]);
    d[i + 2] = level_arith(a[i + 2], c[2]);
  }
}
inline void blend_const_tail(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t i, int32_t n,
                             const uint16_t k[3]) {
  for (; i < n; i += 3) {
    d[i] = blend_arith(a[i], b[i], k[0]);
    d[i + 1] = blend_arith(a[i + 1], b[i + 1], k[1]);
    d[i + 2] = blend_arith(a[i + 2], b[i + 2], k[2]);
  }
}
inline void blend_bytes_tail(const uint8_t* a, const uint8_t* b, const uint8_t* k, uint8_t* d, int32_t i,
                             int32_t n) {
  for (; i < n; ++i) d[i] = blend_arith(a[i], b[i], widen_alpha(k[i]));
}

#if NUVRA_HAVE_SSE2
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i aload16(const void* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i blend16(__m128i a, __m128i b, __m128i keven, __m128i kodd) {
  const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(int16_t(0xFF00));
  const __m128i hi = _mm_max_epu8(a, b);
  const __m128i diff = _mm_sub_epi8(hi, _mm_min_epu8(a, b));
  const __m128i up = _mm_cmpeq_epi8(hi, b);  // b >= a
  const __m128i te = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(diff, low), keven), 8);
  const __m128i to = _mm_and_si128(_mm_mullo_epi16(_mm_srli_epi16(diff, 8), kodd), high);
  const __m128i t = _mm_or_si128(te, to);
  return _mm_or_si128(_mm_and_si128(up, _mm_add_epi8(a, t)), _mm_andnot_si128(up, _mm_sub_epi8(a, t)));
}

inline __m128i level16(__m128i v, __m128i flip, __m128i keep, __m128i keven, __m128i kodd2) {
  const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(int16_t(0xFF00));
  const __m128i x = _mm_xor_si128(v, flip);
  const __m128i te = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(x, low), keven), 7);
  const __m128i to = _mm_and_si128(_mm_mullo_epi16(_mm_srli_epi16(x, 8), kodd2), high);
  return _mm_add_epi8(_mm_and_si128(v, keep), _mm_or_si128(te, to));
}

// 255 -> 256 in each 16-bit lane.
inline __m128i widen16(__m128i k) { return _mm_sub_epi16(k, _mm_cmpeq_epi16(k, _mm_set1_epi16(0x00FF))); }
#endif

#if NUVRA_HAVE_AVX2
NUVRA_AVX2 inline __m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
NUVRA_AVX2 inline void store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
NUVRA_AVX2 inline __m256i aload32(const void* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

NUVRA_AVX2 inline __m256i blend32(__m256i a, __m256i b, __m256i keven, __m256i kodd) {
  const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(int16_t(0xFF00));
  const __m256i hi = _mm256_max_epu8(a, b);
  const __m256i diff = _mm256_sub_epi8(hi, _mm256_min_epu8(a, b));
  const __m256i up = _mm256_cmpeq_epi8(hi, b);
  const __m256i te = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(diff, low), keven), 8);
  const __m256i to = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(diff, 8), kodd), high);
  const __m256i t = _mm256_or_si256(te, to);
  return _mm256_blendv_epi8(_mm256_sub_epi8(a, t), _mm256_add_epi8(a, t), up);
}

NUVRA_AVX2 void gradation_avx2(SrcRows a, DstRows d, int32_t n, int32_t h, const LevelCoef c[3]) {
  const uint16_t flip[3] = {c[0].flip, c[1].flip, c[2].flip}, keep[3] = {c[0].keep, c[1].keep, c[2].keep};
  const uint16_t k[3] = {c[0].k, c[1].k, c[2].k}, k2[3] = {uint16_t(2 * c[0].k), uint16_t(2 * c[1].k), uint16_t(2 * c[2].k)};
  const Pattern<32> pf(flip, k, k2), pk(keep, k, k2);
  __m256i fv[3], kv[3], ke[3], ko[3];
  for (int q = 0; q < 3; ++q) {
    fv[q] = aload32(pf.bytes[q]);
    kv[q] = aload32(pk.bytes[q]);
    ke[q] = aload32(pf.even[q]);
    ko[q] = aload32(pf.odd[q]);
  }
  const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(int16_t(0xFF00));
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = a.first + size_t(j) * a.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    int32_t i = 0;
    for (; i + 96 <= n; i += 96) {
      for (int q = 0; q < 3; ++q) {
        const __m256i v = load32(s + i + 32 * q);
        const __m256i x = _mm256_xor_si256(v, fv[q]);
        const __m256i te = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, low), ke[q]), 7);
        const __m256i to = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(x, 8), ko[q]), high);
        store32(o + i + 32 * q, _mm256_add_epi8(_mm256_and_si256(v, kv[q]), _mm256_or_si256(te, to)));
      }
    }
    gradation_tail(s, o, i, n, c);
  }
}

NUVRA_AVX2 void blend_const_avx2(SrcRows a, SrcRows b, DstRows d, int32_t n, int32_t h, const uint16_t k[3]) {
  const Pattern<32> p(k, k, k);
  __m256i ke[3], ko[3];
  for (int q = 0; q < 3; ++q) {
    ke[q] = aload32(p.even[q]);
    ko[q] = aload32(p.odd[q]);
  }
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* sa = a.first + size_t(j) * a.stride;
    const uint8_t* sb = b.first + size_t(j) * b.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    int32_t i = 0;
    for (; i + 96 <= n; i += 96)
      for (int q = 0; q < 3; ++q) {
        const int32_t x = i + 32 * q;
        store32(o + x, blend32(load32(sa + x), load32(sb + x), ke[q], ko[q]));
      }
    blend_const_tail(sa, sb, o, i, n, k);
  }
}

NUVRA_AVX2 void blend_bytes_avx2(SrcRows a, SrcRows b, SrcRows k, DstRows d, int32_t n, int32_t h) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* sa = a.first + size_t(j) * a.stride;
    const uint8_t* sb = b.first + size_t(j) * b.stride;
    const uint8_t* sk = k.first + size_t(j) * k.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
      const __m256i kb = load32(sk + i);
      __m256i ke = _mm256_and_si256(kb, low), ko = _mm256_srli_epi16(kb, 8);
      ke = _mm256_sub_epi16(ke, _mm256_cmpeq_epi16(ke, low));  // 255 -> 256
      ko = _mm256_sub_epi16(ko, _mm256_cmpeq_epi16(ko, low));
      store32(o + i, blend32(load32(sa + i), load32(sb + i), ke, ko));
    }
    blend_bytes_tail(sa, sb, sk, o, i, n);
  }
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

void gradation_rect(SrcRows a, DstRows d, int32_t w, int32_t h, Bgr level, Kernel path) {
  const int32_t n = w * 3;
  if (path == Kernel::kTables) {
    const LevelTable& t = level_table();
    const uint8_t* row[3] = {t.at[level.c[0]], t.at[level.c[1]], t.at[level.c[2]]};
    for (int32_t j = 0; j < h; ++j) {
      const uint8_t* s = a.first + size_t(j) * a.stride;
      uint8_t* o = d.first + size_t(j) * d.stride;
      for (int32_t i = 0; i < n; i += 3) {
        o[i] = row[0][s[i]];
        o[i + 1] = row[1][s[i + 1]];
        o[i + 2] = row[2][s[i + 2]];
      }
    }
    return;
  }
  const LevelCoef c[3] = {level_coef(level.c[0]), level_coef(level.c[1]), level_coef(level.c[2])};
#if NUVRA_HAVE_AVX2
  if (path == Kernel::kBest && cpu_has_avx2()) {
    gradation_avx2(a, d, n, h, c);
    return;
  }
#endif
#if NUVRA_HAVE_SSE2
  const uint16_t flip[3] = {c[0].flip, c[1].flip, c[2].flip}, keep[3] = {c[0].keep, c[1].keep, c[2].keep};
  const uint16_t k[3] = {c[0].k, c[1].k, c[2].k}, k2[3] = {uint16_t(2 * c[0].k), uint16_t(2 * c[1].k), uint16_t(2 * c[2].k)};
  const Pattern<16> pf(flip, k, k2), pk(keep, k, k2);
#endif
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = a.first + size_t(j) * a.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    int32_t i = 0;
#if NUVRA_HAVE_SSE2
    for (; i + 48 <= n; i += 48)
      for (int q = 0; q < 3; ++q)
        store16(o + i + 16 * q, level16(load16(s + i + 16 * q), aload16(pf.bytes[q]), aload16(pk.bytes[q]),
                                        aload16(pf.even[q]), aload16(pf.odd[q])));
#endif
    gradation_tail(s, o, i, n, c);
  }
}

void blend_rect_const(SrcRows a, SrcRows b, DstRows d, int32_t w, int32_t h, Bgr alpha, Kernel path) {
  const int32_t n = w * 3;
  if (path == Kernel::kTables) {
    const BlendTable& t = blend_table();
    const uint8_t* row[3] = {t.at[alpha.c[0]] + 256, t.at[alpha.c[1]] + 256, t.at[alpha.c[2]] + 256};
    for (int32_t j = 0; j < h; ++j) {
      const uint8_t* sa = a.first + size_t(j) * a.stride;
      const uint8_t* sb = b.first + size_t(j) * b.stride;
      uint8_t* o = d.first + size_t(j) * d.stride;
      for (int32_t i = 0; i < n; i += 3)
        for (int c = 0; c < 3; ++c) o[i + c] = uint8_t(sa[i + c] + row[c][int(sb[i + c]) - int(sa[i + c])]);
    }
    return;
  }
  const uint16_t k[3] = {uint16_t(widen_alpha(alpha.c[0])), uint16_t(widen_alpha(alpha.c[1])),
                         uint16_t(widen_alpha(alpha.c[2]))};
#if NUVRA_HAVE_AVX2
  if (path == Kernel::kBest && cpu_has_avx2()) {
    blend_const_avx2(a, b, d, n, h, k);
    return;
  }
#endif
#if NUVRA_HAVE_SSE2
  const Pattern<16> p(k, k, k);
#endif
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* sa = a.first + size_t(j) * a.stride;
    const uint8_t* sb = b.first + size_t(j) * b.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    int32_t i = 0;
#if NUVRA_HAVE_SSE2
    for (; i + 48 <= n; i += 48)
      for (int q = 0; q < 3; ++q) {
        const int32_t x = i + 16 * q;
        store16(o + x, blend16(load16(sa + x), load16(sb + x), aload16(p.even[q]), aload16(p.odd[q])));
      }
#endif
    blend_const_tail(sa, sb, o, i, n, k);
  }
}

void blend_rect_bytes(SrcRows a, SrcRows b, SrcRows k, DstRows d, int32_t w, int32_t h, Kernel path) {
  const int32_t n = w * 3;
  if (path == Kernel::kTables) {
    const BlendTable& t = blend_table();
    for (int32_t j = 0; j < h; ++j) {
      const uint8_t* sa = a.first + size_t(j) * a.stride;
      const uint8_t* sb = b.first + size_t(j) * b.stride;
      const uint8_t* sk = k.first + size_t(j) * k.stride;
      uint8_t* o = d.first + size_t(j) * d.stride;
      for (int32_t i = 0; i < n; ++i) o[i] = uint8_t(sa[i] + t.get(sk[i], int(sb[i]) - int(sa[i])));
    }
    return;
  }
#if NUVRA_HAVE_AVX2
  if (path == Kernel::kBest && cpu_has_avx2()) {
    blend_bytes_avx2(a, b, k, d, n, h);
    return;
  }
#endif
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* sa = a.first + size_t(j) * a.stride;
    const uint8_t* sb = b.first + size_t(j) * b.stride;
    const uint8_t* sk = k.first + size_t(j) * k.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    int32_t i = 0;
#if NUVRA_HAVE_SSE2
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= n; i += 16) {
      const __m128i kb = load16(sk + i);
      store16(o + i, blend16(load16(sa + i), load16(sb + i), widen16(_mm_and_si128(kb, low)),
                             widen16(_mm_srli_epi16(kb, 8))));
    }
#endif
    blend_bytes_tail(sa, sb, sk, o, i, n);
  }
}

void blend_rect_channel(SrcRows a, SrcRows b, SrcRows m, int channel, DstRows d, int32_t w, int32_t h, Kernel path) {
  if (path == Kernel::kTables) {
    const BlendTable& t = blend_table();
    for (int32_t j = 0; j < h; ++j) {
      const uint8_t* sa = a.first + size_t(j) * a.stride;
      const uint8_t* sb = b.first + size_t(j) * b.stride;
      const uint8_t* sm = m.first + size_t(j) * m.stride;
      uint8_t* o = d.first + size_t(j) * d.stride;
      for (int32_t p = 0; p < w; ++p) {
        const int32_t i = p * 3;
        const uint8_t k = sm[i + channel];
        for (int c = 0; c < 3; ++c) o[i + c] = uint8_t(sa[i + c] + t.get(k, int(sb[i + c]) - int(sa[i + c])));
      }
    }
    return;
  }
  // Spread the chosen channel over all three bytes of each pixel, a chunk at
  // a time, and blend with that as a per-byte alpha.
  constexpr int32_t kChunk = 256;
  uint8_t alpha[kChunk * 3];
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* sa = a.first + size_t(j) * a.stride;
    const uint8_t* sb = b.first + size_t(j) * b.stride;
    const uint8_t* sm = m.first + size_t(j) * m.stride;
    uint8_t* o = d.first + size_t(j) * d.stride;
    for (int32_t p0 = 0; p0 < w; p0 += kChunk) {
      const int32_t count = w - p0 < kChunk ? w - p0 : kChunk;
      const uint8_t* mm = sm + p0 * 3 + channel;
      for (int32_t p = 0; p < count; ++p) alpha[p * 3] = alpha[p * 3 + 1] = alpha[p * 3 + 2] = mm[p * 3];
      blend_rect_bytes({sa + p0 * 3, 0}, {sb + p0 * 3, 0}, {alpha, 0}, {o + p0 * 3, 0}, count, 1, path);
    }
  }
}

}  // namespace nuvra
