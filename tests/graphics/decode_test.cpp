// The image decoders on hand-built bit streams, files of the SDK's encoders
// and bitmaps from independent writers (a local one and ImageMagick).
#include "core/bytes.h"
#include "graphics/decode/bmp.h"
#include "graphics/decode/packed.h"
#include "graphics/decode/place.h"
#include "graphics/decode/png_jpeg.h"
#include "graphics/decode/pt1.h"
#include "sdk/img_command.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace nuvra::decode {
namespace {

// Bits in stream order: "0110" writes 0, 1, 1, 0; numbers go least
// significant bit first.
class Bits {
 public:
  Bits& code(std::string_view s) {
    for (char c : s)
      if (c == '0' || c == '1') bit(c == '1');
    return *this;
  }
  Bits& num(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bit((v >> i) & 1);
    return *this;
  }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  void bit(bool b) {
    if (n_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(1 << (n_ % 8));
    ++n_;
  }
  std::vector<uint8_t> bytes_;
  int n_ = 0;
};

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> pt1_header(int32_t version, int32_t w, int32_t h, int32_t transparent = -1, int32_t x = 0,
                                int32_t y = 0) {
  std::vector<uint8_t> f(32, 0);
  store_u32(f.data(), uint32_t(version));
  store_u32(f.data() + 4, uint32_t(transparent));
  store_u32(f.data() + 8, uint32_t(x));
  store_u32(f.data() + 12, uint32_t(y));
  store_u32(f.data() + 16, uint32_t(w));
  store_u32(f.data() + 20, uint32_t(h));
  return f;
}

std::vector<uint8_t> px(std::initializer_list<int> bgr) {
  std::vector<uint8_t> v;
  for (int c : bgr) v.push_back(uint8_t(c));
  return v;
}

// --- PT1 ------------------------------------------------------------------

TEST(Pt1, OnePixelVersion2IsTheHeaderAndThreeBytes) {
  const auto f = pt1_header(2, 1, 1) + px({1, 2, 3});
  ASSERT_EQ(f.size(), 35u);
  Picture p;
  ASSERT_EQ(decode_pt1(f, p), Error::kNone);
  EXPECT_EQ(p.form, PixelForm::kBgr);
  EXPECT_EQ(p.pixels, px({1, 2, 3}));
}

TEST(Pt1, Version2EdgeCodes) {
  // 2 x 2: code 1 after the raw first pixel repeats it; the second row's
  // first pixel with code 1 copies the one above; the inner pixel with
  // code 1 and three delta codes 1 reproduces G exactly, as 01 does.
  for (const char* inner : {"1 1 1 1", "01"}) {
    const auto data = px({10, 20, 30}) + Bits().code("1").code("1").code(inner).bytes();
    Picture p;
    ASSERT_EQ(decode_pt1(pt1_header(2, 2, 2) + data, p), Error::kNone) << inner;
    EXPECT_EQ(p.pixels, px({10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30})) << inner;
  }
}

TEST(Pt1, Version2EveryPredictionCode) {
  // Row 0: A, B (literal); row 1: C (literal) then the coded pixel, so
  // L = C, U = B, UL = A, G = C + B - A.
  const auto A = px({10, 20, 30}), B = px({50, 60, 70}), C = px({100, 110, 120});
  struct Case {
    const char* code;
    std::vector<uint8_t> expect;
  } cases[] = {
      {"01", px({140, 150, 160})},                       // G
      {"1 010 001 0110", px({141, 149, 162})},           // G plus +1, -1, +2
      {"0011", C},                                       // L
      {"0010 0111 1 0000111", px({98, 110, 123})},       // L plus -2, 0, +3
      {"000000", A},                                     // UL
      {"000010 1 1 000000000000000", px({10, 20, 17})},  // UL plus 0, 0, -13
      {"000001", B},                                     // U
      {"000011 000000000000001 1 1", px({62, 60, 70})},  // U plus +12, 0, 0
  };
  for (const auto& c : cases) {
    Bits b;
    b.code("00").num(B[0] | (B[1] << 8) | (B[2] << 16), 24);  // first row: literal B
    b.code("00").num(C[0] | (C[1] << 8) | (C[2] << 16), 24);  // second row starts with literal C
    b.code(c.code);
    Picture p;
    ASSERT_EQ(decode_pt1(pt1_header(2, 2, 2) + A + b.bytes(), p), Error::kNone) << c.code;
    EXPECT_EQ(std::vector<uint8_t>(p.pixels.begin() + 9, p.pixels.end()), c.expect) << c.code;
  }
  // A literal inside the picture: 0001 and 24 bits.
  Bits b;
  b.code("1").code("1").code("0001").num(0x030201, 24);
  Picture p;
  ASSERT_EQ(decode_pt1(pt1_header(2, 2, 2) + A + b.bytes(), p), Error::kNone);
  EXPECT_EQ(std::vector<uint8_t>(p.pixels.begin() + 9, p.pixels.end()), px({1, 2, 3}));
}

TEST(Pt1, Version2EveryDeltaCode) {
  // A first-row pixel coded 01 takes three deltas: each code on blue.
  for (const auto& d : pt1v2::kDeltaCodes) {
    Bits b;
    b.code("01").code(d.bits).code("1").code("1");
    Picture p;
    ASSERT_EQ(decode_pt1(pt1_header(2, 2, 1) + px({100, 7, 9}) + b.bytes(), p), Error::kNone) << d.bits;
    EXPECT_EQ(int(p.pixels[3]), 100 + d.delta) << d.bits;
    EXPECT_EQ(p.pixels[4], 7);
  }
  // Deltas wrap modulo 256.
  Bits b;
  b.code("01").code("000000000000000").code("010").code("1");
  Picture p;
  ASSERT_EQ(decode_pt1(pt1_header(2, 2, 1) + px({5, 255, 0}) + b.bytes(), p), Error::kNone);
  EXPECT_EQ(std::vector<uint8_t>(p.pixels.begin() + 3, p.pixels.end()), px({248, 0, 0}));
}

TEST(Pt1, Version0And1ReadTheLzssStream) {
  // Flags 0b110: a match to ring position 0xD41 of length 3, then two
  // literals. Version 0 takes 3 bytes a pixel, version 1 one.
  const std::vector<uint8_t> stream = {0x06, 0x41, 0xD0, 0x07, 0x08};
  Picture p0;
  ASSERT_EQ(decode_pt1(pt1_header(0, 1, 1) + stream, p0), Error::kNone);
  EXPECT_EQ(p0.pixels, px({0x41, 0x42, 0x43}));
  Picture p1;
  ASSERT_EQ(decode_pt1(pt1_header(1, 5, 1, -1, 3, -4) + stream, p1), Error::kNone);
  EXPECT_EQ(p1.form, PixelForm::kGrey);
  EXPECT_EQ(p1.pixels, px({0x41, 0x42, 0x43, 7, 8}));
  EXPECT_EQ(p1.x, 3);
  EXPECT_EQ(p1.y, -4);
  // A match running past the picture's end is cut; a run through the ring.
  const std::vector<uint8_t> run = {0x01, 0x09, 0xEE, 0xF0};  // literal 9, then 0xFEE len 3
  Picture p2;
  ASSERT_EQ(decode_pt1(pt1_header(1, 4, 1) + run, p2), Error::kNone);
  EXPECT_EQ(p2.pixels, px({9, 9, 9, 9}));
}

TEST(Pt1, RefusesDamagedAndOversizedFiles) {
  Picture p;
  EXPECT_EQ(decode_pt1(pt1_header(3, 1, 1) + px({1, 2, 3}), p), Error::kVersion);
  EXPECT_EQ(decode_pt1(pt1_header(-1, 1, 1) + px({1, 2, 3}), p), Error::kVersion);
  EXPECT_EQ(decode_pt1(std::vector<uint8_t>(31, 0), p), Error::kDamaged);
  EXPECT_EQ(decode_pt1(pt1_header(2, -1, 1), p), Error::kDamaged);
  EXPECT_EQ(decode_pt1(pt1_header(2, 1, 1) + px({1, 2}), p), Error::kDamaged);
  // Streams that end early: a version 2 row, an LZSS literal.
  EXPECT_EQ(decode_pt1(pt1_header(2, 9, 1) + px({1, 2, 3}) + Bits().code("1").bytes(), p), Error::kDamaged);
  EXPECT_EQ(decode_pt1(pt1_header(0, 2, 1) + std::vector<uint8_t>{0xFF, 1, 2, 3}, p), Error::kDamaged);
  // Sizes the data cannot hold are refused before anything is allocated.
  EXPECT_EQ(decode_pt1(pt1_header(0, 16384, 2048) + std::vector<uint8_t>(16, 0), p), Error::kDamaged);
  EXPECT_EQ(decode_pt1(pt1_header(2, 20000, 1) + std::vector<uint8_t>(4000, 0), p), Error::kDamaged);
  EXPECT_EQ(decode_pt1(pt1_header(0, 0, 5), p), Error::kNone);
  EXPECT_EQ(p.width, 0);
}

// --- BMP --------------------------------------------------------------------

// A bitmap written here, independently of the decoder: rows bottom-up (or
// top-down with a negative height), padded to 4 bytes.
std::vector<uint8_t> local_bmp(int bits, int32_t w, int32_t h, const std::vector<uint8_t>& pixels_top_down,
                               const std::vector<PaletteEntry>& table, bool top_down = false,
                               uint32_t colours_used = 0) {
  const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
  const size_t offset = 54 + 4 * table.size();
  std::vector<uint8_t> f(offset + stride * size_t(h), 0);
  f[0] = 'B';
  f[1] = 'M';
  store_u32(&f[2], uint32_t(f.size()));
  store_u32(&f[10], uint32_t(offset));
  store_u32(&f[14], 40);
  store_u32(&f[18], uint32_t(w));
  store_u32(&f[22], uint32_t(top_down ? -h : h));
  store_u16(&f[26], 1);
  store_u16(&f[28], uint16_t(bits));
  store_u32(&f[46], colours_used);
  for (size_t i = 0; i < table.size(); ++i) {
    f[54 + 4 * i] = table[i].blue;
    f[55 + 4 * i] = table[i].green;
    f[56 + 4 * i] = table[i].red;
  }
  const int bpp = bits == 24 ? 3 : 1;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = &f[offset + stride * size_t(top_down ? y : h - 1 - y)];
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = &pixels_top_down[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp)];
      switch (bits) {
        case 24: std::memcpy(row + 3 * x, s, 3); break;
        case 8: row[x] = *s; break;
        case 4: row[x / 2] |= uint8_t(x % 2 ? *s : *s << 4); break;
        case 1: row[x / 8] |= uint8_t(*s << (7 - x % 8)); break;
      }
    }
  }
  return f;
}

