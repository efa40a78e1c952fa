// The image loading opcodes, member 35 of 0x0d1, save grph and the plug-in
// path, run on the headless host against windows built in the test.
#include "core/bytes.h"
#include "core/sjis.h"
#include "graphics/decode/bmp.h"
#include "graphics/image_load.h"
#include "graphics/gfx_fixture.h"
#include "graphics/plugins.h"
#include "graphics/windows.h"
#include "sdk/img_command.h"
#include "support/test_game.h"
#include "vm/catalogue.h"
#include "vm/operands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace nuvra {
namespace {

using test::cat;
using testing::HasSubstr;

// The zero byte added after the constant separates it from the next operand, so operands built
// this way can simply be joined with cat().
std::vector<uint8_t> v(int32_t x) { return cat({test::k(x), {0}}); }
std::vector<uint8_t> r(int32_t i) { return cat({test::var(i), {0}}); }
// Bytes go in exactly as they stand in the source, with a closing zero, so file names containing a
// backslash reach the opcode unconverted.
std::vector<uint8_t> s(const std::string& text) {
  std::vector<uint8_t> b(text.begin(), text.end());
  b.push_back(0);
  return b;
}
// Raw little-endian word without the trailing zero that v() adds; w(35) gives 23 00 00 00 in hex.
// The families that start with a sub-code, 0x0d0 and 0x0d1, take it in this form.
std::vector<uint8_t> w(uint32_t x) { return {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}; }

// A runtime with variables and paths but no script run: each test builds
// the windows it needs and runs one instruction.
struct Rig {
  // Must stay declared before rt: members are initialised in declaration order, and rt is bound to
  // the runtime that g.make() returns.
  test::TestGame g;
  Runtime& rt;
  // Holds the instruction that vm.code points into, so the bytes outlive run() and stay valid
  // until the next call replaces them.
  std::vector<uint8_t> code;

  Rig() : rt(g.make()) {
    // Result variables and palette destinations in these tests go up to index 399 (100 + 299),
    // well within this count.
    allocate_intvars(rt.vm, 3000);
    derive_exe_paths(rt.config, rt.sys.exe_path());
  }

