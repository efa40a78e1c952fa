// Loading images into graphic windows and saving window regions as BMP
// files: the load opcodes, member 35 of the 0x0d1 family and `save grph`.
//
// Placement rules of this runtime: every loader clips what it writes to the
// destination window (a picture partly outside writes only the part
// inside); a window that does not exist, lies outside 0..260 or has the
// wrong depth for the loader receives nothing, while the rest of the load
// (palette, results) still happens. Damaged or oversized files fail the
// load with "<name> が壊れています".
#pragma once
#include "graphics/plugins.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// Position and size of the last load: the position actually used and the
// image's full size.
struct LastLoad {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ImageLoadState {
  LastLoad loadgrph;
  LastLoad packed24;
  // The private colour table of member 35 as blue, green, red, 0; entries a
  // file does not hold keep what earlier loads left.
  std::array<std::array<uint8_t, 4>, 256> packed24_palette{};
  PluginTable plugins;
};

// Where a packed image's or 8-bit bitmap's palette goes.
enum class PaletteTarget {
  kNone,
  kVariablesByEntry,      // entry e into variable v + e
  kVariablesByFileEntry,  // file entry k into variable v + k
  kBase,                  // BasePalette, then the shown palette is recomputed
  kBaseApply,             // the same, then the palette is applied to the windows
};
// The palette mode operand of 0x004 (offset_form false) or of 0x096 and
// 0x005 (offset_form true).
PaletteTarget palette_target(int32_t mode, bool offset_form);

struct LoadRequest {
  int32_t window = 0;
  int32_t transparent = -1;
  int32_t position_mode = 0;
  int32_t x = 0, y = 0;
  PaletteTarget palette = PaletteTarget::kNone;
  int32_t palette_variable = -1;  // IntVars index of the palette run; < 0: none
  int32_t index_offset = 0;       // 0..255 is meaningful; taken modulo 256
  int32_t channel = 7;            // PT1 version 1
};

// The loaders. Each reads the named file, reports any failure with the
// warning box and returns 1 (done) or 0 (failed).
int load_grph(Runtime& rt, const LoadRequest& r, std::string_view name);           // loadgrph
int load_image8(Runtime& rt, const LoadRequest& r, std::string_view name);         // 0x004, 0x096
int load_image16(Runtime& rt, const LoadRequest& r, std::string_view name);        // 0x005
int load_packed_image24(Runtime& rt, const LoadRequest& r, std::string_view name);  // 0x0d1 member 35
// Writes the rectangle as a BMP file; `ask` offers Retry/Cancel on failure.
int save_grph(Runtime& rt, int32_t window, int32_t x, int32_t y, int32_t w, int32_t h, std::string_view name,
              bool ask);

// The BMP file `save grph` writes, built in memory.
std::vector<uint8_t> encode_window_bmp(const Runtime& rt, int32_t window, int32_t x, int32_t y, int32_t w,
                                       int32_t h);

int op_load_image(Runtime& rt);         // 0x004
int op_load_image16(Runtime& rt);       // 0x005
int op_load_image_offset(Runtime& rt);  // 0x096
int op_loadgrph(Runtime& rt);           // 0x0a3
int op_save_grph(Runtime& rt);          // 0x0d0
// Member 35 of the 0x0d1 family, called with the position after the sub-code.
int op_load_packed_image24(Runtime& rt);

}  // namespace nuvra
