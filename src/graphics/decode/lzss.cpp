/*
 * Expands literals and ring copies through a 4096-byte ring until the caller's buffer is full.
 * Each call works on its own copy of one shared, prefilled ring, so decodes do not affect each
 * other.
 */
#include "graphics/decode/lzss.h"

#include <array>

namespace nuvra::decode {
namespace {

struct Ring {
  std::array<uint8_t, 4096> bytes;
  Ring() {
    size_t p = 0;
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 13; ++k) bytes[p++] = uint8_t(v);
    for (int v = 0; v < 256; ++v) bytes[p++] = uint8_t(v);
    for (int v = 255; v >= 0; --v) bytes[p++] = uint8_t(v);
    for (int k = 0; k < 128; ++k) bytes[p++] = 0;
    // This run ends at 3328 + 512 + 128 + 110 = 4078 = 0xFEE, the position where decoding starts
    // to write.
    for (int k = 0; k < 110; ++k) bytes[p++] = 0x20;
    while (p < 4096) bytes[p++] = 0;
  }
};

const Ring& initial_ring() {
  static const Ring ring;
  return ring;
}

}  // namespace

bool lzss_decode(std::span<const uint8_t> in, std::span<uint8_t> out) {
  std::array<uint8_t, 4096> ring = initial_ring().bytes;
  uint32_t r = 0xFEE;
  size_t ip = 0, op = 0;
  const size_t n_in = in.size(), n_out = out.size();
  while (op < n_out) {
    if (ip >= n_in) return false;
    uint32_t flags = in[ip++];
    for (int bit = 0; bit < 8 && op < n_out; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (ip >= n_in) return false;
        uint8_t c = in[ip++];
        ring[r] = c;
        r = (r + 1) & 0xFFF;
        out[op++] = c;
      } else {
        if (ip + 2 > n_in) return false;
        uint32_t b0 = in[ip], b1 = in[ip + 1];
        ip += 2;
        // The position is absolute, not a distance back: bytes 0xEE 0xF2 give p = 0xFEE and length
        // 2 + 3 = 5.
        uint32_t p = b0 | ((b1 & 0xF0) << 4);
        size_t len = (b1 & 0x0F) + 3;
        if (len > n_out - op) len = n_out - op;
        for (size_t k = 0; k < len; ++k) {
          // Copied singly because the source may run into bytes this same match has just written.
          uint8_t c = ring[(p + k) & 0xFFF];
          ring[r] = c;
          r = (r + 1) & 0xFFF;
          out[op++] = c;
        }
      }
    }
  }
  return true;
}

}  // namespace nuvra::decode
