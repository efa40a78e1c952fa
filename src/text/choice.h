// Choice menus: the choice list, Select (building and drawing a menu of
// text, picture and drawing-list items) and choosing with the mouse and the
// keyboard while the menu waits.
//
// The mouse entry points (choice_left_pressed, choice_left_released,
// choice_right_released, choice_middle_released, choice_pointer_moved) are
// declared with the other input hooks in shell/subsystem_hooks.h and
// defined in choice.cpp.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// The virtual-key code of a key kind of _set_choice_key, _clear_choice_key
// and _set_click_key, or -1 for a value that names no key.
int key_kind_code(int32_t kind);

// A key pressed or released while a menu waits. The press returns true
// when it ended the menu.
bool choice_key_pressed(Runtime& rt, int vk);
void choice_key_released(Runtime& rt, int vk);

// Builds and draws the menu as Select does with flags bit 0 (the other
// flag bits as Select takes them). 0 when a choice image could not be made.
int build_menu(Runtime& rt, int32_t variable, int32_t flags, int32_t window, int32_t x, int32_t y, int32_t w,
               int32_t h);

// Whether item i contains the point of the target window (the menu's
// origin applied to everything but drawing-list items).
bool choice_item_hit(Runtime& rt, int32_t i, int32_t x, int32_t y);

// The runtime reset's share of the choice and input state.
void reset_choice_state(Runtime& rt);

int op_clear_choices(Runtime& rt);
int op_add_choice(Runtime& rt);
int op_Select(Runtime& rt);
int op_measure_choices(Runtime& rt);
int op_add_choice_image(Runtime& rt);
int op_set_choice_cancel(Runtime& rt);
int op_clear_choice_cancel(Runtime& rt);
int op_set_choice_links(Runtime& rt);
int op_set_choice_accept(Runtime& rt);
int op_clear_choice_accept(Runtime& rt);
int op_set_choice_key(Runtime& rt);
int op_clear_choice_key(Runtime& rt);
int op_get_choice_value(Runtime& rt);
int op_set_choice_warp(Runtime& rt);

}  // namespace nuvra
