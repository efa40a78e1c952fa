// The LZSS stream of PT1 versions 0 and 1: the game's LZ scheme (a 4096-byte
// ring pre-filled with a fixed pattern, writing from 0xFEE) without a block
// header; the picture's size says how many bytes to produce.
#pragma once
#include <cstdint>
#include <span>

namespace nuvra::decode {

// Decodes exactly out.size() bytes from the stream. False when the stream
// ends first. Never reads past `in` nor writes past `out`.
bool lzss_decode(std::span<const uint8_t> in, std::span<uint8_t> out);

// The most bytes a stream of n input bytes can produce (matches of 18 bytes
// for every 17 bits), used to refuse sizes a file cannot hold.
inline uint64_t lzss_max_output(uint64_t n) { return n * 9 + 18; }

}  // namespace nuvra::decode
