// Creating, placing and destroying graphic windows; the palette.
#pragma once

namespace nuvra {

struct Runtime;

// Empties all 261 records (no window, no bitmap).
void reset_graphic_windows(Runtime& rt);
bool create_palette(Runtime& rt);
// Window 0: the game screen, an 8-bit window shown in the main window.
bool create_screen_window(Runtime& rt);
// Windows 256 to 258 at the work-window depth.
bool create_work_windows(Runtime& rt);
void measure_menu_height(Runtime& rt);
// Deletes every window's bitmap and the palette.
void release_graphics(Runtime& rt);

}  // namespace nuvra