  // The one place windows are made: an off-screen window from the window
  // module, its bitmap filled with `fill`.
  GraphicWindow& window(int n, int32_t width, int32_t height, int32_t depth, uint8_t fill = 0) {
    GraphicWindow& gw = rt.gfx.windows[size_t(n)];
    // Starting from a fresh window lets a test call this again on the same number between cases
    // and lose the pixels and state of the case before.
    gw = GraphicWindow{};
    gw.width = width;
    gw.height = height;
    // The call is given no size, so width and height have to be in the slot already. It returns 1
    // on success.
    EXPECT_EQ(allocate_bitmap(rt, n, rt.gfx.shown_palette, depth), 1);
    // Covers row padding as well as visible pixels. Tests choose a fill that the picture does not
    // contain, so a pixel still holding it proves that nothing was drawn there.
    std::fill(gw.pixels.begin(), gw.pixels.end(), fill);
    return gw;
  }
  // Returns the raw bytes of one pixel: blue, green, red at 24 bits, a single palette index at 8
  // bits. At 24 bits, x = 5 starts at byte 15 of the row. The coordinates must lie inside the
  // window, as no clipping is done here.
  std::vector<uint8_t> pixel(int n, int32_t x, int32_t y) {
    const GraphicWindow& gw = rt.gfx.windows[size_t(n)];
    const uint8_t* p = gw.row(y) + x * gw.color / 8;
    return std::vector<uint8_t>(p, p + gw.color / 8);
  }
  void file(const std::string& name, const std::vector<uint8_t>& bytes) { g.dir.write(name, bytes); }
  // A file that cannot be opened comes back as an empty vector, so callers check the size before
  // they index into it.
  std::vector<uint8_t> read(const std::string& name) {
    std::ifstream in(g.dir.path() / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Builds a one-instruction script, decodes it at position 0 and calls the handler straight from
  // the opcode table, without the main loop. The handler's own result is returned: 0 to go on, -1
  // when a load or save has failed fatally.
  int run(uint16_t opcode, const std::vector<uint8_t>& operands) {
    code = test::ImageBuilder().op(opcode, operands).bytes();
    rt.vm.code = code.data();
    rt.vm.code_size = uint32_t(code.size());
    EXPECT_TRUE(enter_instruction(rt.vm, 0));
    const int result = find_opcode(opcode)->handler(rt);
    // A handler that succeeds must have read every operand, optional ones included, which leaves
    // the position exactly at the end of the instruction. After a failure the position is not
    // checked.
    if (result == 0) {
      EXPECT_EQ(rt.vm.pos, rt.vm.insn_end);
    }
    return result;
  }
  // Member 35 of 0x0d1, through the family's dispatch.
  int run_packed24(const std::vector<uint8_t>& operands) { return run(0x0d1, cat({w(35), operands})); }
  const std::vector<std::string>& boxes() { return g.host->boxes(); }
  int32_t var(int i) { return rt.vm.vars.get(i); }
};

// --- Files built for the tests ---------------------------------------------------

sdk::img::Image solid(int32_t width, int32_t height, uint8_t b, uint8_t gr, uint8_t rd) {
  sdk::img::Image img;
  img.width = width;
  img.height = height;
  // pixels() depends on the size, so width and height are set before this.
  img.bgr.resize(img.pixels() * 3);
  for (size_t i = 0; i < img.pixels(); ++i) img.bgr[3 * i] = b, img.bgr[3 * i + 1] = gr, img.bgr[3 * i + 2] = rd;
  return img;
}

// A palette picture: the given indices (row-major) and palette.
sdk::img::Image indexed(int32_t width, int32_t height, std::vector<uint8_t> index, std::vector<PaletteEntry> pal) {
  sdk::img::Image img;
  img.width = width;
  img.height = height;
  img.indexed = true;
  // Needs one index per pixel, width * height in all, because the loop below reads that many.
  img.index = std::move(index);
  img.palette = std::move(pal);
  img.bgr.resize(img.pixels() * 3);
  for (size_t i = 0; i < img.pixels(); ++i) {
    // Indices past the palette stand for entries an earlier load left.
    const PaletteEntry c = img.index[i] < img.palette.size() ? img.palette[img.index[i]] : PaletteEntry{};
    // The colours are filled in beside the indices so the same image can serve encoders that read
    // either form.
    img.bgr[3 * i] = c.blue, img.bgr[3 * i + 1] = c.green, img.bgr[3 * i + 2] = c.red;
  }
  return img;
}

std::vector<uint8_t> pt1(const sdk::img::Image& img, int version, int32_t transparent = -1, int32_t x = 0,
                         int32_t y = 0) {
  std::vector<uint8_t> out;
  std::string err;
  sdk::img::Pt1Options o;
  o.version = version;
  // The colour is written as 0x00RRGGBB: 0x112233 matches a pixel stored as bytes 33 22 11.
  o.transparent = transparent;
  o.x = x;
  o.y = y;
  EXPECT_TRUE(sdk::img::encode_pt1(img, o, out, err)) << err;
  return out;
}

// An uncompressed 24-bit or 4-bit bitmap, rows bottom-up.
std::vector<uint8_t> bmp(const sdk::img::Image& img, int bits) {
  // Rows are padded to a multiple of 4 bytes. Two 24-bit pixels are 48 bits, (48 + 31) / 32 = 2
  // words, so 8 bytes; four 4-bit pixels are 16 bits and still take 4 bytes.
  const size_t stride = ((size_t(img.width) * size_t(bits) + 31) / 32) * 4;
  // Four bytes for each of the 2^bits colours, so 64 bytes at 4 bits; 24-bit files have no table.
  const size_t table = bits == 24 ? 0 : 4u << bits;
  // 54 is the 14-byte file header plus the 40-byte info header. Zero-filling leaves the fields not
  // set below at 0, among them the compression field at offset 30, which means uncompressed.
  std::vector<uint8_t> f(54 + table + stride * size_t(img.height), 0);
  f[0] = 'B', f[1] = 'M';
  store_u32(&f[2], uint32_t(f.size()));
  store_u32(&f[10], uint32_t(54 + table));
  store_u32(&f[14], 40);
  store_u32(&f[18], uint32_t(img.width));
  store_u32(&f[22], uint32_t(img.height));
  store_u16(&f[26], 1);
  store_u16(&f[28], uint16_t(bits));
  // The palette may hold at most 2^bits entries, or this would write into the pixel data. Entries
  // it lacks stay black.
  for (size_t k = 0; k < img.palette.size() && bits != 24; ++k) {
    f[54 + 4 * k] = img.palette[k].blue;
    f[55 + 4 * k] = img.palette[k].green;
    f[56 + 4 * k] = img.palette[k].red;
  }
  for (int32_t y = 0; y < img.height; ++y) {
    // Image row 0 goes to the end of the file and the last image row directly behind the table.
    uint8_t* row = &f[54 + table + stride * size_t(img.height - 1 - y)];
    for (int32_t x = 0; x < img.width; ++x) {
      const size_t i = size_t(y) * size_t(img.width) + size_t(x);
      if (bits == 24) std::memcpy(row + 3 * x, &img.bgr[3 * i], 3);
      else row[x / 2] |= uint8_t(x % 2 ? img.index[i] : img.index[i] << 4);
    }
  }
  return f;
}

std::vector<uint8_t> packed256(const sdk::img::Image& img, int32_t offset = 0, int32_t transparent = -1,
                               int32_t x = 0, int32_t y = 0) {
  std::vector<uint8_t> out;
  std::string err;
  sdk::img::PackedOptions o;
  // Passed to the encoder and thus part of the file, unlike the offset operand of 0x096, which is
  // applied while loading.
  o.offset = offset;
  o.transparent = transparent;
  o.x = x;
  o.y = y;
  EXPECT_TRUE(sdk::img::encode_packed256(img, o, out, err)) << err;
  return out;
}

std::vector<PaletteEntry> ramp(int n) {
  std::vector<PaletteEntry> p;
  // Entries are in blue, green, red order, so entry 1 is blue 17, green 17, red 238. Sixteen
  // entries is the limit: 15 * 17 = 255 still fits a byte, and each entry up to there is a
  // distinct colour.
  for (int i = 0; i < n; ++i) p.push_back(PaletteEntry{uint8_t(i * 17), uint8_t(i * 17), uint8_t(255 - i * 17), 0});
  return p;
}

// Takes plain ints so that expected pixels can be written without a cast on each value.
std::vector<uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<uint8_t> out;
  for (int b : bytes) out.push_back(uint8_t(b));
  return out;
}

// loadgrph operands: window, transparent, position mode, x, y, file, the
// four result variables 10..13 and optionally a channel.
std::vector<uint8_t> loadgrph_ops(int n, int32_t t, int32_t mode, int32_t x, int32_t y, const std::string& f,
                                  int32_t channel = -1000) {
  auto ops = cat({v(n), v(t), v(mode), v(x), v(y), s(f), r(10), r(11), r(12), r(13)});
  // -1000 stands for leaving the operand out altogether, which keeps the real channel values free
  // for tests to pass.
  if (channel != -1000) ops = cat({ops, v(channel)});
  return ops;
}

// --- loadgrph ---------------------------------------------------------------------

TEST(Loadgrph, ExtensionAndContentChooseTheDecoder) {
  Rig g;
  g.window(1, 16, 8, 24);
  g.file("A.BMP", pt1(solid(2, 1, 1, 2, 3), 2));                // .BMP holding PT1
  g.file("B.pt1", bmp(solid(2, 1, 4, 5, 6), 24));               // .pt1 holding a bitmap
  g.file("C.png", sdk::img::write_png(solid(2, 1, 7, 8, 9)));   // another extension: the readers
  g.file("D.xyz", std::vector<uint8_t>(40, 1));
  g.file("noext", pt1(solid(2, 1, 1, 2, 3), 2));
  const struct {
    const char* name;
    int32_t y;
    std::vector<uint8_t> colour;
  } cases[] = {{"A.BMP", 0, B({1, 2, 3})}, {"B.pt1", 1, B({4, 5, 6})}, {"C.png", 2, B({7, 8, 9})}};
  // Each file is drawn on a row of its own, so one load cannot hide the failure of another. The
  // picture covers columns 3 and 4; column 5 must keep the fill of 0.
  for (const auto& c : cases) {
    ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, -2, 0, 3, c.y, c.name)), 0) << c.name;
    EXPECT_EQ(g.pixel(1, 4, c.y), c.colour) << c.name;
    EXPECT_EQ(g.pixel(1, 5, c.y), B({0, 0, 0})) << c.name;
    // The four result variables receive, in order, the x and y where the picture was placed and
    // its width and height.
    EXPECT_EQ(g.var(10), 3);
    EXPECT_EQ(g.var(11), c.y);
    EXPECT_EQ(g.var(12), 2);
    EXPECT_EQ(g.var(13), 1);
  }
  EXPECT_TRUE(g.boxes().empty());
  EXPECT_EQ(g.run(0x0a3, loadgrph_ops(1, -2, 0, 0, 0, "D.xyz")), -1);
  ASSERT_EQ(g.boxes().size(), 1u);
  EXPECT_THAT(g.boxes()[0], HasSubstr("D.xyz をロードすることは出来ません(命令:loadgrph) ("));
}

