#include "text/fonts.h"

#include "graphics/kanji_window.h"
#include "runtime.h"

namespace nuvra {

void create_default_font(Runtime&) {}
bool create_kanji_window(Runtime& rt) { return create_kanji_window_bitmap(rt); }
void release_text(Runtime&) {}

}  // namespace nuvra
