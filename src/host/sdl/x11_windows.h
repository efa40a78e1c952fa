// What SDL leaves out for sub-windows shown in windows of their own on
// X11: ownership, moves that do not wait, raising without activation.
// Each call does nothing and returns false where the windows are not X11
// windows.
#pragma once
#include <SDL.h>

namespace nuvra::host::sdl {

// Makes `sub` a window of `owner`'s: the window manager keeps it above its
// owner (a transient window), and never gives it the keyboard focus, which
// belongs to the owner as a sub-window's activation goes back to the main
// window.
bool x11_make_owned(SDL_Window* sub, SDL_Window* owner);
// Moves a window to a screen position without waiting for the window
// manager to answer.
bool x11_move(SDL_Window* window, int x, int y);
// Puts a window on top of the stack without activating it.
bool x11_raise(SDL_Window* window);

}  // namespace nuvra::host::sdl
