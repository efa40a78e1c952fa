// Bitmaps of any content through both loaders' rules: the 24-bit-window
// decoder, the 8-bit-window decoder and a plug-in's information and bits
// blocks split from the same bytes.
#include "graphics/decode/bmp.h"
#include "graphics/decode/place.h"
#include "sdk/img_command.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// Besides the raw input, a valid file made here is decoded with the input
// XOR-ed into it from an offset the first two bytes give; a third byte with
// its top bit set first cuts the file short. This reaches deep into the
// format without a seed corpus.
std::vector<uint8_t> mutated(const std::vector<uint8_t>& base, const uint8_t* d, size_t n) {
  std::vector<uint8_t> f = base;
  if (n < 3 || f.empty()) return f;
  const size_t at = size_t(d[0] | (d[1] << 8)) % f.size();
  if (d[2] & 0x80) f.resize(f.size() * size_t(d[2] & 0x7F) / 128);
  for (size_t i = 3; i < n && !f.empty(); ++i) f[(at + i - 3) % f.size()] ^= d[i];
  return f;
}

nuvra::sdk::img::Image picture() {
  nuvra::sdk::img::Image img;
  img.width = 13;
  img.height = 9;
  img.indexed = true;
  for (int i = 0; i < 200; ++i)
    img.palette.push_back(nuvra::PaletteEntry{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 34 % 255), 0});
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) img.index.push_back(uint8_t(y < 4 ? (x / 3) % 200 : (x * 7 + y * 13) % 200));
  for (uint8_t i : img.index) {
    const auto& c = img.palette[i];
    img.bgr.insert(img.bgr.end(), {c.blue, c.green, c.red});
  }
  return img;
}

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
    nuvra::sdk::img::encode_bmp8(picture(), b, err);
    return b;
  }();
  run(std::span<const uint8_t>(data, size));
  run(mutated(base, data, size));
  return 0;
}
