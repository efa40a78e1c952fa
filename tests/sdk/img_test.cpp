// nuvra-sdk img: every encoder's files decode, through the runtime's own
// decoders, to exactly the source pixels; the command line around them.
#include "core/bytes.h"
#include "graphics/decode/bmp.h"
#include "graphics/decode/packed.h"
#include "graphics/decode/pt1.h"
#include "sdk/img_command.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <fstream>

namespace nuvra::sdk::img {
namespace {

// Pictures that exercise the coders: noise, flat areas, stripes, gradients.
enum class Kind { kNoise, kFlat, kStripes, kGradient };

// Builds a colour picture whose pixels are blue, green, red byte triples, row by row. The same
// arguments give the same bytes, so a failing case can be repeated exactly; the indexed fields are
// left alone.
Image colour_picture(int32_t w, int32_t h, Kind kind, uint32_t seed = 1) {
  Image img;
  img.width = w;
  img.height = h;
  img.bgr.resize(img.pixels() * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.bgr[3 * (size_t(y) * size_t(w) + size_t(x))];
      for (int c = 0; c < 3; ++c) {
        // The generator steps once per channel byte for every kind, though only noise and gradient
        // read it. The product wraps modulo 2^32, which unsigned arithmetic defines.
        seed = seed * 1664525u + 1013904223u;
        switch (kind) {
          case Kind::kNoise: p[c] = uint8_t(seed >> 24); break;
          case Kind::kFlat: p[c] = uint8_t(40 * c + 7); break;
          // Bands three pixels wide that move one band along with each row. At x = 3, y = 1 this
          // is (1 + 1) % 4 * 60 = 120, plus c. There are only four colours, so these pictures also
          // fit a small palette.
          case Kind::kStripes: p[c] = uint8_t(((x / 3 + y) % 4) * 60 + c); break;
          // The top two bits of the seed add 0 to 3, so neighbours are close but not regular. The
          // sum wraps at 256: x = 36, y = 18, c = 2 gives 108 + 90 + 80 = 278, stored as 22 plus
          // that noise.
          case Kind::kGradient: p[c] = uint8_t(x * 3 + y * 5 + c * 40 + (seed >> 30)); break;
        }
      }
    }
  return img;
}

// A palette picture using `colours` entries from `first`, with a palette of
// multiples of 17 (exact in 16-colour files) of first + colours entries.
Image palette_picture(int32_t w, int32_t h, int colours, int first, Kind kind) {
  Image img;
  img.width = w;
  img.height = h;
  img.indexed = true;
  // The first two values are the low and high digit of e, so no two entries are equal and a wrong
  // index shows as a wrong colour. Entry 33 gets 17, 34 and 119, the last from 33 * 7 % 16 = 7.
  for (int e = 0; e < first + colours && e < 256; ++e)
    img.palette.push_back(PaletteEntry{uint8_t((e % 16) * 17), uint8_t((e / 16) * 17), uint8_t(((e * 7) % 16) * 17), 0});
  uint32_t seed = uint32_t(w * 31 + h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int k = 0;
      switch (kind) {
        // The higher bits are used because the low bits of such a generator repeat after a short
        // cycle.
        case Kind::kNoise: k = int((seed >> 16) % uint32_t(colours)); break;
        case Kind::kFlat: k = colours - 1; break;
        case Kind::kStripes: k = (x / 2 + y) % colours; break;
        case Kind::kGradient: k = (x + y) % colours; break;
      }
      // Callers keep first + colours at 256 or less, for example 240 + 16, so the cast does not
      // wrap and the index stays inside the palette.
      img.index.push_back(uint8_t(first + k));
    }
  // The colours are looked up from the finished indexes, so both views of the picture agree and a
  // test may compare either one.
  for (uint8_t i : img.index) {
    const PaletteEntry& c = img.palette[i];
    img.bgr.insert(img.bgr.end(), {c.blue, c.green, c.red});
  }
  return img;
}

const Kind kKinds[] = {Kind::kNoise, Kind::kFlat, Kind::kStripes, Kind::kGradient};

// The sizes cover a single pixel, a single row, a single column and an odd width, where an
// encoder's edge handling matters most. Position and transparent colour travel along to check the
// header as well.
TEST(ImgPt1, EveryVersionRoundTrips) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 1}, {1, 3}, {37, 19}, {160, 40}};
  for (auto [w, h] : sizes) {
    for (Kind kind : kKinds) {
      const Image img = colour_picture(w, h, kind, uint32_t(w + h));
      for (int version = 0; version <= 2; ++version) {
        Pt1Options o;
        o.version = version;
        o.channel = 1;  // version 1 keeps the green channel
        o.transparent = 0x123456;
        // One negative and one positive coordinate show that the sign survives and that x and y
        // are not swapped.
        o.x = -5;
        o.y = 9;
        std::vector<uint8_t> f;
        std::string err;
        ASSERT_TRUE(encode_pt1(img, o, f, err)) << err;
        decode::Picture p;
        ASSERT_EQ(decode::decode_pt1(f, p), decode::Error::kNone) << version << " " << w << "x" << h;
        EXPECT_EQ(p.x, -5);
        EXPECT_EQ(p.y, 9);
        EXPECT_EQ(p.transparent, 0x123456);
        if (version == 1) {
          // Version 1 holds one byte per pixel, so pixel i is compared with byte 3 * i + 1, the
          // green of its triple.
          for (size_t i = 0; i < img.pixels(); ++i) ASSERT_EQ(p.pixels[i], img.bgr[3 * i + 1]);
        } else {
          ASSERT_EQ(p.pixels, img.bgr) << version << " " << w << "x" << h << " kind " << int(kind);
        }
      }
    }
  }
  // Version 2 compresses flat pictures well below their raw size.
  std::vector<uint8_t> f;
  std::string err;
  ASSERT_TRUE(encode_pt1(colour_picture(200, 100, Kind::kFlat), {}, f, err));
  // The raw picture takes 60000 bytes at three per pixel; the limit of 10000 is a sixth of that.
  EXPECT_LT(f.size(), 200u * 100u / 2);
}

