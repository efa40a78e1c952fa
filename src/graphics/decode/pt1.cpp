/*
 * Decodes PT1 pictures. decode_pt1 reads the header, refuses sizes the data cannot fill, allocates
 * the picture and passes the remaining bytes to the LZSS decoder or to the version 2 prediction
 * decoder. Version 2 builds pixels from neighbours decoded earlier, so rows must run from top to
 * bottom and pixels from left to right. Its prefix codes are found through two lookup tables,
 * built once from the code lists. Running out of bits is noticed at the end of a row.
 */
#include "graphics/decode/pt1.h"

#include "core/bytes.h"
#include "graphics/decode/bit_reader.h"
#include "graphics/decode/lzss.h"

#include <array>

namespace nuvra::decode {

namespace pt1v2 {
// No code is the beginning of another, and the lengths fill the code space exactly (1/2 + 1/4 +
// 3/16 + 4/64 = 1), so any 6 bits name one kind. A changed list must keep both properties: a gap
// would leave table entries of length 0, on which the decoder does not advance.
const Code kInnerCodes[9] = {
    {"1", Kind::kGDelta},       {"01", Kind::kG},          {"0011", Kind::kL},
    {"0001", Kind::kLiteral},   {"0010", Kind::kLDelta},   {"000000", Kind::kUL},
    {"000001", Kind::kU},       {"000010", Kind::kULDelta}, {"000011", Kind::kUDelta},
};
// Also a complete prefix code, with shorter codes for smaller changes. The values, -13 to 12, fit
// the int8_t of a table entry.
const DeltaCode kDeltaCodes[26] = {
    {"1", 0},
    {"010", 1},
    {"001", -1},
    {"0111", -2},
    {"0110", 2},
    {"0001", -3},
    {"0000111", 3},
    {"0000110", -4},
    {"0000101", 4},
    {"0000100", -5},
    {"0000011", 5},
    {"0000010", -6},
    {"0000001", 6},
    {"000000011", -7},
    {"000000010", 7},
    {"000000001", -8},
    {"00000000011", 8},
    {"00000000010", -9},
    {"00000000001", 9},
    {"0000000000011", -10},
    {"0000000000010", 10},
    {"0000000000001", -11},
    {"000000000000011", 11},
    {"000000000000010", -12},
    {"000000000000001", 12},
    {"000000000000000", -13},
};
}  // namespace pt1v2

namespace {

using pt1v2::Kind;

// The length of the longest code in the matching list. build_table shifts by peek minus the code's
// length, so a longer code needs a larger constant here.
constexpr int kDeltaPeek = 15;
constexpr int kInnerPeek = 6;

// Lookup tables indexed by the next bits of the stream (bit i = the i-th
// bit in stream order): the code found there and its length.
struct Entry {
  int8_t value;
  uint8_t length;
};

// A code fills the slots whose low bits equal it, whatever bits follow. For "01" the code is 2 and
// the length 2, so rest runs from 0 to 15 and fills slots 2, 6, 10 and so on up to 62.
template <size_t N, typename List, typename Value>
std::array<Entry, N> build_table(const List& list, int peek, Value value_of) {
  std::array<Entry, N> t{};
  for (const auto& c : list) {
    uint32_t code = 0, len = 0;
    for (const char* b = c.bits; *b; ++b, ++len)
      if (*b == '1') code |= 1u << len;
    for (uint32_t rest = 0; rest < (1u << (uint32_t(peek) - len)); ++rest)
      t[code | (rest << len)] = Entry{int8_t(value_of(c)), uint8_t(len)};
  }
  return t;
}

const std::array<Entry, 1u << kDeltaPeek>& delta_table() {
  static const auto t = build_table<1u << kDeltaPeek>(pt1v2::kDeltaCodes, kDeltaPeek,
                                                      [](const pt1v2::DeltaCode& c) { return c.delta; });
  return t;
}
const std::array<Entry, 1u << kInnerPeek>& inner_table() {
  static const auto t = build_table<1u << kInnerPeek>(pt1v2::kInnerCodes, kInnerPeek,
                                                      [](const pt1v2::Code& c) { return int(c.kind); });
  return t;
}

struct V2Decoder {
  BitReader bits;
  const std::array<Entry, 1u << kDeltaPeek>& deltas = delta_table();

  explicit V2Decoder(std::span<const uint8_t> stream) : bits(stream) {}

