// The two packed palette formats. Both code their pixels in units of two
// over a 4096-byte ring: a distance index picks one of twelve copy sources
// (dx + dy x row width back); repeating the previous index starts a run of
// literal units instead. The 256-colour format stores literal units as raw
// bytes; the 16-colour format codes each colour through move-to-front lists.
#pragma once
#include "graphics/decode/picture.h"

#include <array>
#include <cstdint>
#include <span>

namespace nuvra::decode {

constexpr size_t kPacked256HeaderSize = 13;
constexpr size_t kPacked256DataOffset = 13 + 1024;
constexpr size_t kPacked16HeaderSize = 12;

// Flags of the 16-colour header.
constexpr uint8_t kPacked16NoPalette = 0x10;
constexpr uint8_t kPacked16NibblePalette = 0x20;
constexpr uint8_t kPacked16PaletteMask = 0x40;

// Widest rows that keep four rows inside the ring: 1023 pixels (256-colour,
// which also needs an even width) and a width field of 127 (16-colour).
constexpr int32_t kPacked256MaxWidth = 1023;
constexpr int32_t kPacked16MaxWidthField = 127;

// The copy sources as (dx, dy), in index order.
constexpr std::array<std::array<int, 2>, 12> kPackedDistances = {{
    {0, 2}, {2, 0}, {0, 1}, {2, 2}, {0, 4}, {-2, 1}, {-2, 2}, {2, 1}, {2, 4}, {-2, 4}, {4, 2}, {-4, 2},
}};

// Both decoders give a kIndex picture of stored indices: every pixel has
// `offset` added (modulo 256) and file palette entry k sits at entry
// (offset + k) mod 256, present where the file holds it. The picture's
// x, y are the file's position in pixels and its transparent value the
// file's transparent index before the offset (-1 = none).
Error decode_packed256(std::span<const uint8_t> file, uint8_t offset, Picture& out);
Error decode_packed16(std::span<const uint8_t> file, uint8_t offset, Picture& out);

}  // namespace nuvra::decode
