// The text subsystem's state: the message in progress, the fonts, the
// smooth-mode weights, the external-character sheet, the click-wait
// indicator and the face list.
#pragma once
#include "host/host.h"

#include <array>
#include <cstdint>
#include <string>

namespace nuvra {

// The expanded text of a message: the expansion buffer's size. Longer
// messages are cut by the expansion.
constexpr size_t kMessageCapacity = 8192;

// The message in progress (one for the runtime).
struct MessageState {
  int32_t window = 0;       // GraphicWindow of the current message
  std::string text;         // the expanded message; the cursor may stand on its end (the NUL)
  size_t cursor = 0;
  int32_t page_full = 0;    // the pending click wait came from a full area: a new page follows
  int32_t step_count = 0;   // characters laid out per tick
  int32_t step_wait = 0;    // ticks skipped between steps
  int32_t saved_step_count = 0, saved_step_wait = 0;
  int32_t wait_counter = 0;
  int32_t speed_seen = 0;   // variable 1023 when the speed was derived
  int32_t click_completes = 0;
  int32_t guard_time = 0;       // milliseconds
  uint32_t guard_deadline = 0;  // millisecond time
  int32_t nowait = 0;
};

// A system variable 1017..1023 changed inside a message, to be given back
// at the message's end.
struct SysVarOverride {
  int32_t saved = 0;
  bool pending = false;
};
constexpr int kFirstOverride = 1017;
constexpr int kOverrides = 7;

// The message font: Shift-JIS, fixed pitch, modern family; created at twice
// the height in smooth mode.
struct MessageFont {
  host::FontId id = 0;
  int32_t size = 0;        // the remembered size (before doubling)
  std::string face;        // Shift-JIS, as asked for
};

// The second font, used by _draw_text only.
struct DrawFont {
  host::FontId id = 0;
  int32_t size = 0;
  std::string face;
};

// The external-character sheet: 188 glyphs of 16 x 16, each row a 16-bit
// number with the leftmost pixel in the most significant bit.
constexpr int kGaijiCells = 188;
struct GaijiBitmap {
  bool loaded = false;
  std::array<std::array<uint16_t, 16>, kGaijiCells> cells{};
};

// The click-wait indicator and what happens when a wait ends.
struct WaitIndicator {
  int32_t kind = -1;  // -1 none, 0 animation only, 1 then fill, 2 then copy, 3 then another animation
  int32_t animation = 0;
  int32_t next_animation = -1;
  int32_t fill_colour = 0;
  int32_t source_window = 0, source_x = 0, source_y = 0;
  int32_t dest_window = 0, dest_x = 0, dest_y = 0;
  int32_t width = 0, height = 0;
};

constexpr int kFontListSize = 64;
constexpr size_t kFaceNameBytes = 31;  // the system's face-name field, without its NUL
struct FontList {
  std::array<std::string, kFontListSize> names;
  int32_t count = 0;
};

// BlendWeights: per 4-bit coverage pattern of a 2 x 2 block (bit 0 upper
// left, 1 upper right, 2 lower left, 3 lower right), the destination weight
// w (0..255) stored as w x 512.
using BlendWeights = std::array<int32_t, 16>;
constexpr BlendWeights default_blend_weights() {
  BlendWeights b{};
  constexpr int32_t by_count[5] = {0, 144, 96, 48, 0};
  for (int p = 0; p < 16; ++p) b[size_t(p)] = by_count[__builtin_popcount(unsigned(p))] * 512;
  return b;
}

// The smooth colouring of one colour precomputed: for each 2 x 2 block as
// read from the sample rows (bit 1 upper left, bit 0 upper right, bit 3
// lower left, bit 2 lower right) and channel, the result for every
// destination value. The block without samples leaves the value as it is.
struct SmoothTable {
  bool valid = false;
  uint8_t blue = 0, green = 0, red = 0;
  BlendWeights weights{};
  uint8_t out[16][3][256];
};

struct Text {
  MessageState message;
  std::array<SysVarOverride, kOverrides> overrides{};
  MessageFont font;
  DrawFont draw_font;
  int32_t smooth = 0;    // smooth mode: text at double size reduced 2 x 2 (non-zero: on)
  int32_t vertical = 0;  // vertical writing, for all windows
  BlendWeights blend_weights = default_blend_weights();
  GaijiBitmap gaiji;
  WaitIndicator indicator;
  FontList font_list;
  // The part of the kanji window (from its origin) that the last rendering
  // inked, at the rendered size.
  int32_t kanji_dirty_w = 0, kanji_dirty_h = 0;
  // The last two colours' smooth tables (text and shadow alternate).
  std::array<SmoothTable, 2> smooth_tables{};
  int32_t next_smooth_table = 0;
};

}  // namespace nuvra