// The indexes and the palette are moved together by the offset, so each pixel keeps its colour
// while its number changes. Decoding with the same offset must bring back the moved numbers.
TEST(ImgPacked, Packed256RoundTripsWithOffsets) {
  for (int offset : {0, 16, 200}) {
    for (Kind kind : kKinds) {
      // Palette entries offset..offset+99 (wrapping past 255 for 200).
      Image img = palette_picture(64, 23, 100, 0, kind);
      // The cast wraps on purpose: with offset 200, index 99 becomes 299 - 256 = 43. The palette
      // copy below wraps the same way with its mask.
      for (auto& i : img.index) i = uint8_t(i + offset);
      std::vector<PaletteEntry> pal(256);
      for (int k = 0; k < 100; ++k) pal[size_t((offset + k) & 0xFF)] = img.palette[size_t(k)];
      img.palette = pal;
      PackedOptions o;
      o.offset = offset;
      o.transparent = (offset + 3) & 0xFF;
      o.x = -7;
      o.y = 300;
      std::vector<uint8_t> f;
      std::string err;
      ASSERT_TRUE(encode_packed256(img, o, f, err)) << err;
      decode::Picture p;
      ASSERT_EQ(decode::decode_packed256(f, uint8_t(offset), p), decode::Error::kNone);
      ASSERT_EQ(p.pixels, img.index) << offset << " kind " << int(kind);
      // The decoded transparent index is relative to the offset, unlike the pixels: 203 in the
      // picture with offset 200 comes back as 3.
      EXPECT_EQ(p.transparent, 3);
      EXPECT_EQ(p.x, -7);
      EXPECT_EQ(p.y, 300);
      for (int e = 0; e < 256; ++e) {
        EXPECT_TRUE(p.present[size_t(e)]);  // the whole 256-entry palette of the picture
        EXPECT_EQ(p.palette[size_t(e)].green, img.palette[size_t(e)].green);
      }
    }
  }
  // A picture using few entries of a short palette marks only those present.
  Image small = palette_picture(4, 2, 3, 0, Kind::kNoise);
  std::vector<uint8_t> f;
  std::string err;
  ASSERT_TRUE(encode_packed256(small, {}, f, err));
  decode::Picture p;
  ASSERT_EQ(decode::decode_packed256(f, 0, p), decode::Error::kNone);
  // The palette has three entries, so 2 is the last one present and 3 the first that must stay
  // unmarked.
  EXPECT_TRUE(p.present[2]);
  EXPECT_FALSE(p.present[3]);
}

