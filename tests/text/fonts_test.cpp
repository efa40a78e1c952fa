// Fonts and glyphs on the engine's side: the font opcodes and the size
// search, the face list, _draw_text, the smooth weights, bold, and the
// external-character sheet.
#include "core/sjis.h"
#include "graphics/kanji_window.h"
#include "text/fonts.h"
#include "text/glyphs.h"
#include "text/text_fixture.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::TextGame;

bool kanji_at(Runtime& rt, int32_t x, int32_t y) {
  const KanjiWindow& k = rt.gfx.kanji;
  return (k.bits[size_t(y) * size_t(k.row_bytes) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

int kanji_ink(Runtime& rt) {
  int n = 0;
  for (uint8_t b : rt.gfx.kanji.bits) n += __builtin_popcount(b);
  return n;
}

TEST(Fonts, TheDefaultFontAndTheFaceKinds) {
  TextGame t;
  Runtime& rt = t.start(test::script(""));
  host::Fonts& f = *rt.host.fonts();
  EXPECT_EQ(rt.text.font.size, 16);
  EXPECT_EQ(f.face_name(rt.text.font.id), "IPAGothic");
  EXPECT_EQ(create_message_font(rt, 24, 0, mincho_face()), 1);
  EXPECT_EQ(f.face_name(rt.text.font.id), "IPAMincho");
  EXPECT_EQ(f.measure_sjis(rt.text.font.id, sjis::lit("亜"), 0).height, 24);
  // Smooth: twice the height, the remembered size stays.
  EXPECT_EQ(create_message_font(rt, 16, 1, gothic_face()), 1);
  EXPECT_EQ(rt.text.font.size, 16);
  EXPECT_EQ(rt.text.smooth, 1);
  EXPECT_EQ(f.measure_sjis(rt.text.font.id, sjis::lit("亜"), 0).height, 32);
  EXPECT_EQ(measure_char(rt, sjis::lit("亜"), 0).w, 16 + 2);  // halved, plus bold and shadow
}

TEST(Fonts, AFaceTallerThanItsSizeIsTriedSmaller) {
  TextGame t;
  Runtime& rt = t.start(test::script(""));
  host::Fonts& f = *rt.host.fonts();
  // A Latin face whose ascent and descent exceed its em: the search steps
  // down until "亜位宇" fits 48 x 16.
  ASSERT_EQ(create_message_font(rt, 16, 0, "DejaVu Sans"), 1);
  const host::TextExtent e = f.measure_sjis(rt.text.font.id, sjis::lit("亜位宇"), 0);
  EXPECT_LE(e.height, 16);
  EXPECT_LE(e.width, 48);
  EXPECT_EQ(rt.text.font.size, 16);
  EXPECT_TRUE(t.host().boxes().empty());
}

TEST(Fonts, FontOpcodesChooseFacesAndClearTheKanjiWindow) {
  TextGame t;
  Runtime& rt = t.start(test::script(R"(
    _set_font 20, 1
    mes_lib _set_font_face, 0
    mes_lib _set_font_name, 18, 0, "ＭＳ 明朝"
    mes_lib _set_font_face_name, "ＭＳ ゴシック"
    mes_lib _set_font_face, 7
)"));
  t.run();
  EXPECT_EQ(t.mode(), test::kModeIdle);
  EXPECT_EQ(rt.host.fonts()->face_name(rt.text.font.id), "IPAGothic");
  EXPECT_EQ(rt.text.font.size, 18);
  EXPECT_EQ(kanji_ink(rt), 0);
  EXPECT_TRUE(t.host().boxes().empty());
}

TEST(Fonts, KindFiveLeavesTheFontAndClearsTheKanjiWindow) {
  TextGame t;
  Runtime& rt = t.start(test::script("    _set_font 20, 1\n    _set_font 12, 5"));
  t.steps(2);
  render_glyph(rt, sjis::lit("亜"), 0, false);
  ASSERT_GT(kanji_ink(rt), 0);
  t.steps(1);
  EXPECT_EQ(rt.text.font.size, 20);
  EXPECT_EQ(rt.host.fonts()->face_name(rt.text.font.id), "IPAMincho");
  EXPECT_EQ(kanji_ink(rt), 0);
}

TEST(Fonts, TheFaceListFindAndGetName) {
  TextGame t;
  t.table.values[4] = "22000";  // room for the string variables
  Runtime& rt = t.start(test::script(R"(
    mes_lib _enum_fonts
    mes_lib _find_font, v[300], 1
    mes_lib _get_font_name, v[301], 0, 2
    mes_lib _get_font_name, v[302], -1, 3
    mes_lib _get_font_name, v[303], 64, 3
)"));
  set_string_variable(rt.vm, 1, sjis::lit("IPA明朝"));
  set_string_variable(rt.vm, 3, "kept");
  t.run();
  const FontList& list = rt.text.font_list;
  ASSERT_GE(list.count, 2);
  bool gothic = false;
  for (int i = 0; i < list.count; ++i) {
    const std::string& n = list.names[size_t(i)];
    EXPECT_NE(n, gothic_face());
    EXPECT_NE(n, mincho_face());
    EXPECT_NE(n[0], '@');
    gothic |= n == sjis::lit("IPAゴシック");
  }
  EXPECT_TRUE(gothic);
  ASSERT_GE(t.var(300), 0);
  EXPECT_EQ(list.names[size_t(t.var(300))], sjis::lit("IPA明朝"));
  EXPECT_EQ(t.var(301), 0);
  EXPECT_EQ(string_variable(rt.vm, 2), list.names[0]);
  EXPECT_EQ(t.var(302), -1);
  EXPECT_EQ(t.var(303), -1);
  EXPECT_EQ(string_variable(rt.vm, 3), "kept");
}

TEST(Fonts, DrawTextMeasuresAndColoursWithoutBackground) {
  TextGame t;
  Runtime& rt = t.start(test::script(R"(
    _cls 0, 2, 0, 0, 0, 320, 240
    mes_lib _create_draw_font, 16, 1
    mes_lib _draw_text, 0, 10, 10, 0x0000FF, v[300], v[301], "描く Draw"
    create_window 5, 0, 0, 0, 100, 40, 0, 0
    _set_window_color 5, 24
    mes_lib _draw_text_offscreen, 5, -4, 30, 0x00FF00, v[302], v[303], "緑"
)"));
  t.run();
  EXPECT_EQ(t.var(300), 16 * 2 + 8 * 5);
  EXPECT_EQ(t.var(301), 16);
  EXPECT_EQ(rt.host.fonts()->face_name(rt.text.draw_font.id), "IPAMincho");
  // Red (entry 249 is the nearest of the palette) over the untouched background.
  EXPECT_GT(t.count(0xFF0000, 10, 10, 72, 16), 30);
  EXPECT_EQ(t.count(0x008000, 10, 10, 72, 16) + t.count(0xFF0000, 10, 10, 72, 16), 72 * 16);
  EXPECT_EQ(t.count(0xFF0000, 0, 0, 320, 10), 0);
  // Clipped at the 24-bit window's edges, green only.
  const GraphicWindow& w = t.window(5);
  int green = 0, other = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const uint8_t* p = w.row(y) + 3 * x;
      green += p[0] == 0 && p[1] == 0xFF && p[2] == 0;
      other += (p[0] | p[2]) != 0;
    }
  EXPECT_GT(green, 10);
  EXPECT_EQ(other, 0);
}

TEST(Fonts, SmoothWeightsAreSetAndRead) {
  TextGame t;
  Runtime& rt = t.start(test::script(R"(
    mes_lib _set_smooth, 2, 0
    mes_lib _set_smooth, 0, 1
    mes_lib _get_smooth, v[300], 0
    mes_lib _get_smooth, v[301], 1
    mes_lib _get_smooth, v[302], 2
    mes_lib _get_smooth, v[303], 4
    _set v[304], 77
    mes_lib _get_smooth, v[304], 9
)"));
  t.run();
  EXPECT_EQ(t.var(300), 1);
  EXPECT_EQ(t.var(301), 1);
  EXPECT_EQ(t.var(302), 0);
  EXPECT_EQ(t.var(303), 0);  // four samples: weight 0 by default
  EXPECT_EQ(t.var(304), 77);
  EXPECT_EQ(rt.text.blend_weights[0b0101], 0);
  EXPECT_EQ(rt.text.blend_weights[0b0001], 144 * 512);
}

TEST(Fonts, SmoothColouringBlendsByTheNumberOfSamples) {
  TextGame t;
  Runtime& rt = t.start(test::script(R"(
    create_window 5, 0, 0, 0, 8, 2, 0, 0
    _set_window_color 5, 24
    _cls_rgb 0, 0x000000, 5, 0, 0, 8, 2
)"));
  t.run();
  rt.text.smooth = 1;
  clear_kanji_window(rt);
  // Pixel i of row 0 takes samples (2i, 0..1): i = 0 one sample, 1 two,
  // 2 three, 3 four, 4 none.
  auto set = [&](int32_t x, int32_t y) {
    KanjiWindow& k = rt.gfx.kanji;
    k.bits[size_t(y) * size_t(k.row_bytes) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  };
  set(0, 0);
  set(2, 0), set(3, 0);
  set(4, 0), set(5, 0), set(4, 1);
  set(6, 0), set(7, 0), set(6, 1), set(7, 1);
  colour_mask(rt, 5, 255, 0, 0, 5, 1);  // white over black
  const GraphicWindow& w = t.window(5);
  // t + w (d - t) / 256 with t = 255, d = 0: 255 - 144, 255 - 96, 255 - 48, 255.
  const int expect[5] = {255 - (144 * 255) / 256, 255 - (96 * 255) / 256, 255 - (48 * 255) / 256, 255, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.row(0)[3 * i + 1], expect[i]) << i;
}

TEST(Fonts, BoldWidensToTheRightAndNothingOfAnEarlierRenderingStays) {
  TextGame t;
  Runtime& rt = t.start(test::script(""));
  const host::TextExtent plain = render_glyph(rt, "l", 0, false);
  int columns_plain = 0, columns_bold = 0;
  for (int32_t x = 0; x < 16; ++x) {
    bool any = false;
    for (int32_t y = 0; y < 16; ++y) any |= kanji_at(rt, x, y);
    columns_plain += any;
  }
  const host::TextExtent bold = render_glyph(rt, "l", 0, true);
  EXPECT_EQ(plain.width, bold.width);
  for (int32_t x = 0; x < 16; ++x) {
    bool any = false;
    for (int32_t y = 0; y < 16; ++y) any |= kanji_at(rt, x, y);
    columns_bold += any;
  }
  EXPECT_EQ(columns_bold, columns_plain + 1);
  // A wide run, then a narrow one: only the narrow one's ink is left.
  render_glyph(rt, sjis::lit("■■■"), 0, false);
  render_glyph(rt, ".", 0, false);
  int far = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 8; x < 48; ++x) far += kanji_at(rt, x, y);
  EXPECT_EQ(far, 0);
}

// Whatever was rendered before, the kanji window ends up as if the run had
// been rendered into a clear one: wide runs before narrow ones, bold,
// extra spacing, an empty run, at the plain and the smooth size, in kanji
// windows of one, two and seven words a row.
TEST(Fonts, EachRenderingLeavesOnlyItsOwnInk) {
  TextGame t;
  Runtime& rt = t.start(test::script(""));
  struct Run {
    const char* text;
    int32_t spacing;
    bool bold;
  };
  const Run runs[] = {{"■■■", 0, true}, {".", 0, false}, {"亜", 3, true}, {"l", 0, false}, {"", 0, false},
                      {"W", 0, true},   {"ｱｲｳ", 1, false}, {"一", 0, false}, {"■■", 2, true}, {"i", 0, true}};
  for (int32_t width : {32, 64, 200})
  for (int smooth : {0, 1}) {
    ASSERT_TRUE(create_kanji_bitmap(rt, width, 40));
    ASSERT_EQ(create_message_font(rt, 16, smooth, gothic_face()), 1);
    clear_kanji_window(rt);
    for (const Run& r : runs) {
      const std::string bytes = sjis::lit(r.text);
      const host::TextExtent e = render_glyph(rt, bytes, r.spacing, r.bold);
      const std::vector<uint8_t> after = rt.gfx.kanji.bits;
      clear_kanji_window(rt);
      const host::TextExtent alone = render_glyph(rt, bytes, r.spacing, r.bold);
      EXPECT_EQ(e.width, alone.width) << r.text;
      EXPECT_EQ(e.height, alone.height) << r.text;
      EXPECT_TRUE(after == rt.gfx.kanji.bits) << width << " wide, smooth " << smooth << ": " << r.text;
    }
  }
}

TEST(Fonts, ExternalCharactersComeFromTheSheet) {
  TextGame t;
  Runtime& rt = t.start(test::script(R"(
    create_window 5, 0, 0, 0, 512, 96, 0, 0
    _cls 0, 0, 5, 0, 0, 512, 96
    _cls 0, 1, 5, 192, 48, 16, 1
    _cls 0, 1, 5, 0, 48, 1, 16
    _load_gaiji 5
)"));
  t.run();
  ASSERT_TRUE(rt.text.gaiji.loaded);
  // 32 cells a row: the sheet above marks cell 108 (row 3, column 12) with
  // its top row and cell 96 (row 3, column 0) with its left column.
  EXPECT_EQ(gaiji_cell(0xEC40), 94);
  EXPECT_EQ(gaiji_cell(0xEC80), 157);
  EXPECT_EQ(gaiji_cell(0xEB9E), -1);
  EXPECT_EQ(gaiji_cell(0xEC7F), -1);
  EXPECT_EQ(rt.text.gaiji.cells[108][0], 0xFFFF);
  EXPECT_EQ(rt.text.gaiji.cells[96][5], 0x8000);
  EXPECT_EQ(rt.text.gaiji.cells[94][0], 0);
  // Cell 108 is code 0xEC40 + 14: drawn in the middle of a full-width cell.
  const std::string code = {char(0xEC), char(0x4E)};
  const host::TextExtent e = render_glyph(rt, "a" + code + "b", 0, false);
  EXPECT_EQ(e.width, 8 + 16 + 8);
  for (int32_t x = 8; x < 24; ++x) EXPECT_TRUE(kanji_at(rt, x, 0)) << x;
  EXPECT_FALSE(kanji_at(rt, 8, 1));
}

TEST(Fonts, AnUndefinedMesLibMemberIsReported) {
  TextGame t;
  t.start(test::script("    mes_lib 99\n    _set v[300], 1"));
  t.run();
  ASSERT_EQ(t.host().boxes().size(), 1u);
  EXPECT_EQ(t.host().boxes()[0], "mes lib:未定義命令です (INIT.SO4)");
  EXPECT_EQ(t.var(300), 1);
}

}  // namespace
}  // namespace nuvra
