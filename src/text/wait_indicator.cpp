/*
 * Keeps one click-wait indicator in rt.text.indicator and acts on it when a wait starts and ends.
 * The op_set opcodes choose its kind and fill in the fields that kind uses; wait_indicator_start
 * and wait_indicator_end only read them. A kind of -1 makes both return at once.
 */
#include "text/wait_indicator.h"

#include "graphics/pixel_ops.h"
#include "runtime.h"
#include "vm/operands.h"

namespace nuvra {

void start_indicator_animation(Runtime&, int32_t) {}
void stop_indicator_animation(Runtime&, int32_t) {}
void stop_and_rewind_all_animations(Runtime&) {}

void wait_indicator_start(Runtime& rt) {
  const WaitIndicator& w = rt.text.indicator;
  if (w.kind == -1) return;
  // The end of an earlier wait of kind 3 may have started this animation, so it is stopped before
  // the indicator's own begins.
  if (w.next_animation != -1) stop_indicator_animation(rt, w.next_animation);
  start_indicator_animation(rt, w.animation);
}

void wait_indicator_end(Runtime& rt) {
  const WaitIndicator& w = rt.text.indicator;
  if (w.kind == -1) return;
  // The animation stops before the fill or copy, so that it cannot draw over the result.
  stop_indicator_animation(rt, w.animation);
  switch (w.kind) {
    case 1: fill_rect(rt, 0, w.fill_colour, false, w.dest_window, w.dest_x, w.dest_y, w.width, w.height, true); break;
    case 2:
      copy_rect(rt, 0, -1, false, w.source_window, w.source_x, w.source_y, w.width, w.height, w.dest_window,
                w.dest_x, w.dest_y, true);
      break;
    case 3:
      if (w.next_animation != -1) start_indicator_animation(rt, w.next_animation);
      break;
    default: break;
  }
}

int op_set_wait_anime(Runtime& rt) {
  skip_header(rt.vm);
  const int32_t a = read_value(rt.vm);
  rt.text.indicator.kind = 0;
  rt.text.indicator.animation = a;
  return 0;
}

int op_set_wait_anime_fill(Runtime& rt) {
  // The operands run animation, colour, position, size; the order of the reads must match.
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_value(vm), colour = read_value(vm), x = read_value(vm), y = read_value(vm);
  const int32_t w = read_value(vm), h = read_value(vm);
  WaitIndicator& i = rt.text.indicator;
  i.kind = 1;
  i.animation = a;
  i.fill_colour = colour;
  i.dest_x = x, i.dest_y = y, i.width = w, i.height = h;
  return 0;
}

int op_set_wait_anime_copy(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_value(vm), src = read_value(vm), sx = read_value(vm), sy = read_value(vm);
  const int32_t w = read_value(vm), h = read_value(vm);
  // The size comes before the destination in the operands, so these reads cannot be regrouped.
  const int32_t dst = read_value(vm), dx = read_value(vm), dy = read_value(vm);
  WaitIndicator& i = rt.text.indicator;
  i.kind = 2;
  i.animation = a;
  i.source_window = src, i.source_x = sx, i.source_y = sy;
  i.width = w, i.height = h;
  i.dest_window = dst, i.dest_x = dx, i.dest_y = dy;
  return 0;
}

int op_set_wait_anime_next(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_value(vm), next = read_value(vm);
  WaitIndicator& i = rt.text.indicator;
  i.kind = 3;
  i.animation = a;
  i.next_animation = next;
  return 0;
}

int op_reset_wait_anime(Runtime& rt) {
  skip_header(rt.vm);
  rt.text.indicator.kind = -1;
  // The setters of the other kinds leave next_animation alone, so it is cleared here; otherwise
  // wait_indicator_start would go on stopping an old one.
  rt.text.indicator.next_animation = -1;
  stop_and_rewind_all_animations(rt);
  return 0;
}

}  // namespace nuvra
