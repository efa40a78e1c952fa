/*
 * Opens and closes the message font and the drawing font through the host's font service, and
 * lists installed faces. A font id of 0 means no font: a failed open leaves 0, and closing it does
 * nothing. Creating the message font is a search that opens and measures one height after another
 * until the probe text fits, with the gothic face as the fallback.
 */
#include "text/fonts.h"

#include "core/sjis.h"
#include "graphics/kanji_window.h"
#include "runtime.h"
#include "shell/startup.h"
#include "text/glyphs.h"
#include "text/wait_indicator.h"

#include <algorithm>

namespace nuvra {
namespace {

constexpr int32_t kMaxFontHeight = 4096;

void close(Runtime& rt, host::FontId& id) {
  if (id == 0) return;
  if (host::Fonts* f = rt.host.fonts()) f->close_font(id);
  id = 0;
}

host::FontId open(Runtime& rt, const std::string& face, int32_t height) {
  host::Fonts* f = rt.host.fonts();
  if (!f || height <= 0) return 0;
  return f->open_font(host::FontRequest{face, height});
}

}  // namespace

const std::string& gothic_face() {
  static const std::string s = sjis::lit("ＭＳ ゴシック");
  return s;
}

const std::string& mincho_face() {
  static const std::string s = sjis::lit("ＭＳ 明朝");
  return s;
}

std::string cut_face_name(std::string_view face) {
  size_t n = 0;
  while (n < face.size() && face[n] != '\0') {
    const size_t len = sjis::is_lead(uint8_t(face[n])) ? 2 : 1;
    // A lead byte with room for only one more byte, or with no second byte after it, ends the
    // name.
    if (n + len > kFaceNameBytes || n + len > face.size()) break;
    n += len;
  }
  return std::string(face.substr(0, n));
}

void create_default_font(Runtime& rt) { create_message_font(rt, 16, 0, gothic_face()); }

bool create_kanji_window(Runtime& rt) {
  // The dirty size describes ink in the bitmap being replaced, so it must not carry over.
  rt.text.kanji_dirty_w = rt.text.kanji_dirty_h = 0;
  return create_kanji_window_bitmap(rt);
}

void release_text(Runtime& rt) {
  close(rt, rt.text.font.id);
  close(rt, rt.text.draw_font.id);
  release_kanji_window(rt);
  rt.text.gaiji = GaijiBitmap{};
  rt.text.kanji_dirty_w = rt.text.kanji_dirty_h = 0;
}

// The fonts and the external-character sheet stay as they are.
void reset_text_state(Runtime& rt) {
  Text& t = rt.text;
  t.smooth = 0;
  t.message.page_full = 0;
  t.message.click_completes = 0;
  t.message.guard_time = 0;
  t.message.nowait = 0;
  for (auto& o : t.overrides) o = SysVarOverride{};
  t.vertical = 0;
  t.indicator.kind = -1;
  t.indicator.next_animation = -1;
  stop_and_rewind_all_animations(rt);
}

int create_message_font(Runtime& rt, int32_t size, int32_t smooth, std::string_view face_in) {
  Text& t = rt.text;
  const int32_t requested = size;
  t.font.size = size;
  t.smooth = smooth;
  const int32_t scale = smooth != 0 ? 2 : 1;
  // The bound comes from the requested height, not from the height being tried: size 16 in smooth
  // mode gives d = 32, so the three probe characters may take 96 x 32. With 64 bits, 3 * d cannot
  // overflow.
  const int64_t d = int64_t(scale) * requested;
  std::string face = cut_face_name(face_in);
  static const std::string kProbe = sjis::lit("亜位宇");
  host::Fonts* fonts = rt.host.fonts();
  // Heights above what a font can have are never created: the search
  // starts at the largest possible one.
  const int32_t first = std::min<int32_t>(requested, kMaxFontHeight / scale);
  for (;;) {
    for (int32_t s = first; s > 0; --s) {
      close(rt, t.font.id);
      t.font.id = open(rt, face, s * scale);
      t.font.face = face;
      // A height that cannot be opened counts as one that does not fit.
      if (t.font.id == 0) continue;
      const host::TextExtent e = fonts->measure_sjis(t.font.id, kProbe, 0);
      if (e.width <= 3 * d && e.height <= d) return 1;
    }
    // Another face gets one pass and the gothic face a second; asking for gothic itself makes only
    // one.
    if (face == gothic_face()) break;
    face = gothic_face();
  }
  // Nothing meets the bound: the gothic face at the requested size stays,
  // the nearest to what was asked.
  close(rt, t.font.id);
  // A requested size of zero or less skips the search and ends here with id 0.
  t.font.id = open(rt, gothic_face(), requested * scale);
  t.font.face = gothic_face();
  warning_box(rt, sjis::lit("フォントが選べません"));
  return 0;
}

void create_draw_font(Runtime& rt, int32_t size, int32_t face) {
  DrawFont& f = rt.text.draw_font;
  close(rt, f.id);
  f.size = size;
  f.face = face == 0 ? gothic_face() : face == 1 ? mincho_face() : std::string();
  f.id = open(rt, f.face, size);
}

void enum_fonts(Runtime& rt) {
  FontList& list = rt.text.font_list;
  list = FontList{};
  host::Fonts* fonts = rt.host.fonts();
  if (!fonts) return;
  for (const std::string& name : fonts->fixed_pitch_japanese_faces(1024)) {
    if (list.count >= kFontListSize) break;
    // Names with '@' are the variants for vertical writing; the two built-in faces are left out
    // because they are chosen by number.
    if (name.empty() || name[0] == '@' || name == gothic_face() || name == mincho_face()) continue;
    list.names[size_t(list.count++)] = cut_face_name(name);
  }
}

}  // namespace nuvra
