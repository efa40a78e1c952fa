// Fonts and the 1-bit text bitmap.
#pragma once

namespace nuvra {

struct Runtime;

// The default font: size 16, face "ＭＳ ゴシック".
void create_default_font(Runtime& rt);
// The text bitmap of configuration entries 10 x 11.
bool create_kanji_window(Runtime& rt);
// Deletes the text bitmap and the message fonts.
void release_text(Runtime& rt);

}  // namespace nuvra
