// 16-colour packed images of any content, with an index offset taken from
// the input: move-to-front lists, palette forms and the ring.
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
  if (decode_packed16(file, offset, p) != Error::kNone) return;
  // A decoded picture holds one index byte per pixel and its width is a multiple of 8; a success
  // that breaks either rule traps.
  if (p.pixels.size() != size_t(p.width) * size_t(p.height) || p.width % 8 != 0) __builtin_trap();
  static std::vector<uint8_t> bitmap(16 * 16);
  // The decoder supplies the position, and even the 40 x 12 bases are wider than this 16 x 16
  // bitmap, so placement has to clip.
  place_index(p, Surface{bitmap.data(), 16, 16, 16, 8}, p.x, p.y, p.transparent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = [] {
    std::vector<std::vector<uint8_t>> b;
    for (auto form : {nuvra::sdk::img::PaletteForm::kBytes, nuvra::sdk::img::PaletteForm::kNibbles,
                      nuvra::sdk::img::PaletteForm::kNone}) {
      nuvra::sdk::img::PackedOptions o;
      o.palette = form;
      std::string err;
      b.emplace_back();
      nuvra::sdk::img::encode_packed16(nuvra::fuzz::picture(40, 12, 16), o, b.back(), err);
    }
    return b;
  }();
  if (size < 1) return 0;
  run(std::span<const uint8_t>(data + 1, size - 1), data[0]);
  // The first byte does double duty: 7 gives index offset 7 and, as 7 % 3 is 1, the kNibbles base.
  run(nuvra::fuzz::mutated(bases[data[0] % 3], data, size), data[0]);
  return 0;
}