std::vector<PaletteEntry> grey_table(int n) {
  std::vector<PaletteEntry> t;
  for (int i = 0; i < n; ++i) t.push_back(PaletteEntry{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i), 0});
  return t;
}

std::vector<uint8_t> pattern(size_t n, int modulo, int seed = 7) {
  std::vector<uint8_t> v(n);
  uint32_t s = uint32_t(seed);
  for (auto& b : v) {
    s = s * 1103515245u + 12345u;
    b = uint8_t((s >> 16) % uint32_t(modulo));
  }
  return v;
}

TEST(Bmp, EveryBitDepthFromTheLocalWriter) {
  for (int bits : {1, 4, 8, 24}) {
    for (bool top_down : {false, true}) {
      const int32_t w = 13, h = 5;  // odd widths exercise the padding
      const int modulo = bits == 24 ? 256 : 1 << bits;
      const auto pixels = pattern(size_t(w * h) * (bits == 24 ? 3 : 1), modulo, bits);
      const auto table = bits == 24 ? std::vector<PaletteEntry>{} : grey_table(1 << bits);
      Picture p;
      ASSERT_EQ(decode_bmp(local_bmp(bits, w, h, pixels, table, top_down), p), Error::kNone) << bits;
      EXPECT_EQ(p.width, w);
      EXPECT_EQ(p.height, h);
      EXPECT_EQ(p.pixels, pixels) << bits;
      EXPECT_EQ(p.form, bits == 24 ? PixelForm::kBgr : PixelForm::kIndex);
      if (bits != 24) {
        EXPECT_EQ(p.palette_count, 1 << bits);
        EXPECT_EQ(p.palette[1].blue, 3);
      }
    }
  }
}

