// Bitmaps of any content through both loaders' rules: the 24-bit-window
// decoder, the 8-bit-window decoder and a plug-in's information and bits
// blocks split from the same bytes.
#include "graphics/decode/bmp.h"
#include "graphics/decode/place.h"

#include "fuzz_pictures.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void run(std::span<const uint8_t> in) {
  using namespace nuvra::decode;
  static std::vector<uint8_t> bitmap(24 * 9);
  Surface s24{bitmap.data(), 8, 9, 24, 24};
  Surface s8{bitmap.data(), 24, 9, 24, 8};
  Picture p;
  if (decode_bmp(in, p) == Error::kNone) {
    if (p.pixels.size() != p.row_size() * size_t(p.height)) __builtin_trap();
    if (p.form == PixelForm::kBgr) place_bgr(p, s24, -3, 2, 0x010203);
    else place_index_as_bgr(p, s24, 1, -2, p.palette, 1);
  }
  if (decode_bmp8(in, p) == Error::kNone) place_index(p, s8, 0, 0, kNoTransparent);
  if (in.size() > 2) {
    const size_t cut = in[0] + 40u < in.size() ? in[0] + 40u : in.size();
    decode_dib(in.subspan(1, cut - 1), in.subspan(cut), p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> base = [] {
    std::vector<uint8_t> b;
    std::string err;
    nuvra::sdk::img::encode_bmp8(nuvra::fuzz::picture(13, 9, 200), b, err);
    return b;
  }();
  run(std::span<const uint8_t>(data, size));
  run(nuvra::fuzz::mutated(base, data, size));
  return 0;
}
