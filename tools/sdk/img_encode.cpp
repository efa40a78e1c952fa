// The encoders of the img command: PT1 versions 0-2, 8-bit BMP and the two
// packed palette formats.
#include "core/bytes.h"
#include "graphics/decode/bmp.h"
#include "graphics/decode/packed.h"
#include "graphics/decode/pt1.h"
#include "sdk/img_command.h"
#include "storage/lz.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace nuvra::sdk::img {
namespace {

// Writes bits least significant first, as the decoders read them.
class BitWriter {
 public:
  // Takes the low n bits of value, so put(6, 3) writes 0, 1, 1. n must not exceed 32, the width of
  // value.
  void put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bit((value >> i) & 1);
  }
  void bit(uint32_t b) {
    // A byte is added only when a bit needs it, and it starts at zero. 0 bits therefore need no
    // write, and the unused high bits of the last byte stay 0.
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(1u << used_);
    used_ = (used_ + 1) & 7;
  }
  // A code written as '0'/'1' characters in stream order.
  void code(const char* bits) {
    for (; *bits; ++bits) bit(*bits == '1');
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  // Bits taken in the last byte, 0 to 7; 0 means that the next bit opens a new byte.
  int used_ = 0;
};

bool too_large(const Image& img, std::string& error) {
  // Negative sides are refused before size_allowed sees them. error is written only on refusal.
  if (img.width < 0 || img.height < 0 || !decode::size_allowed(img.width, img.height)) {
    error = "the picture is larger than the runtime loads (" + std::to_string(decode::kMaxSide) + " pixels a side)";
    return true;
  }
  return false;
}

// --- PT1 version 2 -----------------------------------------------------

using decode::pt1v2::Kind;

// The encoder uses the length of these strings as a cost in bits. A kind without a table row would
// count as free, so each kind that the encoder can choose needs one.
const char* inner_code(Kind k) {
  for (const auto& c : decode::pt1v2::kInnerCodes)
    if (c.kind == k) return c.bits;
  return "";
}

// The delta code of d, or nullptr when d has none.
const char* delta_code(int d) {
  for (const auto& c : decode::pt1v2::kDeltaCodes)
    if (c.delta == d) return c.bits;
  return nullptr;
}

// The three delta codes that turn `pred` into `px`, or false when a channel
// lies outside -13..12.
bool deltas(const uint8_t* pred, const uint8_t* px, std::array<const char*, 3>& codes, size_t& cost) {
  // cost is the sum of the three code lengths in bits. After a false return, codes and cost are
  // only partly filled and must not be used.
  cost = 0;
  for (int c = 0; c < 3; ++c) {
    // The difference is taken modulo 256, so a step across the byte boundary stays small: from 250
    // to 2 it is 8, not -248.
    const int d = int8_t(uint8_t(px[c] - pred[c]));
    codes[size_t(c)] = delta_code(d);
    if (!codes[size_t(c)]) return false;
    cost += std::strlen(codes[size_t(c)]);
  }
  return true;
}

}  // namespace

