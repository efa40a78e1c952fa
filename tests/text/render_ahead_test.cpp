// Rendering a run's glyphs ahead on worker threads: the pictures and
// extents drawn afterwards are those of glyphs rendered while drawing.
#include "core/sjis.h"
#include "host/fonts/freetype_fonts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nuvra::host {
namespace {

// The characters of a long run, each as its Shift-JIS bytes: ASCII with
// the yen sign, half-width kana, kana, punctuation, kanji of both levels,
// codes that do not decode (drawn as the default character, which the
// run also holds as itself), and a lead byte without its trail at the end.
std::vector<std::string> run_chars() {
  std::vector<std::string> chars;
  for (int c = 0x20; c <= 0x7E; c += 2) chars.push_back(std::string(1, char(c)));
  for (int c = 0xA1; c <= 0xDF; c += 3) chars.push_back(std::string(1, char(c)));
  for (int t = 0x9F; t <= 0xF1; t += 2) chars.push_back({char(0x82), char(t)});
  for (int t = 0x40; t <= 0xAC; t += 4)
    if (t != 0x7F) chars.push_back({char(0x81), char(t)});
  for (int lead : {0x88, 0x8A, 0x93, 0x98, 0x9F, 0xE0, 0xEA})
    for (int t = 0x9F; t <= 0xFC; t += 5) chars.push_back({char(lead), char(t)});
  chars.push_back({char(0x85), char(0x40)});
  chars.push_back({char(0xFC), char(0xFC)});
  chars.push_back(std::string(1, char(0x88)));
  return chars;
}

std::string joined(const std::vector<std::string>& chars) {
  std::string s;
  for (const auto& c : chars) s += c;
  return s;
}

struct Drawn {
  TextExtent measured, drawn;
  std::vector<uint8_t> bits;
  bool operator==(const Drawn& o) const {
    return measured.width == o.measured.width && measured.height == o.measured.height &&
           drawn.width == o.drawn.width && drawn.height == o.drawn.height && bits == o.bits;
  }
};

// One character drawn with room on every side.
Drawn draw(FreeTypeFonts& fonts, FontId f, const std::string& ch, int px) {
  const int32_t w = 4 * px, h = 3 * px;
  Drawn d;
  d.bits.assign(size_t((w + 7) / 8) * size_t(h), 0);
  d.measured = fonts.measure_sjis(f, ch, 0);
  d.drawn = fonts.draw_sjis(f, ch, 0, MonoBitmap{d.bits.data(), (w + 7) / 8, w, h}, px, px, false);
  return d;
}

size_t distinct_characters(const std::vector<std::string>& chars) {
  std::set<char32_t> u;
  for (const auto& c : chars)
    u.insert(sjis_code_to_unicode(c.size() == 2 ? uint32_t(uint8_t(c[0])) << 8 | uint8_t(c[1]) : uint8_t(c[0])));
  return u.size();
}

// Both faces at the plain and the smooth message size and at sizes around
// the rasterizer's precision switch, with the direct and the reference
// rendering; a second time after the glyphs were dropped (the workers keep
// their faces).
TEST(RenderAhead, GivesThePicturesAndExtentsOfRenderingWhileDrawing) {
  const std::vector<std::string> chars = run_chars();
  const std::string run = joined(chars);
  const bool threads = std::thread::hardware_concurrency() > 1;
  for (bool reference : {false, true}) {
    FreeTypeFonts plain(FreeTypeFontsOptions{.reference_rendering = reference});
    FreeTypeFonts ahead(FreeTypeFontsOptions{.reference_rendering = reference});
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ 明朝"})
      for (int px : {16, 23, 24, 32}) {
        const FontId p = plain.open_font({sjis::lit(face), px}), a = ahead.open_font({sjis::lit(face), px});
        ASSERT_NE(p, 0u);
        ASSERT_NE(a, 0u);
        for (int round = 0; round < 2; ++round) {
          plain.drop_glyphs();
          ahead.drop_glyphs();
          ahead.prepare_sjis(a, run);
          // Every character of the run is in the table (none twice).
          if (threads) {
            EXPECT_EQ(ahead.cached_glyphs(), distinct_characters(chars));
          }
          int differ = 0;
          std::string first;
          for (const std::string& ch : chars)
            if (!(draw(ahead, a, ch, px) == draw(plain, p, ch, px)) && differ++ == 0) first = sjis::to_utf8(ch);
          EXPECT_EQ(differ, 0) << face << " at " << px << " px, reference " << reference << ", round " << round
                               << ", first: " << first;
          // Drawing rendered nothing more.
          EXPECT_EQ(ahead.cached_glyphs(), plain.cached_glyphs());
          // The whole run drawn at once, too.
          const int32_t w = int32_t(chars.size()) * px + 2 * px, h = 3 * px;
          std::vector<uint8_t> got(size_t((w + 7) / 8) * size_t(h)), want(got.size());
          const TextExtent eg = ahead.draw_sjis(a, run, 1, MonoBitmap{got.data(), (w + 7) / 8, w, h}, px, px, true);
          const TextExtent ew = plain.draw_sjis(p, run, 1, MonoBitmap{want.data(), (w + 7) / 8, w, h}, px, px, true);
          EXPECT_EQ(eg.width, ew.width);
          EXPECT_EQ(got, want);
        }
      }
  }
}

// Short runs, runs already rendered and unknown fonts are left alone; a run
// partly rendered gets just its missing characters.
TEST(RenderAhead, RendersOnlyRunsWithEnoughMissingCharacters) {
  FreeTypeFonts fonts;
  const FontId f = fonts.open_font({sjis::lit("ＭＳ ゴシック"), 16});
  ASSERT_NE(f, 0u);
  const std::vector<std::string> chars = run_chars();
  std::string few;
  for (size_t i = 0; i < 23; ++i) few += chars[i];
  fonts.prepare_sjis(f, few);
  EXPECT_EQ(fonts.cached_glyphs(), 0u);
  // 23 characters of the same run, over and over: still too few to render ahead.
  fonts.prepare_sjis(f, few + few + few);
  EXPECT_EQ(fonts.cached_glyphs(), 0u);
  fonts.prepare_sjis(0, joined(chars));
  fonts.prepare_sjis(f + 7, joined(chars));
  EXPECT_EQ(fonts.cached_glyphs(), 0u);
  if (std::thread::hardware_concurrency() <= 1) GTEST_SKIP() << "one hardware thread: nothing is rendered ahead";
  fonts.measure_sjis(f, few, 0);
  ASSERT_EQ(fonts.cached_glyphs(), 23u);
  fonts.prepare_sjis(f, joined(chars));
  EXPECT_EQ(fonts.cached_glyphs(), distinct_characters(chars));
}

}  // namespace
}  // namespace nuvra::host
