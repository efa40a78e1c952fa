// Entry points of subsystems that have not landed yet, called by the
// scheduler and the main window. Each is a no-op here (or answers "nothing
// is running"); when its owner lands, the owner's definition replaces the
// one in subsystem_hooks.cpp.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// --- Message window ----------------------------------------------------------
// One tick of typing (wait mode 5): 0 the text has ended, 2 a click wait
// begins, 3 a timed wait begins (the scheduler's deadline holds its delay),
// anything else: typing goes on.
int message_tick(Runtime& rt);
void wait_indicator_start(Runtime& rt);
void wait_indicator_end(Runtime& rt);
bool message_no_wait(Runtime& rt);  // the message no-wait flag
bool message_page_full(Runtime& rt);
void message_new_page(Runtime& rt);
void message_guard_refresh(Runtime& rt);
void message_click(Runtime& rt);  // a left click while typing

// --- Message input and choices ----------------------------------------------
void set_last_wait_input(Runtime& rt, int input);
// Whether the click rules let this button (2 right, 4 middle) end a click wait.
bool click_rules_allow_button(Runtime& rt, int button);
void keyboard_key_pressed(Runtime& rt, int window, int vk, uint32_t key_data);
void keyboard_key_released(Runtime& rt, int window, int vk, uint32_t key_data);
void choice_left_pressed(Runtime& rt, int window, int32_t x, int32_t y);
void choice_left_released(Runtime& rt, int window, int32_t x, int32_t y);
void choice_right_released(Runtime& rt, int window, int32_t x, int32_t y);
void choice_middle_released(Runtime& rt, int window, int32_t x, int32_t y);
void choice_pointer_moved(Runtime& rt, int window, int32_t x, int32_t y);

// --- Media -------------------------------------------------------------------
bool media_player_stopped(Runtime& rt);
bool midi_cd_stopped(Runtime& rt);
bool movie_stopped(Runtime& rt);
void pause_sound(Runtime& rt);
void resume_sound(Runtime& rt);

// --- File copy with a progress meter ----------------------------------------
// One step: 1 finished by the user, 0 finished, anything else: going on.
int metered_copy_step(Runtime& rt);
bool metered_copy_cancelled(Runtime& rt);
void set_metered_copy_result(Runtime& rt, int32_t value);

// --- Tick work of the animated subsystems -----------------------------------
void volume_tick(Runtime& rt);
void transition_step(Runtime& rt);
void animation_tick(Runtime& rt);

// --- Copies -------------------------------------------------------------------
// A plain copy (no transparency, screen updated) between graphic windows.
void copy_rect_plain(Runtime& rt, int src, int32_t sx, int32_t sy, int32_t w, int32_t h, int dst,
                     int32_t dx, int32_t dy);

// --- Display modes ------------------------------------------------------------
// Back to the desktop's display mode: 0 done (or nothing to do), -1 failed.
int restore_display_setting(Runtime& rt);

}  // namespace nuvra
