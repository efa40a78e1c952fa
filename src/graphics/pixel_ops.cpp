/*
 * Draws on the pixel buffers of numbered windows: fills, keyed copies, tints, blends, channel
 * minimums, stretches and transfers to and from script variables. An operation typically looks up
 * its windows, clips one common area against them, takes source rows (copied first where its own
 * writes would overrun them), runs a row loop or kernel, and passes the changed rectangle to
 * show_updated_rect when update is set. Packed colours hold red in the low byte, while 24-bit
 * pixels in memory run blue, green, red. fill_rect and copy_rect can instead start a dissolve, and
 * then return 1.
 */
#include "graphics/pixel_ops.h"

#include "core/sjis.h"
#include "graphics/blend.h"
#include "graphics/dissolve.h"
#include "runtime.h"
#include "shell/startup.h"

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

// SSE2 is part of every x86-64 processor; AVX2 is chosen at run time when
// the processor has it.
#if defined(__SSE2__)
#include <emmintrin.h>
#define NUVRA_HAVE_SSE2 1
#else
#define NUVRA_HAVE_SSE2 0
#endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NUVRA_HAVE_AVX2 1
// Lets a single function use AVX2 instructions while the rest is built for the baseline processor.
// Such a function may run only after cpu_has_avx2 has returned true.
#define NUVRA_AVX2 __attribute__((target("avx2")))
#else
// NUVRA_AVX2 stays undefined here, so functions marked with it must sit inside an #if on
// NUVRA_HAVE_AVX2.
#define NUVRA_HAVE_AVX2 0
#endif

namespace nuvra {
namespace {

// Shows the rectangle `src` of window a on d's host window with its top left
// corner at (dx, dy), leaving d's bitmap as it is: a picture of d's size
// holding only that rectangle is presented there.
void present_rect_on(Runtime& rt, const GraphicWindow& a, PixRect src, const GraphicWindow& d, int32_t dx,
                     int32_t dy) {
  // Without a host window there is nothing to present on.
  if (d.window == 0) return;
  const int32_t bytes = bytes_per_pixel(a);
  // The picture starts at the window's origin and ends at the rectangle's right and bottom edges,
  // so the rectangle has the same coordinates in both. dx and dy must not be negative;
  // show_rect_in passes clipped ones.
  const int32_t w = dx + src.w, h = dy + src.h;
  // Rows are rounded up to a multiple of four bytes: 5 pixels of 3 bytes take 15 bytes and get 16.
  const int32_t row_bytes = (w * bytes + 3) / 4 * 4;
  std::vector<uint8_t> picture(size_t(row_bytes) * size_t(h));
  for (int32_t j = 0; j < src.h; ++j)
    std::memcpy(picture.data() + size_t(dy + j) * size_t(row_bytes) + size_t(dx) * size_t(bytes),
                pixel_at(a, src.x, src.y + j), size_t(src.w) * size_t(bytes));
  // The view points into picture and a's colour table, so both must outlive the present call.
  // Depth and colours are those of a, the window the pixels came from, whatever the depth of d.
  host::SurfaceView view;
  view.pixels = picture.data();
  view.size = picture.size();
  view.row_bytes = row_bytes;
  view.width = w;
  view.height = h;
  view.depth = a.color;
  view.palette = reinterpret_cast<const uint8_t*>(a.color_table.data());
  rt.host.present(d.window, view, host::Rect{dx, dy, w, h});
}

// The notices of this module: a box without an icon; the script goes on.
void notice(Runtime& rt, std::string_view utf8) { warning_box(rt, sjis::lit(utf8), host::mb::kOk); }
constexpr std::string_view kNoticeRgbFill8 = "8 bit window へ 24bit cls を実行しようとしました。";
constexpr std::string_view kNoticeCopy24To8 = "24bit から 8bit への copy は出来ません";
// Also the text for 8-bit windows in the blend and channel operations, since find_all_24 reports
// them all with it.
constexpr std::string_view kNoticeGradation8 = "8 bit window へ gradationt copy を実行しようとしました。";
constexpr std::string_view kNoticeCmpDepths = "CmpCopy source と cmp の colorbit が違います。";
constexpr std::string_view kNoticeCmp24To8 =
    "CmpCopy source の colorbit が 24bit で dist の colorbit が 8bit です。";

// With use_mmx off, kTables keeps the copies in this module on their plain byte loops.
Kernel kernel_of(const Runtime& rt) { return rt.gfx.pix.use_mmx ? Kernel::kBest : Kernel::kTables; }

inline void put_bgr(uint8_t* d, const PaletteEntry& e) {
  d[0] = e.blue;
  d[1] = e.green;
  d[2] = e.red;
}
// Same layout as a packed 24-bit colour key: blue 1, green 2, red 3 give 0x010203.
inline uint32_t entry_packed(const PaletteEntry& e) {
  return uint32_t(e.blue) << 16 | uint32_t(e.green) << 8 | e.red;
}

// The rows of a source area: in the window itself, or in a copy of the area
// when the destination is the same window and overlaps it at another place
// (so every source pixel is read before anything is written over it).
struct SourceRows {
  // Points either into the window's pixels or into this object's own copy. Copying the struct
  // would leave the new one pointing at the old one's buffer.
  const uint8_t* first = nullptr;
  size_t stride = 0;
  std::vector<uint8_t> copy;
  const uint8_t* row(int32_t j) const { return first + size_t(j) * stride; }
  SrcRows rows() const { return {first, stride}; }
};

// Expects an area already clipped to both windows. The rows stay valid while the window's pixel
// buffer and `out` do.
void take_source(SourceRows& out, const GraphicWindow& s, int32_t sx, int32_t sy, int32_t w, int32_t h,
                 const GraphicWindow& d, int32_t dx, int32_t dy) {
  // The same place in the same window needs no copy, because a pixel is then read before it is
  // itself overwritten. Otherwise the rectangles must meet on both axes: with w = 10 and sx = 0,
  // dx = 5 overlaps (5 < 10) and dx = 10 does not.
  const bool overlap = &s == &d && (sx != dx || sy != dy) && sx < dx + w && dx < sx + w && sy < dy + h &&
                       dy < sy + h;
  if (!overlap) {
    out.first = pixel_at(s, sx, sy);
    out.stride = size_t(s.row_bytes);
    return;
  }
  // The copy is packed without row padding, so its stride is the row length and not the window's
  // row_bytes.
  const size_t len = size_t(w) * size_t(bytes_per_pixel(s));
  out.copy.resize(len * size_t(h));
  for (int32_t j = 0; j < h; ++j) std::memcpy(out.copy.data() + size_t(j) * len, pixel_at(s, sx, sy + j), len);
  out.first = out.copy.data();
  out.stride = len;
}

// ---- Row kernels of the copies --------------------------------------------
// Kept out of line: inlined into copy_pixels their loops lose registers to
// the rest of it.

[[gnu::noinline]] void copy_row_key8(const uint8_t* s, uint8_t* d, int32_t n, uint8_t key, Kernel path) {
  // Shared by the vector loop and the byte loop: for n = 35 the first handles pixels 0..31 and the
  // second 32..34.
  int32_t i = 0;
#if NUVRA_HAVE_SSE2
  if (path != Kernel::kTables) {
    const __m128i k = _mm_set1_epi8(char(key));
    for (; i + 16 <= n; i += 16) {
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      // A byte of eq is 0xFF where the source holds the key. The store keeps d there and takes s
      // elsewhere, so transparent pixels are rewritten with their own value.
      const __m128i eq = _mm_cmpeq_epi8(sv, k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_and_si128(eq, dv), _mm_andnot_si128(eq, sv)));
    }
  }
#else
  (void)path;
#endif
  for (; i < n; ++i)
    if (s[i] != key) d[i] = s[i];
}

[[gnu::noinline]] void copy_row_key24(const uint8_t* s, uint8_t* d, int32_t n, uint32_t key, Kernel path) {
  int32_t i = 0;
#if NUVRA_HAVE_SSE2
  if (path != Kernel::kTables) {
    // Sixteen pixels at a time: one bit per byte that equals the key's byte,
    // then one bit per pixel whose three bytes all do. Runs of opaque
    // pixels are copied whole, runs of transparent ones skipped.
    alignas(16) uint8_t pattern[48];
    const Bgr k = bgr_of(key);
    // 48 bytes are the shortest run that is whole in both pixels and registers. The three
    // registers start at different components (16 % 3 = 1, 32 % 3 = 2), so k0, k1 and k2 are not
    // interchangeable.
    for (int b = 0; b < 48; ++b) pattern[b] = k.c[b % 3];
    const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
    const __m128i k2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
    constexpr uint64_t kAll = 0x249249249249ull;  // bit 3p for p = 0..15
    for (; i + 16 <= n; i += 16) {
      const uint8_t* sp = s + 3 * i;
      uint8_t* dp = d + 3 * i;
      // Three 16-bit masks are joined into 48 bits, where bit n tells whether source byte n equals
      // the key's byte for that component.
      const uint64_t m =
          uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp)), k0)))) |
          uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 16)), k1)))) << 16 |
          uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 32)), k2)))) << 32;
      // Bit 3p survives when bits 3p, 3p + 1 and 3p + 2 are all set. If bytes 3, 4 and 5 match,
      // bit 3 stays and pixel 1 is transparent. A run across two pixels, such as bytes 4, 5 and 6,
      // leaves bit 4, which kAll removes.
      const uint64_t keyed = m & (m >> 1) & (m >> 2) & kAll;
      if (keyed == 0) {
        std::memcpy(dp, sp, 48);
      } else if (keyed != kAll) {
        // A mixed group is written pixel by pixel, so the transparent pixels of d are not touched.
        for (int p = 0; p < 16; ++p) {
          if (!((keyed >> (3 * p)) & 1)) {
            dp[3 * p] = sp[3 * p];
            dp[3 * p + 1] = sp[3 * p + 1];
            dp[3 * p + 2] = sp[3 * p + 2];
          }
        }
      }
    }
  }