TEST(Bmp, ColourTableSizes) {
  // A table shorter than the bit count allows (colours used = 3).
  Picture p;
  ASSERT_EQ(decode_bmp(local_bmp(8, 2, 1, {0, 2}, grey_table(3), false, 3), p), Error::kNone);
  EXPECT_EQ(p.palette_count, 3);
  EXPECT_FALSE(p.present[3]);
  // The 8-bit loader counts (pixel offset - header size - 14) / 4 entries.
  ASSERT_EQ(decode_bmp8(local_bmp(8, 2, 1, {0, 2}, grey_table(5)), p), Error::kNone);
  EXPECT_EQ(p.palette_count, 5);
  EXPECT_EQ(p.pixels, px({0, 2}));
}

TEST(Bmp, RejectionsOfBothLoaders) {
  auto with = [](std::vector<uint8_t> f, size_t at, uint32_t v, int width = 4) {
    if (width == 2) store_u16(&f[at], uint16_t(v));
    else store_u32(&f[at], v);
    return f;
  };
  const auto good8 = local_bmp(8, 4, 2, std::vector<uint8_t>(8, 1), grey_table(256));
  Picture p;
  EXPECT_EQ(decode_bmp(with(good8, 30, 1), p), Error::kCompressed);
  EXPECT_EQ(decode_bmp(with(good8, 28, 16, 2), p), Error::kBitCount);
  EXPECT_EQ(decode_bmp(with(good8, 28, 32, 2), p), Error::kBitCount);
  EXPECT_EQ(decode_bmp8(with(good8, 26, 2, 2), p), Error::kPlanes);
  EXPECT_EQ(decode_bmp8(with(good8, 28, 24, 2), p), Error::kBitCount);
  EXPECT_EQ(decode_bmp8(with(good8, 30, 1), p), Error::kCompressed);
  EXPECT_EQ(decode_bmp(with(good8, 14, 12), p), Error::kDamaged);  // a core header
  // Rows missing: the last row needs its pixels but not its padding.
  const auto rgb = local_bmp(24, 3, 2, std::vector<uint8_t>(18, 9), {});
  EXPECT_EQ(decode_bmp(std::vector<uint8_t>(rgb.begin(), rgb.end() - 3), p), Error::kNone);
  EXPECT_EQ(decode_bmp(std::vector<uint8_t>(rgb.begin(), rgb.end() - 4), p), Error::kDamaged);
  EXPECT_EQ(decode_bmp(with(rgb, 10, 0xFFFFFF00u), p), Error::kDamaged);  // pixel offset past the end
  EXPECT_EQ(decode_bmp(with(rgb, 18, 16385), p), Error::kDamaged);
  EXPECT_EQ(decode_bmp(with(rgb, 18, uint32_t(-3)), p), Error::kDamaged);
}

