// PNG files of any content through the built-in reader.
#include "graphics/decode/png_jpeg.h"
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
  img.width = 17;
  img.height = 9;
  img.indexed = true;
  for (int i = 0; i < 40; ++i)
    img.palette.push_back(nuvra::PaletteEntry{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 34 % 255), 0});
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) img.index.push_back(uint8_t(y < 4 ? (x / 3) % 40 : (x * 7 + y * 13) % 40));
  for (uint8_t i : img.index) {
    const auto& c = img.palette[i];
    img.bgr.insert(img.bgr.end(), {c.blue, c.green, c.red});
  }
  return img;
}

void run(std::span<const uint8_t> file) {
  using namespace nuvra::decode;
  Picture p;
  if (decode_png(file, p) == Error::kNone && p.pixels.size() != size_t(p.width) * size_t(p.height) * 3)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = [] {
    auto img = picture();
    std::vector<std::vector<uint8_t>> b = {nuvra::sdk::img::write_png(img)};
    img.indexed = false;
    b.push_back(nuvra::sdk::img::write_png(img));
    return b;
  }();
  run(std::span<const uint8_t>(data, size));
  if (size > 0) run(mutated(bases[data[0] % 2], data, size));
  return 0;
}