#else
  (void)path;
#endif
  // Both pointers first move past the pixels the vector loop has done; with no vector loop i is 0
  // and the whole row is handled here.
  for (s += 3 * i, d += 3 * i; i < n; ++i, s += 3, d += 3) {
    if (packed_of(s) != key) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

// A palette as 32-bit words holding blue, green, red in their low three
// bytes (memory order on a little-endian machine) and 0 in the top byte.
struct Words {
  uint32_t w[256];
};
// Filling the words through memory gives the order blue, green, red, 0 on any byte order, which
// lets the first three bytes of a word be copied out as a finished pixel.
void palette_words(const Palette& pal, Words& out) {
  for (int i = 0; i < 256; ++i) {
    uint8_t b[4] = {pal[size_t(i)].blue, pal[size_t(i)].green, pal[size_t(i)].red, 0};
    std::memcpy(&out.w[i], b, 4);
  }
}

#if NUVRA_HAVE_AVX2
// The processor is asked once and the answer kept. expand_row_avx2 would hit an illegal
// instruction on a processor without AVX2.
bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The words of the eight indices at s, one per 32-bit lane.
NUVRA_AVX2 inline __m256i eight_words(const uint32_t* t, const uint8_t* s) {
  // Four indices are loaded at once and picked out by shifts; x86 is little-endian, so the low
  // byte of x is s[0].
  uint32_t x, y;
  std::memcpy(&x, s, 4);
  std::memcpy(&y, s + 4, 4);
  __m128i lo = _mm_cvtsi32_si128(int(t[x & 0xFF]));
  lo = _mm_insert_epi32(lo, int(t[(x >> 8) & 0xFF]), 1);
  lo = _mm_insert_epi32(lo, int(t[(x >> 16) & 0xFF]), 2);
  lo = _mm_insert_epi32(lo, int(t[x >> 24]), 3);
  __m128i hi = _mm_cvtsi32_si128(int(t[y & 0xFF]));
  hi = _mm_insert_epi32(hi, int(t[(y >> 8) & 0xFF]), 1);
  hi = _mm_insert_epi32(hi, int(t[(y >> 16) & 0xFF]), 2);
  hi = _mm_insert_epi32(hi, int(t[y >> 24]), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Thirty-two pixels at a time: four vectors of eight words, each squeezed
// to 24 bytes (a byte shuffle per 16-byte half, then a move of 32-bit
// lanes), merged into three 32-byte stores. The lane moves place each
// vector's bytes where its share of the stores begins.
NUVRA_AVX2 void expand_row_avx2(const uint8_t* s, uint8_t* d, size_t n, const uint32_t* t) {
  // Drops the zero top byte of each word. The 12 colour bytes end up in the low three lanes of
  // each half, which leaves lanes 3 and 7 empty; the lane moves therefore pick from 0, 1, 2, 4, 5
  // and 6.
  const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i m0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);  // bytes 0..23 of store 0
  const __m256i m1 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 1);  // 24..31 of store 0, 0..15 of store 1
  const __m256i m2 = _mm256_setr_epi32(5, 6, 0, 0, 0, 1, 2, 4);  // 16..31 of store 1, 0..7 of store 2
  const __m256i m3 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);  // 8..31 of store 2
  size_t i = 0;
  // 32 pixels fill exactly 96 bytes, so neither the reads nor the stores go past the group.
  for (; i + 32 <= n; i += 32) {
    const __m256i p0 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eight_words(t, s + i), squeeze), m0);
    const __m256i p1 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eight_words(t, s + i + 8), squeeze), m1);
    const __m256i p2 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eight_words(t, s + i + 16), squeeze), m2);
    const __m256i p3 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eight_words(t, s + i + 24), squeeze), m3);
    uint8_t* o = d + 3 * i;
    // Each set bit of the blend mask takes a lane from the second vector. 0xC0 takes lanes 6 and 7
    // of p1, its first 8 bytes, behind the 24 bytes of p0; 0xF0 and 0xFC join p1 to p2 and p2 to
    // p3 in the same way. Masks and m0..m3 must be changed together.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_blend_epi32(p0, p1, 0xC0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_blend_epi32(p1, p2, 0xF0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64), _mm256_blend_epi32(p2, p3, 0xFC));
  }
  for (; i < n; ++i) std::memcpy(d + 3 * i, &t[s[i]], 3);
}
#endif