// ImageMagick, a second writer: the pictures it writes at each depth.
bool have_convert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

TEST(Bmp, EveryBitDepthFromImageMagick) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/install-deps)";
  test::TempDir dir;
  struct Case {
    int bits;
    int colours;
    const char* options;
  } cases[] = {
      {1, 2, "-type bilevel"},
      {4, 16, "-type palette -colors 16"},
      {8, 200, "-type palette"},
      {24, 0, "-type truecolor"},
  };
  for (const auto& c : cases) {
    // The source: a plain PPM with a known set of colours.
    const int32_t w = 19, h = 7;
    const auto index = pattern(size_t(w * h), c.colours ? c.colours : 256, c.bits);
    std::vector<uint8_t> rgb(size_t(w * h) * 3);
    for (size_t i = 0; i < index.size(); ++i) {
      const uint8_t v = index[i];
      rgb[3 * i] = c.bits == 1 ? uint8_t(v * 255) : uint8_t(v * 37);
      rgb[3 * i + 1] = c.bits == 1 ? uint8_t(v * 255) : c.bits == 24 ? uint8_t(i * 5) : uint8_t(255 - v);
      rgb[3 * i + 2] = c.bits == 1 ? uint8_t(v * 255) : uint8_t(v);
    }
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.append(rgb.begin(), rgb.end());
    dir.write_text("in.ppm", ppm);
    const std::string out = (dir.path() / ("out" + std::to_string(c.bits) + ".bmp")).string();
    const std::string cmd = "convert " + (dir.path() / "in.ppm").string() + " " + c.options + " -compress none BMP3:" + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(load_u16(&f[28]), c.bits) << "ImageMagick chose another depth";
    Picture p;
    ASSERT_EQ(decode_bmp(f, p), Error::kNone) << c.bits;
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    for (size_t i = 0; i < index.size(); ++i) {
      uint8_t bgr[3];
      if (p.form == PixelForm::kBgr) {
        std::memcpy(bgr, &p.pixels[3 * i], 3);
      } else {
        const PaletteEntry& e = p.palette[p.pixels[i]];
        bgr[0] = e.blue, bgr[1] = e.green, bgr[2] = e.red;
      }
      ASSERT_EQ(bgr[2], rgb[3 * i]) << c.bits << " pixel " << i;
      ASSERT_EQ(bgr[1], rgb[3 * i + 1]) << c.bits << " pixel " << i;
      ASSERT_EQ(bgr[0], rgb[3 * i + 2]) << c.bits << " pixel " << i;
    }
    if (c.bits == 8) {
      Picture q;
      ASSERT_EQ(decode_bmp8(f, q), Error::kNone);
      EXPECT_EQ(q.pixels, p.pixels);
    }
  }
}

