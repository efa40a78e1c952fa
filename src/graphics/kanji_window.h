// The kanji window: the 1-bit canvas on which text rendering draws glyphs
// (see KanjiWindow in graphics_state.h).
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// Replaces the kanji window by a new, all-black one of width (rounded up to
// a multiple of 32) x height pixels. False when it cannot be made (a size
// not above 0, or larger than the runtime makes bitmaps).
bool create_kanji_bitmap(Runtime& rt, int32_t width, int32_t height);
// From configuration entries 10 x 11, as at start-up.
bool create_kanji_window_bitmap(Runtime& rt);
void release_kanji_window(Runtime& rt);

}  // namespace nuvra
