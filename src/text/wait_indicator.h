// The click-wait indicator: an animation shown while a message waits for a
// click, and what is drawn when the wait ends.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// The indicator animation from its first frame (when an indicator is set);
// a following animation that is running is stopped first.
void wait_indicator_start(Runtime& rt);
// The indicator animation stopped, then the fill, copy or next animation
// of its kind (when an indicator is set).
void wait_indicator_end(Runtime& rt);

// The animation slots are not part of the runtime yet: until they are,
// starting, stopping and rewinding an animation does nothing.
void start_indicator_animation(Runtime& rt, int32_t animation);
void stop_indicator_animation(Runtime& rt, int32_t animation);
void stop_and_rewind_all_animations(Runtime& rt);

int op_set_wait_anime(Runtime& rt);
int op_set_wait_anime_fill(Runtime& rt);
int op_set_wait_anime_copy(Runtime& rt);
int op_set_wait_anime_next(Runtime& rt);
int op_reset_wait_anime(Runtime& rt);

}  // namespace nuvra