// --- Packed images ------------------------------------------------------------

std::vector<uint8_t> packed256_header(int32_t w, int32_t h, uint16_t transparent = 0xFFFF, int16_t x = 0,
                                      int16_t y = 0) {
  std::vector<uint8_t> f(kPacked256DataOffset, 0);
  store_u16(&f[1], transparent);
  store_u16(&f[3], uint16_t(x));
  store_u16(&f[5], uint16_t(y));
  store_u16(&f[9], uint16_t(w));
  store_u16(&f[11], uint16_t(h));
  return f;
}

TEST(Packed256, LiteralRunsCopiesAndCounts) {
  // 4 x 2 pixels, 4 units. First unit raw (1, 2); the first index is 0,
  // which equals the previous distance (0) and so starts a literal run of
  // two units (3, 4) and (5, 6); then index 2 (one row back, 4 bytes) with
  // count code "1" (n = 0) copies one unit: (3, 4).
  Bits b;
  b.num(0x0201, 16).num(0, 2).num(0x0403, 16).code("1").num(0x0605, 16).code("0");
  b.num(2, 2).code("0").code("1");
  auto f = packed256_header(4, 2) + b.bytes();
  f[13] = 1;  // entry 0 present: flags, green, red, blue
  f[14] = 20, f[15] = 30, f[16] = 10;
  Picture p;
  ASSERT_EQ(decode_packed256(f, 0, p), Error::kNone);
  EXPECT_EQ(p.pixels, px({1, 2, 3, 4, 5, 6, 3, 4}));
  EXPECT_TRUE(p.present[0]);
  EXPECT_FALSE(p.present[1]);
  EXPECT_EQ(p.palette[0].red, 30);
  EXPECT_EQ(p.palette[0].blue, 10);
  EXPECT_EQ(p.transparent, -1);

  // With offset 16 every byte and the palette move up; the transparent
  // index stays as the file has it.
  f = packed256_header(4, 2, 5, -3, 7) + b.bytes();
  f[13] = 1;
  ASSERT_EQ(decode_packed256(f, 16, p), Error::kNone);
  EXPECT_EQ(p.pixels, px({17, 18, 19, 20, 21, 22, 19, 20}));
  EXPECT_TRUE(p.present[16]);
  EXPECT_FALSE(p.present[0]);
  EXPECT_EQ(p.transparent, 5);
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, 7);
}