// PT1 content does not help a name without an extension: the built-in decoders are not tried, and
// with no plug-in loaded the command fails. An empty .png ends with the same message. The second
// half uses a new Rig so that its box is the first one on that host.
TEST(Loadgrph, NameWithoutExtensionGoesToThePlugins) {
  Rig g;
  g.window(1, 4, 4, 24);
  g.file("noext", pt1(solid(2, 1, 1, 2, 3), 2));
  EXPECT_EQ(g.run(0x0a3, loadgrph_ops(1, -2, 0, 0, 0, "noext")), -1);
  EXPECT_THAT(g.boxes().at(0), HasSubstr("noext をロードすることは出来ません"));
  Rig h;
  h.file("EMPTY.png", {});
  EXPECT_EQ(h.run(0x0a3, loadgrph_ops(1, -2, 0, 0, 0, "EMPTY.png")), -1);
  EXPECT_THAT(h.boxes().at(0), HasSubstr("EMPTY.png をロードすることは出来ません"));
}

// The picture would reach column 840 of an 800-pixel window, so 40 columns are cut off, yet
// variables 12 and 13 report the full 640 x 480. The four pixels sampled sit on either side of the
// left and bottom edges.
TEST(Loadgrph, BitmapsAreClippedButReportTheirSize) {
  Rig g;
  g.window(1, 800, 600, 24, 0x11);
  g.file("BIG.BMP", bmp(solid(640, 480, 50, 60, 70), 24));
  ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, -1, -1, 200, 0, "BIG.BMP")), 0);
  EXPECT_EQ(g.var(10), 200);  // bitmaps take the given position whatever the mode
  EXPECT_EQ(g.var(11), 0);
  EXPECT_EQ(g.var(12), 640);
  EXPECT_EQ(g.var(13), 480);
  EXPECT_EQ(g.pixel(1, 199, 0), B({0x11, 0x11, 0x11}));
  EXPECT_EQ(g.pixel(1, 200, 0), B({50, 60, 70}));
  EXPECT_EQ(g.pixel(1, 799, 479), B({50, 60, 70}));
  EXPECT_EQ(g.pixel(1, 799, 480), B({0x11, 0x11, 0x11}));
  // Entirely outside: nothing drawn, the load still succeeds.
  ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, -1, 0, 900, 0, "BIG.BMP")), 0);
  EXPECT_EQ(g.var(10), 900);
}

TEST(Loadgrph, BitmapTransparency) {
  Rig g;
  g.window(1, 4, 1, 24, 0xAB);
  // A 4-bit bitmap whose colour table holds black at entries 3 and 7: with
  // transparent 0x000000 only entry 3 is transparent.
  auto pal = ramp(16);
  // Two equal colours make the rule visible: the transparent colour is turned into the first
  // matching index, and pixels are then compared by index. Pixel 1 uses entry 7 and is therefore
  // drawn in black.
  pal[3] = pal[7] = PaletteEntry{0, 0, 0, 0};
  g.file("T.BMP", bmp(indexed(4, 1, {3, 7, 1, 3}, pal), 4));
  ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, 0, 0, 0, 0, "T.BMP")), 0);
  EXPECT_EQ(g.pixel(1, 0, 0), B({0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(g.pixel(1, 1, 0), B({0, 0, 0}));
  EXPECT_EQ(g.pixel(1, 2, 0), B({17, 17, 238}));
  EXPECT_EQ(g.pixel(1, 3, 0), B({0xAB, 0xAB, 0xAB}));
  // The value is 0x00BBGGRR for table lookups: entry 1 is red 238, green 17, blue 17.
  g.window(1, 4, 1, 24, 0xAB);
  ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, 0x1111EE, 0, 0, 0, "T.BMP")), 0);
  // 0x1111EE splits into blue 0x11, green 0x11 and red 0xEE = 238, which is entry 1 of ramp().
  EXPECT_EQ(g.pixel(1, 2, 0), B({0xAB, 0xAB, 0xAB}));
  // 24-bit files compare the low three bytes as 0x00RRGGBB.
  g.window(1, 4, 1, 24, 0xAB);
  g.file("C.BMP", bmp(solid(2, 1, 0x30, 0x20, 0x10), 24));
  // The 0x7F in the top byte must not affect the comparison; 0x102030 is red 10, green 20, blue 30
  // in hex, the colour of the whole picture.
  ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, 0x7F102030, 0, 0, 0, "C.BMP")), 0);
  EXPECT_EQ(g.pixel(1, 0, 0), B({0xAB, 0xAB, 0xAB}));
}

