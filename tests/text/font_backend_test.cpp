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

}  // namespace
}  // namespace nuvra::host
