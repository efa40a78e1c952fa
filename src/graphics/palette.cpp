/*
 * Keeps a base palette and derives from it the shown palette, shaded towards a dark or bright
 * colour by a level held in script variables. Changes flow one way: base entries are shaded into
 * the shown and logical palettes, and `apply_palette` then hands the shown one to the 8-bit
 * windows. Computing alone therefore changes no window. Fades move the level variable and repeat
 * both steps. A viewer window displays the 256 colours as a grid.
 */
#include "graphics/palette.h"

#include "core/sjis.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "shell/startup.h"

#include <cstdlib>

namespace nuvra {
namespace {

// The system palette's twenty static colours (red, green, blue): entries
// 0..9 and 246..255.
constexpr uint8_t kStaticColours[20][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

constexpr int kFirstLevelled = 10;  // entries 10..245 follow the level
constexpr int kLastLevelled = 245;

constexpr uint32_t kViewerStyle = 0x80c00000;  // pop-up with caption
constexpr int32_t kViewerSize = 160;
// Marks a viewer coordinate that has no recorded position; x and y are tested separately.
constexpr int32_t kUnsetPlacement = 100000;

// Writes both copies together so that they cannot drift apart; the fourth byte of each entry stays
// as `init_palette` left it.
void set_shown(Runtime& rt, int i, uint8_t r, uint8_t g, uint8_t b) {
  PaletteEntry& s = rt.gfx.shown_palette[size_t(i)];
  s.red = r, s.green = g, s.blue = b;
  LogicalPaletteEntry& l = rt.gfx.logical_palette[size_t(i)];
  l.red = r, l.green = g, l.blue = b;
}

// The level effect's amount and colour from the variables 1000..1002.
// Levels below 0 act as 0, above 511 as 511.
void level_amount(const Runtime& rt, int32_t& amount, uint32_t& colour) {
  // The amount is 0 at both 255 and 256, where the two colours meet: level 128 gives 127 towards
  // the dark colour, level 300 gives 44 towards the bright one.
  const int32_t level = rt.vm.vars.get(sysvar::kPaletteLevel);
  if (level >= 256) {
    amount = int32_t(std::min<int64_t>(int64_t(level) - 256, 255));
    colour = uint32_t(rt.vm.vars.get(sysvar::kPaletteBright));
  } else {
    amount = int32_t(std::min<int64_t>(255 - int64_t(level), 255));
    colour = uint32_t(rt.vm.vars.get(sysvar::kPaletteDark));
  }
}

// Always starts from the base entry, so repeated fades pile up no rounding loss. Entries with flag
// 0 are copied unshaded. The level colour holds red in its low byte, the reverse of the order
// `set_palette_entry` takes.
void shade_entry(Runtime& rt, int i, int32_t amount, uint32_t colour) {
  const PaletteEntry& b = rt.gfx.base_palette[size_t(i)];
  if (rt.gfx.palette_flags[size_t(i)] == 0) {
    set_shown(rt, i, b.red, b.green, b.blue);
    return;
  }
  set_shown(rt, i, palette_level_component(b.red, int32_t(colour & 0xff), amount),
            palette_level_component(b.green, int32_t((colour >> 8) & 0xff), amount),
            palette_level_component(b.blue, int32_t((colour >> 16) & 0xff), amount));
}

}  // namespace

void init_palette(Runtime& rt) {
  Graphics& g = rt.gfx;
  for (int i = 0; i < 256; ++i) {
    const bool fixed = i < kFirstLevelled || i > kLastLevelled;
    // Entries 246..255 map to rows 10..19 of the table, hence the 236.
    const uint8_t* c = fixed ? kStaticColours[i < kFirstLevelled ? i : i - 236] : nullptr;
    PaletteEntry e;
    if (c) e.red = c[0], e.green = c[1], e.blue = c[2];
    g.base_palette[size_t(i)] = e;
    g.shown_palette[size_t(i)] = e;
    g.logical_palette[size_t(i)] = LogicalPaletteEntry{e.red, e.green, e.blue, uint8_t(fixed ? 0 : kPaletteReserved)};
    g.palette_flags[size_t(i)] = fixed ? 0 : 1;
  }
  g.palette_handle = ++g.next_bitmap;
  g.palette_apply_requested = false;
}

void release_palette(Runtime& rt) { rt.gfx.palette_handle = 0; }

// Mixes component c towards kc by a, in 256ths. With a = 0, c comes back unchanged; c = 200, kc =
// 0, a = 128 gives keep = 128 and the result 100. For inputs 0..255 the sum stays below 256, so
// the cast loses nothing.
uint8_t palette_level_component(int32_t c, int32_t kc, int32_t a) {
  const int32_t keep = 256 - (((256 - kc) * a) >> 8);
  return uint8_t(((c * keep) >> 8) + (((256 - c) * kc * a) >> 16));
}

void compute_shown_palette(Runtime& rt) {
  int32_t amount;
  uint32_t colour;
  level_amount(rt, amount, colour);
  for (int i = kFirstLevelled; i <= kLastLevelled; ++i) shade_entry(rt, i, amount, colour);
}

// Takes red in bits 16..23 and blue in the low byte: 0x00FF8000 is red 255, green 128, blue 0.
// Only this entry is reshaded, and windows keep their colours until the next apply.
void set_palette_entry(Runtime& rt, int32_t entry, uint32_t rgb) {
  if (entry < 0 || entry > 255) return;
  PaletteEntry& b = rt.gfx.base_palette[size_t(entry)];
  b.blue = uint8_t(rgb);
  b.green = uint8_t(rgb >> 8);
  b.red = uint8_t(rgb >> 16);
  b.reserved = uint8_t(rgb >> 24);
  int32_t amount;
  uint32_t colour;
  level_amount(rt, amount, colour);
  shade_entry(rt, entry, amount, colour);
}

void apply_palette(Runtime& rt) {
  Graphics& g = rt.gfx;
  g.palette_handle = ++g.next_bitmap;
  if (g.palette_handle == 0) g.palette_handle = ++g.next_bitmap;
  for (int32_t n = 0; n < kGraphicWindows; ++n) {
    GraphicWindow& w = g.windows[size_t(n)];
    if (!w.exists() || w.color != 8) continue;
    w.color_table = g.shown_palette;
    if (w.type == 1) update_window(rt, n);
  }
}

void request_palette_apply(Runtime& rt) { rt.gfx.palette_apply_requested = true; }

// Several requests made before this call cost a single apply.
void serve_palette_apply_request(Runtime& rt) {
  if (!rt.gfx.palette_apply_requested) return;
  apply_palette(rt);
  rt.gfx.palette_apply_requested = false;
}

void palette_apply_check(Runtime& rt) {
  const Vm& vm = rt.vm;
  // Peeks at the next code word, low byte first, without moving the position: bytes 05 01 read as
  // 0x105 and skip the apply. With fewer than two bytes left the palette is applied. The 64-bit
  // sum keeps the bounds test from wrapping.
  if (vm.code && uint64_t(vm.pos) + 2 <= vm.code_size) {
    const uint32_t next = uint32_t(vm.code[vm.pos]) | uint32_t(vm.code[vm.pos + 1]) << 8;
    if (next >= 0x100 && next <= 0x10f) return;
  }
  apply_palette(rt);
}

void palette_tick(Runtime& rt) {
  IntVars& v = rt.vm.vars;
  const int64_t level = v.get(sysvar::kPaletteLevel);
  const int64_t target = v.get(sysvar::kPaletteTarget);
  // A negative step moves by its size, so a fade always reaches its target.
  const int64_t step = std::llabs(int64_t(v.get(sysvar::kPaletteStep)));
  if (level == target || step == 0) return;
  // Clamping to the target prevents overshoot: level 250, target 255 and step 10 give 255. The
  // level must be stored before the recompute, which reads it back from the variable.
  const int64_t next = level < target ? std::min(level + step, target) : std::max(level - step, target);
  v.set(sysvar::kPaletteLevel, int32_t(next));
  compute_shown_palette(rt);
  apply_palette(rt);
}

// A step of 0 counts as done, because `palette_tick` would never move the level.
int palette_fade_done(Runtime& rt) {
  const IntVars& v = rt.vm.vars;
  return v.get(sysvar::kPaletteLevel) == v.get(sysvar::kPaletteTarget) || v.get(sysvar::kPaletteStep) == 0;
}

// If one of the graphic windows has the focus, it is marked active and the result is 1, or 0 if it
// already was. Otherwise all marks are cleared and window n, if it exists, gets the mark.
int query_new_palette(Runtime& rt, int32_t n) {
  GraphicWindow* receiver = graphic_window(rt, n);
  const host::WindowId focus = rt.host.focus_window();
  if (focus != 0) {
    for (auto& w : rt.gfx.windows) {
      if (w.window != focus) continue;
      if (w.palette_active == 1) return 0;
      w.palette_active = 1;
      return 1;
    }
  }
  for (auto& w : rt.gfx.windows) w.palette_active = 0;
  if (receiver) receiver->palette_active = 1;
  return 1;
}

// Realising the palette changes no pixel on a true-colour desktop: the
// colours of every copy come from the bitmaps' colour tables.
void palette_changed(Runtime&) {}

// --- The palette viewer -------------------------------------------------------------

int open_palette_viewer(Runtime& rt) {
  Graphics& g = rt.gfx;
  GraphicWindow& w = g.windows[kPaletteViewerWindow];
  if (w.exists()) destroy_window(rt, kPaletteViewerWindow);
  w.type = 1;
  w.width = w.height = kViewerSize;
  w.style = kViewerStyle;
  w.ex_style = 0;
  // The defaults, like recorded positions, are relative to the main window's client area.
  const int32_t x = g.palette_viewer.x == kUnsetPlacement ? 240 : g.palette_viewer.x;
  const int32_t y = g.palette_viewer.y == kUnsetPlacement ? 400 : g.palette_viewer.y;
  if (!place_window(rt, kPaletteViewerWindow, 0, x, y) ||
      !allocate_bitmap(rt, kPaletteViewerWindow, g.shown_palette, 8)) {
    warning_box(rt, sjis::lit("palette window の初期化に失敗しました"));
    shutdown_runtime(rt);
    return 0;
  }
  // A 16 x 16 grid of 10 x 10 squares, square (r, c) in colour 16 r + c.
  for (int32_t y0 = 0; y0 < kViewerSize; ++y0) {
    uint8_t* row = w.row(y0);
    // Pixel x = 25, y = 37 lies in column 2 of row 3 and gets colour 50.
    for (int32_t x0 = 0; x0 < kViewerSize; ++x0) row[x0] = uint8_t(16 * (y0 / 10) + x0 / 10);
  }
  update_window(rt, kPaletteViewerWindow);
  g.palette_viewer.shown = 1;
  return 1;
}

void close_palette_viewer(Runtime& rt) {
  Graphics& g = rt.gfx;
  if (!g.windows[kPaletteViewerWindow].exists()) return;
  // Must come before the destroy, since the position can only be read while the window exists.
  record_palette_viewer_placement(rt);
  g.palette_viewer.shown = 0;
  destroy_window(rt, kPaletteViewerWindow);
}

int toggle_palette_viewer(Runtime& rt) {
  if (rt.gfx.palette_viewer.shown && rt.gfx.windows[kPaletteViewerWindow].exists()) {
    close_palette_viewer(rt);
    return 1;
  }
  return open_palette_viewer(rt);
}

// Stores the viewer's client origin as an offset from the main window's; when it cannot be read,
// the earlier placement stays.
void record_palette_viewer_placement(Runtime& rt) {
  int32_t cx, cy, mx, my;
  if (!rt.gfx.windows[kPaletteViewerWindow].exists() ||
      !window_client_origin(rt, kPaletteViewerWindow, cx, cy))
    return;
  main_client_origin(rt, mx, my);
  rt.gfx.palette_viewer.x = cx - mx;
  rt.gfx.palette_viewer.y = cy - my;
}

}  // namespace nuvra