TEST(Loadgrph, Pt1PositionModesAndTransparency) {
  Rig g;
  // 2 x 1 PT1 at stored position (2, 1), stored transparent = its right pixel.
  auto img = solid(2, 1, 9, 9, 9);
  // Byte offset 3 is the second pixel. Its bytes spell 0x112233, the transparent colour stored in
  // the file.
  img.bgr[3] = 0x33, img.bgr[4] = 0x22, img.bgr[5] = 0x11;
  // Both versions must obey the same position and transparency rules.
  for (int version : {0, 2}) {
    g.file("P.PT1", pt1(img, version, 0x112233, 2, 1));
    const struct {
      int32_t mode, t;
      int32_t x, y;
      bool right_drawn;
    } cases[] = {
        {-1, -1, 2, 1, false},      // the file's position and colour
        {0, -2, 5, 0, true},        // given position, nothing transparent
        {1, 0x090909, 7, 1, true},  // given + file; the left pixel is transparent
        {7, -1, 5, 0, false},       // other modes act as 0
    };
    for (const auto& c : cases) {
      // Rebuilt for each case, because pixels drawn by the previous one would otherwise pass for
      // pixels drawn now.
      g.window(1, 12, 4, 24, 0xEE);
      ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, c.t, c.mode, 5, 0, "P.PT1")), 0);
      // Mode 1 adds the two positions: 5 + 2 = 7 and 0 + 1 = 1.
      EXPECT_EQ(g.var(10), c.x) << c.mode;
      EXPECT_EQ(g.var(11), c.y) << c.mode;
      EXPECT_EQ(g.pixel(1, c.x, c.y), c.t == 0x090909 ? B({0xEE, 0xEE, 0xEE}) : B({9, 9, 9})) << c.mode;
      // The right pixel has the file's colour, so it is skipped only when the operand is -1. A
      // colour in the operand replaces the file's rather than adding to it, which is why the third
      // case draws this pixel.
      EXPECT_EQ(g.pixel(1, c.x + 1, c.y), c.right_drawn ? B({0x33, 0x22, 0x11}) : B({0xEE, 0xEE, 0xEE})) << c.mode;
    }
  }
}

TEST(Loadgrph, Pt1Version1Channels) {
  Rig g;
  g.file("G.PT1", pt1(solid(1, 1, 200, 200, 200), 1));
  const struct {
    int32_t channel;
    std::vector<uint8_t> expect;
  } cases[] = {{1, B({200, 20, 30})}, {2, B({10, 200, 30})}, {4, B({10, 20, 200})},
               {3, B({200, 200, 200})}, {-1000, B({200, 200, 200})}};
  // A selected channel changes one byte of the pixel and leaves the others: 1 is blue, 2 green and
  // 4 red. The value is not a bit mask, since 3 writes all three bytes, just as leaving the
  // operand out does.
  for (const auto& c : cases) {
    auto& win = g.window(1, 2, 1, 24);
    win.pixels[0] = 10, win.pixels[1] = 20, win.pixels[2] = 30;
    ASSERT_EQ(g.run(0x0a3, loadgrph_ops(1, -1, 0, 0, 0, "G.PT1", c.channel)), 0);
    EXPECT_EQ(g.pixel(1, 0, 0), c.expect) << c.channel;
  }
}

TEST(Loadgrph, FailuresShutDown) {
  const struct {
    const char* name;
    std::vector<uint8_t> content;
    const char* message;
  } cases[] = {
      {"V.PT1", [] {
         auto f = pt1(solid(1, 1, 1, 1, 1), 2);
         // The first byte is the version; 3 is one that the loader rejects.
         f[0] = 3;
         return f;
       }(), "V.PT1 の .pt1 version が違います ("},
      {"D.PT1", std::vector<uint8_t>(20, 0), "D.PT1 が壊れています ("},
      {"Z.BMP", [] {
         auto f = bmp(solid(1, 1, 1, 1, 1), 24);
         // Offset 30 is the compression field of the bitmap header, and any value but 0 there is
         // refused.
         f[30] = 1;
         return f;
       }(), "Z.BMPが 圧縮されています ("},
      {"S.BMP", [] {
         auto f = bmp(solid(1, 1, 1, 1, 1), 24);
         // Offset 28 is the bit depth. The header is checked before the pixels, so the data behind
         // it need not be real 16-bit data.
         f[28] = 16;
         return f;
       }(), "S.BMP は1/4/8/24bit以外です。1/4/8/24bit以外のSPIはロードできません(命令:loadgrph) ("},
      {"M.PT1", {}, "M.PT1 が open できません ("},
  };
  for (const auto& c : cases) {
    // A failed load starts the shutdown, so each case needs its own runtime and its own list of
    // boxes.
    Rig g;
    g.window(1, 4, 4, 24);
    // Empty content means the file is not created at all, which gives the case where opening
    // fails.
    if (!c.content.empty()) g.file(c.name, c.content);
    EXPECT_EQ(g.run(0x0a3, loadgrph_ops(1, -1, 0, 0, 0, c.name)), -1) << c.name;
    ASSERT_EQ(g.boxes().size(), 1u) << c.name;
    EXPECT_THAT(g.boxes()[0], HasSubstr(c.message));
    EXPECT_EQ(g.rt.shell.closing, 1);
  }
}

