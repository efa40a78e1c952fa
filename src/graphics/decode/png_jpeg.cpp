/*
 * Decodes PNG and JPEG files held in memory into blue, green, red pictures by way of libpng and
 * libjpeg. Each public function checks the signature, has a reader fill a temporary buffer, then
 * converts that buffer into the picture: PNG alpha is blended onto black, JPEG red and blue are
 * swapped. Library errors leave by longjmp to the setjmp in the reader, which frees the library
 * state and returns false. The buffers belong to the public functions, outside the jump, so they
 * are released normally on either path.
 */
#include "graphics/decode/png_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace nuvra::decode {
namespace {

// --- PNG ---------------------------------------------------------------

struct PngInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void png_read_memory(png_structp png, png_bytep out, size_t n) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  // pos never exceeds size, so the subtraction cannot wrap. png_error does not return, so a short
  // input never reaches the copy.
  if (n > in->size - in->pos) png_error(png, "truncated");
  std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
}
void png_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_on_warning(png_structp, png_const_charp) {}

// Reads rows of blue, green, red, alpha and composes them onto black.
// Kept free of objects with destructors between setjmp and the last libpng
// call, as longjmp requires.
bool read_png(PngInput& in, Picture& out, std::vector<png_bytep>& rows, std::vector<uint8_t>& bgra) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_on_error, png_on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // png and info are both set before this point and not reassigned until cleanup, so their values
  // are still valid after a jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &in, png_read_memory);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // The limits above bound each side only; this also bounds the total pixel count before the
  // buffer is sized.
  if (!size_allowed(w, h)) png_error(png, "too large");
  // Together these bring every PNG colour type to 8-bit blue, green, red, alpha, with 0xFF as
  // alpha where the file has none. They must precede png_read_update_info, which makes the row
  // size below reflect them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers are spaced w * 4 bytes apart, so a longer row would overwrite its neighbour.
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row size");
  bgra.resize(size_t(w) * size_t(h) * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = bgra.data() + size_t(y) * size_t(w) * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  allocate_picture(out, PixelForm::kBgr, w, h);
  return true;
}

// --- JPEG --------------------------------------------------------------

constexpr int kMaxJpegScans = 200;  // progressive files with more are refused

// mgr must stay the first member: libjpeg hands back a pointer to it, which the error handler
// casts to JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void jpeg_on_error(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpeg_on_message(j_common_ptr) {}
void jpeg_on_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  // Bounds the time a small file with very many scans can take; leaving through the error handler
  // makes it an ordinary decode failure.
  if (d->input_scan_number > kMaxJpegScans) jpeg_on_error(c);
}

bool read_jpeg(std::span<const uint8_t> file, Picture& out, std::vector<uint8_t>& rgb) {
  jpeg_decompress_struct d;
  JpegError err;
  jpeg_progress_mgr progress{};
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_on_error;
  err.mgr.output_message = jpeg_on_message;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  progress.progress_monitor = jpeg_on_progress;
  d.progress = &progress;
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  if (!size_allowed(d.image_width, d.image_height)) jpeg_on_error(reinterpret_cast<j_common_ptr>(&d));
  // Must follow jpeg_read_header, which sets a default colour space, and precede
  // jpeg_start_decompress, which acts on it.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const size_t stride = size_t(d.output_width) * 3;
  rgb.resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb.data() + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  const JDIMENSION w = d.output_width, h = d.output_height;
  jpeg_destroy_decompress(&d);
  allocate_picture(out, PixelForm::kBgr, w, h);
  return true;
}

}  // namespace

bool is_png(std::span<const uint8_t> f) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return f.size() >= 8 && std::memcmp(f.data(), sig, 8) == 0;
}

bool is_jpeg(std::span<const uint8_t> f) { return f.size() >= 3 && f[0] == 0xFF && f[1] == 0xD8 && f[2] == 0xFF; }

Error decode_png(std::span<const uint8_t> file, Picture& out) {
  if (!is_png(file)) return Error::kDamaged;
  PngInput in{file.data(), file.size(), 0};
  std::vector<png_bytep> rows;
  std::vector<uint8_t> bgra;
  if (!read_png(in, out, rows, bgra)) return Error::kDamaged;
  const size_t n = size_t(out.width) * size_t(out.height);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &bgra[4 * i];
    uint8_t* d = &out.pixels[3 * i];
    const uint32_t a = s[3];
    // Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255 keeps the
    // value exactly and alpha 0 gives black.
    for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + 127) / 255);
  }
  return Error::kNone;
}

Error decode_jpeg(std::span<const uint8_t> file, Picture& out) {
  if (!is_jpeg(file)) return Error::kDamaged;
  std::vector<uint8_t> rgb;
  if (!read_jpeg(file, out, rgb)) return Error::kDamaged;
  const size_t n = size_t(out.width) * size_t(out.height);
  for (size_t i = 0; i < n; ++i) {
    out.pixels[3 * i] = rgb[3 * i + 2];
    out.pixels[3 * i + 1] = rgb[3 * i + 1];
    out.pixels[3 * i + 2] = rgb[3 * i];
  }
  return Error::kNone;
}

}  // namespace nuvra::decode
