#include "graphics/windows.h"

#include "runtime.h"

namespace nuvra {

void reset_graphic_windows(Runtime& rt) {
  for (auto& w : rt.gfx.windows) w = GraphicWindow{};
  rt.gfx.scale_x = rt.gfx.scale_y = 100;
}

bool create_palette(Runtime&) { return true; }
bool create_screen_window(Runtime&) { return true; }
bool create_work_windows(Runtime&) { return true; }
void measure_menu_height(Runtime&) {}

void release_graphics(Runtime& rt) {
  for (auto& w : rt.gfx.windows) std::vector<uint8_t>().swap(w.pixels);
}

}  // namespace nuvra
