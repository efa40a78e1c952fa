// PNG reading and writing for the img command, and the picture helpers.
#include "graphics/decode/bmp.h"
#include "sdk/img_command.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <map>

namespace nuvra::sdk::img {
namespace {

// The read position over the caller's bytes, which are not owned here. pos never passes size.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void read_memory(png_structp png, png_bytep out, size_t n) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  // Comparing with the bytes that are left cannot overflow, unlike pos + n. png_error jumps away,
  // so the copy is not reached.
  if (n > in->size - in->pos) png_error(png, "the file ends early");
  std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
}

void write_memory(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void flush_memory(png_structp) {}

struct ErrorText {
  // Starts empty, so read_png can append it even when libpng failed without a message.
  char text[256] = {};
};
// libpng requires that an error handler does not return. The message is first copied to the
// caller's buffer, cut to 255 characters, because the jump abandons the frames below.
void on_error(png_structp png, png_const_charp msg) {
  auto* e = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", msg);
  png_longjmp(png, 1);
}
// Given in place of a null handler, with which libpng would print warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

// The whole read between setjmp and the last libpng call; the buffers live
// in the caller so that a jump skips no destructor.
bool read_rows(Input& in, Image& out, std::vector<uint8_t>& raw, std::vector<png_bytep>& rows, ErrorText& err) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is also null when png is, so one test covers both failures.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Each later libpng error comes back here with a nonzero value. png and info are not assigned
  // again after this point, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &in, read_memory);
  // Set before the header is read, so an oversized picture fails there and not at the allocation
  // below.
  png_set_user_limits(png, 65535, 65535);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  out.width = int32_t(w);
  out.height = int32_t(h);
  out.indexed = type == PNG_COLOR_TYPE_PALETTE;
  int channels = 1;
  if (out.indexed) {
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &plte, &n);
    out.palette.resize(size_t(n));
    for (int i = 0; i < n; ++i) out.palette[size_t(i)] = PaletteEntry{plte[i].blue, plte[i].green, plte[i].red, 0};
    // Spreads indices of 1, 2 or 4 bits to one byte each, which the single channel relies on.
    png_set_packing(png);
  } else {
    // These steps bring the other colour types to four 8-bit channels: blue, green, red, alpha.
    // Where the file has no transparency, the alpha is filled with 0xFF.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    channels = 4;
  }
  // Lets png_read_image run all passes of an interlaced file into the same rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffer is sized from w and channels, so a longer row from libpng would be written past its
  // end.
  if (png_get_rowbytes(png, info) != size_t(w) * size_t(channels)) png_error(png, "unexpected row layout");
  raw.resize(size_t(w) * size_t(h) * size_t(channels));
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = raw.data() + size_t(y) * size_t(w) * size_t(channels);
  png_read_image(png, rows.data());
  // Transparency of a palette PNG: the alpha of each entry.
  if (out.indexed) {
    png_bytep trans = nullptr;
    int nt = 0;
    // The chunk may list fewer entries than the palette; pixels of the rest stay at 0xFF. Without
    // the chunk alpha stays empty.
    if (png_get_tRNS(png, info, &trans, &nt, nullptr) && trans) {
      out.alpha.assign(out.pixels(), 0xFF);
      for (size_t i = 0; i < out.pixels(); ++i)
        if (raw[i] < nt) out.alpha[i] = trans[raw[i]];
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool read_png(std::span<const uint8_t> bytes, Image& out, std::string& error) {
  out = Image{};
  Input in{bytes.data(), bytes.size(), 0};
  std::vector<uint8_t> raw;
  std::vector<png_bytep> rows;
  ErrorText err;
  if (!read_rows(in, out, raw, rows, err)) {
    error = std::string("not a readable PNG: ") + err.text;
    return false;
  }
  const size_t n = out.pixels();
  out.bgr.resize(3 * n);
  if (out.indexed) {
    out.index = std::move(raw);
    for (size_t i = 0; i < n; ++i) {
      // The bit depth can allow indices past the end of a short palette, so each one is tested
      // before the lookup.
      if (out.index[i] >= out.palette.size()) {
        error = "a pixel's index lies outside the PNG's palette";
        return false;
      }
      const PaletteEntry& c = out.palette[out.index[i]];
      // Indexed pictures get their true colours as well, so code that reads only bgr works for
      // them too.
      out.bgr[3 * i] = c.blue;
      out.bgr[3 * i + 1] = c.green;
      out.bgr[3 * i + 2] = c.red;
    }
    return true;
  }
  bool opaque = true;
  out.alpha.resize(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&out.bgr[3 * i], &raw[4 * i], 3);
    out.alpha[i] = raw[4 * i + 3];
    opaque = opaque && out.alpha[i] == 0xFF;
  }
  // An empty alpha stands for a fully opaque picture.
  if (opaque) out.alpha.clear();
  return true;
}

namespace {

bool write_rows(std::vector<uint8_t>& out, const Image& img, int type, const std::vector<png_bytep>& rows,
                ErrorText& err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, write_memory, flush_memory);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    for (const PaletteEntry& c : img.palette) plte.push_back(png_color{c.red, c.green, c.blue});
    // A PNG palette needs at least one entry, so an empty one gets a black entry.
    if (plte.empty()) plte.push_back(png_color{0, 0, 0});
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
  }
  png_write_info(png, info);
  // The rows are held as blue, green, red, and libpng swaps them while writing. Grey values and
  // indices have no order to swap.
  if (type == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// An indexed picture is written as a palette PNG even when grey is set. Alpha is not written. An
// empty result means failure.
std::vector<uint8_t> write_png(const Image& img, bool grey) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> plane;
  int type = PNG_COLOR_TYPE_RGB;
  size_t channels = 3;
  const uint8_t* src = img.bgr.data();
  if (img.indexed) {
    type = PNG_COLOR_TYPE_PALETTE;
    channels = 1;
    src = img.index.data();
  } else if (grey) {
    type = PNG_COLOR_TYPE_GRAY;
    channels = 1;
    plane.resize(img.pixels());
    // Takes the first component without comparing the others, so the caller decides that the
    // picture is grey.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = img.bgr[3 * i];
    src = plane.data();
  }
  std::vector<png_bytep> rows(size_t(img.height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(src + y * size_t(img.width) * channels);
  ErrorText err;
  if (!write_rows(out, img, type, rows, err)) out.clear();
  return out;
}

bool read_picture(std::span<const uint8_t> bytes, Image& out, std::string& error) {
  // Whatever is not a BMP is tried as a PNG, so its error text also covers unknown formats.
  if (!decode::is_bmp(bytes)) return read_png(bytes, out, error);
  decode::Picture p;
  if (decode::decode_bmp(bytes, p) != decode::Error::kNone) {
    error = "not a BMP the runtime reads (uncompressed, 1, 4, 8 or 24 bits)";
    return false;
  }
  out = Image{};
  out.width = p.width;
  out.height = p.height;
  out.bgr.resize(3 * out.pixels());
  if (p.form == decode::PixelForm::kBgr) {
    out.bgr = p.pixels;
    return true;
  }
  out.indexed = true;
  out.index = p.pixels;
  // Keeps one entry even when the decoder reports no colours, so index 0 stays valid.
  out.palette.assign(p.palette.begin(), p.palette.begin() + std::max(p.palette_count, 1));
  for (size_t i = 0; i < out.pixels(); ++i) {
    if (out.index[i] >= out.palette.size()) {
      error = "a pixel's index lies outside the BMP's colour table";
      return false;
    }
    const PaletteEntry& c = out.palette[out.index[i]];
    out.bgr[3 * i] = c.blue;
    out.bgr[3 * i + 1] = c.green;
    out.bgr[3 * i + 2] = c.red;
  }
  for (auto& c : out.palette) c.reserved = 0;
  return true;
}

bool make_indexed(Image& img, size_t max_colours, size_t start, std::string& error) {
  // Neither max_colours nor start is applied to a picture that is already indexed; callers with
  // tighter limits test the indices themselves.
  if (img.indexed) return true;
  std::map<uint32_t, uint8_t> seen;
  img.index.resize(img.pixels());
  // Fills the places below start, so that a colour's position in the palette equals its index.
  // With start 16 the first new colour becomes 16, and the others follow in order of appearance.
  img.palette.assign(start, PaletteEntry{});
  img.palette_start = start;
  for (size_t i = 0; i < img.pixels(); ++i) {
    const uint8_t* c = &img.bgr[3 * i];
    const uint32_t key = c[0] | (c[1] << 8) | (uint32_t(c[2]) << 16);
    auto it = seen.find(key);
    if (it == seen.end()) {
      // The second test keeps indices within a byte: start 250 leaves room for 6 colours, whatever
      // max_colours allows. After a failure the picture is half converted and indexed is still
      // false.
      if (seen.size() == max_colours || start + seen.size() == 256) {
        error = "the picture has more colours than the format holds (" + std::to_string(max_colours) + ")";
        return false;
      }
      it = seen.emplace(key, uint8_t(start + seen.size())).first;
      img.palette.push_back(PaletteEntry{c[0], c[1], c[2], 0});
    }
    img.index[i] = it->second;
  }
  img.indexed = true;
  return true;
}

}  // namespace nuvra::sdk::img