TEST(Loadgrph, WrongDepthOrMissingWindowDrawsNothing) {
  Rig g;
  g.window(1, 4, 4, 8, 0x5A);
  g.file("P.PT1", pt1(solid(2, 2, 1, 2, 3), 2));
  // Window 1 exists but has 8 bits, and the other numbers have no window set up here. None of this
  // is an error: the file is still decoded, its width is reported and the script goes on.
  for (int n : {1, 2, 300, -1}) {
    ASSERT_EQ(g.run(0x0a3, loadgrph_ops(n, -1, 0, 0, 0, "P.PT1")), 0) << n;
    EXPECT_EQ(g.var(12), 2);
  }
  EXPECT_EQ(g.pixel(1, 0, 0), B({0x5A}));
  EXPECT_TRUE(g.boxes().empty());
}

// --- 0x004, 0x096, 0x005 ---------------------------------------------------------------

// 0x004: window, transparent, position mode, x, y, palette mode, variable, file.
std::vector<uint8_t> load_image_ops(int n, int32_t t, int32_t mode, int32_t x, int32_t y, int32_t pal,
                                    int32_t var, const std::string& f) {
  return cat({v(n), v(t), v(mode), v(x), v(y), v(pal), r(var), s(f)});
}
// 0x096 and 0x005: the same with the index offset before the file.
std::vector<uint8_t> offset_ops(int n, int32_t t, int32_t mode, int32_t x, int32_t y, int32_t pal, int32_t var,
                                int32_t offset, const std::string& f) {
  return cat({v(n), v(t), v(mode), v(x), v(y), v(pal), r(var), v(offset), s(f)});
}

TEST(LoadImage, PackedWithIndexOffsetIntoBasePalette) {
  Rig g;
  g.window(2, 8, 4, 8, 0x77);
  // File entries 0..7; pixels 5, 6, 0, 5; the file's transparent index is 5.
  auto img = indexed(4, 1, {5, 6, 0, 5}, ramp(8));
  g.file("K.PK", packed256(img, 0, 5, 1, 2));
  // Transparent -1 and mode -1 take index 5 and position (1, 2) from the file. Palette mode 1
  // writes the file's entries to the base palette, shifted by the offset, so entry 0 lands at 16.
  ASSERT_EQ(g.run(0x096, offset_ops(2, -1, -1, 0, 0, 1, 0, 16, "K.PK")), 0);
  EXPECT_EQ(g.pixel(2, 1, 2), B({0x77}));  // 5 + 16 = 21 is transparent
  EXPECT_EQ(g.pixel(2, 2, 2), B({22}));
  EXPECT_EQ(g.pixel(2, 3, 2), B({16}));
  EXPECT_EQ(g.pixel(2, 4, 2), B({0x77}));
  EXPECT_EQ(g.rt.gfx.base_palette[16].blue, 0);
  EXPECT_EQ(g.rt.gfx.base_palette[16].red, 255);
  EXPECT_EQ(g.rt.gfx.base_palette[21].blue, 5 * 17);
  EXPECT_EQ(g.rt.gfx.base_palette[24].red, 0);  // file entries 8.. are absent: untouched
  // The operand's index is the one before the offset; -2: nothing transparent.
  g.window(2, 8, 4, 8, 0x77);
  // The operand's index replaces the file's: 6, stored as 22, is now skipped, and 5 is drawn as
  // 21. Palette mode -2 leaves the palette alone.
  ASSERT_EQ(g.run(0x096, offset_ops(2, 6, 0, 0, 0, -2, 0, 16, "K.PK")), 0);
  EXPECT_EQ(g.pixel(2, 0, 0), B({21}));
  EXPECT_EQ(g.pixel(2, 1, 0), B({0x77}));
  // Mode 1 again adds both positions: (2, 1) + (1, 2) = (3, 3).
  ASSERT_EQ(g.run(0x096, offset_ops(2, -2, 1, 2, 1, -2, 0, 16, "K.PK")), 0);
  EXPECT_EQ(g.pixel(2, 3, 3), B({21}));
}

TEST(LoadImage, PaletteModesOfEachOpcode) {
  Rig g;
  g.window(2, 8, 2, 8);
  auto img = indexed(2, 1, {0, 1}, ramp(2));
  g.file("K.PK", packed256(img));
  g.file("K16.PK", [&] {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(sdk::img::encode_packed16(indexed(8, 1, {0, 1, 0, 1, 0, 1, 0, 1}, ramp(2)), {}, out, err)) << err;
    return out;
  }());
  const int32_t kV = 100;
  // 0x00BBGGRR into variables, their top byte kept.
  auto entry = [](int i) { return int32_t(255 - i * 17) | ((i * 17) << 8) | ((i * 17) << 16); };
  const struct {
    uint16_t opcode;
    int32_t mode, offset;
    const char* file;
    int first_var;  // where file entry 0 lands; -1: nowhere
  } cases[] = {
      {0x004, 0, 0, "K.PK", kV},          {0x004, -4, 0, "K.PK", kV},     {0x004, -2, 0, "K.PK", -1},
      {0x096, 0, 16, "K.PK", kV + 16},    {0x096, -4, 16, "K.PK", kV},    {0x096, -2, 16, "K.PK", -1},
      {0x005, 0, 32, "K16.PK", kV + 32},  {0x005, -4, 32, "K16.PK", kV},
  };
  // Mode 0 shifts the destination by the index offset, mode -4 stores from the given variable
  // itself, and mode -2 stores nothing.
  for (const auto& c : cases) {
    // The top byte is a marker that must survive the store, and the zero colour bytes show which
    // variables were not written.
    for (int i = 0; i < 300; ++i) g.rt.vm.vars.set(kV + i, int32_t(0x7F000000));
    const auto ops = c.opcode == 0x004 ? load_image_ops(2, -2, 0, 0, 0, c.mode, kV, c.file)
                                       : offset_ops(2, -2, 0, 0, 0, c.mode, kV, c.offset, c.file);
    ASSERT_EQ(g.run(c.opcode, ops), 0) << c.opcode << " " << c.mode;
    if (c.first_var < 0) {
      for (int i = 0; i < 300; ++i) ASSERT_EQ(g.var(kV + i), 0x7F000000) << c.opcode;
      continue;
    }
    EXPECT_EQ(g.var(c.first_var), 0x7F000000 | entry(0)) << c.opcode << " " << c.mode;
    EXPECT_EQ(g.var(c.first_var + 1), 0x7F000000 | entry(1)) << c.opcode << " " << c.mode;
    // The files hold two entries, so the variable after them must be untouched.
    EXPECT_EQ(g.var(c.first_var + 2), 0x7F000000) << c.opcode << " " << c.mode;
  }
  // 16-colour: the raw 4-bit value is compared with the transparent index.
  g.window(2, 8, 2, 8, 0x99);
  // The comparison comes before the offset is added: raw 1 is skipped although it would be stored
  // as 33, while raw 0 is drawn as 32.
  ASSERT_EQ(g.run(0x005, offset_ops(2, 1, 0, 0, 0, -2, kV, 32, "K16.PK")), 0);
  EXPECT_EQ(g.pixel(2, 0, 0), B({32}));
  EXPECT_EQ(g.pixel(2, 1, 0), B({0x99}));
}

