// Windows bitmaps, uncompressed: a 14-byte file header ("BM", file size, two
// reserved words, pixel offset), an information header, a colour table and
// rows stored bottom-up (top-down when the height is negative), each padded
// to 4 bytes.
#pragma once
#include "graphics/decode/picture.h"

#include <cstdint>
#include <span>

namespace nuvra::decode {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;

// True when the bytes begin with "BM".
inline bool is_bmp(std::span<const uint8_t> f) { return f.size() >= 2 && f[0] == 'B' && f[1] == 'M'; }

// A bitmap for a 24-bit window: bit counts 1, 4, 8 and 24. 24-bit files give
// a kBgr picture, the others a kIndex picture whose colour table entries
// 0..palette_count-1 are present. `info` starts at the information header
// and runs at least through the colour table; `bits` holds the rows.
Error decode_dib(std::span<const uint8_t> info, std::span<const uint8_t> bits, Picture& out);
// The same for a whole file.
Error decode_bmp(std::span<const uint8_t> file, Picture& out);

// A bitmap for an 8-bit window: one plane, 8 bits, uncompressed. Gives a
// kIndex picture; the colour table holds (pixel offset - information header
// size - 14) / 4 entries, at most 256.
Error decode_bmp8(std::span<const uint8_t> file, Picture& out);

}  // namespace nuvra::decode
