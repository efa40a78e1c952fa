#include "text/fonts.h"

#include "runtime.h"

namespace nuvra {

void create_default_font(Runtime&) {}
bool create_kanji_window(Runtime&) { return true; }
void release_text(Runtime&) {}

}  // namespace nuvra