// The result is the first pixel as three plain bytes, then one bit stream for the other pixels,
// row by row from the top. Each pixel is predicted from neighbours that come earlier in that
// order, so a decoder already has them.
std::vector<uint8_t> encode_pt1_v2_pixels(const Image& img) {
  const int32_t w = img.width, h = img.height;
  std::vector<uint8_t> out;
  if (w == 0 || h == 0) return out;
  const uint8_t* px0 = img.bgr.data();
  out.assign(px0, px0 + 3);
  BitWriter bw;
  // The first component sits in the low bits. As the writer sends low bits first, the 24 bits keep
  // the byte order of the picture.
  auto literal = [&](const uint8_t* px) { bw.put(px[0] | (px[1] << 8) | (uint32_t(px[2]) << 16), 24); };
  auto put_deltas = [&](const std::array<const char*, 3>& codes) {
    for (const char* c : codes) bw.code(c);
  };
  const size_t stride = size_t(w) * 3;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (x == 0 && y == 0) continue;
      const uint8_t* px = px0 + size_t(y) * stride + 3 * size_t(x);
      std::array<const char*, 3> codes;
      size_t cost;
      // Border pixels have one neighbour to predict from and use their own short prefixes: 1
      // repeats it, 01 adds deltas, 00 starts a literal. A literal costs 2 + 24 = 26 bits, so
      // deltas are taken only when they are strictly shorter.
      if (y == 0 || x == 0) {
        // First row from the left neighbour, first column from the one above.
        const uint8_t* from = y == 0 ? px - 3 : px - stride;
        if (std::memcmp(px, from, 3) == 0) {
          bw.bit(1);
        } else if (deltas(from, px, codes, cost) && cost + 2 < 26) {
          bw.code("01");
          put_deltas(codes);
        } else {
          bw.code("00");
          literal(px);
        }
        continue;
      }
      const uint8_t* l = px - 3;
      const uint8_t* u = px - stride;
      const uint8_t* ul = u - 3;
      uint8_t g[3];
      // The gradient guess wraps modulo 256 like the deltas do. With left 10, up 20 and up-left 5
      // it gives 25.
      for (int c = 0; c < 3; ++c) g[c] = uint8_t(l[c] + u[c] - ul[c]);
      // The cheapest of the predictions, exact or with deltas, or a literal.
      struct Option {
        const uint8_t* pred;
        Kind exact, with_deltas;
      };
      const Option options[] = {{g, Kind::kG, Kind::kGDelta},
                                {l, Kind::kL, Kind::kLDelta},
                                {u, Kind::kU, Kind::kUDelta},
                                {ul, Kind::kUL, Kind::kULDelta}};
      Kind best = Kind::kLiteral;
      // The literal is the cost to beat. Each comparison below is strict, so on a tie the earlier
      // choice stays: the literal first, then the options in table order.
      size_t best_cost = std::strlen(inner_code(Kind::kLiteral)) + 24;
      std::array<const char*, 3> best_codes{};
      for (const Option& o : options) {
        if (std::memcmp(px, o.pred, 3) == 0) {
          const size_t c = std::strlen(inner_code(o.exact));
          if (c < best_cost) best = o.exact, best_cost = c;
        }
        // codes is overwritten by each attempt, so the winner's codes are copied to best_codes. An
        // exact match is also priced with zero deltas; the lower cost decides.
        if (deltas(o.pred, px, codes, cost)) {
          const size_t c = std::strlen(inner_code(o.with_deltas)) + cost;
          if (c < best_cost) best = o.with_deltas, best_cost = c, best_codes = codes;
        }
      }
      bw.code(inner_code(best));
      // Only a literal or a delta kind carries more bits. An exact kind is complete with its code,
      // and best_codes is not read for it.
      if (best == Kind::kLiteral) {
        literal(px);
      } else if (best == Kind::kGDelta || best == Kind::kLDelta || best == Kind::kUDelta || best == Kind::kULDelta) {
        put_deltas(best_codes);
      }
    }
  }
  // The stream begins on a byte boundary right after the three plain bytes; its last byte is
  // filled up with 0 bits.
  out.insert(out.end(), bw.bytes().begin(), bw.bytes().end());
  return out;
}

// out is a finished file only when the result is true. A version 1 picture that is refused for its
// colours leaves a bare header in it.
bool encode_pt1(const Image& img, const Pt1Options& o, std::vector<uint8_t>& out, std::string& error) {
  if (too_large(img, error)) return false;
  if (o.version < 0 || o.version > 2) {
    error = "PT1 versions are 0, 1 and 2";
    return false;
  }
  out.assign(decode::kPt1HeaderSize, 0);
  store_u32(out.data(), uint32_t(o.version));
  store_u32(out.data() + 4, uint32_t(o.transparent));
  store_u32(out.data() + 8, uint32_t(o.x));
  store_u32(out.data() + 12, uint32_t(o.y));
  store_u32(out.data() + 16, uint32_t(img.width));
  store_u32(out.data() + 20, uint32_t(img.height));
  if (o.version == 2) {
    // Version 2 keeps the whole zero-filled header and puts its data behind it. The other versions
    // cut the header to 24 bytes further down.
    const std::vector<uint8_t> data = encode_pt1_v2_pixels(img);
    out.insert(out.end(), data.begin(), data.end());
    return true;
  }
  std::vector<uint8_t> raw;
  if (o.version == 0) {
    raw = img.bgr;
  } else {
    raw.resize(img.pixels());
    for (size_t i = 0; i < raw.size(); ++i) {
      const uint8_t* c = &img.bgr[3 * i];
      // A negative channel asks for a grey picture, and the first pixel with unequal components
      // stops the work. Otherwise channel picks a byte of the blue, green, red triple and must be
      // 0 to 2.
      if (o.channel < 0 && (c[0] != c[1] || c[1] != c[2])) {
        error = "PT1 version 1 holds one channel: the picture is not grey (choose one with --channel)";
        return false;
      }
      raw[i] = c[o.channel < 0 ? 0 : o.channel];
    }
  }
  // The LZ block's 8-byte header fills the two words no reader uses, so
  // the stream starts at the pixel data's offset.
  const std::vector<uint8_t> block = lz_encode_tool_block(raw);
  out.resize(24);
  out.insert(out.end(), block.begin(), block.end());
  return true;
}