// Width 48 and x = 16 are multiples of 8, as this format requires. Offset 240 with 16 colours ends
// exactly at index 255.
TEST(ImgPacked, Packed16RoundTripsWithOffsetsAndPaletteForms) {
  for (int offset : {0, 32, 240}) {
    for (PaletteForm form : {PaletteForm::kBytes, PaletteForm::kNibbles, PaletteForm::kNone}) {
      for (Kind kind : kKinds) {
        for (int colours : {16, 5}) {
          const Image img = palette_picture(48, 17, colours, offset, kind);
          PackedOptions o;
          o.offset = offset;
          o.palette = form;
          o.x = 16;
          o.y = -2;
          o.transparent = offset + 1;
          std::vector<uint8_t> f;
          std::string err;
          ASSERT_TRUE(encode_packed16(img, o, f, err)) << err;
          decode::Picture p;
          ASSERT_EQ(decode::decode_packed16(f, uint8_t(offset), p), decode::Error::kNone);
          ASSERT_EQ(p.pixels, img.index) << offset << " " << int(form) << " kind " << int(kind);
          EXPECT_EQ(p.x, 16);
          EXPECT_EQ(p.y, -2);
          EXPECT_EQ(p.transparent, 1);
          for (int k = 0; k < 16; ++k) {
            const size_t e = size_t(offset + k) & 0xFF;
            // Without a stored palette no entry may be marked, yet the pixels must still decode.
            // With five colours, entries 5 to 15 above the offset must stay unmarked.
            const bool present = form != PaletteForm::kNone && k < colours;
            ASSERT_EQ(p.present[e], present) << offset << " entry " << k;
            if (present) {
              EXPECT_EQ(p.palette[e].blue, img.palette[e].blue);
              EXPECT_EQ(p.palette[e].green, img.palette[e].green);
              EXPECT_EQ(p.palette[e].red, img.palette[e].red);
            }
          }
        }
      }
    }
  }
}

// A row of 13 bytes is padded to 16 in a BMP, so padding taken for pixels would show. The 65
// pixels cannot use all 200 entries, yet the whole palette count must come back.
TEST(ImgBmp8, RoundTripsAndIndexesColourPictures) {
  const Image img = palette_picture(13, 5, 200, 0, Kind::kNoise);
  std::vector<uint8_t> f;
  std::string err;
  ASSERT_TRUE(encode_bmp8(img, f, err)) << err;
  decode::Picture p;
  ASSERT_EQ(decode::decode_bmp8(f, p), decode::Error::kNone);
  EXPECT_EQ(p.pixels, img.index);
  EXPECT_EQ(p.palette_count, 200);
  // A colour picture of few colours gets a palette in order of appearance.
  Image c = colour_picture(6, 2, Kind::kStripes);
  ASSERT_TRUE(encode_bmp8(c, f, err)) << err;
  ASSERT_EQ(decode::decode_bmp(f, p), decode::Error::kNone);
  for (size_t i = 0; i < c.pixels(); ++i) {
    const PaletteEntry& e = p.palette[p.pixels[i]];
    ASSERT_EQ(std::vector<uint8_t>({e.blue, e.green, e.red}), std::vector<uint8_t>(&c.bgr[3 * i], &c.bgr[3 * i + 3]));
  }
  // The first pixel's colour is the first to appear, so it must own entry 0.
  EXPECT_EQ(p.pixels[0], 0);
}

