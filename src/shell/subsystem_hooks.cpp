#include "shell/subsystem_hooks.h"

namespace nuvra {

void set_last_wait_input(Runtime&, int) {}
bool click_rules_allow_button(Runtime&, int) { return false; }
void keyboard_key_pressed(Runtime&, int, int, uint32_t) {}
void keyboard_key_released(Runtime&, int, int, uint32_t) {}
void choice_left_pressed(Runtime&, int, int32_t, int32_t) {}
void choice_left_released(Runtime&, int, int32_t, int32_t) {}
void choice_right_released(Runtime&, int, int32_t, int32_t) {}
void choice_middle_released(Runtime&, int, int32_t, int32_t) {}
void choice_pointer_moved(Runtime&, int, int32_t, int32_t) {}

bool media_player_stopped(Runtime&) { return true; }
bool midi_cd_stopped(Runtime&) { return true; }
bool movie_stopped(Runtime&) { return true; }
void pause_sound(Runtime&) {}
void resume_sound(Runtime&) {}

int metered_copy_step(Runtime&) { return 0; }
bool metered_copy_cancelled(Runtime&) { return false; }
void set_metered_copy_result(Runtime&, int32_t) {}

void volume_tick(Runtime&) {}
void transition_step(Runtime&) {}
void animation_tick(Runtime&) {}

void copy_rect_plain(Runtime&, int, int32_t, int32_t, int32_t, int32_t, int, int32_t, int32_t) {}

int restore_display_setting(Runtime&) { return 0; }

}  // namespace nuvra