// Palette expansion of n pixels, through the words when they are given.
void expand_row(const uint8_t* s, uint8_t* d, size_t n, const Palette& pal, const Words* words, bool avx2) {
  // Stays 0 when no words are given or the machine is not little-endian, and the last loop then
  // expands the whole row from the palette.
  size_t i = 0;
  if (words) {
#if NUVRA_HAVE_AVX2
    // The AVX2 routine finishes the row by itself, including the rest below 32 pixels.
    if (avx2) return expand_row_avx2(s, d, n, words->w);
#else
    (void)avx2;
#endif
    if constexpr (std::endian::native == std::endian::little) {
      // Eight pixels (eight index bytes read at once) into three 64-bit words.
      const uint32_t* t = words->w;
      for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, s + i, 8);
        auto p = [&](int k) { return uint64_t(t[(x >> (8 * k)) & 0xFF]); };
        // Pixels 2 and 5 straddle two output words. p2 << 48 leaves its blue and green in q0 and
        // p2 >> 16 puts its red first in q1; p5 gives its blue to the top of q1 and green and red
        // to q2. The OR works because the words' top bytes are 0.
        const uint64_t p2 = p(2), p5 = p(5);
        const uint64_t q0 = p(0) | p(1) << 24 | p2 << 48;
        const uint64_t q1 = p2 >> 16 | p(3) << 8 | p(4) << 32 | p5 << 56;
        const uint64_t q2 = p5 >> 8 | p(6) << 16 | p(7) << 40;
        std::memcpy(d + 3 * i, &q0, 8);
        std::memcpy(d + 3 * i + 8, &q1, 8);
        std::memcpy(d + 3 * i + 16, &q2, 8);
      }
    }
  }
  for (; i < n; ++i) put_bgr(d + 3 * i, pal[s[i]]);
}

// The key is compared with the index and not with the colour, so another index of the same colour
// is still drawn.
void expand_row_key(const uint8_t* s, uint8_t* d, int32_t n, const Palette& pal, uint8_t key) {
  for (int32_t i = 0; i < n; ++i)
    if (s[i] != key) put_bgr(d + 3 * i, pal[s[i]]);
}

// ---- Preparing an operation on 24-bit windows -----------------------------

// The windows of an operation by number; false when one is missing.
template <size_t N>
bool find_all(Runtime& rt, const int32_t (&numbers)[N], GraphicWindow* (&out)[N]) {
  // Stops at the first missing window, leaving the later pointers unset; callers must not use
  // `out` after false.
  for (size_t k = 0; k < N; ++k) {
    out[k] = find_window(rt.gfx, numbers[k]);
    if (!out[k]) return false;
  }
  return true;
}

// As find_all for the gradation, blend and channel operations, which are
// made for 24-bit windows: an 8-bit one is reported and the operation is
// not done.
template <size_t N>
bool find_all_24(Runtime& rt, const int32_t (&numbers)[N], GraphicWindow* (&out)[N]) {
  if (!find_all(rt, numbers, out)) return false;
  // The destination is checked like the sources. The first 8-bit window ends the search, so a call
  // shows one box at most, while a missing window ends the operation without any.
  for (size_t k = 0; k < N; ++k) {
    if (out[k]->color != 24) {
      notice(rt, kNoticeGradation8);
      return false;
    }
  }
  return true;
}

// The clipped area of an operation that reads N sources at the offsets it
// writes the destination, with each source's rows ready to read.
template <size_t N>
struct Job {
  // In destination window coordinates, already clipped, and so also the rectangle to show
  // afterwards.
  PixRect dest;
  uint8_t* d = nullptr;
  size_t dstride = 0;
  SourceRows src[N];
  uint8_t* drow(int32_t j) const { return d + size_t(j) * dstride; }
  DstRows drows() const { return {d, dstride}; }
};

template <size_t N>
bool prepare(Job<N>& job, GraphicWindow* const (&s)[N], const WinAt (&at)[N], int32_t w, int32_t h,
             GraphicWindow& d, WinAt dat) {
  // Sources and destination are clipped as one, so a pixel missing in one window is dropped from
  // all of them and the offsets stay matched.
  ClipPlace places[N + 1];
  for (size_t k = 0; k < N; ++k) places[k] = ClipPlace{s[k], at[k].x, at[k].y};
  places[N] = ClipPlace{&d, dat.x, dat.y};
  const ClipArea c = clip_area(w, h, places);
  if (c.empty()) return false;
  // The sources shift by the same i0 and j0: with dat.x = -10 the area starts at i0 = 10, so
  // dest.x is 0 and the source is read from at.x + 10.
  job.dest = PixRect{dat.x + c.i0, dat.y + c.j0, c.w, c.h};
  // Each source is tested against the destination on its own, so an operation may read several
  // places of the window it writes.
  for (size_t k = 0; k < N; ++k)
    take_source(job.src[k], *s[k], at[k].x + c.i0, at[k].y + c.j0, c.w, c.h, d, job.dest.x, job.dest.y);
  job.d = pixel_at(d, job.dest.x, job.dest.y);
  job.dstride = size_t(d.row_bytes);
  return true;
}

// Drops the top byte so that a key can equal a packed pixel. -1 becomes 0xFFFFFF, white, so
// callers for which -1 means no key must test for it first.
inline uint32_t low24(int32_t v) { return uint32_t(v) & 0xFFFFFFu; }

// Replaces each component of the pixel at p by its entry in that component's level row; rows[0] is
// for blue, rows[2] for red.
void tint_in_place(uint8_t* p, const uint8_t* const rows[3]) {
  p[0] = rows[0][p[0]];
  p[1] = rows[1][p[1]];
  p[2] = rows[2][p[2]];
}

}  // namespace

// ---- Windows and clipping ---------------------------------------------------

GraphicWindow* find_window(Graphics& g, int32_t n) {
  // Any number may come in from a script; out of range counts as a missing window.
  if (n < 0 || n >= kGraphicWindows) return nullptr;
  GraphicWindow& w = g.windows[size_t(n)];
  // Callers index pixels straight from the returned window's size and row_bytes, so a window with
  // an empty or unusable geometry is treated as missing too.
  if (!w.exists() || w.width <= 0 || w.height <= 0 || !window_geometry_safe(w)) return nullptr;
  return &w;
}