bool encode_bmp8(const Image& src, std::vector<uint8_t>& out, std::string& error) {
  if (too_large(src, error)) return false;
  // make_indexed changes the picture it is given, so it works on a copy and the caller's picture
  // stays as it was.
  Image img = src;
  if (!make_indexed(img, 256, 0, error)) return false;
  const size_t colours = img.palette.size();
  // BMP rows fill whole groups of four bytes: a width of 5 gives a stride of 8. The padding bytes
  // keep the zeros from assign.
  const size_t stride = (size_t(img.width) + 3) & ~size_t(3);
  // Only the colours in use are stored, so 10 colours put the pixels at 54 + 40 = 94. The palette
  // loop below writes from byte 54, so the two header sizes must add up to that.
  const size_t offset = decode::kBmpFileHeaderSize + decode::kBmpInfoHeaderSize + 4 * colours;
  out.assign(offset + stride * size_t(img.height), 0);
  uint8_t* b = out.data();
  b[0] = 'B';
  b[1] = 'M';
  store_u32(b + 2, uint32_t(out.size()));
  store_u32(b + 10, uint32_t(offset));
  // The size of the info header itself. The compression field at byte 30 stays 0, which means
  // uncompressed.
  store_u32(b + 14, 40);
  store_u32(b + 18, uint32_t(img.width));
  store_u32(b + 22, uint32_t(img.height));
  store_u16(b + 26, 1);
  store_u16(b + 28, 8);
  store_u32(b + 34, uint32_t(stride * size_t(img.height)));
  // The table may be shorter than 256 entries, so its length has to be stated; in a BMP, 0 here
  // would mean the full 256.
  store_u32(b + 46, uint32_t(colours));
  for (size_t e = 0; e < colours; ++e) {
    const PaletteEntry& c = img.palette[e];
    uint8_t* d = b + 54 + 4 * e;
    d[0] = c.blue;
    d[1] = c.green;
    d[2] = c.red;
  }
  // A positive height means that rows are stored from the bottom up. In a picture of 3 rows, row 0
  // goes to slot 2.
  for (int32_t y = 0; y < img.height; ++y)
    std::memcpy(b + offset + stride * size_t(img.height - 1 - y), img.index.data() + size_t(y) * size_t(img.width),
                size_t(img.width));
  return true;
}

// --- Packed formats ------------------------------------------------------

