// nuvra-sdk img: the command line.
#include "sdk/img_command.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>

namespace nuvra::sdk::img {
namespace {

constexpr const char* kUsage =
    "usage: nuvra-sdk img FORMAT IN OUT [options]\n"
    "  pt1        IN (PNG or BMP) -> PT1   --version 0|1|2 (2)  --transparent COLOUR|none  --pos X,Y\n"
    "                                      --channel blue|green|red (version 1 from a colour picture)\n"
    "  bmp8       IN -> 8-bit BMP\n"
    "  packed256  IN -> 256-colour packed  --offset N  --transparent INDEX|none  --pos X,Y\n"
    "  packed16   IN -> 16-colour packed   --offset N  --transparent INDEX|none  --pos X,Y\n"
    "                                      --palette bytes|nibbles|none\n"
    "  png        any image the runtime reads -> PNG\n"
    "                                      --format auto|pt1|bmp|packed256|packed16|png|jpeg  --offset N\n"
    "COLOUR is 0xRRGGBB, #RRGGBB or a decimal number; see docs/sdk/img.md.\n";

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A failed open needs no test of its own: the stream keeps its fail state through the write, and
// the result is false.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Succeeds only when the digits run to the end of s, so "12x" and "" fail and leave v alone. The
// number is parsed in 64 bits and may be as large as 0xFFFFFFFF before it narrows: 4294967295 is
// stored as -1.
bool parse_int(std::string_view s, int32_t& v, int base = 10) {
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '-' && base == 10) neg = true, s.remove_prefix(1);
  int64_t x = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x, base);
  if (ec != std::errc() || p != s.data() + s.size() || x > 0xFFFFFFFFll) return false;
  v = int32_t(neg ? -x : x);
  return true;
}

// "none" becomes -1, which Pt1Options takes as no transparent colour. The prefixes 0x and # select
// base 16 and anything else is read as decimal, so "#FF8000" and "16744448" give the same value.
bool parse_colour(std::string_view s, int32_t& v) {
  if (s == "none") return v = -1, true;
  if (s.starts_with("0x") || s.starts_with("0X")) return parse_int(s.substr(2), v, 16);
  if (s.starts_with("#")) return parse_int(s.substr(1), v, 16);
  return parse_int(s, v);
}

// Splits at the first comma, so a second one ends up in the y part and makes it fail. x may
// already be changed when y is rejected.
bool parse_pos(std::string_view s, int32_t& x, int32_t& y) {
  const size_t comma = s.find(',');
  return comma != std::string_view::npos && parse_int(s.substr(0, comma), x) && parse_int(s.substr(comma + 1), y);
}

int fail(const std::string& text) {
  std::cerr << "nuvra-sdk img: " << text << "\n";
  return 1;
}

}  // namespace

// Returns 0 on success, 1 when an option value, a file or a conversion fails, and 2 after printing
// the usage text. Options are all parsed before the input is read, but an unknown FORMAT is
// noticed only once the picture has been read.
int img_main(std::span<const std::string> args) {
  if (args.size() < 3) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& kind = args[0];
  const std::string& in_path = args[1];
  const std::string& out_path = args[2];
  Pt1Options pt1;
  PackedOptions packed;
  Format format = Format::kAuto;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& opt = args[i];
    // Each option takes exactly one value, which the increment below consumes. This test comes
    // before the name is looked at, so an unknown option in last place is reported as lacking a
    // value.
    if (i + 1 >= args.size()) return fail("option " + opt + " needs a value");
    const std::string& val = args[++i];
    bool ok = true;
    if (opt == "--version") {
      ok = parse_int(val, pt1.version) && pt1.version >= 0 && pt1.version <= 2;
    } else if (opt == "--transparent") {
      // The meaning depends on FORMAT: a colour for pt1, otherwise a palette index. That works
      // because FORMAT is positional and already known here.
      ok = kind == "pt1" ? parse_colour(val, pt1.transparent)
                         : (val == "none" ? (packed.transparent = -1, true) : parse_int(val, packed.transparent));
    } else if (opt == "--pos") {
      ok = parse_pos(val, pt1.x, pt1.y) && parse_pos(val, packed.x, packed.y);
    } else if (opt == "--channel") {
      // An unknown name becomes -2 just to fail the next test; the default -1 stays in place only
      // when the option is not given.
      pt1.channel = val == "blue" ? 0 : val == "green" ? 1 : val == "red" ? 2 : -2;
      ok = pt1.channel >= 0;
    } else if (opt == "--offset") {
      ok = parse_int(val, packed.offset) && packed.offset >= 0 && packed.offset <= 255;
    } else if (opt == "--palette") {
      ok = true;
      if (val == "bytes") packed.palette = PaletteForm::kBytes;
      else if (val == "nibbles") packed.palette = PaletteForm::kNibbles;
      else if (val == "none") packed.palette = PaletteForm::kNone;
      else ok = false;
    } else if (opt == "--format") {
      ok = parse_format(val, format);
    } else {
      std::cerr << kUsage;
      return 2;
    }
    if (!ok) return fail("bad value for " + opt + ": " + val);
  }

  std::vector<uint8_t> in;
  if (!read_file(in_path, in)) return fail("cannot read " + in_path);
  std::string error;
  std::vector<uint8_t> out;
  Image img;
  if (kind == "png") {
    if (!decode_file(in, format, in_path, packed.offset, img, error)) return fail(in_path + ": " + error);
    // Palette pictures are never treated as grey, so they keep their palette in the PNG. For the
    // others the loop stops at the first pixel whose channels differ.
    bool grey = !img.indexed;
    for (size_t i = 0; grey && i < img.pixels(); ++i)
      grey = img.bgr[3 * i] == img.bgr[3 * i + 1] && img.bgr[3 * i + 1] == img.bgr[3 * i + 2];
    out = write_png(img, grey);
    if (out.empty()) return fail("cannot encode " + out_path);
  } else {
    if (!read_picture(in, img, error)) return fail(in_path + ": " + error);
    bool ok = false;
    if (kind == "pt1") {
      // Fully transparent pixels of the source take the transparent colour.
      if (!img.alpha.empty() && pt1.transparent >= 0)
        for (size_t i = 0; i < img.pixels(); ++i)
          if (img.alpha[i] == 0) {
            // The colour is 0x00RRGGBB while pixels are stored blue first, so 0xFF8000 is written
            // as 0x00, 0x80, 0xFF.
            img.bgr[3 * i] = uint8_t(pt1.transparent);
            img.bgr[3 * i + 1] = uint8_t(pt1.transparent >> 8);
            img.bgr[3 * i + 2] = uint8_t(pt1.transparent >> 16);
          }
      ok = encode_pt1(img, pt1, out, error);
    } else if (kind == "bmp8") {
      ok = encode_bmp8(img, out, error);
    } else if (kind == "packed256") {
      ok = encode_packed256(img, packed, out, error);
    } else if (kind == "packed16") {
      ok = encode_packed16(img, packed, out, error);
    } else {
      std::cerr << kUsage;
      return 2;
    }
    if (!ok) return fail(in_path + ": " + error);
  }
  // The output is opened only after encoding has succeeded, so a failed conversion leaves an
  // existing file as it was.
  if (!write_file(out_path, out)) return fail("cannot write " + out_path);
  return 0;
}

}  // namespace nuvra::sdk::img
