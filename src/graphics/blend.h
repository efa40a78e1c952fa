// The level and blend tables and the row kernels of the gradation and blend
// operations. Every kernel has two paths that give the same bytes: one that
// looks each channel up in the tables, and one that computes the same
// values arithmetically, sixteen or (with AVX2) thirty-two bytes at a time
// where the processor allows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nuvra {

// LevelTable[l][v]: level l applied to channel value v. Rows 0..127 darken
// ((v * l) >> 7), 128..254 brighten (v + (((255 - v) * (l - 128)) >> 7)),
// row 0 is all 0, row 128 is v, row 255 all 255.
struct LevelTable {
  uint8_t at[256][256];
};
// BlendTable[k][d]: (k * d) / 256 truncated towards zero for d = -256..255,
// except row 255 where it is d; stored as its low 8 bits. The blend of a
// channel a towards b with alpha k is the low 8 bits of a + [k][b - a].
struct BlendTable {
  uint8_t at[256][512];  // [k][d + 256]
  uint8_t get(int k, int d) const { return at[k][d + 256]; }
};

// The tables depend on nothing: they are built once, on first use.
const LevelTable& level_table();
const BlendTable& blend_table();

inline uint8_t level_of(uint8_t level, uint8_t v) { return level_table().at[level][v]; }
inline uint8_t blend_of(uint8_t a, uint8_t b, uint8_t k) {
  return uint8_t(a + blend_table().get(k, int(b) - int(a)));
}

// The three bytes of a packed 0x00BBGGRR value in pixel order (blue first).
struct Bgr {
  uint8_t c[3];
};
inline Bgr bgr_of(uint32_t packed) {
  return Bgr{{uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed)}};
}
// A 24-bit pixel read as 0x00BBGGRR.
inline uint32_t packed_of(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// Which form of a kernel runs: the table lookups, the arithmetic with at
// most SSE2 vectors, or the best the processor has. All give the same bytes.
enum class Kernel : uint8_t { kTables, kSse2, kBest };

// Kernels on rectangles of 24-bit pixels (three bytes blue, green, red),
// given as the first byte of their first row and the distance between rows. A destination may be the very same
// memory as a source (in place); partially overlapping areas are not allowed.
struct SrcRows {
  const uint8_t* first;
  size_t stride;
};
struct DstRows {
  uint8_t* first;
  size_t stride;
};

// d_c = LevelTable[level_c][a_c]
void gradation_rect(SrcRows a, DstRows d, int32_t w, int32_t h, Bgr level, Kernel path);
// d_c = a_c + BlendTable[alpha_c][b_c - a_c]
void blend_rect_const(SrcRows a, SrcRows b, DstRows d, int32_t w, int32_t h, Bgr alpha, Kernel path);
// d_c = a_c + BlendTable[k_c][b_c - a_c], with k taken byte for byte from k
// (mask_blend: the mask; self_blend: a itself).
void blend_rect_bytes(SrcRows a, SrcRows b, SrcRows k, DstRows d, int32_t w, int32_t h, Kernel path);
// d_c = a_c + BlendTable[m[channel]][b_c - a_c] for all three channels.
void blend_rect_channel(SrcRows a, SrcRows b, SrcRows m, int channel, DstRows d, int32_t w, int32_t h, Kernel path);

// One row of each.
inline void gradation_row(const uint8_t* a, uint8_t* d, int32_t pixels, Bgr level, Kernel path) {
  gradation_rect({a, 0}, {d, 0}, pixels, 1, level, path);
}
inline void blend_row_const(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t pixels, Bgr alpha, Kernel path) {
  blend_rect_const({a, 0}, {b, 0}, {d, 0}, pixels, 1, alpha, path);
}
inline void blend_row_bytes(const uint8_t* a, const uint8_t* b, const uint8_t* k, uint8_t* d, int32_t pixels,
                            Kernel path) {
  blend_rect_bytes({a, 0}, {b, 0}, {k, 0}, {d, 0}, pixels, 1, path);
}
inline void blend_row_channel(const uint8_t* a, const uint8_t* b, const uint8_t* m, int channel, uint8_t* d,
                              int32_t pixels, Kernel path) {
  blend_rect_channel({a, 0}, {b, 0}, {m, 0}, channel, {d, 0}, pixels, 1, path);
}

}  // namespace nuvra
