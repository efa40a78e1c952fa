// Choice texts: measured and drawn as one run each, with the colours and
// decoration of system variables 1017..1022.
#pragma once
#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

struct TextSize {
  int32_t w = 0, h = 0;
};

// Whether texts are written vertically (the message code's switch).
bool choice_vertical_writing(Runtime& rt);

// The size a text takes as a choice: its extent in the message font plus
// the cell spacing of variables 1021 and 1022 and the growth of the
// decoration (variable 1020), per character where the writing direction
// puts them.
TextSize measure_string(Runtime& rt, std::string_view text);

// Draws the text as one run at (x, y) of the window with background, shadow
// and text colours by the decoration; a window shown in its own window gets
// the drawn cell on screen.
void draw_string(Runtime& rt, int32_t window, std::string_view text, int32_t x, int32_t y);

}  // namespace nuvra