// Finds the part of a w by h area that lies inside each window when placed at its offset; the
// result is relative to the area. For w = 100, x = -10 and a window 80 wide, i0 = 10 and i1 = 80 +
// 10 = 90, so 80 columns remain.
ClipArea clip_area(int32_t w, int32_t h, std::span<const ClipPlace> places) {
  if (w <= 0 || h <= 0) return {};
  // 64-bit bounds keep the negations and differences exact for extreme script coordinates; the
  // results lie within 0..w and 0..h and fit 32 bits again.
  int64_t i0 = 0, j0 = 0, i1 = w, j1 = h;
  for (const ClipPlace& p : places) {
    i0 = std::max<int64_t>(i0, -int64_t(p.x));
    j0 = std::max<int64_t>(j0, -int64_t(p.y));
    i1 = std::min<int64_t>(i1, int64_t(p.window->width) - p.x);
    j1 = std::min<int64_t>(j1, int64_t(p.window->height) - p.y);
  }
  if (i1 <= i0 || j1 <= j0) return {};
  return ClipArea{int32_t(i0), int32_t(j0), int32_t(i1 - i0), int32_t(j1 - j0)};
}

// ---- Raw pixel work -----------------------------------------------------------

PixRect fill_pixels(GraphicWindow& w, int32_t x, int32_t y, int32_t cw, int32_t ch, uint32_t pixel) {
  const ClipPlace place{&w, x, y};
  const ClipArea c = clip_area(cw, ch, {&place, 1});
  if (c.empty()) return {};
  const PixRect r{x + c.i0, y + c.j0, c.w, c.h};
  uint8_t* first = pixel_at(w, r.x, r.y);
  size_t len;
  // Only the low byte of the pixel value counts here, as the palette index.
  if (w.color == 8) {
    len = size_t(r.w);
    std::memset(first, int(pixel & 0xFF), len);
  } else {
    // One row by doubling the pattern, then copies of that row.
    len = size_t(r.w) * 3;
    const Bgr v = bgr_of(pixel);
    first[0] = v.c[0];
    first[1] = v.c[1];
    first[2] = v.c[2];
    // The filled part is copied behind itself, and n never exceeds done, so the two blocks do not
    // overlap. Five pixels (15 bytes) grow 3, 6, 12, 15.
    for (size_t done = 3; done < len;) {
      const size_t n = std::min(done, len - done);
      std::memcpy(first + done, first, n);
      done += n;
    }
  }
  // Copies the pixels alone, leaving any padding at the row ends as it was.
  for (int32_t j = 1; j < r.h; ++j) std::memcpy(first + size_t(j) * size_t(w.row_bytes), first, len);
  return r;
}

PixRect copy_pixels(const GraphicWindow& s, int32_t sx, int32_t sy, int32_t w, int32_t h, GraphicWindow& d,
                    int32_t dx, int32_t dy, CopyKey key, const Palette& palette, Kernel path) {
  // This pair has no conversion here; the empty rectangle tells the caller that nothing changed.
  if (s.color == 24 && d.color == 8) return {};
  const ClipPlace places[2] = {{&s, sx, sy}, {&d, dx, dy}};
  const ClipArea c = clip_area(w, h, places);
  if (c.empty()) return {};
  const PixRect r{dx + c.i0, dy + c.j0, c.w, c.h};
  SourceRows src;
  // Source and destination offsets are both clipped by now, which the overlap test in take_source
  // relies on.
  take_source(src, s, sx + c.i0, sy + c.j0, c.w, c.h, d, r.x, r.y);
  uint8_t* drow = pixel_at(d, r.x, r.y);
  const size_t dstride = size_t(d.row_bytes);
  if (s.color == d.color) {
    const size_t len = size_t(r.w) * size_t(bytes_per_pixel(s));
    // Needs rows without padding in both, with the area spanning them in full. memmove is used
    // because source and destination may be the very same block.
    if (!key.on && src.stride == len && dstride == len) {  // rows laid end to end: one block
      std::memmove(drow, src.first, len * size_t(r.h));
      return r;
    }
    for (int32_t j = 0; j < r.h; ++j, drow += dstride) {
      const uint8_t* srow = src.row(j);
      if (!key.on)
        std::memcpy(drow, srow, len);
      else if (s.color == 8)
        copy_row_key8(srow, drow, r.w, uint8_t(key.value), path);
      else
        copy_row_key24(srow, drow, r.w, key.value, path);
    }
  } else if (key.on) {
    for (int32_t j = 0; j < r.h; ++j, drow += dstride)
      expand_row_key(src.row(j), drow, r.w, palette, uint8_t(key.value));
  } else {
    // Left unfilled unless fast is set; expand_row then gets a null pointer and reads the palette
    // instead.
    Words words;
    // Filling the word table costs 256 steps, so an area with fewer pixels than that is expanded
    // directly.
    const bool fast = path != Kernel::kTables && int64_t(r.w) * r.h >= 256;
    if (fast) palette_words(palette, words);
#if NUVRA_HAVE_AVX2
    // Kernel paths other than kTables and kBest use the word table but not AVX2.
    const bool avx2 = fast && path == Kernel::kBest && cpu_has_avx2();
#else
    const bool avx2 = false;
#endif
    size_t n = size_t(r.w), rows = size_t(r.h);
    // For example, a 100 by 50 area with strides 100 and 300 becomes one row of 5000 pixels, which
    // leaves one short tail instead of fifty.
    if (rows > 1 && src.stride == n && dstride == 3 * n) {  // rows laid end to end: one row
      n *= rows;
      rows = 1;
    }
    for (size_t j = 0; j < rows; ++j, drow += dstride)
      expand_row(src.row(int32_t(j)), drow, n, palette, fast ? &words : nullptr, avx2);
  }
  return r;
}

// ---- Fills and copies with window numbers ------------------------------------

void show_updated_rect(Runtime& rt, int32_t window, PixRect r) {
  // Windows of another type keep the change in their pixels alone. An empty rectangle may be
  // passed on, as copy_to_host_window ignores it.
  const GraphicWindow* w = find_window(rt.gfx, window);
  if (w && w->type == 1) copy_to_host_window(rt, window, r);
}

// Unlike show_updated_rect, this does not look at the window's type.
void copy_to_host_window(Runtime& rt, int32_t window, PixRect r) {
  if (r.empty() || !find_window(rt.gfx, window)) return;
  update_window_rect(rt, window, r.x, r.y, r.w, r.h);
}

// On an 8-bit window the colour is an index whatever rgb says. On a 24-bit one it is a packed
// colour with rgb, or else an index looked up in BasePalette, so the level effect does not enter
// the pixels.
uint32_t fill_pixel_value(const Graphics& g, const GraphicWindow& w, int32_t colour, bool rgb) {
  if (w.color == 8) return uint32_t(colour) & 0xFF;
  if (rgb) return low24(colour);
  return entry_packed(g.base_palette[uint32_t(colour) & 0xFF]);
}

