// The palette of the 8-bit windows: BasePalette as loaded and set, the
// level effect that fades the flagged entries towards a dark or a bright
// colour (ShownPalette), its per-tick fade, and the developer's palette
// viewer.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

// Start-up: entries 0..9 and 246..255 of every table hold the system's
// static colours, entries 10..245 are black and follow the level.
void init_palette(Runtime& rt);
void release_palette(Runtime& rt);

// One component under the level effect: c moved towards kc by a/256.
uint8_t palette_level_component(int32_t c, int32_t kc, int32_t a);
// ShownPalette and LogicalPalette entries 10..245 from BasePalette and the
// level variables 1000..1002.
void compute_shown_palette(Runtime& rt);
// BasePalette[entry] := colour 0x00RRGGBB (bits 24..31 into the fourth
// byte), and its shown and logical copies. Entries outside 0..255 are ignored.
void set_palette_entry(Runtime& rt, int32_t entry, uint32_t rgb);
// A new palette object; every 8-bit window takes ShownPalette as its colour
// table and a shown one is repainted.
void apply_palette(Runtime& rt);
// Asks for an apply before the scheduler next runs script instructions
// (after a resize or a display-mode change); the tick serves it.
void request_palette_apply(Runtime& rt);
void serve_palette_apply_request(Runtime& rt);
// The apply check of the palette opcodes: apply unless the next instruction
// (at the script position) is itself one of 0x100..0x10f.
void palette_apply_check(Runtime& rt);

// One step of the palette fade, from the tick work.
void palette_tick(Runtime& rt);
// 1 when the level has reached its target or the step is 0.
int palette_fade_done(Runtime& rt);

// The main window's palette messages for window n (0: the main window):
// query-new-palette returns 1 when it realised the palette, 0 otherwise.
int query_new_palette(Runtime& rt, int32_t n);
void palette_changed(Runtime& rt);

// The palette viewer in window 259 (Shift+P). Opening takes window 259 over
// and returns 0 after a failure (the runtime is then shutting down);
// closing records its position. toggle_palette_viewer is what the keyboard
// handler calls.
int open_palette_viewer(Runtime& rt);
void close_palette_viewer(Runtime& rt);
int toggle_palette_viewer(Runtime& rt);
// Shutdown: the viewer's position into its placement entries when it is open.
void record_palette_viewer_placement(Runtime& rt);

}  // namespace nuvra