TEST(ImgEncoders, RefuseWhatTheFormatsCannotHold) {
  std::string err;
  std::vector<uint8_t> f;
  // Each encoder runs while this table is being built and only its result is kept. The shared f
  // and err are overwritten from case to case, so they say nothing about a single row.
  const struct {
    const char* what;
    bool ok;
  } cases[] = {
      {"odd width, 256", encode_packed256(palette_picture(3, 1, 2, 0, Kind::kFlat), {}, f, err)},
      {"too wide, 256", encode_packed256(palette_picture(1024, 1, 2, 0, Kind::kFlat), {}, f, err)},
      {"width not of 8, 16", encode_packed16(palette_picture(12, 1, 2, 0, Kind::kFlat), {}, f, err)},
      {"x not of 8, 16", encode_packed16(palette_picture(8, 1, 2, 0, Kind::kFlat), PackedOptions{-1, 4, 0, 0, {}},
                                         f, err)},
      {"index beyond offset + 15", encode_packed16(palette_picture(8, 1, 20, 0, Kind::kNoise), {}, f, err)},
      {"index below the offset", encode_packed16(palette_picture(8, 1, 4, 0, Kind::kNoise),
                                                 PackedOptions{-1, 0, 0, 2, {}}, f, err)},
      {"colour not a multiple of 17", [&] {
         Image i = palette_picture(8, 1, 2, 0, Kind::kFlat);
         // Entry 1 is the one a flat two-colour picture uses. The width and the index range are
         // valid, which leaves the colour as the reason to refuse.
         i.palette[1].red = 5;
         return encode_packed16(i, {}, f, err);
       }()},
      {"too many colours", encode_bmp8(colour_picture(30, 30, Kind::kNoise), f, err)},
      {"version 1 of a colour picture", encode_pt1(colour_picture(2, 2, Kind::kNoise), Pt1Options{1, -1, 0, 0, -1},
                                                   f, err)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.ok) << c.what;
}

// --- The command ---------------------------------------------------------------

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  // A file that cannot be opened yields an empty vector without an error here, so callers first
  // assert that the command returned 0.
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the command in-process on real files and reads the results back as PNG. Later steps reuse
// files written by earlier ones, such as b.pk and d.bmp, so the order matters.
TEST(ImgCommand, ConvertsToEveryFormatAndBack) {
  test::TempDir dir;
  auto path = [&](const char* n) { return (dir.path() / n).string(); };
  const Image colour = colour_picture(24, 10, Kind::kGradient);
  dir.write("colour.png", write_png(colour));
  // The indexes run from 32 to 47, exactly the window that a 16-colour file with offset 32 can
  // hold.
  const Image pal = palette_picture(24, 10, 16, 32, Kind::kNoise);
  dir.write("pal.png", write_png(pal));

  auto run = [](std::vector<std::string> args) { return img_main(args); };
  ASSERT_EQ(run({"pt1", path("colour.png"), path("a.pt1"), "--version", "0", "--transparent", "#102030", "--pos",
                 "3,-4"}),
            0);
  const auto a = slurp(path("a.pt1"));
  // The words at bytes 0, 4 and 12 are the version, the transparent colour and y. The cast is
  // needed because y is negative.
  EXPECT_EQ(load_u32(&a[0]), 0u);
  EXPECT_EQ(load_u32(&a[4]), 0x102030u);
  EXPECT_EQ(int32_t(load_u32(&a[12])), -4);
  ASSERT_EQ(run({"png", path("a.pt1"), path("a.png")}), 0);
  Image back;
  std::string err;
  ASSERT_TRUE(read_png(slurp(path("a.png")), back, err)) << err;
  EXPECT_EQ(back.bgr, colour.bgr);

  ASSERT_EQ(run({"packed16", path("pal.png"), path("b.pk"), "--offset", "32", "--palette", "nibbles"}), 0);
  // The offset is given again because decoding takes it as an argument; another value would give
  // other indexes.
  ASSERT_EQ(run({"png", path("b.pk"), path("b.png"), "--format", "packed16", "--offset", "32"}), 0);
  ASSERT_TRUE(read_png(slurp(path("b.png")), back, err)) << err;
  EXPECT_TRUE(back.indexed);
  EXPECT_EQ(back.index, pal.index);
  EXPECT_EQ(back.bgr, pal.bgr);

  ASSERT_EQ(run({"packed256", path("pal.png"), path("c.pk"), "--transparent", "33"}), 0);
  ASSERT_EQ(run({"bmp8", path("pal.png"), path("d.bmp")}), 0);
  for (const char* f : {"c.pk", "d.bmp"}) {
    std::vector<std::string> args = {"png", path(f), path("e.png")};
    // Only the packed file is named by format; the bitmap must be recognised without help.
    if (std::string(f) == "c.pk") args.insert(args.end(), {"--format", "packed256"});
    ASSERT_EQ(run(args), 0) << f;
    ASSERT_TRUE(read_png(slurp(path("e.png")), back, err)) << err;
    EXPECT_EQ(back.index, pal.index) << f;
    EXPECT_EQ(back.bgr, pal.bgr) << f;
  }
  // A bitmap as input, and a grey PT1 version 1 back to a grey PNG.
  ASSERT_EQ(run({"pt1", path("d.bmp"), path("g.pt1"), "--version", "1", "--channel", "red"}), 0);
  ASSERT_EQ(run({"png", path("g.pt1"), path("g.png")}), 0);
  ASSERT_TRUE(read_png(slurp(path("g.png")), back, err)) << err;
  // The red channel is byte 2 of a source triple, and in the grey PNG it can be read from the
  // first byte of each pixel.
  for (size_t i = 0; i < pal.pixels(); ++i) ASSERT_EQ(back.bgr[3 * i], pal.bgr[3 * i + 2]);

  // A malformed command line, with a missing output or an unknown format, returns 2. A well-formed
  // one whose work fails returns 1.
  EXPECT_EQ(run({"pt1", path("colour.png")}), 2);
  EXPECT_EQ(run({"gif", path("colour.png"), path("x")}), 2);
  EXPECT_EQ(run({"pt1", path("colour.png"), path("x"), "--version", "3"}), 1);
  EXPECT_EQ(run({"pt1", path("missing.png"), path("x")}), 1);
  EXPECT_EQ(run({"png", path("b.pk"), path("x.png")}), 1);  // a packed file needs --format
  EXPECT_EQ(run({"packed16", path("colour.png"), path("x")}), 1);
}

TEST(ImgCommand, TransparentPixelsOfThePngTakeThePt1Colour) {
  test::TempDir dir;
  // A palette PNG whose entry 1 is transparent (a tRNS chunk added by hand).
  Image pal = palette_picture(3, 1, 2, 0, Kind::kFlat);
  // A flat picture would use entry 1 alone, so the indexes are set by hand to put a transparent
  // pixel between two opaque ones. The colours must then be rewritten to match.
  pal.index = {0, 1, 0};
  pal.bgr = {pal.palette[0].blue, pal.palette[0].green, pal.palette[0].red, pal.palette[1].blue,
             pal.palette[1].green, pal.palette[1].red, pal.palette[0].blue, pal.palette[0].green,
             pal.palette[0].red};
  auto png = write_png(pal);
  // Insert a tRNS chunk (entry 0 opaque, entry 1 transparent) before IDAT.
  const std::vector<uint8_t> trns = {0, 0, 0, 2, 't', 'R', 'N', 'S', 255, 0};
  std::vector<uint8_t> chunk = trns;
  uint32_t crc = 0xFFFFFFFFu;
  // A PNG chunk's CRC covers its type and data but not its length, so the first four bytes are
  // skipped.
  for (size_t i = 4; i < chunk.size(); ++i) {
    crc ^= chunk[i];
    // One step of the bitwise CRC-32: the subtraction gives all ones when the low bit is set, so
    // the polynomial is applied only then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  // PNG stores numbers with the highest byte first.
  chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::begin("IDAT") + 4) - 4;
  png.insert(idat, chunk.begin(), chunk.end());
  dir.write("t.png", png);
  const std::string t = (dir.path() / "t.png").string(), out = (dir.path() / "t.pt1").string();
  ASSERT_EQ(img_main(std::vector<std::string>{"pt1", t, out, "--transparent", "0x0000FF"}), 0);
  decode::Picture p;
  ASSERT_EQ(decode::decode_pt1(slurp(out), p), decode::Error::kNone);
  // Bytes 3 to 5 are the middle pixel. The option 0x0000FF is red, green, blue from the top, so
  // pure blue becomes 255, 0, 0 in the picture's byte order.
  EXPECT_EQ(std::vector<uint8_t>(p.pixels.begin() + 3, p.pixels.begin() + 6), std::vector<uint8_t>({255, 0, 0}));
  EXPECT_EQ(p.pixels[0], pal.palette[0].blue);
}

}  // namespace
}  // namespace nuvra::sdk::img