TEST(Packed256, DistanceIndicesAndLongCounts) {
  // Row width 8 (4 units a row). After the first unit, copy distance index
  // i (not 0: that would start a literal run) with a count reaching the end
  // of the 3 rows: every distance reads back into units written so far or
  // the zeroed ring. Checked against a direct model of the ring.
  for (int i = 1; i < 12; ++i) {
    Bits b;
    b.num(0x0201, 16);
    // the index code
    if (i < 2) b.num(uint32_t(i), 2);
    else if (i < 4) b.num(2, 2).num(uint32_t(i - 2), 1);
    else if (i < 7) b.num(3, 2).num(uint32_t(i - 4), 2);
    else if (i < 10) b.num(3, 2).num(3, 2).num(uint32_t(i - 7), 2);
    else b.num(3, 2).num(3, 2).num(3, 2).num(uint32_t(i - 10), 1);
    // n = 10: N = 3 zeros, a 1, m = 3 (2^3 + 3 - 1)
    b.code("0001").num(3, 3);
    auto f = packed256_header(8, 3) + b.bytes();
    Picture p;
    ASSERT_EQ(decode_packed256(f, 0, p), Error::kNone) << i;
    std::vector<uint8_t> ring(4096, 0);
    ring[0] = 1, ring[1] = 2;
    const int d = kPackedDistances[size_t(i)][0] + kPackedDistances[size_t(i)][1] * 8;
    for (uint32_t w = 2; w < 24; ++w) ring[w] = ring[(w - uint32_t(d)) & 0xFFF];
    EXPECT_EQ(p.pixels, std::vector<uint8_t>(ring.begin(), ring.begin() + 24)) << i;
  }
}

TEST(Packed256, RefusesDamagedFiles) {
  Picture p;
  EXPECT_EQ(decode_packed256(std::vector<uint8_t>(1036, 0), 0, p), Error::kDamaged);
  EXPECT_EQ(decode_packed256(packed256_header(3, 1) + Bits().num(0, 16).bytes(), 0, p), Error::kDamaged);
  EXPECT_EQ(decode_packed256(packed256_header(1024, 1) + std::vector<uint8_t>(64, 0), 0, p), Error::kDamaged);
  // The stream ends in the middle of the first row.
  EXPECT_EQ(decode_packed256(packed256_header(8, 1) + Bits().num(0x0201, 16).bytes(), 0, p), Error::kDamaged);
  EXPECT_EQ(decode_packed256(packed256_header(0, 9), 0, p), Error::kNone);
}

std::vector<uint8_t> packed16_header(uint8_t flags, int wf, int h, uint8_t transparent = 0xFF, int16_t x8 = 0,
                                     int16_t y = 0) {
  std::vector<uint8_t> f(kPacked16HeaderSize, 0);
  f[0] = flags;
  f[1] = transparent;
  store_u16(&f[2], uint16_t(x8));
  store_u16(&f[4], uint16_t(y));
  store_u16(&f[8], uint16_t(wf));
  store_u16(&f[10], uint16_t(h));
  return f;
}

