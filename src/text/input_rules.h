// The rules by which keys and mouse buttons end the waits of messages: the
// click wait, typing, the idle and media waits, and the keys of a running
// choice menu; the click keys, the developer keys, and the small opcodes
// around them.
//
// The entry points that the main window calls (keyboard_key_pressed,
// keyboard_key_released, set_last_wait_input, click_rules_allow_button) are
// declared with the other input hooks in shell/subsystem_hooks.h and
// defined in input_rules.cpp.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// A click wait ends with this input (1, 2, 4: a button; else a virtual-key
// code): it is recorded, the wait is taken off, the wait indicator ends
// and a full page starts a new one.
void end_click_wait(Runtime& rt, int input);

// Whether a key press ends a click wait: Enter and Space always do, the
// keypad keys 0, 2, 4, 8 and 6 also through the click keys of Escape,
// Down, Left, Up and Right, every other key through its own click key.
bool click_key_ends_wait(const Runtime& rt, int vk);

int op_continuous_off(Runtime& rt);
int op_continuous_on(Runtime& rt);
int op_get_escape_click(Runtime& rt);
int op_set_escape_click(Runtime& rt);
int op_click_on_press_on(Runtime& rt);
int op_click_on_press_off(Runtime& rt);
int op_flush_input(Runtime& rt);
int op_get_wait_input(Runtime& rt);
int op_set_click_key(Runtime& rt);
int op_get_choice_input(Runtime& rt);

}  // namespace nuvra
