// The built-in readers for PNG and JPEG files (through libpng and libjpeg).
// Both give a kBgr picture. Transparent parts of a PNG are composed onto
// black; grey, palette and 16-bit files are converted; a JPEG must be grey
// or colour (YCbCr/RGB).
#pragma once
#include "graphics/decode/picture.h"

#include <cstdint>
#include <span>

namespace nuvra::decode {

bool is_png(std::span<const uint8_t> f);
bool is_jpeg(std::span<const uint8_t> f);

Error decode_png(std::span<const uint8_t> file, Picture& out);
Error decode_jpeg(std::span<const uint8_t> file, Picture& out);

}  // namespace nuvra::decode
