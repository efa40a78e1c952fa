// SDL keys as Windows virtual-key codes.
#pragma once
#include <SDL.h>

namespace nuvra::host::sdl {

// The virtual-key code of a key, 0 for keys the games cannot see.
int virtual_key(const SDL_Keysym& key);

}  // namespace nuvra::host::sdl
