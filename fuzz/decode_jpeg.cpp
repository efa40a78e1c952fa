// JPEG files of any content through the built-in reader.
#include "graphics/decode/png_jpeg.h"

#include "fuzz_pictures.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace {

// A small colour JPEG, baseline or progressive.
std::vector<uint8_t> make_jpeg(bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null pointer and zero size, jpeg_mem_dest allocates the output buffer itself and leaves
  // it for the caller to free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 24;
  c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first; they also clear the scan script, so
  // progression has to come after them.
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(24 * 3);
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 11 + c.next_scanline * 7);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // mem and size are final only once jpeg_finish_compress has flushed the output, and
  // jpeg_destroy_compress does not release mem.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

void run(std::span<const uint8_t> file) {
  using namespace nuvra::decode;
  Picture p;
  if (decode_jpeg(file, p) == Error::kNone && p.pixels.size() != size_t(p.width) * size_t(p.height) * 3)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = {make_jpeg(false), make_jpeg(true)};
  run(std::span<const uint8_t>(data, size));
  // The first byte picks the base, even for baseline and odd for progressive; an empty input has
  // none to read.
  if (size > 0) run(nuvra::fuzz::mutated(bases[data[0] % 2], data, size));
  return 0;
}
