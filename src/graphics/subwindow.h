// The window procedure of the shown graphic windows (class "NUVRA_SubWin"):
// painting, hit testing with the drag bands, dragging, activation and the
// palette messages. Each function serves one message of the host window
// `id`; a window that names no graphic window is left to default handling.
//
// Pointer positions are client coordinates of the host window at the
// display scale; the procedure turns them into the window's logical
// coordinates. Buttons are the asynchronous state sampled by the caller.
#pragma once
#include "host/host.h"

#include <cstdint>

namespace nuvra {

struct Runtime;

enum class HitResult {
  kDefault,  // let the system decide
  kClient,   // the client area: the runtime handles the pointer itself
  kCaption,  // the system drags the window
};

struct ButtonState {
  bool primary = false, secondary = false, middle = false;
};

// The graphic window shown in host window id (found by its data word), or -1.
int32_t subwindow_number(Runtime& rt, host::WindowId id);

// destroy: the record forgets its host window.
void subwindow_destroyed(Runtime& rt, host::WindowId id);
// move: a drag that went further than the drag tolerance from where the
// press found the window is no click.
void subwindow_moved(Runtime& rt, host::WindowId id, int32_t outer_left, int32_t outer_top);
// activate: activation goes back to the main window unless the window is
// being dragged. Returns true when handled.
bool subwindow_activated(Runtime& rt, host::WindowId id, bool active);
// paint: the whole picture again.
void subwindow_paint(Runtime& rt, host::WindowId id);
// window-position changing: true when the stacking order must be kept.
bool subwindow_keep_stacking(Runtime& rt, host::WindowId id);
// hit test: presses and releases are delivered here; the result decides
// whether the system drags the window.
HitResult subwindow_hit_test(Runtime& rt, host::WindowId id, int32_t client_x, int32_t client_y,
                             ButtonState buttons);
// non-client and client mouse moves.
void subwindow_nc_mouse_move(Runtime& rt, host::WindowId id, int32_t client_x, int32_t client_y);
void subwindow_mouse_move(Runtime& rt, host::WindowId id, int32_t client_x, int32_t client_y,
                          bool primary_down);
// system key down: the focus goes to the main window, to which the caller
// then sends the same key.
void subwindow_system_key(Runtime& rt);
// query new palette / palette changed; query returns the message result.
int subwindow_query_new_palette(Runtime& rt, host::WindowId id);
void subwindow_palette_changed(Runtime& rt, host::WindowId id);

}  // namespace nuvra
