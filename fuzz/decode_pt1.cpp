// PT1 files of any content: the decoder reads only its input, and the
// picture it gives has exactly its size.
#include "graphics/decode/place.h"
#include "graphics/decode/pt1.h"

#include "fuzz_pictures.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void run(std::span<const uint8_t> file) {
  using namespace nuvra::decode;
  Picture p;
  if (decode_pt1(file, p) != Error::kNone) return;
  if (p.pixels.size() != p.row_size() * size_t(p.height)) __builtin_trap();
  // Placement into a small bitmap at the file's own position.
  static std::vector<uint8_t> bitmap(24 * 16);
  Surface s{bitmap.data(), 7, 16, 24, 24};
  if (p.form == PixelForm::kGrey) place_grey(p, s, p.x, p.y, p.transparent & 7);
  else place_bgr(p, s, p.x, p.y, p.transparent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = [] {
    std::vector<std::vector<uint8_t>> b;
    for (int v = 0; v <= 2; ++v) {
      nuvra::sdk::img::Pt1Options o;
      o.version = v;
      o.channel = 0;
      std::string err;
      b.emplace_back();
      nuvra::sdk::img::encode_pt1(nuvra::fuzz::picture(24, 12, 15), o, b.back(), err);
    }
    return b;
  }();
  run(std::span<const uint8_t>(data, size));
  if (size > 0) run(nuvra::fuzz::mutated(bases[data[0] % 3], data, size));
  return 0;
}
