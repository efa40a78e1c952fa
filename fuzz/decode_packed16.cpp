// 16-colour packed images of any content, with an index offset taken from
// the input: move-to-front lists, palette forms and the ring.
#include "graphics/decode/packed.h"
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
  img.width = 40;
  img.height = 12;
  img.indexed = true;
  for (int i = 0; i < 16; ++i)
    img.palette.push_back(nuvra::PaletteEntry{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i % 4 * 85), 0});
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) img.index.push_back(uint8_t(y < 4 ? (x / 3) % 16 : (x * 7 + y * 13) % 16));
  for (uint8_t i : img.index) {
    const auto& c = img.palette[i];
    img.bgr.insert(img.bgr.end(), {c.blue, c.green, c.red});
  }
  return img;
}

void run(std::span<const uint8_t> file, uint8_t offset) {
  using namespace nuvra::decode;
  Picture p;
  if (decode_packed16(file, offset, p) != Error::kNone) return;
  if (p.pixels.size() != size_t(p.width) * size_t(p.height) || p.width % 8 != 0) __builtin_trap();
  static std::vector<uint8_t> bitmap(16 * 16);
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
      nuvra::sdk::img::encode_packed16(picture(), o, b.back(), err);
    }
    return b;
  }();
  if (size < 1) return 0;
  run(std::span<const uint8_t>(data + 1, size - 1), data[0]);
  run(mutated(bases[data[0] % 3], data, size), data[0]);
  return 0;
}
