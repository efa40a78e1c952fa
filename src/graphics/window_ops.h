// Script opcodes on graphic windows.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;
struct GraphicWindow;

int op_create_window(Runtime& rt);             // 0x002
int op_destroy_window(Runtime& rt);            // 0x003
int op_get_window_rect(Runtime& rt);           // 0x018
int op_window_exists(Runtime& rt);             // 0x034
int op_swap_window_bitmap(Runtime& rt);        // 0x097
int op_update_window_rect(Runtime& rt);        // 0x098
int op_set_drag_area(Runtime& rt);             // 0x099
int op_get_window_info(Runtime& rt);           // 0x09d
int op_set_window_info(Runtime& rt);           // 0x09e
int op_create_window_zorder(Runtime& rt);      // 0x0a0
int op_set_window_color(Runtime& rt);          // 0x0a4
int op_get_window_color(Runtime& rt);          // 0x0a5
int op_change_window(Runtime& rt);             // 0x0b1
int op_set_work_window_color(Runtime& rt);     // 0x0c9

// A record field by the selector of 0x09d / 0x09e. Reading an unknown
// selector gives false; writing stores only what keeps the record inside
// its bitmap (size fields), never the handles (35..37).
bool get_window_field(const GraphicWindow& w, int32_t selector, int32_t& value);
bool set_window_field(GraphicWindow& w, int32_t selector, int32_t value);

}  // namespace nuvra