TEST(LoadImage, EightBitBitmaps) {
  Rig g;
  g.window(2, 8, 4, 8, 0x44);
  std::vector<uint8_t> f;
  std::string err;
  auto pal = ramp(3);
  pal[2].reserved = 0;
  ASSERT_TRUE(sdk::img::encode_bmp8(indexed(3, 2, {0, 1, 2, 2, 1, 0}, pal), f, err));
  g.file("E.BMP", f);
  // At (0, 0) whatever the position; the colour table into variables as 0x00RRGGBB.
  ASSERT_EQ(g.run(0x004, load_image_ops(2, 1, 0, 4, 2, 0, 200, "E.BMP")), 0);
  EXPECT_EQ(g.pixel(2, 0, 0), B({0}));
  EXPECT_EQ(g.pixel(2, 1, 0), B({1}));
  EXPECT_EQ(g.pixel(2, 0, 1), B({2}));
  EXPECT_EQ(g.pixel(2, 3, 0), B({0x44}));
  EXPECT_EQ(g.var(200), 0xFF0000);           // entry 0: blue 0, green 0, red 255
  EXPECT_EQ(g.var(201), 17 | (17 << 8) | (238 << 16));
  // The file's colour table has three entries, so nothing nonzero may show up for a fourth.
  EXPECT_EQ(g.var(203), 0);
  // Into BasePalette with the index offset not applying to bitmaps.
  ASSERT_EQ(g.run(0x096, offset_ops(2, -1, 0, 0, 0, -3, 0, 50, "E.BMP")), 0);
  EXPECT_EQ(g.rt.gfx.base_palette[1].blue, 17);
  // With the offset applied, entry 1 would have landed at 50 + 1 = 51.
  EXPECT_EQ(g.rt.gfx.base_palette[51].blue, 0);
  // Bitmaps other than 8 bits are refused.
  g.file("F.BMP", bmp(solid(1, 1, 1, 2, 3), 24));
  EXPECT_EQ(g.run(0x004, load_image_ops(2, -1, 0, 0, 0, -2, 0, "F.BMP")), -1);
  EXPECT_THAT(g.boxes().at(0), HasSubstr(".bmp file が 8bit color 以外です ("));
}

// --- 0x0d1 member 35 -------------------------------------------------------------------

TEST(PackedImage24, ThroughThePrivatePalette) {
  Rig g;
  g.window(3, 6, 3, 24, 0x10);
  auto pal = ramp(4);
  // The stored transparent index is 2 and the stored position (1, 1); both -1 operands below
  // select them.
  g.file("Q.PK", packed256(indexed(4, 1, {1, 2, 3, 2}, pal), 0, 2, 1, 1));
  auto ops = cat({v(3), v(-1), v(-1), v(0), v(0), s("Q.PK"), r(20), r(21), r(22), r(23)});
  ASSERT_EQ(g.run_packed24(ops), 0);
  EXPECT_EQ(g.pixel(3, 1, 1), B({17, 17, 238}));
  EXPECT_EQ(g.pixel(3, 2, 1), B({0x10, 0x10, 0x10}));  // index 2 is the file's transparent one
  EXPECT_EQ(g.pixel(3, 3, 1), B({51, 51, 204}));
  EXPECT_EQ(std::vector<int32_t>({g.var(20), g.var(21), g.var(22), g.var(23)}), std::vector<int32_t>({1, 1, 4, 1}));
  // A second file holding only entry 1: the others keep what the first left.
  auto one = indexed(2, 1, {1, 3}, {PaletteEntry{}, PaletteEntry{1, 2, 3, 0}});
  // The file then carries entry 1 alone. Index 3 of its second pixel has no colour of its own and
  // must come from the palette kept since Q.PK.
  one.palette_start = 1;
  g.file("R.PK", packed256(one));
  // The four result variables are optional and are left out here.
  ASSERT_EQ(g.run_packed24(cat({v(3), v(-2), v(0), v(4), v(2), s("R.PK")})), 0);
  EXPECT_EQ(g.pixel(3, 4, 2), B({1, 2, 3}));
  EXPECT_EQ(g.pixel(3, 5, 2), B({51, 51, 204}));
  // An 8-bit window receives nothing.
  g.window(4, 6, 3, 8, 0x10);
  ASSERT_EQ(g.run_packed24(cat({v(4), v(-2), v(0), v(0), v(0), s("R.PK")})), 0);
  EXPECT_EQ(g.pixel(4, 0, 0), B({0x10}));
}