namespace {

void put_distance_index(BitWriter& bw, int i) {
  // i must be 0 to 11. The value 3 in a two-bit group means that the code goes on in the next
  // group, so low indices are cheaper: 2 bits for 0 and 1, up to 7 bits for 10 and 11. Index 8 is
  // written as 11, 11, 10 in stream order.
  if (i < 2) {
    bw.put(uint32_t(i), 2);
  } else if (i < 4) {
    bw.put(2, 2);
    bw.bit(uint32_t(i - 2));
  } else if (i < 7) {
    bw.put(3, 2);
    bw.put(uint32_t(i - 4), 2);
  } else if (i < 10) {
    bw.put(3, 2);
    bw.put(3, 2);
    bw.put(uint32_t(i - 7), 2);
  } else {
    bw.put(3, 2);
    bw.put(3, 2);
    bw.put(3, 2);
    bw.bit(uint32_t(i - 10));
  }
}

// n = 0 is one 1 bit; otherwise n + 1 = 2^N + m: N zero bits, a 1 bit, and
// m in N bits.
void put_count(BitWriter& bw, uint64_t n) {
  if (n == 0) {
    bw.bit(1);
    return;
  }
  // For n = 5, n + 1 = 6 = 4 + 2, so N is 2 and m is 2. The stream gets 0 0 1 and then m from its
  // low bit, 0 1.
  int N = 0;
  while ((uint64_t(2) << N) <= n + 1) ++N;
  for (int k = 0; k < N; ++k) bw.bit(0);
  bw.bit(1);
  const uint64_t m = n + 1 - (uint64_t(1) << N);
  for (int k = 0; k < N; ++k) bw.bit(uint32_t((m >> k) & 1));
}

// The unit sequence of a picture and the copy search over the twelve
// distances. `literal` writes one literal unit; `last` is kept up to date
// with the last pixel value the decoder's ring received.
template <typename Literal>
void pack_units(BitWriter& bw, const std::vector<uint16_t>& units, int32_t row_pixels, Literal literal) {
  // The search is greedy: at each position the longest copy is taken, and a literal run starts
  // only when no copy is possible. Every item begins with a distance index; one that repeats the
  // previous index announces a literal run.
  const size_t n = units.size();
  if (n == 0) return;
  std::array<size_t, 12> back{};  // distances in units; 0 = unusable
  for (size_t i = 0; i < 12; ++i) {
    // The table gives pixels across plus whole rows. A unit is two pixels, so a pair (0, 1) at 640
    // pixels a row would become 320 units. Distances that are not positive or reach 4096 pixels
    // are dropped.
    const int d = decode::kPackedDistances[i][0] + decode::kPackedDistances[i][1] * row_pixels;
    back[i] = d > 0 && d < 4096 ? size_t(d / 2) : 0;
  }
  // Longest copy at p from any distance but `except` (-1: none excluded).
  auto best_copy = [&](size_t p, int except, int& index) {
    size_t best = 0;
    for (int i = 0; i < 12; ++i) {
      const size_t d = back[size_t(i)];
      // d > p would reach back before the first unit.
      if (i == except || d == 0 || d > p) continue;
      // The source may run into the copy itself: with units 7 7 7 7, p = 1 and d = 1 the length is
      // 3. This relies on a decoder that copies forward, one unit after another.
      size_t len = 0;
      while (p + len < n && units[p + len] == units[p + len - d]) ++len;
      // Only a longer copy replaces the best one, so equal lengths keep the lowest index, whose
      // code is never longer. index is left alone when nothing matches.
      if (len > best) best = len, index = i;
    }
    return best;
  };

  uint16_t last = units[0];
  // The first unit has no predecessor; the true flag tells the callback to ignore last.
  literal(bw, units[0], last, true);
  size_t p = 1;
  // Index 0 counts as already used at the start, so as the first item it announces a literal run,
  // not a copy.
  int prev = 0;
  while (p < n) {
    int index = -1;
    const size_t len = best_copy(p, prev, index);
    if (len > 0) {
      put_distance_index(bw, index);
      // A copy covers at least one unit, so the count is stored less one.
      put_count(bw, len - 1);
      // The next search leaves this index out, which keeps its repetition free to mean a literal
      // run.
      prev = index;
      last = units[p + len - 1];
      p += len;
      continue;
    }
    // A literal run repeats the previous distance index; after it the
    // next item must be a copy, so the run goes on until one is found.
    put_distance_index(bw, prev);
    for (;;) {
      literal(bw, units[p], last, false);
      last = units[p];
      ++p;
      // The last unit of the picture gets no flag bit, since nothing follows it.
      if (p == n) break;
      int any = -1;
      const bool copy_next = best_copy(p, -1, any) > 0;
      // 1 continues the run, 0 ends it.
      bw.bit(copy_next ? 0 : 1);
      if (copy_next) break;
    }
    // After a run any index may be used. The run ended because a copy was found with none
    // excluded, so the next round finds the same copy and never writes -1 as an index.
    prev = -1;
  }
}

// Palette entries of the file: entry k comes from picture entry
// (offset + k) mod 256 when that is one of the picture's colours.
bool file_entry(const Image& img, int32_t offset, int k, PaletteEntry& c) {
  // The index wraps: offset 250 and k = 10 give entry 4. Entries below palette_start are only
  // filler, so they count as missing, and c is then left unchanged.
  const size_t e = size_t((offset + k) & 0xFF);
  if (e < img.palette_start || e >= img.palette.size()) return false;
  c = img.palette[e];
  return true;
}

bool check_packed(const Image& img, std::string& error) {
  if (img.height > 0xFFFF) {
    error = "packed pictures are at most 65535 rows high";
    return false;
  }
  return !too_large(img, error);
}

}  // namespace

