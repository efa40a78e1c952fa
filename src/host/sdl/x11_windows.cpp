/*
 * Talks to the X server directly about SDL windows; each call returns false, sending nothing, when
 * a native X11 handle can't be had.
 */
#include "host/sdl/x11_windows.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace nuvra::host::sdl {
namespace {

bool x11_of(SDL_Window* w, Display*& display, Window& xw) {
  if (!w) return false;
  SDL_SysWMinfo info;
  // SDL reads this version to know the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xw = info.info.x11.window;
  return display != nullptr;
}

}  // namespace

bool x11_make_owned(SDL_Window* sub, SDL_Window* owner) {
  Display* d = nullptr;
  Window sw = 0, ow = 0;
  if (!x11_of(sub, d, sw) || !x11_of(owner, d, ow)) return false;
  XSetTransientForHint(d, sw, ow);
  // Starts from the hints already set, so that only the input hint changes.
  XWMHints* hints = XGetWMHints(d, sw);
  if (!hints) hints = XAllocWMHints();
  if (hints) {
    hints->flags |= InputHint;
    hints->input = False;
    XSetWMHints(d, sw, hints);
    XFree(hints);
  }
  XFlush(d);
  return true;
}

bool x11_move(SDL_Window* window, int x, int y) {
  Display* d = nullptr;
  Window w = 0;
  if (!x11_of(window, d, w)) return false;
  XMoveWindow(d, w, x, y);
  XFlush(d);
  return true;
}

bool x11_raise(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  if (!x11_of(window, d, w)) return false;
  XRaiseWindow(d, w);
  // Xlib buffers requests; unflushed, the raise could wait. True means sent, not carried out.
  XFlush(d);
  return true;
}

}  // namespace nuvra::host::sdl