// The key follows the source's depth: an 8-bit source is compared by index even when rgb is set.
// -1 means no transparent colour, which is why it is tested before any masking.
CopyKey copy_key(const Graphics& g, const GraphicWindow& source, int32_t transparent, bool rgb) {
  if (transparent == -1) return {};
  if (source.color == 8) return CopyKey{true, uint32_t(transparent) & 0xFF};
  if (!rgb) return CopyKey{true, entry_packed(g.base_palette[uint32_t(transparent) & 0xFF])};
  return CopyKey{true, low24(transparent)};
}

// Returns 1 when the fill was handed to a dissolve and 0 when it was done here or could not be
// done.
int fill_rect(Runtime& rt, int32_t dissolve, int32_t colour, bool rgb, int32_t window, int32_t x, int32_t y,
              int32_t w, int32_t h, bool update) {
  GraphicWindow* win = find_window(rt.gfx, window);
  if (!win) return 0;
  // The notice does not stop the fill: it goes on with the low byte of the colour as the index, so
  // 0x102030 fills with entry 0x30.
  if (win->color == 8 && rgb) {
    notice(rt, kNoticeRgbFill8);
    // The window is looked up again after the box, so the fill works on what exists once the box
    // has closed.
    win = find_window(rt.gfx, window);
    if (!win) return 0;
  }
  // A dissolve needs a window of type 1 and an update to be asked for; otherwise the pixels are
  // filled at once.
  if (win->type == 1 && update && is_dissolve_type(dissolve)) {
    start_dissolve_fill(rt.gfx, dissolve, colour, rgb, window, x, y, w, h);
    return 1;
  }
  const PixRect r = fill_pixels(*win, x, y, w, h, fill_pixel_value(rt.gfx, *win, colour, rgb));
  if (update) show_updated_rect(rt, window, r);
  return 0;
}

// Returns 1 when a dissolve takes the copy over and 0 otherwise. Unlike the 24-bit fill on an
// 8-bit window, a 24-bit to 8-bit copy is reported and then dropped.
int copy_rect(Runtime& rt, int32_t dissolve, int32_t transparent, bool rgb, int32_t source, int32_t sx,
              int32_t sy, int32_t w, int32_t h, int32_t dest, int32_t dx, int32_t dy, bool update) {
  GraphicWindow* s = find_window(rt.gfx, source);
  GraphicWindow* d = find_window(rt.gfx, dest);
  if (!s || !d) return 0;
  if (s->color == 24 && d->color == 8) {
    notice(rt, kNoticeCopy24To8);
    return 0;
  }
  if (d->type == 1 && update && is_dissolve_type(dissolve)) {
    start_dissolve_copy(rt.gfx, dissolve, transparent, rgb, source, sx, sy, w, h, dest, dx, dy);
    return 1;
  }
  // The key is made from the source window, since its pixels are the ones compared.
  const PixRect r = copy_pixels(*s, sx, sy, w, h, *d, dx, dy, copy_key(rt.gfx, *s, transparent, rgb),
                                rt.gfx.base_palette, kernel_of(rt));
  if (update) show_updated_rect(rt, dest, r);
  return 0;
}

// ---- Gradation operations ---------------------------------------------------------

