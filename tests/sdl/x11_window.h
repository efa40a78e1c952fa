// The SDL host's window seen from the X server: its pixels read back, its
// size changed and pointer input sent to it, as a window manager and a
// player would. Xlib stays inside x11_window.cpp (its macros clash with C++
// names).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvra::test::x11 {

// The shown SDL window of the process (the host's main window); nullptr
// when there is none.
SDL_Window* shown_window();

// Pixels of 0x00RRGGBB, rows packed, top row first.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The whole window as the X server shows it. False, with the reason in
// error, when the window cannot be read.
bool read_window(SDL_Window* window, Picture& out, std::string& error);

// Resizes the window to this size, as a window manager does when the player
// drags its border; the window sees it as a configure event.
bool resize_window(SDL_Window* window, int32_t width, int32_t height, std::string& error);

// The pointer to (x, y) of the window, and button 1 (left), 2 (middle) or
// 3 (right) down or up there, through the XTest extension: the server
// delivers them as if a mouse had made them.
bool move_pointer(SDL_Window* window, int32_t x, int32_t y, std::string& error);
bool send_button(SDL_Window* window, int button, bool down, std::string& error);

}  // namespace nuvra::test::x11
