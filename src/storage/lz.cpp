// Interim LZ coder (literal-only encoder); replaced by the full coder.
#include "storage/lz.h"

#include "core/bytes.h"

#include <array>

namespace nuvra {
namespace {
void init_ring(std::array<uint8_t, 4096>& ring) {
  size_t p = 0;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 13; ++k) ring[p++] = uint8_t(v);
  for (int v = 0; v < 256; ++v) ring[p++] = uint8_t(v);
  for (int v = 255; v >= 0; --v) ring[p++] = uint8_t(v);
  for (int k = 0; k < 128; ++k) ring[p++] = 0;
  for (int k = 0; k < 110; ++k) ring[p++] = 0x20;
  while (p < 4096) ring[p++] = 0;
}
}  // namespace

uint32_t lz_decoded_length(std::span<const uint8_t> b) { return b.size() < 8 ? 0 : load_u32(b.data() + 4); }

int64_t lz_decode(std::span<const uint8_t> block, std::span<uint8_t> dest, uint32_t limit) {
  if (block.size() < 8) return -1;
  uint32_t target = load_u32(block.data() + 4);
  if (limit != kLzNoLimit && limit < target) target = limit;
  if (dest.size() < target) return -1;
  std::array<uint8_t, 4096> ring;
  init_ring(ring);
  uint32_t r = 0xFEE, out = 0;
  size_t in = 8;
  while (out < target) {
    if (in >= block.size()) return -1;
    uint8_t flags = block[in++];
    for (int bit = 0; bit < 8 && out < target; ++bit) {
      if (flags & (1 << bit)) {
        if (in >= block.size()) return -1;
        uint8_t c = block[in++];
        ring[r] = c;
        r = (r + 1) & 0xFFF;
        dest[out++] = c;
      } else {
        if (in + 2 > block.size()) return -1;
        uint32_t b0 = block[in], b1 = block[in + 1];
        in += 2;
        uint32_t p = b0 | ((b1 & 0xF0) << 4), len = (b1 & 0x0F) + 3;
        for (uint32_t k = 0; k < len && out < target; ++k) {
          uint8_t c = ring[(p + k) & 0xFFF];
          ring[r] = c;
          r = (r + 1) & 0xFFF;
          dest[out++] = c;
        }
      }
    }
  }
  return out;
}

bool lz_decode_all(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
  out.assign(lz_decoded_length(block), 0);
  return lz_decode(block, out) == int64_t(out.size());
}

uint32_t lz_encode(std::span<const uint8_t> src, std::span<uint8_t> dest) {
  std::vector<uint8_t> b = lz_encode_tool_block(src);
  if (b.size() > dest.size()) return 0;
  store_u32(b.data(), uint32_t(b.size()));
  std::copy(b.begin(), b.end(), dest.begin());
  return uint32_t(b.size());
}

std::vector<uint8_t> lz_encode_tool_block(std::span<const uint8_t> src) {
  std::vector<uint8_t> out(8, 0);
  for (size_t i = 0; i < src.size(); i += 8) {
    size_t n = std::min<size_t>(8, src.size() - i);
    out.push_back(uint8_t((1u << n) - 1));
    out.insert(out.end(), src.begin() + long(i), src.begin() + long(i + n));
  }
  store_u32(out.data(), uint32_t(out.size() - 8));
  store_u32(out.data() + 4, uint32_t(src.size()));
  return out;
}

}  // namespace nuvra