  // Reads one delta code each for blue, green and red, in that order. Sums wrap modulo 256: 250
  // plus 12 is stored as 6.
  void add_deltas(uint8_t* px) {
    for (int c = 0; c < 3; ++c) {
      const Entry e = deltas[bits.peek(kDeltaPeek)];
      bits.skip(e.length);
      px[c] = uint8_t(px[c] + e.value);
    }
  }
  void literal(uint8_t* px) {
    uint32_t v = bits.read(24);
    px[0] = uint8_t(v);
    px[1] = uint8_t(v >> 8);
    px[2] = uint8_t(v >> 16);
  }
  // First row and first column: 1 = the neighbour, 01 = neighbour plus
  // deltas, 00 = literal.
  void edge(uint8_t* px, const uint8_t* from) {
    if (bits.bit()) {
      std::memcpy(px, from, 3);
    } else if (bits.bit()) {
      std::memcpy(px, from, 3);
      add_deltas(px);
    } else {
      literal(px);
    }
  }
};

}  // namespace

bool read_pt1_header(std::span<const uint8_t> f, Pt1Header& h) {
  if (f.size() < kPt1HeaderSize) return false;
  const uint8_t* p = f.data();
  h.version = load_i32(p);
  h.transparent = load_i32(p + 4);
  h.x = load_i32(p + 8);
  h.y = load_i32(p + 12);
  h.width = load_i32(p + 16);
  h.height = load_i32(p + 20);
  return true;
}

// Writes straight into out.pixels, so the caller must have allocated a kBgr picture of the final
// size. An empty picture succeeds without any data.
Error decode_pt1_v2_pixels(std::span<const uint8_t> data, Picture& out) {
  const int32_t w = out.width, h = out.height;
  if (w == 0 || h == 0) return Error::kNone;
  if (data.size() < 3) return Error::kDamaged;
  uint8_t* const base = out.pixels.data();
  const size_t stride = out.row_size();
  // The first pixel has no neighbour to be predicted from: it is three plain bytes, and the bit
  // stream starts after them.
  std::memcpy(base, data.data(), 3);
  V2Decoder d(data.subspan(3));
  const auto& inner = inner_table();

  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = base + size_t(y) * stride;
    int32_t x = 0;
    if (y == 0) {
      x = 1;
      for (; x < w; ++x) d.edge(row + 3 * x, row + 3 * (x - 1));
      if (d.bits.overrun()) return Error::kDamaged;
      continue;
    }
    const uint8_t* up = row - stride;
    // Column 0 has no left neighbour, so it uses the edge code with the pixel above.
    d.edge(row, up);
    for (x = 1; x < w; ++x) {
      uint8_t* px = row + 3 * x;
      const uint8_t* l = px - 3;
      const uint8_t* u = up + 3 * x;
      const uint8_t* ul = u - 3;
      const Entry e = inner[d.bits.peek(kInnerPeek)];
      d.bits.skip(e.length);
      switch (Kind(e.value)) {
        case Kind::kG:
        case Kind::kGDelta:
          // Left plus upper minus upper-left, per channel and modulo 256: 100 + 110 - 105 gives
          // 105, and 250 + 20 - 5 gives 9.
          for (int c = 0; c < 3; ++c) px[c] = uint8_t(l[c] + u[c] - ul[c]);
          if (Kind(e.value) == Kind::kGDelta) d.add_deltas(px);
          break;
        case Kind::kL:
        case Kind::kLDelta:
          std::memcpy(px, l, 3);
          if (Kind(e.value) == Kind::kLDelta) d.add_deltas(px);
          break;
        case Kind::kU:
        case Kind::kUDelta:
          std::memcpy(px, u, 3);
          if (Kind(e.value) == Kind::kUDelta) d.add_deltas(px);
          break;
        case Kind::kUL:
        case Kind::kULDelta:
          std::memcpy(px, ul, 3);
          if (Kind(e.value) == Kind::kULDelta) d.add_deltas(px);
          break;
        case Kind::kLiteral:
          d.literal(px);
          break;
      }
    }
    if (d.bits.overrun()) return Error::kDamaged;
  }
  return Error::kNone;
}

Error decode_pt1(std::span<const uint8_t> file, Picture& out) {
  Pt1Header h;
  if (!read_pt1_header(file, h)) return Error::kDamaged;
  if (h.version < 0 || h.version > 2) return Error::kVersion;
  // This must come before the product below, where a negative side converted to unsigned would
  // become a huge number.
  if (!size_allowed(h.width, h.height)) return Error::kDamaged;
  const std::span<const uint8_t> data = file.subspan(kPt1HeaderSize);
  const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
  // Refuse sizes the data cannot hold before allocating them.
  if (h.version == 2) {
    // After the three plain bytes a pixel costs at least one bit, so 11 bytes of data allow at
    // most 1 + 8 * 8 = 65 pixels. The size test comes first because the subtraction of 3 would
    // wrap on shorter data.
    if (pixels > 1 && (data.size() < 3 || pixels - 1 > (uint64_t(data.size()) - 3) * 8)) return Error::kDamaged;
  } else if (pixels * (h.version == 0 ? 3 : 1) > lzss_max_output(data.size())) {
    return Error::kDamaged;
  }
  if (!allocate_picture(out, h.version == 1 ? PixelForm::kGrey : PixelForm::kBgr, h.width, h.height))
    return Error::kDamaged;
  out.x = h.x;
  out.y = h.y;
  out.transparent = h.transparent;
  if (h.version == 2) return decode_pt1_v2_pixels(data, out);
  return lzss_decode(data, out.pixels) ? Error::kNone : Error::kDamaged;
}

}  // namespace nuvra::decode