TEST(Packed16, MoveToFrontColoursAndPalettes) {
  // 8 x 1: four units. First colour raw 3; the second decoded after 3:
  // list 3 starts 13, 12, 11, ... so index 0 gives 13. Then a literal run
  // (index 0 again) of three units, each colour decoded after the last.
  // Unit 2: after 13 (list 13 = 3, 2, 1, 0, 15, ...), index 3 -> 0; after 0
  // (list 0 = 0, 15, ...), index 1 -> 15. Unit 3: after 15 (list 15 = 1, 0,
  // 15, ...) index 0 -> 1; after 1 (list 1 = 15, 14, ...) index 2 -> 13.
  // Unit 4: after 13 (now 0, 3, 2, 1, ...) index 0 -> 0; after 0 (now 15,
  // 0, ...) index 9 (code 11, w = 011, then 0... -> 8 + 1 + 0) -> list[9].
  Bits b;
  b.num(3, 4).code("00");                  // 3, then 13
  b.num(0, 2);                             // distance index 0: literal run
  b.code("10 1").code("01").code("1");     // 0, 15; continue
  b.code("00").code("10 0").code("1");     // 1, 13; continue
  b.code("00").code("11 110 0");           // 0, then index 9 of list 0
  std::vector<uint8_t> f = packed16_header(kPacked16NoPalette, 1, 1) + b.bytes();
  Picture p;
  ASSERT_EQ(decode_packed16(f, 0, p), Error::kNone);
  // list 0 after moving 15 to the front: 15, 0, 14, 13, 12, 11, 10, 9, 8, 7 -> [9] = 7
  EXPECT_EQ(p.pixels, px({3, 13, 0, 15, 1, 13, 0, 7}));
  ASSERT_EQ(decode_packed16(f, 240, p), Error::kNone);
  EXPECT_EQ(p.pixels, px({243, 253, 240, 255, 241, 253, 240, 247}));
  for (bool present : p.present) EXPECT_FALSE(present);

  // Palettes: one byte a component (green, red, blue), or nibbles low
  // first; a presence mask; components become c x 17.
  std::vector<uint8_t> bytes48(48), nibbles24(24);
  for (int c = 0; c < 48; ++c) bytes48[size_t(c)] = uint8_t(c % 16);
  for (int c = 0; c < 24; ++c) nibbles24[size_t(c)] = uint8_t((2 * c) % 16 | (((2 * c + 1) % 16) << 4));
  Bits one;
  one.num(5, 4).code("00");
  for (auto [flags, pal] : {std::pair{uint8_t(0), bytes48}, std::pair{kPacked16NibblePalette, nibbles24}}) {
    auto g = packed16_header(flags | kPacked16PaletteMask, 1, 1, 4, -2, 9) + std::vector<uint8_t>{0x05, 0x00} +
             pal + one.bytes() + std::vector<uint8_t>{0};
    ASSERT_EQ(decode_packed16(g, 16, p), Error::kDamaged);  // one unit of the four only
    // Complete the row with a copy of the whole row so far (index 1, n = 2).
    Bits full;
    full.num(5, 4).code("00").num(1, 2).code("01").num(1, 1);
    g = packed16_header(flags | kPacked16PaletteMask, 1, 1, 4, -2, 9) + std::vector<uint8_t>{0x05, 0x00} + pal +
        full.bytes();
    ASSERT_EQ(decode_packed16(g, 16, p), Error::kNone);
    EXPECT_TRUE(p.present[16]);
    EXPECT_FALSE(p.present[17]);
    EXPECT_TRUE(p.present[18]);
    // entry 2: green 6, red 7, blue 8
    EXPECT_EQ(p.palette[18].green, 6 * 17);
    EXPECT_EQ(p.palette[18].red, 7 * 17);
    EXPECT_EQ(p.palette[18].blue, 8 * 17);
    EXPECT_EQ(p.x, -16);
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(p.transparent, 4);
    EXPECT_EQ(p.pixels, px({21, 27, 21, 27, 21, 27, 21, 27}));  // list 5 starts with 11
  }
  EXPECT_EQ(decode_packed16(packed16_header(0, 128, 1), 0, p), Error::kDamaged);
  EXPECT_EQ(decode_packed16(packed16_header(0, 1, 1), 0, p), Error::kDamaged);  // palette missing
}

// --- Files of the SDK's encoders ------------------------------------------------

sdk::img::Image test_picture(int32_t w, int32_t h, int colours) {
  sdk::img::Image img;
  img.width = w;
  img.height = h;
  img.indexed = true;
  for (int i = 0; i < colours; ++i)
    img.palette.push_back(PaletteEntry{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t((i * 2 % 16) * 17), 0});
  // Areas of one colour, stripes and noise, so that every code is used.
  img.index.resize(img.pixels());
  const auto noise = pattern(img.pixels(), colours, w);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      img.index[i] = y < h / 3 ? uint8_t((x / 4) % colours) : y < 2 * h / 3 ? noise[i] : uint8_t(1 % colours);
    }
  img.bgr.resize(3 * img.pixels());
  for (size_t i = 0; i < img.pixels(); ++i) {
    const PaletteEntry& c = img.palette[img.index[i]];
    img.bgr[3 * i] = c.blue, img.bgr[3 * i + 1] = c.green, img.bgr[3 * i + 2] = c.red;
  }
  return img;
}

