// Graphic windows: the 261 numbered drawing surfaces.
#pragma once
#include <array>
#include <cstdint>

namespace nuvra {

constexpr int kGraphicWindows = 261;

struct GraphicWindow {
  int32_t width = 0;
  int32_t height = 0;
  int32_t scaled_width = 0;
  int32_t scaled_height = 0;
  int32_t type = 0;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint32_t window = 0;  // the host window showing it, 0 for none
};

struct Graphics {
  std::array<GraphicWindow, kGraphicWindows> windows{};
  int32_t scale_x = 100;  // display scale in percent
  int32_t scale_y = 100;
};

}  // namespace nuvra
