// The font facility of both hosts: faces found through fontconfig, glyphs
// rendered by FreeType as 1-bit pictures and kept in a glyph table of our
// own, keyed by face, pixel size and character code.
#pragma once
#include "host/host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::host {

struct FreeTypeFontsOptions {
  // The two faces that Japanese games of this kind name, "ＭＳ ゴシック" and
  // "ＭＳ 明朝", stand for an installed face of the same kind. false: the
  // IPA faces first, then the MS faces when installed (what the headless
  // host uses, so that pictures do not depend on which extra fonts a
  // machine has); true: the MS faces first.
  bool prefer_ms_faces = false;
  // Glyph pictures made by FreeType's own 1-bit rendering (FT_LOAD_RENDER)
  // and copied, rather than scan-converted straight into the glyph table:
  // the slower path that the direct one must equal, kept to check it.
  bool reference_rendering = false;
};

class FreeTypeFonts final : public Fonts {
 public:
  explicit FreeTypeFonts(FreeTypeFontsOptions options = {});
  ~FreeTypeFonts() override;
  FreeTypeFonts(const FreeTypeFonts&) = delete;
  FreeTypeFonts& operator=(const FreeTypeFonts&) = delete;

  FontId open_font(const FontRequest& request) override;
  void close_font(FontId font) override;
  std::string face_name(FontId font) override;
  TextExtent measure_sjis(FontId font, std::string_view text, int32_t spacing) override;
  TextExtent measure_utf32(FontId font, std::u32string_view text, int32_t spacing) override;
  TextExtent draw_sjis(FontId font, std::string_view text, int32_t spacing, const MonoBitmap& target, int32_t x,
                       int32_t y, bool opaque) override;
  TextExtent draw_utf32(FontId font, std::u32string_view text, int32_t spacing, const MonoBitmap& target,
                        int32_t x, int32_t y, bool opaque) override;
  std::vector<std::string> fixed_pitch_japanese_faces(size_t limit) override;
  // Runs of at least a couple of dozen characters not yet rendered are
  // rendered on a few worker threads (started on first use, joined when
  // the facility goes), each with its own FreeType faces, then added to the
  // glyph table here; shorter runs are left to the drawing.
  void prepare_sjis(FontId font, std::string_view text) override;

  // Forgets every rendered glyph (the faces stay open): the next runs are
  // rendered anew. For measuring the cost of a cold start.
  void drop_glyphs();
  // Number of glyphs rendered and kept so far.
  size_t cached_glyphs() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The Unicode character a Shift-JIS code stands for when it is drawn: a
// single byte (0x00..0xFF) or a lead byte in the high half and the trail
// byte in the low half. Byte 0x5C is the yen sign, as Japanese system fonts
// draw it; codes that do not decode give the code page's default character
// (U+30FB, or U+FF65 for a single byte).
char32_t sjis_code_to_unicode(uint32_t code);

}  // namespace nuvra::host
