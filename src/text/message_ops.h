// The opcodes of messages, the text area, fonts and the mes lib family.
#pragma once
#include "host/host.h"

#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

int op_mes(Runtime& rt);
int op_set_mes_area(Runtime& rt);
int op_set_mes_margin(Runtime& rt);
int op_set_mes_tab(Runtime& rt);
int op_set_mes_indent(Runtime& rt);
int op_mes_reset(Runtime& rt);
int op_mes_cls(Runtime& rt);
int op_mes_reset_cls(Runtime& rt);
int op_mes_wait(Runtime& rt);
int op_mes_nowait_on(Runtime& rt);
int op_mes_nowait_off(Runtime& rt);
int op_set_mes_clear_mode(Runtime& rt);
int op_set_mes_clear_color(Runtime& rt);
int op_set_mes_clear_copy(Runtime& rt);
int op_load_gaiji(Runtime& rt);
int op_mes_home(Runtime& rt);
int op_mes_home_cls(Runtime& rt);
int op_set_font(Runtime& rt);
int op_set_vertical(Runtime& rt);
int op_get_vertical(Runtime& rt);
int op_move_mes_area(Runtime& rt);

// mes lib (0x0e7) members, called after the sub-code byte.
int op_mes_direct(Runtime& rt);
int op_set_smooth(Runtime& rt);
int op_get_smooth(Runtime& rt);
int op_create_draw_font(Runtime& rt);
int op_draw_text(Runtime& rt);
int op_draw_text_offscreen(Runtime& rt);
int op_wait_input(Runtime& rt);
int op_wait_media_input(Runtime& rt);
int op_set_font_face(Runtime& rt);
int op_enum_fonts(Runtime& rt);
int op_find_font(Runtime& rt);
int op_get_font_name(Runtime& rt);
int op_set_font_name(Runtime& rt);
int op_set_font_face_name(Runtime& rt);

// Draws text with the drawing font into a window at (x, y): transparent
// background, colour 0x00BBGGRR (the nearest entry of the window's colour
// table in an 8-bit window). With `show` a window shown in its own window
// gets the text's rectangle on screen. Returns the text's extent.
host::TextExtent draw_text(Runtime& rt, int32_t window, int32_t x, int32_t y, uint32_t colour, std::string_view text,
                           bool show);

}  // namespace nuvra
