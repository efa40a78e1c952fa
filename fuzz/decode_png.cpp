// PNG files of any content through the built-in reader.
#include "graphics/decode/png_jpeg.h"

#include "fuzz_pictures.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void run(std::span<const uint8_t> file) {
  using namespace nuvra::decode;
  Picture p;
  // Success must leave three bytes per pixel, for an indexed file too, so a 17 x 9 picture has to
  // give 459.
  if (decode_png(file, p) == Error::kNone && p.pixels.size() != size_t(p.width) * size_t(p.height) * 3)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = [] {
    auto img = nuvra::fuzz::picture(17, 9, 40);
    std::vector<std::vector<uint8_t>> b = {nuvra::sdk::img::write_png(img)};
    // The same picture is written a second time with indexed off, which gives the mutations a
    // second kind of file.
    img.indexed = false;
    b.push_back(nuvra::sdk::img::write_png(img));
    return b;
  }();
  run(std::span<const uint8_t>(data, size));
  // An empty input has no first byte to choose a base.
  if (size > 0) run(nuvra::fuzz::mutated(bases[data[0] % 2], data, size));
  return 0;
}
