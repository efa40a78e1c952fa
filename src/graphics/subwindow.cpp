/*
 * Turns host events on graphic windows into mouse handler calls, window dragging and activation of
 * the main window. Each event's host id is first resolved to a window number, and ids that match
 * no record are ignored. The hit test does the button work: it compares the current button state
 * with the owner stored per button in the shared pointer state, and so detects presses and
 * releases. The move events report positions and end a drag.
 */
#include "graphics/subwindow.h"

#include "graphics/palette.h"
#include "graphics/windows.h"
#include "runtime.h"

#include <cstdlib>

namespace nuvra {
namespace {

void deliver(Runtime& rt, MouseHandler h, int32_t n, int32_t x, int32_t y) {
  if (h) h(rt, n, x, y);
}

// Client pixels to unscaled coordinates, the scale being a percentage that must not be 0: at 150,
// client x 300 becomes 200. The product is 64-bit so that it cannot overflow.
int32_t logical_x(const Runtime& rt, int32_t x) { return int32_t(int64_t(x) * 100 / rt.gfx.scale_x); }
int32_t logical_y(const Runtime& rt, int32_t y) { return int32_t(int64_t(y) * 100 / rt.gfx.scale_y); }

}  // namespace

// The number stored with the host window counts only if that record still names the same id;
// otherwise the result is -1.
int32_t subwindow_number(Runtime& rt, host::WindowId id) {
  if (id == 0) return -1;
  const int32_t n = rt.host.window_data(id);
  const GraphicWindow* w = graphic_window(rt, n);
  return w && w->window == id ? n : -1;
}

// With the record's id cleared, later lookups of the destroyed window give -1.
void subwindow_destroyed(Runtime& rt, host::WindowId id) {
  if (GraphicWindow* w = graphic_window(rt, subwindow_number(rt, id))) w->window = 0;
}

// Drops the left press once a window without drag bands has moved beyond the tolerance, so that a
// release finding no owner calls no handler. With a tolerance of 4 and a press at left 100, 104
// keeps the press and 105 drops it.
void subwindow_moved(Runtime& rt, host::WindowId id, int32_t outer_left, int32_t outer_top) {
  const GraphicWindow* w = graphic_window(rt, subwindow_number(rt, id));
  PointerState& p = rt.gfx.pointer;
  if (!w || w->drag_left != -1 || p.owner[kLeftButton] == 0) return;
  if (std::llabs(int64_t(outer_left) - p.press_position.left) > p.drag_tolerance_x ||
      std::llabs(int64_t(outer_top) - p.press_position.top) > p.drag_tolerance_y)
    p.owner[kLeftButton] = 0;
}

// Activation is handed on to the main window, except during a drag, when subwindow_mouse_move does
// it at the end.
bool subwindow_activated(Runtime& rt, host::WindowId id, bool active) {
  if (subwindow_number(rt, id) < 0) return false;
  if (active && !rt.gfx.pointer.dragging) rt.host.activate_window(rt.shell.main_window);
  return true;
}

void subwindow_paint(Runtime& rt, host::WindowId id) {
  const int32_t n = subwindow_number(rt, id);
  if (n >= 0) paint_window(rt, n);
}

bool subwindow_keep_stacking(Runtime& rt, host::WindowId id) {
  const GraphicWindow* w = graphic_window(rt, subwindow_number(rt, id));
  return w && !rt.gfx.restacking && rt.gfx.pointer.activation_counter == 0 && w->zorder != 0;
}

HitResult subwindow_hit_test(Runtime& rt, host::WindowId id, int32_t client_x, int32_t client_y,
                             ButtonState buttons) {
  const int32_t n = subwindow_number(rt, id);
  GraphicWindow* w = graphic_window(rt, n);
  PointerState& p = rt.gfx.pointer;
  if (!w || !p.application_active) return HitResult::kDefault;
  const int32_t x = logical_x(rt, client_x), y = logical_y(rt, client_y);
  const int64_t self = int64_t(id);
  const MouseDelivery& d = p.deliver;

  if (buttons.primary && p.owner[kLeftButton] == 0) {
    if (w->drag_left != -1) {
      int32_t left = w->drag_left, right = w->drag_right, top = w->drag_top, bottom = w->drag_bottom;
      // Bands that together exceed half the window shrink to a quarter each: at width 200, 60 + 50
      // > 100 makes both 50, leaving x 50..150 outside the side bands.
      if (int64_t(left) + right > w->width / 2) left = right = w->width / 4;
      if (int64_t(top) + bottom > w->height / 2) top = bottom = w->height / 4;
      const bool in_band = x < left || x > w->width - right || y < top || y > w->height - bottom;
      // Returns before an owner is recorded, so a press that starts a band drag calls no press
      // handler.
      if (in_band && w->movable) {
        p.dragging = true;
        restack_windows(rt);
        return HitResult::kCaption;
      }
    }
    // The owner is set before the handler runs and stays set while the button is held, so repeated
    // hit tests deliver one press.
    p.owner[kLeftButton] = self;
    deliver(rt, d.left_pressed, n, x, y);
    p.press_position = rt.host.window_rect(id);
  } else if (!buttons.primary) {
    // Only the window that took the press gets the release, but the left owner is cleared
    // whichever window sees the button up; the right and middle owners are cleared only by their
    // own window.
    if (p.owner[kLeftButton] == self) deliver(rt, d.left_released, n, x, y);
    p.owner[kLeftButton] = 0;
  }

  if (buttons.secondary && p.owner[kRightButton] == 0) {
    p.owner[kRightButton] = self;
    deliver(rt, d.right_pressed, n, x, y);
    p.press_position = rt.host.window_rect(id);
  } else if (!buttons.secondary && p.owner[kRightButton] == self) {
    deliver(rt, d.right_released, n, x, y);
    p.owner[kRightButton] = 0;
  }

  if (buttons.middle && p.owner[kMiddleButton] == 0) {
    p.owner[kMiddleButton] = self;
    deliver(rt, d.middle_pressed, n, x, y);
    p.press_position = rt.host.window_rect(id);
  } else if (!buttons.middle && p.owner[kMiddleButton] == self) {
    deliver(rt, d.middle_released, n, x, y);
    p.owner[kMiddleButton] = 0;
  }

  // A window without drag bands drags from anywhere.
  if (w->drag_left == -1 && w->movable) {
    // This comes after the button handling, so such a window still gets its press and release
    // calls although it reports a caption.
    p.dragging = true;
    restack_windows(rt);
    return HitResult::kCaption;
  }
  return HitResult::kClient;
}

void subwindow_nc_mouse_move(Runtime& rt, host::WindowId id, int32_t client_x, int32_t client_y) {
  const int32_t n = subwindow_number(rt, id);
  const GraphicWindow* w = graphic_window(rt, n);
  PointerState& p = rt.gfx.pointer;
  if (!w || !p.application_active || w->drag_left != -1) return;
  deliver(rt, p.deliver.moved, n, logical_x(rt, client_x), logical_y(rt, client_y));
  // With no owner left, the next hit test that finds the button down counts as a new press.
  p.owner[kLeftButton] = 0;
}

void subwindow_mouse_move(Runtime& rt, host::WindowId id, int32_t client_x, int32_t client_y,
                          bool primary_down) {
  const int32_t n = subwindow_number(rt, id);
  PointerState& p = rt.gfx.pointer;
  if (n < 0 || !p.application_active) return;
  // A move with the primary button up ends the drag.
  if (p.dragging && !primary_down) {
    rt.host.activate_window(rt.shell.main_window);
    p.dragging = false;
  }
  deliver(rt, p.deliver.moved, n, logical_x(rt, client_x), logical_y(rt, client_y));
}

void subwindow_system_key(Runtime& rt) { rt.host.activate_window(rt.shell.main_window); }

int subwindow_query_new_palette(Runtime& rt, host::WindowId id) {
  const int32_t n = subwindow_number(rt, id);
  return n >= 0 ? query_new_palette(rt, n) : 0;
}

void subwindow_palette_changed(Runtime& rt, host::WindowId id) {
  if (subwindow_number(rt, id) >= 0) palette_changed(rt);
}

}  // namespace nuvra
