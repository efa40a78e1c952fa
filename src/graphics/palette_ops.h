// Script opcodes on the palette.
#pragma once

namespace nuvra {

struct Runtime;

int op_palette_apply(Runtime& rt);        // 0x100
int op_set_palette_rgb(Runtime& rt);      // 0x101
int op_set_palette_color(Runtime& rt);    // 0x102
int op_set_palette_level(Runtime& rt);    // 0x103
int op_wait_palette_fade(Runtime& rt);    // 0x110
int op_put_palette_rgb(Runtime& rt);      // 0x111
int op_put_palette_color(Runtime& rt);    // 0x112
int op_get_palette_rgb(Runtime& rt);      // 0x113
int op_get_palette_color(Runtime& rt);    // 0x114
int op_set_palette_flag(Runtime& rt);     // 0x115
int op_get_palette_flag(Runtime& rt);     // 0x116
int op_set_palette_colors(Runtime& rt);   // 0x117
int op_put_palette_colors(Runtime& rt);   // 0x118
int op_get_palette_colors(Runtime& rt);   // 0x119

}  // namespace nuvra