void gradation_copy(Runtime& rt, uint32_t level, WinAt a, int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[2];
  if (!find_all_24(rt, {a.window, d.window}, win)) return;
  Job<1> job;
  if (!prepare<1>(job, {win[0]}, {a}, w, h, *win[1], d)) return;
  // bgr_of splits the level, so blue, green and red can each have a different strength.
  gradation_rect(job.src[0].rows(), job.drows(), job.dest.w, job.dest.h, bgr_of(level), kernel_of(rt));
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void gradation_key_copy(Runtime& rt, uint32_t level, int32_t key, WinAt a, int32_t w, int32_t h, WinAt d,
                        bool update) {
  // With no key the whole area is tinted from the source.
  if (key == -1) {
    gradation_copy(rt, level, a, w, h, d, update);
    return;
  }
  GraphicWindow* win[2];
  if (!find_all_24(rt, {a.window, d.window}, win)) return;
  Job<1> job;
  if (!prepare<1>(job, {win[0]}, {a}, w, h, *win[1], d)) return;
  const Bgr l = bgr_of(level);
  const LevelTable& t = level_table();
  // A table row is picked once per component, which leaves a single lookup per byte in the loop.
  const uint8_t* rows[3] = {t.at[l.c[0]], t.at[l.c[1]], t.at[l.c[2]]};
  const uint32_t k = low24(key);
  for (int32_t j = 0; j < job.dest.h; ++j) {
    const uint8_t* s = job.src[0].row(j);
    uint8_t* p = job.drow(j);
    for (int32_t i = 0; i < job.dest.w; ++i, s += 3, p += 3) {
      // A key pixel of the source marks a place where the destination's own pixel is tinted; the
      // other source pixels are copied over it unchanged. The key areas thus act like coloured
      // glass over d.
      if (packed_of(s) == k) {
        tint_in_place(p, rows);
      } else {
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
      }
    }
  }
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void gradation_key_transparent_copy(Runtime& rt, uint32_t level, int32_t key, int32_t transparent, WinAt a,
                                    int32_t w, int32_t h, WinAt d, bool update) {
  // Done before the -1 cases, because copy_rect accepts 8-bit windows and would otherwise let them
  // through without the notice.
  GraphicWindow* win[2];
  if (!find_all_24(rt, {a.window, d.window}, win)) return;
  if (transparent == -1) {
    gradation_key_copy(rt, level, key, a, w, h, d, update);
    return;
  }
  // With no tint key this is an ordinary transparent copy; rgb is true because the transparent
  // colour is a packed one here.
  if (key == -1) {
    copy_rect(rt, 0, transparent, true, a.window, a.x, a.y, w, h, d.window, d.x, d.y, update);
    return;
  }
  Job<1> job;
  if (!prepare<1>(job, {win[0]}, {a}, w, h, *win[1], d)) return;
  const Bgr l = bgr_of(level);
  const LevelTable& t = level_table();
  const uint8_t* rows[3] = {t.at[l.c[0]], t.at[l.c[1]], t.at[l.c[2]]};
  const uint32_t k = low24(key), tr = low24(transparent);
  for (int32_t j = 0; j < job.dest.h; ++j) {
    const uint8_t* s = job.src[0].row(j);
    uint8_t* p = job.drow(j);
    for (int32_t i = 0; i < job.dest.w; ++i, s += 3, p += 3) {
      const uint32_t v = packed_of(s);
      // The tint key is tested first, so it wins when both colours are equal. A transparent source
      // pixel leaves the destination as it is.
      if (v == k) {
        tint_in_place(p, rows);
      } else if (v != tr) {
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
      }
    }
  }
  if (update) show_updated_rect(rt, d.window, job.dest);
}

// m decides what happens to a: where m has the key colour, a is tinted; where m is transparent, a
// is copied as it is; elsewhere m itself is drawn. The old contents of d do not count, and each
// pixel of the clipped area is written.
void gradation_compose(Runtime& rt, uint32_t level, int32_t key, int32_t transparent, WinAt a, WinAt m,
                       int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[3];
  if (!find_all_24(rt, {a.window, m.window, d.window}, win)) return;
  Job<2> job;
  if (!prepare<2>(job, {win[0], win[1]}, {a, m}, w, h, *win[2], d)) return;
  const Bgr l = bgr_of(level);
  const LevelTable& t = level_table();
  const uint8_t* rows[3] = {t.at[l.c[0]], t.at[l.c[1]], t.at[l.c[2]]};
  // -1 gets no special treatment here: it becomes 0xFFFFFF and matches white pixels of m.
  const uint32_t k = low24(key), tr = low24(transparent);
  for (int32_t j = 0; j < job.dest.h; ++j) {
    const uint8_t* s = job.src[0].row(j);
    const uint8_t* mm = job.src[1].row(j);
    uint8_t* p = job.drow(j);
    for (int32_t i = 0; i < job.dest.w; ++i, s += 3, mm += 3, p += 3) {
      const uint32_t v = packed_of(mm);
      if (v == k) {
        p[0] = rows[0][s[0]];
        p[1] = rows[1][s[1]];
        p[2] = rows[2][s[2]];
      } else {
        const uint8_t* from = v == tr ? s : mm;
        p[0] = from[0];
        p[1] = from[1];
        p[2] = from[2];
      }
    }
  }
  if (update) show_updated_rect(rt, d.window, job.dest);
}

// ---- Blends --------------------------------------------------------------------------

void blend_copy(Runtime& rt, uint32_t alpha, WinAt a, WinAt b, int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[3];
  if (!find_all_24(rt, {a.window, b.window, d.window}, win)) return;
  Job<2> job;
  if (!prepare<2>(job, {win[0], win[1]}, {a, b}, w, h, *win[2], d)) return;
  // One alpha per component holds for the whole area, in contrast to mask_blend, which passes a
  // third window's rows.
  blend_rect_const(job.src[0].rows(), job.src[1].rows(), job.drows(), job.dest.w, job.dest.h, bgr_of(alpha),
                   kernel_of(rt));
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void mask_blend(Runtime& rt, WinAt a, WinAt b, WinAt m, int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[4];
  if (!find_all_24(rt, {a.window, b.window, m.window, d.window}, win)) return;
  Job<3> job;
  // The mask m is clipped and, if it overlaps d, copied just like the two pictures, so d may be
  // the mask's own window.
  if (!prepare<3>(job, {win[0], win[1], win[2]}, {a, b, m}, w, h, *win[3], d)) return;
  blend_rect_bytes(job.src[0].rows(), job.src[1].rows(), job.src[2].rows(), job.drows(), job.dest.w, job.dest.h,
                   kernel_of(rt));
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void channel_mask_blend(Runtime& rt, int32_t channel, WinAt a, WinAt b, WinAt m, int32_t w, int32_t h, WinAt d,
                        bool update) {
  GraphicWindow* win[4];
  if (!find_all_24(rt, {a.window, b.window, m.window, d.window}, win)) return;
  // Tested after the windows, so an 8-bit window is reported even when the channel is out of
  // range.
  if (channel < 0 || channel > 2) return;
  Job<3> job;
  if (!prepare<3>(job, {win[0], win[1], win[2]}, {a, b, m}, w, h, *win[3], d)) return;
  blend_rect_channel(job.src[0].rows(), job.src[1].rows(), job.src[2].rows(), int(channel), job.drows(), job.dest.w,
                     job.dest.h, kernel_of(rt));
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void self_blend(Runtime& rt, WinAt a, WinAt b, int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[3];
  if (!find_all_24(rt, {a.window, b.window, d.window}, win)) return;
  Job<2> job;
  if (!prepare<2>(job, {win[0], win[1]}, {a, b}, w, h, *win[2], d)) return;
  // The rows of a go in twice, as the first picture and in the place where mask_blend passes m, so
  // no separate mask window is needed.
  blend_rect_bytes(job.src[0].rows(), job.src[1].rows(), job.src[0].rows(), job.drows(), job.dest.w, job.dest.h,
                   kernel_of(rt));
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void self_blend_into(Runtime& rt, WinAt a, int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[2];
  if (!find_all_24(rt, {a.window, d.window}, win)) return;
  Job<1> job;
  if (!prepare<1>(job, {win[0]}, {a}, w, h, *win[1], d)) return;
  // The destination is also the second picture, read at the very place it is written. This needs
  // no copy as long as the kernel loads a pixel's bytes before it stores them.
  const SrcRows into{job.d, job.dstride};
  blend_rect_bytes(job.src[0].rows(), into, job.src[0].rows(), job.drows(), job.dest.w, job.dest.h, kernel_of(rt));
  if (update) show_updated_rect(rt, d.window, job.dest);
}

// ---- Channel operations -------------------------------------------------------------

void channel_min(Runtime& rt, int32_t channel_a, WinAt a, int32_t channel_b, WinAt b, int32_t w, int32_t h,
                 int32_t channel_d, WinAt d, bool update) {
  GraphicWindow* win[3];
  if (!find_all_24(rt, {a.window, b.window, d.window}, win)) return;
  // The cast turns a negative channel into a large number, so one comparison covers both ends of
  // 0..2.
  if (uint32_t(channel_a) > 2 || uint32_t(channel_b) > 2 || uint32_t(channel_d) > 2) return;
  Job<2> job;
  if (!prepare<2>(job, {win[0], win[1]}, {a, b}, w, h, *win[2], d)) return;
  for (int32_t j = 0; j < job.dest.h; ++j) {
    // The pointers start at the chosen byte of the first pixel (0 blue, 1 green, 2 red) and step
    // by whole pixels. The other two bytes of each destination pixel keep their values.
    const uint8_t* sa = job.src[0].row(j) + channel_a;
    const uint8_t* sb = job.src[1].row(j) + channel_b;
    uint8_t* p = job.drow(j) + channel_d;
    for (int32_t i = 0; i < job.dest.w; ++i) p[3 * i] = std::min(sa[3 * i], sb[3 * i]);
  }
  if (update) show_updated_rect(rt, d.window, job.dest);
}

void channel_min_into(Runtime& rt, int32_t channel_a, WinAt a, int32_t w, int32_t h, int32_t channel_d, WinAt d,
                      bool update) {
  GraphicWindow* win[2];
  if (!find_all_24(rt, {a.window, d.window}, win)) return;
  if (uint32_t(channel_a) > 2 || uint32_t(channel_d) > 2) return;
  Job<1> job;
  if (!prepare<1>(job, {win[0]}, {a}, w, h, *win[1], d)) return;
  for (int32_t j = 0; j < job.dest.h; ++j) {
    const uint8_t* sa = job.src[0].row(j) + channel_a;
    uint8_t* p = job.drow(j) + channel_d;
    // The destination's own channel is one of the two operands, so a call can lower it but not
    // raise it: 200 against 120 gives 120, 80 against 120 stays 80.
    for (int32_t i = 0; i < job.dest.w; ++i) p[3 * i] = std::min(p[3 * i], sa[3 * i]);
  }
  if (update) show_updated_rect(rt, d.window, job.dest);
}

// ---- Compare copy, stretch, show, variables ---------------------------------------

void CmpCopy(Runtime& rt, WinAt a, WinAt c, int32_t w, int32_t h, WinAt d, bool update) {
  GraphicWindow* win[3];
  // 8-bit windows are allowed here, so the depths are checked below and not by find_all_24.
  if (!find_all(rt, {a.window, c.window, d.window}, win)) return;
  if (win[0]->color != win[1]->color) {
    notice(rt, kNoticeCmpDepths);
    return;
  }
  // What remains is 24 bits to 24, 8 to 24 and 8 to 8, with the compared picture always of the
  // source's depth. The loops below rely on this.
  if (win[0]->color == 24 && win[2]->color == 8) {
    notice(rt, kNoticeCmp24To8);
    return;
  }
  Job<2> job;
  if (!prepare<2>(job, {win[0], win[1]}, {a, c}, w, h, *win[2], d)) return;
  const Palette& pal = rt.gfx.base_palette;
  const bool wide_src = win[0]->color == 24, wide_dst = win[2]->color == 24;
  for (int32_t j = 0; j < job.dest.h; ++j) {
    const uint8_t* s = job.src[0].row(j);
    const uint8_t* k = job.src[1].row(j);
    uint8_t* p = job.drow(j);
    if (wide_src) {
      for (int32_t i = 0; i < job.dest.w; ++i, s += 3, k += 3, p += 3) {
        // One differing component is enough to copy the pixel; where source and compared picture
        // agree, the destination is left alone.
        if (s[0] != k[0] || s[1] != k[1] || s[2] != k[2]) {
          p[0] = s[0];
          p[1] = s[1];
          p[2] = s[2];
        }
      }
    } else if (wide_dst) {
      // Indices are compared, not colours, so two entries of the same colour still count as
      // different.
      for (int32_t i = 0; i < job.dest.w; ++i)
        if (s[i] != k[i]) put_bgr(p + 3 * i, pal[s[i]]);
    } else {
      for (int32_t i = 0; i < job.dest.w; ++i)
        if (s[i] != k[i]) p[i] = s[i];
    }
  }
  if (update) show_updated_rect(rt, d.window, job.dest);
}

namespace {

// One axis of a stretch: for each destination pixel inside the window, the
// source pixel it shows, or -1 when that lies outside the source window.
struct StretchAxis {
  // source[k] belongs to destination coordinate first + k.
  int32_t first = 0;            // first destination coordinate drawn
  std::vector<int32_t> source;  // per destination coordinate from `first`
};

// A rectangle edge of extent n starting at p covers p .. p + n - 1, or for a
// negative n, p + n .. p - 1 in reverse order (a mirrored axis).
bool stretch_axis(StretchAxis& out, int32_t sp, int32_t sn, int32_t slimit, int32_t dp, int32_t dn,
                  int32_t dlimit) {
  // Also keeps the division by dlen further down from dividing by zero.
  if (sn == 0 || dn == 0) return false;
  const bool smirror = sn < 0, dmirror = dn < 0;
  // Widened before negation, as the lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t slen = smirror ? -int64_t(sn) : sn, dlen = dmirror ? -int64_t(dn) : dn;
  // A negative extent is turned into its lower end and a positive length: sp = 10, sn = -4 gives
  // start 6 and length 4, pixels 6..9.
  const int64_t sstart = smirror ? int64_t(sp) + sn : sp;
  const int64_t dstart = dmirror ? int64_t(dp) + dn : dp;
  // Mirroring both rectangles cancels out, so the order is reversed when exactly one of them is
  // negative.
  const bool mirror = smirror != dmirror;
  const int64_t lo = std::max<int64_t>(dstart, 0), hi = std::min<int64_t>(dstart + dlen, dlimit);
  if (hi <= lo) return false;
  out.first = int32_t(lo);
  out.source.resize(size_t(hi - lo));
  bool any = false;
  for (int64_t dpos = lo; dpos < hi; ++dpos) {
    // Counted from the start of the unclipped rectangle, so cutting it at the window's edge does
    // not shift the scale.
    int64_t t = dpos - dstart;
    if (mirror) t = dlen - 1 - t;
    // Rounds down: slen = 3 and dlen = 6 show source pixels 0, 0, 1, 1, 2, 2, or 2, 2, 1, 1, 0, 0
    // when mirrored; slen = 6 and dlen = 3 show 0, 2, 4.
    const int64_t s = sstart + t * slen / dlen;
    const bool inside = s >= 0 && s < slimit;
    out.source[size_t(dpos - lo)] = inside ? int32_t(s) : -1;
    any |= inside;
  }
  // False when no destination pixel has a source, and the caller then draws nothing.
  return any;
}

// The palette entry nearest to a colour (squared distance, lowest index first).
uint8_t nearest_index(const Palette& pal, const uint8_t* bgr) {
  int best = 0;
  int32_t best_d = INT32_MAX;
  for (int i = 0; i < 256; ++i) {
    const int32_t db = int32_t(pal[size_t(i)].blue) - bgr[0], dg = int32_t(pal[size_t(i)].green) - bgr[1],
                  dr = int32_t(pal[size_t(i)].red) - bgr[2];
    // At most 3 * 255 * 255 = 195075, well inside 32 bits.
    const int32_t dist = db * db + dg * dg + dr * dr;
    // The strict comparison keeps the lowest index among equally near entries.
    if (dist < best_d) {
      best_d = dist;
      best = i;
      if (dist == 0) break;
    }
  }
  return uint8_t(best);
}

}  // namespace

// Works between any two depths, including 24 bits to 8, which copy_rect refuses. Negative sizes
// mirror. Scaling is by picking pixels, without averaging.
void stretch_copy(Runtime& rt, WinAt a, int32_t aw, int32_t ah, WinAt d, int32_t dw, int32_t dh, bool update) {
  GraphicWindow* win[2];
  if (!find_all(rt, {a.window, d.window}, win)) return;
  const GraphicWindow& s = *win[0];
  GraphicWindow& dst = *win[1];
  StretchAxis xs, ys;
  if (!stretch_axis(xs, a.x, aw, s.width, d.x, dw, dst.width)) return;
  if (!stretch_axis(ys, a.y, ah, s.height, d.y, dh, dst.height)) return;
  // Within one window the whole source picture is read before anything is
  // written.
  std::vector<uint8_t> copy;
  const uint8_t* sbase = s.pixels.data();
  // The whole picture is copied rather than the overlap, so that the source coordinates keep their
  // meaning with the new base pointer.
  if (&s == &dst) {
    copy = s.pixels;
    sbase = copy.data();
  }
  const size_t sstride = size_t(s.row_bytes);
  const Palette& pal = rt.gfx.base_palette;
  // With a -1 column, some pixels of the destination row must stay. A repeated row could then not
  // be copied whole, as it would bring along the old pixels of the row above.
  const bool every_column = std::find(xs.source.begin(), xs.source.end(), -1) == xs.source.end();
  const size_t row_len = xs.source.size() * size_t(bytes_per_pixel(dst));
  const int32_t* cols = xs.source.data();
  const size_t ncols = xs.source.size();
  // Remembers the last colour looked up, so a run of equal pixels costs one search of the palette;
  // -1 means that nothing has been looked up yet.
  int last_index = -1;
  uint32_t last_colour = 0;
  int32_t prev_source_row = -1;
  const uint8_t* prev_drow = nullptr;
  for (size_t j = 0; j < ys.source.size(); ++j) {
    const int32_t sy = ys.source[j];
    // The source row lies outside its window, so this destination row keeps its pixels.
    if (sy < 0) continue;
    uint8_t* drow = pixel_at(dst, xs.first, ys.first + int32_t(j));
    // A row that repeats the source row of the row before is that row again.
    if (every_column && sy == prev_source_row) {
      std::memcpy(drow, prev_drow, row_len);
      prev_drow = drow;
      continue;
    }
    const uint8_t* srow = sbase + size_t(sy) * sstride;
    if (s.color == 8 && dst.color == 8) {
      for (size_t i = 0; i < ncols; ++i)
        if (cols[i] >= 0) drow[i] = srow[cols[i]];
    } else if (s.color == 8) {
      for (size_t i = 0; i < ncols; ++i)
        if (cols[i] >= 0) put_bgr(drow + 3 * i, pal[srow[cols[i]]]);
    } else if (dst.color == 24) {
      for (size_t i = 0; i < ncols; ++i)
        if (cols[i] >= 0) std::memcpy(drow + 3 * i, srow + 3 * size_t(cols[i]), 3);
    } else {
      for (size_t i = 0; i < ncols; ++i) {
        if (cols[i] < 0) continue;
        const uint8_t* px = srow + 3 * size_t(cols[i]);
        const uint32_t colour = packed_of(px);
        if (last_index < 0 || colour != last_colour) {
          last_index = nearest_index(pal, px);
          last_colour = colour;
        }
        drow[i] = uint8_t(last_index);
      }
    }
    prev_source_row = sy;
    prev_drow = drow;
  }
  // Covers the destination rectangle inside the window, including pixels that had no source and
  // did not change.
  if (update) show_updated_rect(rt, d.window, PixRect{xs.first, ys.first, int32_t(xs.source.size()), int32_t(ys.source.size())});
}

void show_rect_in(Runtime& rt, WinAt a, int32_t w, int32_t h, WinAt d) {
  GraphicWindow* win[2];
  if (!find_all(rt, {a.window, d.window}, win)) return;
  // Clipping against both windows gives present_rect_on the non-negative offsets it needs.
  const ClipPlace places[2] = {{win[0], a.x, a.y}, {win[1], d.x, d.y}};
  const ClipArea c = clip_area(w, h, places);
  if (c.empty()) return;
  present_rect_on(rt, *win[0], PixRect{a.x + c.i0, a.y + c.j0, c.w, c.h}, *win[1], d.x + c.i0, d.y + c.j0);
}

namespace {

// The byte range [from, from + n) of a row in the variables' memory, cut to
// the memory; returns the number of leading bytes skipped, or -1 when none
// of the range lies inside.
struct VarRange {
  // A count of 0 means that no part of the range lies inside the memory; skip is then 0 as well.
  int64_t skip = 0, count = 0;
};
VarRange var_range(int64_t from, int64_t n, int64_t size) {
  // For from = -5, n = 30 and size = 1000 this gives lo = 0 and hi = 25, so skip = 5 and count =
  // 25.
  const int64_t lo = std::max<int64_t>(from, 0), hi = std::min<int64_t>(from + n, size);
  if (hi <= lo) return {};
  return VarRange{lo - from, hi - lo};
}

}  // namespace

// Stores the picture as packed bytes, three per pixel with no row padding, starting at the given
// variable; four pixels thus fill three variables. A window that is missing or not 24-bit is
// passed over without a notice.
void window_to_variables(Runtime& rt, WinAt a, int32_t w, int32_t h, int32_t variable) {
  GraphicWindow* win = find_window(rt.gfx, a.window);
  if (!win || win->color != 24) return;
  const ClipPlace place{win, a.x, a.y};
  const ClipArea c = clip_area(w, h, {&place, 1});
  if (c.empty()) return;
  uint8_t* vars = rt.vm.vars.bytes();
  const int64_t size = int64_t(rt.vm.vars.byte_size());
  for (int32_t j = 0; j < c.h; ++j) {
    // Rows are spaced by the requested w and not by the clipped width, so clipping does not move
    // the remaining pixels. With variable = 10, w = 100 and no clipping, row 2 starts at byte 40 +
    // 200 * 3 = 640.
    const int64_t from = int64_t(variable) * 4 + ((int64_t(c.j0) + j) * w + c.i0) * 3;
    const VarRange r = var_range(from, int64_t(c.w) * 3, size);
    // The same skip applies on both sides, so each byte keeps its place in the picture even when
    // the range starts before the memory.
    if (r.count)
      std::memcpy(vars + from + r.skip, pixel_at(*win, a.x + c.i0, a.y + c.j0 + j) + r.skip, size_t(r.count));
  }
}

void variables_to_window(Runtime& rt, int32_t variable, WinAt d, int32_t w, int32_t h, bool update) {
  GraphicWindow* win = find_window(rt.gfx, d.window);
  if (!win || win->color != 24) return;
  const ClipPlace place{win, d.x, d.y};
  const ClipArea c = clip_area(w, h, {&place, 1});
  if (c.empty()) return;
  const uint8_t* vars = rt.vm.vars.bytes();
  const int64_t size = int64_t(rt.vm.vars.byte_size());
  for (int32_t j = 0; j < c.h; ++j) {
    // The same formula as in window_to_variables, so a picture comes back intact when it is read
    // with the w it was stored with.
    const int64_t from = int64_t(variable) * 4 + ((int64_t(c.j0) + j) * w + c.i0) * 3;
    const VarRange r = var_range(from, int64_t(c.w) * 3, size);
    if (r.count)
      std::memcpy(pixel_at(*win, d.x + c.i0, d.y + c.j0 + j) + r.skip, vars + from + r.skip, size_t(r.count));
  }
  // The clipped area is shown as a whole, even where the variables' memory ended early and some of
  // its pixels kept their old values.
  if (update) show_updated_rect(rt, d.window, PixRect{d.x + c.i0, d.y + c.j0, c.w, c.h});
}

}  // namespace nuvra
