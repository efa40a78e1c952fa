// nuvra-sdk img: converts pictures into the formats the runtime loads (PT1
// versions 0-2, 8-bit BMP, the 256- and 16-colour packed formats) and any
// of those back into PNG. Every encoder writes files that the runtime's
// decoders turn into exactly the source pixels. See docs/sdk/img.md.
#pragma once
#include "graphics/graphics_state.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nuvra::sdk::img {

// A picture in memory. Every picture has its colours (`bgr`, blue, green,
// red per pixel); a palette picture also has one index per pixel and its
// palette; `alpha` is present only when the source had transparency.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;
  std::vector<uint8_t> alpha;
  bool indexed = false;
  std::vector<uint8_t> index;
  std::vector<PaletteEntry> palette;
  size_t palette_start = 0;  // entries below this are padding, not colours of the picture

  size_t pixels() const { return size_t(width) * size_t(height); }
};

// --- PNG (libpng) ----------------------------------------------------------
// Palette PNGs keep their indices and palette; other PNGs are read as
// colour (grey, 16-bit and transparency expanded).
bool read_png(std::span<const uint8_t> bytes, Image& out, std::string& error);
// Palette pictures are written as palette PNGs (the whole palette), grey
// pictures (`grey`: every pixel has equal channels) as grey PNGs, others
// as RGB.
std::vector<uint8_t> write_png(const Image& img, bool grey = false);

// Reads a PNG or a BMP of any depth the runtime reads.
bool read_picture(std::span<const uint8_t> bytes, Image& out, std::string& error);

// Gives a colour picture a palette of its distinct colours in order of
// first appearance, from entry `start` on; false when it has more than
// max_colours. Palette pictures are left as they are.
bool make_indexed(Image& img, size_t max_colours, size_t start, std::string& error);

// --- Encoders --------------------------------------------------------------

struct Pt1Options {
  int version = 2;
  int32_t transparent = -1;  // 0x00RRGGBB stored in the header; -1 = none
  int32_t x = 0, y = 0;
  int channel = -1;          // version 1: 0 blue, 1 green, 2 red; -1 = the picture must be grey
};
bool encode_pt1(const Image& img, const Pt1Options& o, std::vector<uint8_t>& out, std::string& error);
// The prediction code of version 2 on its own (what follows the header).
std::vector<uint8_t> encode_pt1_v2_pixels(const Image& img);

bool encode_bmp8(const Image& img, std::vector<uint8_t>& out, std::string& error);

enum class PaletteForm { kBytes, kNibbles, kNone };  // how a 16-colour file stores its palette

struct PackedOptions {
  int32_t transparent = -1;  // index as the runtime stores it (offset included); -1 = none
  int32_t x = 0, y = 0;      // 16-colour: x a multiple of 8
  int32_t offset = 0;        // index offset the file is meant to be loaded with
  PaletteForm palette = PaletteForm::kBytes;
};
bool encode_packed256(const Image& img, const PackedOptions& o, std::vector<uint8_t>& out, std::string& error);
bool encode_packed16(const Image& img, const PackedOptions& o, std::vector<uint8_t>& out, std::string& error);

// --- Decoding --------------------------------------------------------------

enum class Format { kAuto, kPt1, kBmp, kPacked256, kPacked16, kPng, kJpeg };
bool parse_format(const std::string& name, Format& f);

// Decodes a file the runtime reads. kAuto recognises BMP, PNG and JPEG by
// their signatures and PT1 by the file name's extension. Packed files are
// decoded with `offset` applied to indices and palette.
bool decode_file(std::span<const uint8_t> bytes, Format format, const std::string& file_name, int32_t offset,
                 Image& out, std::string& error);

// The command itself: args start after "img".
int img_main(std::span<const std::string> args);

}  // namespace nuvra::sdk::img