bool encode_packed256(const Image& src, const PackedOptions& o, std::vector<uint8_t>& out, std::string& error) {
  if (!check_packed(src, error)) return false;
  if (src.width % 2 != 0 || src.width > decode::kPacked256MaxWidth) {
    error = "256-colour packed pictures need an even width of at most 1022 pixels";
    return false;
  }
  Image img = src;
  // New colours start at the offset, which leaves 256 - offset of them: offset 16 allows 240. A
  // picture that is already indexed passes through with its own indices.
  if (!make_indexed(img, 256 - size_t(o.offset & 0xFF), size_t(o.offset & 0xFF), error)) return false;
  out.assign(decode::kPacked256DataOffset, 0);
  uint8_t* h = out.data();
  // Pixels are stored less the offset, so the transparent index is shifted in the same way: index
  // 20 with offset 16 becomes 4. A negative one means none and is stored as 0xFFFF.
  const int32_t t = o.transparent < 0 ? -1 : (o.transparent - o.offset) & 0xFF;
  store_u16(h + 1, t < 0 ? 0xFFFF : uint16_t(t));
  store_u16(h + 3, uint16_t(o.x));
  store_u16(h + 5, uint16_t(o.y));
  store_u16(h + 9, uint16_t(img.width));
  store_u16(h + 11, uint16_t(img.height));
  for (int k = 0; k < 256; ++k) {
    PaletteEntry c;
    // A missing entry keeps four zero bytes; the leading 1 below sets the existing ones apart.
    if (!file_entry(img, o.offset, k, c)) continue;
    uint8_t* e = h + decode::kPacked256HeaderSize + 4 * k;
    e[0] = 1;
    e[1] = c.green;
    e[2] = c.red;
    e[3] = c.blue;
  }
  // Units of two file indices (the stored index less the offset).
  std::vector<uint16_t> units(img.pixels() / 2);
  // The left pixel goes in the low byte: indices 16 and 18 with offset 16 give 0x0200. The even
  // width keeps a unit from spanning two rows.
  for (size_t u = 0; u < units.size(); ++u)
    units[u] = uint16_t(uint8_t(img.index[2 * u] - o.offset) | (uint8_t(img.index[2 * u + 1] - o.offset) << 8));
  BitWriter bw;
  pack_units(bw, units, img.width, [](BitWriter& b, uint16_t unit, uint16_t, bool) { b.put(unit, 16); });
  out.insert(out.end(), bw.bytes().begin(), bw.bytes().end());
  return true;
}

