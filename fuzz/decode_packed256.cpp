// 256-colour packed images of any content, with an index offset taken from
// the input: the ring, the distance table and the bit reader stay inside
// their buffers.
#include "graphics/decode/packed.h"
#include "graphics/decode/place.h"

#include "fuzz_pictures.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void run(std::span<const uint8_t> file, uint8_t offset) {
  using namespace nuvra::decode;
  Picture p;
  if (decode_packed256(file, offset, p) != Error::kNone) return;
  if (p.pixels.size() != size_t(p.width) * size_t(p.height)) __builtin_trap();
  static std::vector<uint8_t> bitmap(16 * 16);
  place_index(p, Surface{bitmap.data(), 13, 16, 16, 8}, p.x, p.y, p.transparent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> base = [] {
    std::vector<uint8_t> b;
    std::string err;
    nuvra::sdk::img::encode_packed256(nuvra::fuzz::picture(40, 12, 100), {}, b, err);
    return b;
  }();
  if (size < 1) return 0;
  run(std::span<const uint8_t>(data + 1, size - 1), data[0]);
  run(nuvra::fuzz::mutated(base, data, size), data[0]);
  return 0;
}
