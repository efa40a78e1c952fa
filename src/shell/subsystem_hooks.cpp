/*
 * Fixed answers that ignore the Runtime: the three stopped queries say true, so a caller sees the
 * medium as already at rest, the copy step reports 0 for finished, and the display restore reports
 * 0 for done.
 */
#include "shell/subsystem_hooks.h"

namespace nuvra {

// Message input and choices: text/input_rules.cpp and text/choice.cpp.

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