// --- save grph ------------------------------------------------------------------------

TEST(SaveGrph, WritesTheBitmapItDescribes) {
  Rig g;
  g.rt.storage.install_dir = g.rt.config.exe_dir;  // bare names are created there
  auto& e = g.window(5, 5, 3, 8);
  // Each byte holds its own offset. Rows of this 5-pixel window take 8 bytes, so column 1 of row 1
  // is 9 and column 1 of row 2 is 17.
  for (size_t i = 0; i < e.pixels.size(); ++i) e.pixels[i] = uint8_t(i);
  // The fourth byte, 9, must not reach the file, where that byte of a table entry is written as 0.
  g.rt.gfx.base_palette[7] = PaletteEntry{1, 2, 3, 9};
  auto& t = g.window(6, 4, 2, 24);
  for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = uint8_t(100 + i);

  ASSERT_EQ(g.run(0x0d0, cat({w(0), v(5), v(1), v(1), v(3), v(2), s("E8.BMP")})), 0);
  auto f = g.read("E8.BMP");
  // 54 bytes of headers and 1024 of colour table make 1078; two rows of 4 bytes and two closing
  // zero bytes bring it to 1088.
  ASSERT_EQ(f.size(), 1088u);
  EXPECT_EQ(load_u32(&f[2]), 1088u);
  EXPECT_EQ(load_u32(&f[10]), 1078u);
  EXPECT_EQ(load_u16(&f[28]), 8);
  EXPECT_EQ(std::vector<uint8_t>(&f[54 + 28], &f[54 + 32]), B({1, 2, 3, 0}));
  // Bottom-up: source row 2 first, columns 1..3, padded to 4.
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1078, f.end()), B({17, 18, 19, 0, 9, 10, 11, 0, 0, 0}));

  ASSERT_EQ(g.run(0x0d0, cat({w(0), v(6), v(0), v(0), v(3), v(2), s("E24.BMP"), r(30)})), 0);
  EXPECT_EQ(g.var(30), 0);
  f = g.read("E24.BMP");
  // Three 24-bit pixels take 9 bytes, padded to 12. The 56 is the 54 bytes of headers plus the two
  // closing zero bytes.
  ASSERT_EQ(f.size(), 12u * 2 + 56);
  EXPECT_EQ(load_u32(&f[2]), 80u);
  EXPECT_EQ(load_u32(&f[10]), 54u);
  EXPECT_EQ(f[54], 100 + 24);  // row 1 (row_bytes 24) first
  // The saved file loads back to the same pixels.
  g.window(7, 3, 2, 24);
  ASSERT_EQ(g.run(0x0a3, loadgrph_ops(7, -1, 0, 0, 0, "E24.BMP")), 0);
  // Nine bytes are the three saved pixels of the top row; the fourth pixel of window 6 was outside
  // the saved rectangle.
  EXPECT_TRUE(std::equal(g.rt.gfx.windows[7].pixels.begin(), g.rt.gfx.windows[7].pixels.begin() + 9,
                         g.rt.gfx.windows[6].pixels.begin()));

  // A sub-code other than 0 is reported and skipped.
  ASSERT_EQ(g.run(0x0d0, cat({w(1), v(6), v(0), v(0), v(3), v(2), s("X.BMP")})), 0);
  EXPECT_THAT(g.boxes().at(0), HasSubstr("save grph:未定義命令です"));
  // A file that cannot be created: 1 with the variable, shutdown without.
  ASSERT_EQ(g.run(0x0d0, cat({w(0), v(6), v(0), v(0), v(3), v(2), s("NO\\DIR\\X.BMP"), r(30)})), 0);
  EXPECT_EQ(g.var(30), 1);
  EXPECT_EQ(g.boxes().size(), 1u);
  EXPECT_EQ(g.run(0x0d0, cat({w(0), v(6), v(0), v(0), v(3), v(2), s("NO\\DIR\\X.BMP")})), -1);
  EXPECT_THAT(g.boxes().at(1), HasSubstr("NO\\DIR\\X.BMP が create できません"));
}

