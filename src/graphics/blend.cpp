#include "graphics/blend.h"

#include <cstring>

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
namespace nuvra {
namespace {
bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace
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
// every row is (v & flip) + (((v ^ flip) * k) >> 7) with flip 0 or 0xFF and
// k <= 128.
//
// The vector forms work on 16-bit lanes without unpacking (see
// blend_kernels.inc). Products stay below 65536: 255 * 256 at most.
// The tests compare every form with the tables over all inputs.

inline unsigned widen_alpha(unsigned k) { return k + ((k + 1) >> 8); }
inline uint8_t blend_arith(unsigned a, unsigned b, unsigned k1) {
  return b >= a ? uint8_t(a + ((k1 * (b - a)) >> 8)) : uint8_t(a - ((k1 * (a - b)) >> 8));
}

struct LevelCoef {
  uint8_t flip;  // 0xFF for the brightening rows; also the mask of v added back
  uint8_t k;     // 0..128
};
inline LevelCoef level_coef(uint8_t l) {
  if (l < 128) return {0, l};
  if (l == 255) return {0xFF, 128};
  return {0xFF, uint8_t(l - 128)};
}
inline uint8_t level_arith(uint8_t v, LevelCoef c) {
  return uint8_t((v & c.flip) + ((unsigned(v ^ c.flip) * c.k) >> 7));
}

// The scalar rows (n bytes from a pixel's first byte): rows too short for a
// vector, and the whole work where there are no vectors.
void gradation_scalar(const uint8_t* a, uint8_t* d, size_t n, const LevelCoef c[3]) {
  for (size_t i = 0; i + 3 <= n; i += 3) {
    d[i] = level_arith(a[i], c[0]);
    d[i + 1] = level_arith(a[i + 1], c[1]);
    d[i + 2] = level_arith(a[i + 2], c[2]);
  }
}
void blend_const_scalar(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t n, const uint16_t k[3]) {
  for (size_t i = 0; i + 3 <= n; i += 3) {
    d[i] = blend_arith(a[i], b[i], k[0]);
    d[i + 1] = blend_arith(a[i + 1], b[i + 1], k[1]);
    d[i + 2] = blend_arith(a[i + 2], b[i + 2], k[2]);
  }
}
void blend_bytes_scalar(const uint8_t* a, const uint8_t* b, const uint8_t* k, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = blend_arith(a[i], b[i], widen_alpha(k[i]));
}
[[maybe_unused]] void blend_channel_scalar(const uint8_t* a, const uint8_t* b, const uint8_t* m, int channel,
                                           uint8_t* d, size_t n) {
  for (size_t i = 0; i + 3 <= n; i += 3) {
    const unsigned k = widen_alpha(m[i + size_t(channel)]);
    d[i] = blend_arith(a[i], b[i], k);
    d[i + 1] = blend_arith(a[i + 1], b[i + 1], k);
    d[i + 2] = blend_arith(a[i + 2], b[i + 2], k);
  }
}

// 32 set bytes then 32 clear ones: the masks of partial vectors.
[[maybe_unused]] alignas(64) constexpr uint8_t kByteRamp[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

#if NUVRA_HAVE_SSE2
namespace sse2 {
namespace {
#define NUVRA_VEC_BYTES 16
#include "graphics/blend_kernels.inc"
#undef NUVRA_VEC_BYTES
}  // namespace
}  // namespace sse2
#endif

#if NUVRA_HAVE_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
namespace {
#define NUVRA_VEC_BYTES 32
#include "graphics/blend_kernels.inc"
#undef NUVRA_VEC_BYTES
}  // namespace
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

// Rows laid end to end (each source's and the destination's rows exactly
// n bytes apart) are one row of n * h bytes; the channel of a byte is still
// its offset mod 3, since n is a multiple of 3.
template <class... R>
void join_rows(size_t& n, size_t& h, const R&... rows) {
  if (h > 1 && ((rows.stride == n) && ...)) {
    n *= h;
    h = 1;
  }
}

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
  if (w <= 0 || h <= 0) return;
  size_t n = size_t(w) * 3, rows = size_t(h);
  if (path == Kernel::kTables) {
    const LevelTable& t = level_table();
    const uint8_t* row[3] = {t.at[level.c[0]], t.at[level.c[1]], t.at[level.c[2]]};
    for (size_t j = 0; j < rows; ++j) {
      const uint8_t* s = a.first + j * a.stride;
      uint8_t* o = d.first + j * d.stride;
      for (size_t i = 0; i < n; i += 3) {
        o[i] = row[0][s[i]];
        o[i + 1] = row[1][s[i + 1]];
        o[i + 2] = row[2][s[i + 2]];
      }
    }
    return;
  }
  const LevelCoef c[3] = {level_coef(level.c[0]), level_coef(level.c[1]), level_coef(level.c[2])};
  join_rows(n, rows, a, d);
#if NUVRA_HAVE_AVX2
  if (path == Kernel::kBest && cpu_has_avx2()) return avx2::gradation(a, d, n, rows, c);
#endif
#if NUVRA_HAVE_SSE2
  sse2::gradation(a, d, n, rows, c);
#else
  for (size_t j = 0; j < rows; ++j) gradation_scalar(a.first + j * a.stride, d.first + j * d.stride, n, c);
#endif
}

void blend_rect_const(SrcRows a, SrcRows b, DstRows d, int32_t w, int32_t h, Bgr alpha, Kernel path) {
  if (w <= 0 || h <= 0) return;
  size_t n = size_t(w) * 3, rows = size_t(h);
  if (path == Kernel::kTables) {
    const BlendTable& t = blend_table();
    const uint8_t* row[3] = {t.at[alpha.c[0]] + 256, t.at[alpha.c[1]] + 256, t.at[alpha.c[2]] + 256};
    for (size_t j = 0; j < rows; ++j) {
      const uint8_t* sa = a.first + j * a.stride;
      const uint8_t* sb = b.first + j * b.stride;
      uint8_t* o = d.first + j * d.stride;
      for (size_t i = 0; i < n; i += 3)
        for (int c = 0; c < 3; ++c) o[i + c] = uint8_t(sa[i + c] + row[c][int(sb[i + c]) - int(sa[i + c])]);
    }
    return;
  }
  const uint16_t k[3] = {uint16_t(widen_alpha(alpha.c[0])), uint16_t(widen_alpha(alpha.c[1])),
                         uint16_t(widen_alpha(alpha.c[2]))};
  join_rows(n, rows, a, b, d);
#if NUVRA_HAVE_AVX2
  if (path == Kernel::kBest && cpu_has_avx2()) return avx2::blend_const(a, b, d, n, rows, k);
#endif
#if NUVRA_HAVE_SSE2
  sse2::blend_const(a, b, d, n, rows, k);
#else
  for (size_t j = 0; j < rows; ++j)
    blend_const_scalar(a.first + j * a.stride, b.first + j * b.stride, d.first + j * d.stride, n, k);
#endif
}

void blend_rect_bytes(SrcRows a, SrcRows b, SrcRows k, DstRows d, int32_t w, int32_t h, Kernel path) {
  if (w <= 0 || h <= 0) return;
  size_t n = size_t(w) * 3, rows = size_t(h);
  if (path == Kernel::kTables) {
    const BlendTable& t = blend_table();
    for (size_t j = 0; j < rows; ++j) {
      const uint8_t* sa = a.first + j * a.stride;
      const uint8_t* sb = b.first + j * b.stride;
      const uint8_t* sk = k.first + j * k.stride;
      uint8_t* o = d.first + j * d.stride;
      for (size_t i = 0; i < n; ++i) o[i] = uint8_t(sa[i] + t.get(sk[i], int(sb[i]) - int(sa[i])));
    }
    return;
  }
  join_rows(n, rows, a, b, k, d);
#if NUVRA_HAVE_AVX2
  if (path == Kernel::kBest && cpu_has_avx2()) return avx2::blend_bytes(a, b, k, d, n, rows);
#endif
#if NUVRA_HAVE_SSE2
  sse2::blend_bytes(a, b, k, d, n, rows);
#else
  for (size_t j = 0; j < rows; ++j)
    blend_bytes_scalar(a.first + j * a.stride, b.first + j * b.stride, k.first + j * k.stride,
                       d.first + j * d.stride, n);
#endif
}

void blend_rect_channel(SrcRows a, SrcRows b, SrcRows m, int channel, DstRows d, int32_t w, int32_t h, Kernel path) {
  if (w <= 0 || h <= 0) return;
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
#if NUVRA_HAVE_AVX2
  // The vectors read a pixel's channel byte up to two bytes before the
  // bytes they write, so a mask that is the destination itself goes the
  // chunked way below, which reads each chunk's mask before writing it.
  if (path == Kernel::kBest && cpu_has_avx2() && m.first != d.first) {
    size_t n = size_t(w) * 3, rows = size_t(h);
    join_rows(n, rows, a, b, m, d);
    return avx2::blend_channel(a, b, m, channel, d, n, rows);
  }
#endif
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
