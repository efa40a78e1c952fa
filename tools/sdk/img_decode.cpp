// Decoding for the img command: every format the runtime reads, through the
// runtime's own decoders, into a picture that can be written as PNG.
#include "graphics/decode/bmp.h"
#include "graphics/decode/packed.h"
#include "graphics/decode/png_jpeg.h"
#include "graphics/decode/pt1.h"
#include "sdk/img_command.h"

#include <algorithm>

namespace nuvra::sdk::img {
namespace {

// A dot before the last slash belongs to a directory, so "a.b/pic" has no extension, while
// "a/PIC.PT1" gives "pt1".
std::string lower_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = name.substr(dot + 1);
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

const char* describe(decode::Error e) {
  switch (e) {
    case decode::Error::kVersion: return "the PT1 version is not 0, 1 or 2";
    case decode::Error::kCompressed: return "the BMP is compressed";
    case decode::Error::kBitCount: return "the BMP's bit count is not 1, 4, 8 or 24";
    case decode::Error::kPlanes: return "the BMP has more than one plane";
    default: return "the file is damaged or larger than the runtime loads";
  }
}

}  // namespace

// The match is exact and case-sensitive, and f keeps its value when no name fits.
bool parse_format(const std::string& name, Format& f) {
  static const std::pair<const char*, Format> names[] = {
      {"auto", Format::kAuto},           {"pt1", Format::kPt1},  {"bmp", Format::kBmp},
      {"packed256", Format::kPacked256}, {"packed16", Format::kPacked16},
      {"png", Format::kPng},             {"jpeg", Format::kJpeg}, {"jpg", Format::kJpeg},
  };
  for (const auto& [n, v] : names)
    if (name == n) {
      f = v;
      return true;
    }
  return false;
}

bool decode_file(std::span<const uint8_t> bytes, Format format, const std::string& file_name, int32_t offset,
                 Image& out, std::string& error) {
  if (format == Format::kAuto) {
    const std::string ext = lower_extension(file_name);
    // Signatures are tested before the extension, so a BMP named x.pt1 is still read as a BMP. A
    // .bmp file without any known signature goes to the PT1 decoder. Packed files are not
    // recognised here and need an explicit format.
    if (decode::is_bmp(bytes)) format = Format::kBmp;
    else if (decode::is_png(bytes)) format = Format::kPng;
    else if (decode::is_jpeg(bytes)) format = Format::kJpeg;
    else if (ext == "pt1" || ext == "bmp") format = Format::kPt1;  // as loadgrph decides
    else {
      error = "cannot tell the format of " + file_name + ": give --format pt1, packed256 or packed16";
      return false;
    }
  }
  decode::Picture p;
  decode::Error e = decode::Error::kNone;
  switch (format) {
    case Format::kPt1: e = decode::decode_pt1(bytes, p); break;
    case Format::kBmp: e = decode::decode_bmp(bytes, p); break;
    case Format::kPacked256: e = decode::decode_packed256(bytes, uint8_t(offset), p); break;
    case Format::kPacked16: e = decode::decode_packed16(bytes, uint8_t(offset), p); break;
    case Format::kPng: e = decode::decode_png(bytes, p); break;
    case Format::kJpeg: e = decode::decode_jpeg(bytes, p); break;
    // Not reached, since kAuto was replaced above or the function returned.
    case Format::kAuto: break;
  }
  if (e != decode::Error::kNone) {
    error = std::string(describe(e));
    return false;
  }
  // Reset only after decoding succeeded: a failure leaves the caller's picture alone, and a
  // success drops any old alpha, index or palette.
  out = Image{};
  out.width = p.width;
  out.height = p.height;
  const size_t n = out.pixels();
  out.bgr.resize(3 * n);
  switch (p.form) {
    case decode::PixelForm::kBgr:
      // The decoder's buffer already has the blue, green, red layout, so it replaces the one sized
      // above.
      out.bgr = std::move(p.pixels);
      break;
    case decode::PixelForm::kGrey:
      for (size_t i = 0; i < n; ++i) out.bgr[3 * i] = out.bgr[3 * i + 1] = out.bgr[3 * i + 2] = p.pixels[i];
      break;
    case decode::PixelForm::kIndex: {
      // The whole table up to the highest entry the file holds or a pixel uses.
      size_t entries = size_t(std::max(p.palette_count, 0));
      for (size_t k = 0; k < 256; ++k)
        if (p.present[k]) entries = std::max(entries, k + 1);
      // Makes each pixel's index valid for the palette lookup below: with 16 entries counted so
      // far and a pixel of value 40, the palette grows to 41 entries.
      for (uint8_t v : p.pixels) entries = std::max(entries, size_t(v) + 1);
      out.indexed = true;
      out.palette.assign(p.palette.begin(), p.palette.begin() + long(entries));
      for (auto& c : out.palette) c.reserved = 0;
      // The move empties p.pixels, so the scan for the highest index has to come first, and the
      // loop below reads out.index instead.
      out.index = std::move(p.pixels);
      for (size_t i = 0; i < n; ++i) {
        const PaletteEntry& c = out.palette[out.index[i]];
        out.bgr[3 * i] = c.blue;
        out.bgr[3 * i + 1] = c.green;
        out.bgr[3 * i + 2] = c.red;
      }
      break;
    }
  }
  return true;
}

}  // namespace nuvra::sdk::img
