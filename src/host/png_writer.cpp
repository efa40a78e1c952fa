/*
 * Writes and reads PNG files through libpng. write_png and read_png own the file handle, the
 * libpng structs and the vectors, while encode and decode make the libpng calls that can jump out
 * on error. A jump therefore lands inside the helper, which returns false, and the caller still
 * destroys the structs and closes the file.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace nuvra::host {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The libpng part of writing. Errors come back through setjmp, so nothing
// here owns memory or changes a local after the jump point.
bool encode(png_structp png, png_infop info, FILE* f, const PngImage& img, const std::vector<png_color>& plte) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_compression_strategy(png, 0);
  // Sub stores each byte as its difference from the same channel of the pixel to the left, which
  // suits colours. Palette indices are labels whose differences mean little, so they go
  // unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, img.indexed ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8,
               img.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (img.indexed) png_set_PLTE(png, info, plte.data(), int(plte.size()));
  png_write_info(png, info);
  for (int32_t y = 0; y < img.height; ++y)
    png_write_row(png, img.pixels.data() + size_t(y) * size_t(img.width) * (img.indexed ? 1 : 3));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const PngImage& img) {
  if (img.width <= 0 || img.height <= 0) return false;
  const size_t row = size_t(img.width) * (img.indexed ? 1 : 3);
  // A 3x2 RGB picture has row = 9 and needs 18 bytes; encode reads the rows by pointer with no
  // check of its own. Surplus bytes are ignored.
  if (img.pixels.size() < row * size_t(img.height)) return false;
  if (img.indexed && (img.palette.empty() || img.palette.size() > 256)) return false;
  std::vector<png_color> plte;
  for (const auto& c : img.palette) plte.push_back(png_color{c[0], c[1], c[2]});
  // Opening truncates an existing file, so it comes after the checks: a rejected picture leaves
  // the old file as it was.
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  const bool ok = info && encode(png, info, f.get(), img, plte);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // FileCloser drops the result of fclose, so the flush here is what reports buffered bytes that
  // could not be written.
  return ok && std::fflush(f.get()) == 0;
}

// The libpng part of reading, into img (sized before the rows are read).
static bool decode(png_structp png, png_infop info, FILE* f, PngImage& img) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  const png_byte type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  img.width = int32_t(png_get_image_width(png, info));
  img.height = int32_t(png_get_image_height(png, info));
  img.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (img.indexed) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    img.palette.resize(size_t(count));
    for (int i = 0; i < count; ++i) img.palette[size_t(i)] = {plte[i].red, plte[i].green, plte[i].blue};
    // One index per byte: a 4-bit row of 5 pixels takes 3 bytes in the file and 5 after unpacking.
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (depth < 8) png_set_expand(png);
  }
  png_read_update_info(png, info);
  // Must follow png_read_update_info, which makes the row size reflect the conversions above. Any
  // layout other than 1 or 3 bytes a pixel is refused.
  if (png_get_rowbytes(png, info) != size_t(img.width) * (img.indexed ? 1 : 3)) return false;
  img.pixels.resize(png_get_rowbytes(png, info) * size_t(img.height));
  for (int32_t y = 0; y < img.height; ++y)
    png_read_row(png, img.pixels.data() + size_t(y) * png_get_rowbytes(png, info), nullptr);
  png_read_end(png, nullptr);
  return true;
}

bool read_png(const std::string& path, PngImage& img) {
  // Clears what the caller passed in; a failure further on can still leave img partly filled.
  img = PngImage{};
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  const bool ok = info && decode(png, info, f.get(), img);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return ok;
}

}  // namespace nuvra::host
