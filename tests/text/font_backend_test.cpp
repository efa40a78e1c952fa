// The hosts' font facility: faces found by name, runs measured and drawn as
// 1-bit pictures, the glyph table, the face list.
#include "core/sjis.h"
#include "host/fonts/freetype_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra::host {
namespace {

struct Canvas {
  int32_t width, height;
  std::vector<uint8_t> bits;
  Canvas(int32_t w, int32_t h) : width(w), height(h), bits(size_t((w + 7) / 8) * size_t(h), 0) {}
  MonoBitmap view() { return MonoBitmap{bits.data(), (width + 7) / 8, width, height}; }
  bool at(int32_t x, int32_t y) const { return (bits[size_t(y) * size_t((width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1; }
  int count() const {
    int n = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) n += at(x, y);
    return n;
  }
  std::string art() const {
    std::string s;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) s += at(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

TEST(FontBackend, GothicFaceDrawsFullAndHalfWidthCells) {
  FreeTypeFonts fonts;
  const FontId f = fonts.open_font({sjis::lit("ＭＳ ゴシック"), 16});
  ASSERT_NE(f, 0u);
  EXPECT_EQ(fonts.face_name(f), "IPAGothic");
  const TextExtent e = fonts.measure_sjis(f, sjis::lit("亜位宇"), 0);
  EXPECT_EQ(e.width, 48);
  EXPECT_EQ(e.height, 16);
  EXPECT_EQ(fonts.measure_sjis(f, "Ab", 0).width, 16);
  EXPECT_EQ(fonts.measure_sjis(f, "Ab", 3).width, 22);
  Canvas c(64, 16);
  const TextExtent d = fonts.draw_sjis(f, sjis::lit("日本A"), 0, c.view(), 0, 0, true);
  EXPECT_EQ(d.width, 40);
  EXPECT_GT(c.count(), 40);
}

// The glyph table scan-converts outlines itself; its pictures must be
// exactly those of FreeType's own 1-bit rendering (FT_LOAD_RENDER with the
// mono target): at tiny sizes, where boxes collapse and gain a pixel, on
// both sides of the rasterizer's precision switch (24 pixels), for narrow,
// wide and empty characters; drawn a word a row, as drawn byte by byte.
TEST(FontBackend, GlyphPicturesAreFreeTypesOneBitRenderings) {
  std::vector<std::string> chars;
  for (int c = 0x20; c <= 0x7E; ++c) chars.push_back(std::string(1, char(c)));
  for (int c = 0xA1; c <= 0xDF; ++c) chars.push_back(std::string(1, char(c)));
  for (int t = 0x9F; t <= 0xF1; ++t) chars.push_back({char(0x82), char(t)});
  for (int t = 0x40; t <= 0xAC; ++t)
    if (t != 0x7F) chars.push_back({char(0x81), char(t)});
  for (int lead : {0x88, 0x8A, 0x93, 0x98, 0x9F})
    for (int t = 0x9F; t <= 0xFC; t += 3) chars.push_back({char(lead), char(t)});

  FreeTypeFonts direct;
  FreeTypeFonts reference(FreeTypeFontsOptions{.reference_rendering = true});
  for (const char* face : {"ＭＳ ゴシック", "ＭＳ 明朝"})
    for (int px : {3, 5, 9, 16, 23, 24, 32}) {
      const FontId f = direct.open_font({sjis::lit(face), px}), r = reference.open_font({sjis::lit(face), px});
      ASSERT_NE(f, 0u);
      ASSERT_NE(r, 0u);
      int differ = 0;
      std::string first;
      for (const std::string& ch : chars) {
        // Room on every side (glyphs may reach out of their cells). The
        // direct picture goes into rows long enough to take a glyph row as
        // one word, the reference into rows drawn byte by byte.
        Canvas wide(3 * px + 64, 3 * px), got(3 * px, 3 * px), want(3 * px, 3 * px);
        const TextExtent e = direct.draw_sjis(f, ch, 0, wide.view(), px, px, false);
        const TextExtent w = reference.draw_sjis(r, ch, 0, want.view(), px, px, false);
        for (int32_t y = 0; y < got.height; ++y)
          for (int32_t x = 0; x < got.width; ++x)
            if (wide.at(x, y)) got.bits[size_t(y) * size_t((got.width + 7) / 8) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        const bool same = got.bits == want.bits && wide.count() == got.count() && e.width == w.width && e.height == w.height;
        if (!same && differ++ == 0) first = sjis::to_utf8(ch) + "\n" + wide.art() + "instead of\n" + want.art();
      }
      EXPECT_EQ(differ, 0) << face << " at " << px << " px, first:\n" << first;
    }
}

}  // namespace
}  // namespace nuvra::host
