// The hosts' font facility: faces found by name, runs measured and drawn as
// 1-bit pictures, the glyph table, the face list.
#include "core/sjis.h"
#include "host/fonts/freetype_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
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
// wide and empty characters.
TEST(FontBackend, GlyphPicturesAreFreeTypesOneBitRenderings) {
  std::vector<std::string> chars;
  for (int c = 0x20; c <= 0x7E; ++c) chars.push_back(std::string(1, char(c)));
  for (int c = 0xA1; c <= 0xDF; ++c) chars.push_back(std::string(1, char(c)));
  for (int t = 0x9F; t <= 0xF1; ++t) chars.push_back({char(0x82), char(t)});
  for (int t = 0x40; t <= 0xAC; ++t)
    if (t != 0x7F) chars.push_back({char(0x81), char(t)});
  for (int lead : {0x88, 0x8A, 0x93, 0x98, 0x9F})
    for (int t = 0x9F; t <= 0xFC; t += 3) chars.push_back({char(lead), char(t)});

  FreeTypeFonts fonts;
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const char* face_name : {"ＭＳ ゴシック", "ＭＳ 明朝"}) {
    // The same face file, opened apart from the glyph table.
    const FontId probe = fonts.open_font({sjis::lit(face_name), 16});
    ASSERT_NE(probe, 0u);
    const std::string family = fonts.face_name(probe);
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    ASSERT_NE(match, nullptr);
    FcChar8* file = nullptr;
    int index = 0;
    ASSERT_EQ(FcPatternGetString(match, FC_FILE, 0, &file), FcResultMatch);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face), 0);
    FcPatternDestroy(match);
    FcPatternDestroy(pat);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    for (int px : {3, 5, 9, 16, 23, 24, 32}) {
      const FontId f = fonts.open_font({sjis::lit(face_name), px});
      ASSERT_NE(f, 0u);
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)), 0);
      const int32_t ascent = int32_t((int64_t(face->ascender) * px + face->units_per_EM / 2) / face->units_per_EM);
      int differ = 0;
      std::string first;
      for (const std::string& ch : chars) {
        const uint32_t code = ch.size() == 2 ? uint32_t(uint8_t(ch[0])) << 8 | uint8_t(ch[1]) : uint8_t(ch[0]);
        Canvas got(3 * px, 3 * px), want(3 * px, 3 * px);
        const int32_t pen = px, top = px / 2;
        const TextExtent e = fonts.draw_sjis(f, ch, 0, got.view(), pen, top, false);
        ASSERT_EQ(FT_Load_Char(face, sjis_code_to_unicode(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        for (unsigned y = 0; y < b.rows; ++y)
          for (unsigned x = 0; x < b.width; ++x)
            if ((b.buffer[int64_t(y) * b.pitch + (x >> 3)] >> (7 - (x & 7))) & 1) {
              const int32_t cx = pen + slot->bitmap_left + int32_t(x), cy = top + ascent - slot->bitmap_top + int32_t(y);
              if (cx >= 0 && cy >= 0 && cx < want.width && cy < want.height)
                want.bits[size_t(cy) * size_t((want.width + 7) / 8) + size_t(cx / 8)] |= uint8_t(0x80 >> (cx % 8));
            }
        const bool same = got.bits == want.bits && e.width == int32_t((slot->advance.x + 32) >> 6);
        if (!same && differ++ == 0) first = sjis::to_utf8(ch) + "\n" + got.art() + "instead of\n" + want.art();
      }
      EXPECT_EQ(differ, 0) << face_name << " at " << px << " px, first:\n" << first;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}

}  // namespace
}  // namespace nuvra::host
