// What drawing-list choice items take from the icon library: the words of
// its buffer (hit rectangles) and its list drawer.
//
// The icon library is not part of this code base yet. Until it is, its
// buffer holds no words, so a drawing-list item has no hit area, and
// running a drawing list draws nothing.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// Word `index` of the icon buffer; false when the buffer has no such word.
bool choice_icon_word(Runtime& rt, int32_t index, int32_t& out);
// Runs the drawing list that begins at `index` of the icon buffer.
void choice_run_draw_list(Runtime& rt, int32_t index);

}  // namespace nuvra
