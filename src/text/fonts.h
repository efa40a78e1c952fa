// Fonts: the message font with its size search, the drawing font of
// _draw_text, the face list, and the start-up and release steps of text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra {

struct Runtime;

// The two face names that scripts choose by number (Shift-JIS).
const std::string& gothic_face();  // "ＭＳ ゴシック"
const std::string& mincho_face();  // "ＭＳ 明朝"

// The default font: size 16, face "ＭＳ ゴシック".
void create_default_font(Runtime& rt);
// The text bitmap of configuration entries 10 x 11.
bool create_kanji_window(Runtime& rt);
// Deletes the text bitmap, the message fonts and the external-character sheet.
void release_text(Runtime& rt);
// The runtime reset's share: smooth mode off, no message flags, no pending
// overrides, horizontal writing, no wait indicator.
void reset_text_state(Runtime& rt);

// Creates the message font at `size` (twice that in smooth mode) and
// remembers size and smooth flag. A face whose "亜位宇" does not fit 3d x d
// (d the requested height) is tried one size smaller down to 1, then as
// "ＭＳ ゴシック" from the requested size. Returns 1, or 0 after
// "フォントが選べません" (the gothic face at the requested size stays).
int create_message_font(Runtime& rt, int32_t size, int32_t smooth, std::string_view face);
// Replaces the drawing font: face 0 "ＭＳ ゴシック", 1 "ＭＳ 明朝", other
// values the system's default face.
void create_draw_font(Runtime& rt, int32_t size, int32_t face);
// Fills the face list with the installed fixed-pitch Japanese faces.
void enum_fonts(Runtime& rt);

// A face name cut to the system's face-name field without splitting a
// double-byte character.
std::string cut_face_name(std::string_view face);

}  // namespace nuvra