TEST(SdkFiles, DecodeToTheEncodedPixels) {
  std::string err;
  auto colour = test_picture(40, 21, 16);
  colour.indexed = false;
  for (int v = 0; v <= 2; ++v) {
    sdk::img::Pt1Options o;
    o.version = v;
    auto src = colour;
    if (v == 1)
      for (size_t i = 0; i < src.pixels(); ++i) src.bgr[3 * i + 1] = src.bgr[3 * i + 2] = src.bgr[3 * i];
    std::vector<uint8_t> f;
    ASSERT_TRUE(sdk::img::encode_pt1(src, o, f, err)) << err;
    Picture p;
    ASSERT_EQ(decode_pt1(f, p), Error::kNone) << v;
    if (v == 1) {
      for (size_t i = 0; i < src.pixels(); ++i) ASSERT_EQ(p.pixels[i], src.bgr[3 * i]);
    } else {
      EXPECT_EQ(p.pixels, src.bgr) << v;
    }
  }
  const auto pal = test_picture(64, 30, 16);
  std::vector<uint8_t> f;
  ASSERT_TRUE(sdk::img::encode_packed256(pal, {}, f, err)) << err;
  Picture p;
  ASSERT_EQ(decode_packed256(f, 0, p), Error::kNone);
  EXPECT_EQ(p.pixels, pal.index);
  ASSERT_TRUE(sdk::img::encode_packed16(pal, {}, f, err)) << err;
  ASSERT_EQ(decode_packed16(f, 0, p), Error::kNone);
  EXPECT_EQ(p.pixels, pal.index);
  ASSERT_TRUE(sdk::img::encode_bmp8(pal, f, err)) << err;
  ASSERT_EQ(decode_bmp8(f, p), Error::kNone);
  EXPECT_EQ(p.pixels, pal.index);
}

// --- PNG and JPEG ----------------------------------------------------------------

TEST(BuiltinReaders, PngAndJpeg) {
  auto img = test_picture(9, 4, 16);
  img.indexed = false;
  Picture p;
  ASSERT_EQ(decode_png(sdk::img::write_png(img), p), Error::kNone);
  EXPECT_EQ(p.pixels, img.bgr);
  EXPECT_EQ(decode_png(std::vector<uint8_t>(8, 0), p), Error::kDamaged);
  auto png = sdk::img::write_png(img);
  png.resize(png.size() / 2);
  EXPECT_EQ(decode_png(png, p), Error::kDamaged);

  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  // A transparent PNG is composed onto black; a JPEG of one flat colour.
  const std::string a = (dir.path() / "a.png").string(), j = (dir.path() / "j.jpg").string();
  ASSERT_EQ(std::system(("convert -size 3x2 xc:'rgba(255,0,0,0)' -fill '#00ff00' -draw 'point 1,1' " + a).c_str()), 0);
  ASSERT_EQ(std::system(("convert -size 16x8 xc:'#3366cc' -quality 95 " + j).c_str()), 0);
  auto load = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ASSERT_EQ(decode_png(load(a), p), Error::kNone);
  EXPECT_EQ(p.pixels, px({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}));
  ASSERT_EQ(decode_jpeg(load(j), p), Error::kNone);
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 8);
  EXPECT_NEAR(p.pixels[0], 0xCC, 3);
  EXPECT_NEAR(p.pixels[1], 0x66, 3);
  EXPECT_NEAR(p.pixels[2], 0x33, 3);
  auto jpeg = load(j);
  jpeg.resize(20);
  EXPECT_EQ(decode_jpeg(jpeg, p), Error::kDamaged);
}

// --- Placement ----------------------------------------------------------------

TEST(Place, ClipsOnEverySideAndSkipsTransparentPixels) {
  Picture p;
  ASSERT_TRUE(allocate_picture(p, PixelForm::kIndex, 3, 3));
  for (int i = 0; i < 9; ++i) p.pixels[size_t(i)] = uint8_t(i + 1);
  std::vector<uint8_t> bmp(8 * 4, 0);  // 5 x 4 visible, rows of 8
  Surface s{bmp.data(), 5, 4, 8, 8};
  place_index(p, s, -1, -1, 5);  // picture rows 1-2, columns 1-2 land at (0,0); 5 is transparent
  place_index(p, s, 4, 3, kNoTransparent);  // only the top-left pixel fits
  const std::vector<uint8_t> expect = {0, 6, 0, 0, 0, 0, 0, 0,   //
                                       8, 9, 0, 0, 0, 0, 0, 0,   //
                                       0, 0, 0, 0, 0, 0, 0, 0,   //
                                       0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(bmp, expect);
  EXPECT_TRUE(clip_to(s, 3, 3, 5, 0).empty());
  EXPECT_TRUE(clip_to(s, 3, 3, -3, 0).empty());
  EXPECT_TRUE(clip_to(s, 3, 3, 0, int64_t(1) << 40).empty());
  // A picture of the wrong form or a surface of the wrong depth is left alone.
  place_bgr(p, s, 0, 0, kNoTransparent);
  EXPECT_EQ(bmp, expect);
}

}  // namespace
}  // namespace nuvra::decode
