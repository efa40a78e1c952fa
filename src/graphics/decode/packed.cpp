#include "graphics/decode/packed.h"

#include "core/bytes.h"
#include "graphics/decode/bit_reader.h"

#include <cstring>
#include <utility>

namespace nuvra::decode {
namespace {

constexpr uint32_t kRingMask = 0xFFF;
constexpr int kNone = -1;

// Distance index: 2 bits v; 0 or 1 as they are; 2 is followed by one bit;
// 3 by 2 bits u (4 + u below 3), then by 2 bits t (7 + t below 3), then by
// one bit (10 or 11).
int read_distance_index(BitReader& b) {
  uint32_t v = b.read(2);
  if (v < 2) return int(v);
  if (v == 2) return 2 + int(b.bit());
  uint32_t u = b.read(2);
  if (u < 3) return 4 + int(u);
  uint32_t t = b.read(2);
  if (t < 3) return 7 + int(t);
  return 10 + int(b.bit());
}

// Unit count minus one: a single 1 bit is 0; otherwise N zero bits, a 1 bit
// and N more bits m give 2^N + m - 1. False on counts no picture can use.
bool read_count(BitReader& b, uint64_t& n) {
  if (b.bit()) {
    n = 0;
    return true;
  }
  int zeros = 1;
  while (!b.bit()) {
    if (++zeros > 31 || b.overrun()) return false;
  }
  n = (uint64_t(1) << zeros) + b.read(zeros) - 1;
  return true;
}

// The common unpacker. `literal` yields the next literal unit as two ring
// bytes, given the last byte written to the ring; `emit` appends a row taken
// from the ring to the picture.
template <typename Literal, typename Emit>
bool unpack(BitReader& b, int32_t row_pixels, int32_t rows, Literal literal, Emit emit) {
  if (row_pixels == 0 || rows == 0) return true;
  std::array<uint8_t, 4096> ring{};
  std::array<uint32_t, 12> dist;
  for (size_t i = 0; i < dist.size(); ++i)
    dist[i] = uint32_t(kPackedDistances[i][0] + kPackedDistances[i][1] * row_pixels) & kRingMask;
  const int32_t units_per_row = row_pixels / 2;
  uint32_t w = 0, r = 0;
  int32_t row = 0, units = 0;
  uint8_t last = 0;
  std::array<uint8_t, 2 * kPacked256MaxWidth + 2> line;

  // Appends a unit; true once the last row has been emitted.
  auto append = [&](uint8_t lo, uint8_t hi) {
    ring[w] = lo;
    ring[(w + 1) & kRingMask] = hi;
    w = (w + 2) & kRingMask;
    last = hi;
    if (++units < units_per_row) return false;
    units = 0;
    for (int32_t k = 0; k < row_pixels; ++k) line[size_t(k)] = ring[(r + uint32_t(k)) & kRingMask];
    r = (r + uint32_t(row_pixels)) & kRingMask;
    emit(line.data());
    return ++row == rows;
  };

  {
    auto [lo, hi] = literal(b, last, true);
    if (append(lo, hi)) return !b.overrun();
  }
  int prev = 0;
  while (!b.overrun()) {
    const int i = read_distance_index(b);
    if (i == prev) {
      do {
        auto [lo, hi] = literal(b, last, false);
        if (append(lo, hi)) return !b.overrun();
        prev = kNone;
      } while (b.bit());
    } else {
      prev = i;
      uint64_t n;
      if (!read_count(b, n)) return false;
      for (uint64_t k = 0; k <= n; ++k) {
        const uint32_t s = (w - dist[size_t(i)]) & kRingMask;
        const uint8_t lo = ring[s];
        ring[w] = lo;  // the second byte may be the one just written
        if (append(lo, ring[(s + 1) & kRingMask])) return !b.overrun();
      }
    }
  }
  return false;
}

void place_entry(Picture& out, uint8_t offset, int k, uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t e = uint8_t(offset + k);
  out.palette[e] = PaletteEntry{blue, green, red, 0};
  out.present[e] = true;
}

}  // namespace

Error decode_packed256(std::span<const uint8_t> file, uint8_t offset, Picture& out) {
  if (file.size() < kPacked256DataOffset) return Error::kDamaged;
  const uint8_t* p = file.data();
  const uint16_t transparent = load_u16(p + 1);
  const int32_t width = load_u16(p + 9), height = load_u16(p + 11);
  if (width % 2 != 0 || width > kPacked256MaxWidth) return Error::kDamaged;
  const std::span<const uint8_t> stream = file.subspan(kPacked256DataOffset);
  if (!start_picture(out, PixelForm::kIndex, width, height)) return Error::kDamaged;
  out.x = int16_t(load_u16(p + 3));
  out.y = int16_t(load_u16(p + 5));
  out.transparent = transparent == 0xFFFF ? -1 : transparent;
  for (int k = 0; k < 256; ++k) {
    const uint8_t* e = p + kPacked256HeaderSize + 4 * k;  // flags, green, red, blue
    if (e[0] & 1) place_entry(out, offset, k, e[2], e[1], e[3]);
  }
  BitReader bits(stream);
  auto literal = [offset](BitReader& b, uint8_t, bool) {
    const uint32_t v = b.read(16);
    return std::pair<uint8_t, uint8_t>{uint8_t(v + offset), uint8_t((v >> 8) + offset)};
  };
  auto emit = [&out](const uint8_t* line) { out.pixels.insert(out.pixels.end(), line, line + out.width); };
  return unpack(bits, width, height, literal, emit) ? Error::kNone : Error::kDamaged;
}

Error decode_packed16(std::span<const uint8_t> file, uint8_t offset, Picture& out) {
  if (file.size() < kPacked16HeaderSize) return Error::kDamaged;
  const uint8_t* p = file.data();
  const uint8_t flags = p[0];
  const int32_t width_field = load_u16(p + 8), height = load_u16(p + 10);
  if (width_field > kPacked16MaxWidthField) return Error::kDamaged;
  size_t pos = kPacked16HeaderSize;
  uint16_t mask = 0xFFFF;
  if (flags & kPacked16PaletteMask) {
    if (file.size() < pos + 2) return Error::kDamaged;
    mask = load_u16(p + pos);
    pos += 2;
  }
  std::array<uint8_t, 48> comp{};  // green, red, blue per entry
  if (!(flags & kPacked16NoPalette)) {
    const size_t bytes = (flags & kPacked16NibblePalette) ? 24 : 48;
    if (file.size() < pos + bytes) return Error::kDamaged;
    for (size_t c = 0; c < 48; ++c)
      comp[c] = (flags & kPacked16NibblePalette) ? uint8_t((p[pos + c / 2] >> (4 * (c & 1))) & 0x0F)
                                                  : uint8_t(p[pos + c] & 0x0F);
    pos += bytes;
  }
  if (!start_picture(out, PixelForm::kIndex, int64_t(width_field) * 8, height)) return Error::kDamaged;
  out.x = int32_t(int16_t(load_u16(p + 2))) * 8;
  out.y = int16_t(load_u16(p + 4));
  out.transparent = p[1] == 0xFF ? -1 : p[1];
  if (!(flags & kPacked16NoPalette)) {
    for (int k = 0; k < 16; ++k)
      if (mask & (1u << k))
        place_entry(out, offset, k, uint8_t(comp[size_t(3 * k + 1)] * 17), uint8_t(comp[size_t(3 * k)] * 17),
                    uint8_t(comp[size_t(3 * k + 2)] * 17));
  }

  // Move-to-front list p starts with colour (16 - p) mod 16 and descends.
  std::array<std::array<uint8_t, 16>, 16> lists;
  for (int l = 0; l < 16; ++l)
    for (int j = 0; j < 16; ++j) lists[size_t(l)][size_t(j)] = uint8_t((32 - l - j) & 15);
  auto colour_after = [&lists](BitReader& b, uint8_t prev) {
    int index;
    if (!b.bit()) {
      index = int(b.bit());
    } else if (!b.bit()) {
      index = 2 + int(b.bit());
    } else {
      const uint32_t w = b.read(3);
      index = (w & 1) == 0 ? 4 + int(w >> 1) : 8 + int(w >> 1) + 4 * int(b.bit());
    }
    auto& list = lists[prev & 15];
    const uint8_t c = list[size_t(index)];
    for (int j = index; j > 0; --j) list[size_t(j)] = list[size_t(j - 1)];
    list[0] = c;
    return c;
  };
  BitReader bits(file.subspan(pos));
  auto literal = [&](BitReader& b, uint8_t last, bool first) {
    const uint8_t a = first ? uint8_t(b.read(4)) : colour_after(b, last);
    return std::pair<uint8_t, uint8_t>{a, colour_after(b, a)};
  };
  auto emit = [&out, offset](const uint8_t* line) {
    for (int32_t x = 0; x < out.width; ++x) out.pixels.push_back(uint8_t(line[x] + offset));
  };
  return unpack(bits, out.width, height, literal, emit) ? Error::kNone : Error::kDamaged;
}

}  // namespace nuvra::decode
