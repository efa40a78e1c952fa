// PT1, the runtime's own 24-bit picture format: a 32-byte header (version,
// transparent colour, position, size, two words no reader uses) and the
// pixels: version 0 an LZSS stream of blue-green-red bytes, version 1 the
// same with one byte per pixel, version 2 a prediction code.
#pragma once
#include "graphics/decode/picture.h"

#include <cstdint>
#include <span>

namespace nuvra::decode {

constexpr size_t kPt1HeaderSize = 32;

struct Pt1Header {
  int32_t version = 0;
  int32_t transparent = -1;  // 0x00RRGGBB, -1 = none
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
};

// False when the file is shorter than the header.
bool read_pt1_header(std::span<const uint8_t> file, Pt1Header& h);

// Decodes a whole PT1 file: versions 0 and 2 into a kBgr picture, version 1
// into a kGrey picture. The picture's x, y and transparent are the header's.
Error decode_pt1(std::span<const uint8_t> file, Picture& out);

// The version 2 code on its own: `data` is what follows the header.
Error decode_pt1_v2_pixels(std::span<const uint8_t> data, Picture& out);

// The code tables of version 2, shared with the encoder in the SDK.
namespace pt1v2 {
enum class Kind : uint8_t { kG, kGDelta, kL, kLDelta, kU, kUDelta, kUL, kULDelta, kLiteral };
struct Code {
  const char* bits;  // in stream order
  Kind kind;
};
// Pixels that have a left, an upper and an upper-left neighbour.
extern const Code kInnerCodes[9];
struct DeltaCode {
  const char* bits;
  int delta;
};
extern const DeltaCode kDeltaCodes[26];
}  // namespace pt1v2

}  // namespace nuvra::decode
