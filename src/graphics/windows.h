// The graphic windows: creating, placing, stacking, showing, hiding and
// destroying the 261 numbered drawing surfaces, and copying their pictures
// to the screen.
//
// Window numbers: every function that takes a number n accepts any int32_t;
// numbers outside 0..260 name no window. Queries then answer as for a window
// that was never created, and every other request is ignored.
#pragma once
#include "graphics/graphics_state.h"
#include "host/host.h"

#include <array>
#include <cstdint>

namespace nuvra {

struct Runtime;

// --- Looking windows up ------------------------------------------------------

// The record of window n; nullptr when n lies outside 0..260.
GraphicWindow* graphic_window(Runtime& rt, int32_t n);

// Bytes per pixel of a window: 3 for 24-bit, else 1.
inline int32_t bytes_per_pixel(const GraphicWindow& w) { return w.color == 24 ? 3 : 1; }

// True when the record's size fields stay inside its bitmap: colour 8 or 24,
// no negative size, width (and bitmap_width) pixels fit in row_bytes, height
// (and bitmap_height) fit in rows, and rows x row_bytes bytes exist. Always
// true for a window without a bitmap. The window code keeps this true for
// every existing window, so pixel operations that clip their rectangles to
// width x height never leave the bitmap.
bool window_geometry_safe(const GraphicWindow& w);

// --- Showing pictures ----------------------------------------------------------

// Copies the rectangle (x, y, w, h) of window n's bitmap to the same place of
// its shown window (its host window: its own for type 1, the main window for
// type 0), through the window's colour table for 8-bit windows. The
// rectangle is clipped to width x height; an empty one, a window without a
// bitmap or without a host window does nothing. Every drawing operation on a
// shown window ends with this call.
void update_window_rect(Runtime& rt, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h);
// The whole picture (width x height at 0, 0).
void update_window(Runtime& rt, int32_t n);

// The paint message of a window showing window n (the main window shows
// window 0): the whole logical picture is copied again.
void paint_window(Runtime& rt, int32_t n);

// --- Frames and geometry ---------------------------------------------------------

// Frame sizes of a style: the host's frame and caption, plus the main
// window's measured menu bar height for styles with a system menu.
host::FrameSizes window_frames(Runtime& rt, uint32_t style, uint32_t ex_style);
// Recomputes scaled_width/height, frame_width/height and
// scaled_frame_width/height of a record from its size, styles and the scale.
void compute_frame_sizes(Runtime& rt, GraphicWindow& w);
// Keeps at least about a quarter of a window reachable inside an area of
// width aw and height ah (outer position, window's scaled frame size).
void clamp_window_position(int32_t& left, int32_t& top, const GraphicWindow& w, int32_t aw, int32_t ah);
// Screen position of the main window's client origin, from the main
// window's outer rectangle and window 0's frames.
void main_client_origin(Runtime& rt, int32_t& x, int32_t& y);
// Screen position of window n's client area, from its host window's outer
// rectangle and its own frames. False when it has no host window.
bool window_client_origin(Runtime& rt, int32_t n, int32_t& x, int32_t& y);

// --- Lifecycle -------------------------------------------------------------------

// Creates window n's bitmap at `depth` (8 or 24) from width and height,
// replacing an old one, sets its colour table from `table` and resets the
// drawing state; a type 1 window shows the new (black) picture. A failure is
// reported with Retry and Cancel; returns 1, or 0 when the user cancelled.
int allocate_bitmap(Runtime& rt, int32_t n, const std::array<PaletteEntry, 256>& table, int32_t depth);
// Type 0: records the main window as host window, zorder and (x, y) as the
// remembered position. Type 1: computes the frame sizes and creates and
// shows the window's own host window with its client area at (x, y)
// relative to the main window's client area. Returns 1, or 0 (cancelled).
int place_window(Runtime& rt, int32_t n, int32_t zorder, int32_t x, int32_t y);
// Destroys the shown window and the bitmap, then restacks.
void destroy_window(Runtime& rt, int32_t n);
// Orders every shown window by zorder (equal keys: higher number on top).
void restack_windows(Runtime& rt);
// Rebuilds window dst from window src (size, styles, text and clearing
// settings, picture), then destroys src. Returns 1, or 0 after reporting the
// failure and shutting down.
int move_window_record(Runtime& rt, int32_t dst, int32_t src, int32_t x, int32_t y, int32_t type);
// Shows (show != 0) or hides window n keeping its picture and position.
// Returns 1, or 0 when the runtime was shut down.
int change_window(Runtime& rt, int32_t n, int32_t show);
// Windows 256..258 at width x height and the work-window depth; 1, or 0 at
// the first failure.
int create_work_windows(Runtime& rt, int32_t width, int32_t height);

// --- Display scale -----------------------------------------------------------------

// Sets the display scale in percent (each at least 100; scale_x is stored
// before scale_y is tested), recomputes the derived values and relocates
// the shown windows. Returns 1, or 0 for a value below 100 or a failed move.
int set_display_scale(Runtime& rt, int32_t scale_x, int32_t scale_y);
// The main window's size message: a new client size sets the display scale
// to the client size in whole percent of window 0's logical size and asks
// for a palette apply. Returns what set_display_scale returned (1 when the
// size is unchanged).
int main_window_resized(Runtime& rt, int32_t client_width, int32_t client_height);
// After a scale change: new scaled sizes, every shown window moved and
// resized and repainted. Returns 1, or 0 when the user cancelled a failure.
int relocate_windows(Runtime& rt);
// Around a display-mode change: remember every shown sub-window's position
// relative to the main client origin, then put them back.
void save_window_positions(Runtime& rt);
int restore_window_positions(Runtime& rt);

// --- Start-up and release ------------------------------------------------------------

// Empties all 261 records (no window, no bitmap).
void reset_graphic_windows(Runtime& rt);
// The palette from the system's static colours, the rest black.
bool create_palette(Runtime& rt);
// Window 0: the game screen, an 8-bit window shown in the main window.
bool create_screen_window(Runtime& rt);
// Windows 256 to 258 at the work-window depth, size configuration 13 x 14.
bool create_work_windows(Runtime& rt);
// The main window's geometry in window 0's record (style set by the caller).
void compute_screen_window_geometry(Runtime& rt);
// Measures the main window's menu bar (the system's menu height while there
// is no main window).
void measure_menu_height(Runtime& rt);
// Deletes every window's bitmap, the palette and the kanji window.
void release_graphics(Runtime& rt);

}  // namespace nuvra