TEST(SaveGrph, RectanglesOutsideTheWindowSaveZeros) {
  Rig g;
  auto& e = g.window(5, 2, 2, 8, 9);
  (void)e;
  // The rectangle starts at column 1 of a 2-pixel window and one row above it, so a single pixel,
  // the 9, lies inside.
  const auto f = encode_window_bmp(g.rt, 5, 1, -1, 2, 2);
  // Rows bottom-up: source row 0 (columns 1, 2), then row -1 (outside).
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1078, f.end()), B({9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A negative width leaves no pixel data: 1078 bytes of headers and table plus the two closing
  // bytes.
  EXPECT_EQ(encode_window_bmp(g.rt, 5, 0, 0, -4, 2).size(), 1080u);
  EXPECT_TRUE(encode_window_bmp(g.rt, 5, 0, 0, 100000, 2).empty());
  // A window number with nothing behind it is described as 24-bit without a colour table: 4 bytes
  // for the one padded row, then 56.
  EXPECT_EQ(encode_window_bmp(g.rt, 999, 0, 0, 1, 1).size(), 4u + 56);
}

// --- Plug-ins -------------------------------------------------------------------------

std::vector<uint8_t> tpic(int width, int height, int depth, std::vector<uint8_t> pixels) {
  // Width, height and depth take one byte each, so test pictures stay below 256 pixels a side.
  pixels.insert(pixels.begin(), {'T', 'P', 'I', 'C', uint8_t(width), uint8_t(height), uint8_t(depth)});
  return pixels;
}

TEST(Plugins, NativePluginsLoadFromTheGameFolder) {
  Rig g;
  const std::filesystem::path built = std::filesystem::path(NUVRA_BIN_DIR) / "nuvra_test_plugin.spi.so";
  ASSERT_TRUE(std::filesystem::exists(built));
  // The upper-case name also checks that the scan ignores case in the extension.
  std::filesystem::copy_file(built, g.g.dir.path() / "TEST.SPI.SO");
  g.file("junk.spi.so", std::vector<uint8_t>(64, 7));  // not a shared object
  g.file("win.spi", std::vector<uint8_t>(64, 7));      // a Windows plug-in: not tried
  g.file("A.TPIC", tpic(2, 1, 24, B({1, 2, 3, 4, 5, 6})));
  g.file("B.TPIC", tpic(2, 2, 8, B({0, 1, 2, 3})));
  // Depth 0 is a header the test plug-in recognises as its own and then fails to decode.
  g.file("C.TPIC", tpic(2, 2, 0, {}));
  g.window(1, 4, 2, 24, 0x66);

  // Before the scan nothing reads them.
  EXPECT_EQ(g.run(0x0a3, loadgrph_ops(1, -1, 0, 0, 0, "A.TPIC")), -1);
  EXPECT_THAT(g.boxes().at(0), HasSubstr("A.TPIC をロードすることは出来ません"));

  // The failed load above has begun shutting down the first runtime, so the scan is tried on a new
  // one with the same files.
  Rig h;
  for (const char* f : {"TEST.SPI.SO", "junk.spi.so", "win.spi", "A.TPIC", "B.TPIC", "C.TPIC"})
    std::filesystem::copy_file(g.g.dir.path() / f, h.g.dir.path() / f);
  // The count covers modules that really loaded: the junk file is passed over without stopping the
  // scan.
  ASSERT_EQ(load_plugins(h.rt), 1);
  EXPECT_EQ(h.rt.gfx.images.plugins.modules[0]->info(1), "nuvra test plug-in");
  h.window(1, 4, 2, 24, 0x66);
  ASSERT_EQ(h.run(0x0a3, loadgrph_ops(1, -1, 0, 1, 0, "A.TPIC")), 0);
  EXPECT_EQ(h.pixel(1, 1, 0), B({1, 2, 3}));
  EXPECT_EQ(h.pixel(1, 2, 0), B({4, 5, 6}));
  EXPECT_EQ(h.var(12), 2);
  // A palette picture goes through the bitmap rules: its entry 2 (blue 20,
  // green 40, red 60, so 0x14283C) is the transparent one.
  ASSERT_EQ(h.run(0x0a3, loadgrph_ops(1, 0x14283C, 0, 0, 0, "B.TPIC")), 0);
  EXPECT_EQ(h.pixel(1, 1, 0), B({10, 20, 30}));
  EXPECT_EQ(h.pixel(1, 0, 1), B({0x66, 0x66, 0x66}));
  EXPECT_EQ(h.pixel(1, 1, 1), B({30, 60, 90}));
  // The plug-in takes the file but cannot decode it.
  EXPECT_EQ(h.run(0x0a3, loadgrph_ops(1, -1, 0, 0, 0, "C.TPIC")), -1);
  EXPECT_THAT(h.boxes().at(0), HasSubstr("C.TPIC をロードすることは出来ません(命令:loadgrph)"));
  release_plugins(h.rt);
  EXPECT_TRUE(h.rt.gfx.images.plugins.modules.empty());
}

TEST(Plugins, LoadPluginsMemberReplacesTheTable) {
  Rig g;
  const std::filesystem::path built = std::filesystem::path(NUVRA_BIN_DIR) / "nuvra_test_plugin.spi.so";
  std::filesystem::copy_file(built, g.g.dir.path() / "a.spi.so");
  std::filesystem::copy_file(built, g.g.dir.path() / "b.spi.so");
  // Member 36 has no operands after its sub-code and runs the same scan as load_plugins().
  EXPECT_EQ(g.run(0x0d1, w(36)), 0);
  EXPECT_EQ(g.rt.gfx.images.plugins.modules.size(), 2u);
  std::filesystem::remove(g.g.dir.path() / "b.spi.so");
  // One, not three: the table is rebuilt from what is in the folder now, and modules from the
  // earlier scan are not kept.
  EXPECT_EQ(load_plugins(g.rt), 1);
}

// --- A shown window ----------------------------------------------------------------

TEST(LoadIntoShownWindow, TheLoadedRectangleIsPresented) {
  test::GfxGame t;
  test::ImageBuilder b;
  test::create(b, 5, 1, 0, 0, 8, 4);
  // The depth has to be set before the load, since a picture loaded into a window of another depth
  // is not drawn.
  b.op(test::opc::kSetColor, cat({v(5), v(24)}));
  b.op(0x0a3, loadgrph_ops(5, -2, 0, 2, 1, "P.PT1"));
  t.g.dir.write("P.PT1", pt1(solid(3, 2, 0x30, 0x20, 0x10), 2));
  Runtime& rt = t.start(b.end());
  // One step each for creating the window, setting its depth and loading the picture. Stopping
  // there shows that the load itself updates the desktop.
  t.steps(3);
  EXPECT_TRUE(t.host().boxes().empty());
  const host::DesktopWindow* shown = t.host().desktop().find(t.window(5).window);
  ASSERT_NE(shown, nullptr);
  // Column 4 is read below, so the shown picture needs at least five columns.
  ASSERT_GE(shown->picture.width, 5);
  // The desktop holds 0x00RRGGBB.
  EXPECT_EQ(shown->picture.row(1)[2], 0x102030u);
  // The 3 x 2 picture at (2, 1) covers columns 2 to 4 and rows 1 to 2, so this is its last pixel
  // and the one before its first pixel, checked next, must still be black.
  EXPECT_EQ(shown->picture.row(2)[4], 0x102030u);
  EXPECT_EQ(shown->picture.row(1)[1], 0u);
  (void)rt;
}

}  // namespace
}  // namespace nuvra