bool encode_packed16(const Image& src, const PackedOptions& o, std::vector<uint8_t>& out, std::string& error) {
  if (!check_packed(src, error)) return false;
  if (src.width % 8 != 0 || src.width / 8 > decode::kPacked16MaxWidthField) {
    error = "16-colour packed pictures need a width that is a multiple of 8, at most 1016 pixels";
    return false;
  }
  if (o.x % 8 != 0) {
    error = "16-colour packed pictures are placed in steps of 8 pixels: x must be a multiple of 8";
    return false;
  }
  const int32_t offset = o.offset & 0xFF;
  Image img = src;
  if (!make_indexed(img, 16, size_t(offset), error)) return false;
  std::vector<uint8_t> raw(img.pixels());
  for (size_t i = 0; i < raw.size(); ++i) {
    // make_indexed does not limit a picture that was indexed before, so the range is tested here.
    // With offset 32, index 35 becomes 3, while index 20 wraps to 244 and is refused.
    const int v = (img.index[i] - offset) & 0xFF;
    if (v > 15) {
      error = "a pixel's index lies outside the 16 entries from the offset (" + std::to_string(offset) + ")";
      return false;
    }
    raw[i] = uint8_t(v);
  }
  // Palette: which of the 16 file entries exist, and their 4-bit components.
  uint16_t mask = 0;
  std::array<uint8_t, 48> comp{};  // green, red, blue per entry
  bool rounded = false;
  for (int k = 0; k < 16; ++k) {
    PaletteEntry c;
    if (!file_entry(img, offset, k, c)) continue;
    mask = uint16_t(mask | (1u << k));
    const uint8_t v[3] = {c.green, c.red, c.blue};
    for (int j = 0; j < 3; ++j) {
      // Rounds to the nearest of 16 levels that are 17 apart: 255 gives 263 / 17 = 15, and 100
      // gives 6. Inexact values are noted and refused below, unless no palette is written.
      comp[size_t(3 * k + j)] = uint8_t((v[j] + 8) / 17);
      rounded = rounded || v[j] % 17 != 0;
    }
  }
  if (rounded && o.palette != PaletteForm::kNone) {
    error = "16-colour palettes hold 4 bits a component: every colour component must be a multiple of 17";
    return false;
  }
  uint8_t flags = 0;
  if (o.palette == PaletteForm::kNone) {
    flags |= decode::kPacked16NoPalette;
  } else {
    // The mask is stored only when an entry is missing. The components of all 16 entries are
    // written either way, with zeros for missing ones.
    if (mask != 0xFFFF) flags |= decode::kPacked16PaletteMask;
    if (o.palette == PaletteForm::kNibbles) flags |= decode::kPacked16NibblePalette;
  }
  out.assign(decode::kPacked16HeaderSize, 0);
  out[0] = flags;
  out[1] = o.transparent < 0 ? 0xFF : uint8_t((o.transparent - offset) & 0xFF);
  if (o.transparent >= 0 && ((o.transparent - offset) & 0xFF) > 15) {
    error = "the transparent index lies outside the 16 entries from the offset";
    return false;
  }
  store_u16(out.data() + 2, uint16_t(o.x / 8));
  store_u16(out.data() + 4, uint16_t(o.y));
  store_u16(out.data() + 8, uint16_t(img.width / 8));
  store_u16(out.data() + 10, uint16_t(img.height));
  if (flags & decode::kPacked16PaletteMask) {
    out.push_back(uint8_t(mask));
    out.push_back(uint8_t(mask >> 8));
  }
  if (o.palette == PaletteForm::kBytes) {
    out.insert(out.end(), comp.begin(), comp.end());
  } else if (o.palette == PaletteForm::kNibbles) {
    // Two components share a byte, the first in the low half, so 48 become 24 bytes. The blue of
    // an even entry shares its byte with the green of the next.
    for (size_t c = 0; c < 48; c += 2) out.push_back(uint8_t(comp[c] | (comp[c + 1] << 4)));
  }

  // Colours are coded through the decoder's move-to-front lists.
  std::array<std::array<uint8_t, 16>, 16> lists;
  // There is one list for each preceding colour. List 3 starts 13, 12, 11 and so on; each holds
  // all 16 values once, so the search below always ends for a colour of 0 to 15.
  for (int l = 0; l < 16; ++l)
    for (int j = 0; j < 16; ++j) lists[size_t(l)][size_t(j)] = uint8_t((32 - l - j) & 15);
  auto colour_after = [&lists](BitWriter& b, uint8_t prev, uint8_t c) {
    auto& list = lists[prev & 15];
    int index = 0;
    while (list[size_t(index)] != c) ++index;
    // Moving the colour to the front makes it cheap the next time it follows the same neighbour. A
    // decoder has to make the same move after each colour, or the lists drift apart.
    for (int j = index; j > 0; --j) list[size_t(j)] = list[size_t(j - 1)];
    list[0] = c;
    // Positions near the front get short codes: 2 bits for 0 and 1, 3 for 2 and 3, 5 for 4 to 7,
    // and 6 for the rest. Position 13 is 8 + 5 and comes out as 11, 1, 10, 1.
    if (index < 2) {
      b.bit(0);
      b.bit(uint32_t(index));
    } else if (index < 4) {
      b.bit(1);
      b.bit(0);
      b.bit(uint32_t(index - 2));
    } else if (index < 8) {
      b.bit(1);
      b.bit(1);
      b.put(uint32_t(index - 4) << 1, 3);
    } else {
      b.bit(1);
      b.bit(1);
      b.put((uint32_t((index - 8) & 3) << 1) | 1, 3);
      b.bit(uint32_t((index - 8) >> 2));
    }
  };
  std::vector<uint16_t> units(raw.size() / 2);
  for (size_t u = 0; u < units.size(); ++u) units[u] = uint16_t(raw[2 * u] | (raw[2 * u + 1] << 8));
  BitWriter bw;
  // pack_units calls this only for literal units, so copied units leave the lists untouched. The
  // first pixel of a unit is coded after the second pixel of the unit before; the very first pixel
  // is 4 plain bits.
  pack_units(bw, units, img.width, [&](BitWriter& b, uint16_t unit, uint16_t last, bool first) {
    const uint8_t a = uint8_t(unit), c = uint8_t(unit >> 8);
    if (first) {
      b.put(a, 4);
    } else {
      colour_after(b, uint8_t(last >> 8), a);
    }
    colour_after(b, a, c);
  });
  out.insert(out.end(), bw.bytes().begin(), bw.bytes().end());
  return true;
}

}  // namespace nuvra::sdk::img
