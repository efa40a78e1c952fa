// Mouse and keyboard input of the main window: button sampling in the hit
// test, delivery in logical coordinates with the button owners, the mouse
// hot spots, keys, the wheel mapping and activation.
#pragma once
#include "host/host.h"

#include <cstdint>

namespace nuvra {

struct Runtime;

// Delivery to the input subsystems: graphic window w (0 for the main
// window) and logical coordinates. Nothing is delivered in wait modes 13
// and 14.
void left_pressed(Runtime& rt, int32_t w, int32_t x, int32_t y);
void left_released(Runtime& rt, int32_t w, int32_t x, int32_t y);
void right_pressed(Runtime& rt, int32_t w, int32_t x, int32_t y);
void right_released(Runtime& rt, int32_t w, int32_t x, int32_t y);
void middle_pressed(Runtime& rt, int32_t w, int32_t x, int32_t y);
void middle_released(Runtime& rt, int32_t w, int32_t x, int32_t y);
void mouse_moved(Runtime& rt, int32_t w, int32_t x, int32_t y);

// The hot spots' share of the input: true when a hot spot took it.
bool hotspots_moved(Runtime& rt, int32_t w, int32_t x, int32_t y);
bool hotspots_pressed(Runtime& rt, int32_t w, int32_t x, int32_t y);
bool hotspots_released(Runtime& rt, int32_t w, int32_t x, int32_t y);

// The main window's client size: the one its last size message saw, or
// window 0's scaled size before any.
host::Rect main_client_size(const Runtime& rt);

// The main window's hit test with the pointer at a client position: the
// buttons are sampled from the asynchronous key state and their presses and
// releases delivered.
void main_window_hit_test(Runtime& rt, int32_t client_x, int32_t client_y);
// A mouse-move message of the main window's client area.
void main_window_mouse_move(Runtime& rt, int32_t client_x, int32_t client_y);
// A key-down or key-up message of the main window.
void main_window_key(Runtime& rt, int vk, uint32_t key_data, bool down);
// A wheel turn (positive: away from the user).
void main_window_wheel(Runtime& rt, int32_t delta);
// The activate-application message.
void main_window_activate(Runtime& rt, bool active);

// Discards pending button and key messages of the main window.
void flush_input(Runtime& rt);
// The input part of the runtime reset.
void reset_input_state(Runtime& rt);

// Handlers.
int op_set_drag_tolerance(Runtime& rt);
int op_set_hotspot(Runtime& rt);
int op_remove_hotspot(Runtime& rt);
int op_clear_hotspots(Runtime& rt);

}  // namespace nuvra
