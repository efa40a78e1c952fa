/*
 * Keeps the table of graphic window records together with the bitmaps and host windows behind
 * them. A record of type 1 is shown in a host window; one of another type lives in memory and,
 * once placed, merely names the main window. A window is made by filling in type, size and style,
 * then calling place_window and then allocate_bitmap. Pictures reach the screen through
 * update_window_rect, which clips the area and checks the record before the host sees the pixels.
 * A new display scale is stored first and then applied by relocate_windows, which resizes the
 * shown windows. When an allocation or a host call fails the user may retry, and giving up returns
 * 0 to the caller.
 */
#include "graphics/windows.h"

#include "core/sjis.h"
#include "graphics/kanji_window.h"
#include "graphics/palette.h"
#include "runtime.h"
#include "shell/startup.h"

#include <algorithm>
#include <numeric>

namespace nuvra {
namespace {

// Windows with this style bit are taken to carry the menu, whose height window_frames adds to the
// top of the frame.
constexpr uint32_t kWsSysMenu = 0x00080000;

// The largest bitmap the runtime makes: 32767 pixels a side, 256 MiB.
constexpr int32_t kMaxBitmapSide = 32767;
// Both limits count: a bitmap of 16384 by 16384 pixels at 8 bits is exactly 256 MiB and allowed,
// while 32767 a side would need about 1 GiB.
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;

// Sizes and positions can come from scripts, so they are computed in 64 bits and cut to the 32-bit
// range here. Plain 32-bit sums could overflow and turn a huge width into a negative one.
int32_t clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The view borrows the record's pixels and colour table, so it is good only until the bitmap is
// freed, replaced or swapped.
host::SurfaceView surface_of(const GraphicWindow& w) {
  host::SurfaceView s;
  s.pixels = w.pixels.data();
  s.size = w.pixels.size();
  s.row_bytes = w.row_bytes;
  s.width = w.width;
  s.height = w.height;
  s.depth = w.color;
  s.palette = reinterpret_cast<const uint8_t*>(w.color_table.data());
  return s;
}

// True for a host window that belongs to window n alone (not the main window).
bool owns_sub_window(const Runtime& rt, const GraphicWindow& w) {
  return w.window != 0 && w.window != rt.shell.main_window;
}

// Swapping with an empty vector returns the memory, which clear() would keep as capacity.
void free_bitmap(GraphicWindow& w) {
  std::vector<uint8_t>().swap(w.pixels);
  w.bitmap = 0;
}

// The frame does not grow with the scale. Its thickness is recovered as frame size minus client
// size, so compute_frame_sizes must have run before. With width 640, frame_width 646 and scale 150
// the client becomes 960 and the outer width 966.
void recompute_scaled_sizes(Runtime& rt, GraphicWindow& w) {
  w.scaled_width = clamp32(int64_t(w.width) * rt.gfx.scale_x / 100);
  w.scaled_height = clamp32(int64_t(w.height) * rt.gfx.scale_y / 100);
  w.scaled_frame_width = clamp32(int64_t(w.scaled_width) + w.frame_width - w.width);
  w.scaled_frame_height = clamp32(int64_t(w.frame_height) + w.scaled_height - w.height);
}

// Mode 0 is unscaled, 1 a whole multiple, 2 anything else. The period is the smallest number of
// source pixels that scales to a whole number of display pixels. Scale 200 gives mode 1, factor 2,
// period 1; scale 150 gives mode 2, factor 1, period 2, as 2 pixels become 3.
ScaleAxis derive_axis(int32_t scale) {
  ScaleAxis a;
  a.mode = scale == 100 ? 0 : scale % 100 == 0 ? 1 : 2;
  a.factor = a.mode == 1 ? scale / 100 : 1;
  a.period = 100 / std::gcd(scale, 100);
  return a;
}

// The constant 0 lets a caller return this call directly as its own failure.
int fail_and_shut_down(Runtime& rt, std::string_view utf8) {
  warning_box(rt, sjis::lit(utf8));
  shutdown_runtime(rt);
  return 0;
}

}  // namespace

// Null means only that the number is out of range. A number in range gives a record even when no
// window was created, so callers test exists() as well.
GraphicWindow* graphic_window(Runtime& rt, int32_t n) {
  if (n < 0 || n >= kGraphicWindows) return nullptr;
  return &rt.gfx.windows[size_t(n)];
}

// The rule pixel code relies on: depth 8 or 24, no negative size, a row of width or bitmap_width
// pixels within row_bytes, both heights within rows, and all rows within the buffer. Scripts can
// set these fields one by one, so each is tested.
bool window_geometry_safe(const GraphicWindow& w) {
  if (!w.exists()) return true;
  if (w.color != 8 && w.color != 24) return false;
  if (w.width < 0 || w.height < 0 || w.bitmap_width < 0 || w.bitmap_height < 0 || w.row_bytes < 0 ||
      w.rows < 0)
    return false;
  const int64_t bpp = bytes_per_pixel(w);
  if (int64_t(w.width) * bpp > w.row_bytes || int64_t(w.bitmap_width) * bpp > w.row_bytes) return false;
  if (w.height > w.rows || w.bitmap_height > w.rows) return false;
  // In 32 bits 65536 rows of 65536 bytes would wrap to 0 and pass.
  return int64_t(w.row_bytes) * w.rows <= int64_t(w.pixels.size());
}

// --- Showing pictures -------------------------------------------------------------

void update_window_rect(Runtime& rt, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The area is in unscaled picture pixels. Nothing happens for a bad number, a window without a
  // host window or an empty area, so callers need not check.
  GraphicWindow* win = graphic_window(rt, n);
  if (!win || !win->exists() || win->window == 0 || w <= 0 || h <= 0) return;
  if (!window_geometry_safe(*win)) return;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // The right and lower edges are exclusive. With x = -10 and w = 30 in a window 640 wide, columns
  // 0 to 19 are presented.
  const int64_t x1 = std::min<int64_t>(int64_t(x) + w, win->width);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + h, win->height);
  if (x0 >= x1 || y0 >= y1) return;
  rt.host.present(win->window, surface_of(*win),
                  host::Rect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)});
}

void update_window(Runtime& rt, int32_t n) {
  if (GraphicWindow* w = graphic_window(rt, n)) update_window_rect(rt, n, 0, 0, w->width, w->height);
}

void paint_window(Runtime& rt, int32_t n) { update_window(rt, n); }

// --- Frames and geometry ------------------------------------------------------------

host::FrameSizes window_frames(Runtime& rt, uint32_t style, uint32_t ex_style) {
  host::FrameSizes f = rt.host.frame_sizes(style, ex_style);
  if (style & kWsSysMenu) f.top += rt.gfx.menu_height;
  return f;
}

// Fills in the outer size both unscaled and at the display scale, with the frame itself unscaled.
// Width 640, side 3 and scale 200 give frame_width 646, scaled_width 1280 and scaled_frame_width
// 1286. The last one is built from the other two, so the order matters.
void compute_frame_sizes(Runtime& rt, GraphicWindow& w) {
  const host::FrameSizes f = window_frames(rt, w.style, w.ex_style);
  w.scaled_width = clamp32(int64_t(rt.gfx.scale_x) * w.width / 100);
  w.scaled_height = clamp32(int64_t(w.height) * rt.gfx.scale_y / 100);
  w.frame_width = clamp32(int64_t(w.width) + 2 * int64_t(f.side));
  w.frame_height = clamp32(int64_t(w.height) + f.bottom + f.top);
  w.scaled_frame_width = clamp32(int64_t(w.frame_width) + w.scaled_width - w.width);
  w.scaled_frame_height = clamp32(int64_t(f.bottom) + f.top + w.scaled_height);
}

// Keeps about a quarter of the window inside the area on each side. For an outer width of 400 in
// an area 1920 wide, left is held between -308 and 1812, leaving 92 or 108 pixels in view.
void clamp_window_position(int32_t& left, int32_t& top, const GraphicWindow& w, int32_t aw, int32_t ah) {
  int64_t l = left, t = top;
  l = std::min<int64_t>(l, int64_t(aw) - (w.scaled_frame_width / 4 + 8));
  t = std::min<int64_t>(t, int64_t(ah) - (w.scaled_frame_height / 4 + 8));
  // The lower limit is applied last, so it wins when the two conflict.
  l = std::max<int64_t>(l, (3 * int64_t(w.scaled_frame_width)) / -4 - 8);
  t = std::max<int64_t>(t, (3 * int64_t(w.scaled_frame_height)) / -4 - 8);
  left = clamp32(l);
  top = clamp32(t);
}

// Outer corner plus frame, the same reckoning place_window uses in reverse, so a position given
// there reads back unchanged unless it was limited.
void main_client_origin(Runtime& rt, int32_t& x, int32_t& y) {
  const GraphicWindow& w0 = rt.gfx.windows[0];
  const host::Rect outer = rt.host.window_rect(rt.shell.main_window);
  const host::FrameSizes f = window_frames(rt, w0.style, w0.ex_style);
  x = outer.left + f.side;
  y = outer.top + f.top;
}

// On false x and y are left alone, and the caller falls back on the remembered position.
bool window_client_origin(Runtime& rt, int32_t n, int32_t& x, int32_t& y) {
  GraphicWindow* w = graphic_window(rt, n);
  if (!w || w->window == 0) return false;
  const host::Rect outer = rt.host.window_rect(w->window);
  const host::FrameSizes f = window_frames(rt, w->style, w->ex_style);
  x = outer.left + f.side;
  y = outer.top + f.top;
  return true;
}

// --- Lifecycle -----------------------------------------------------------------------

int allocate_bitmap(Runtime& rt, int32_t n, const std::array<PaletteEntry, 256>& table, int32_t depth) {
  // The caller must have set type, width and height. Returns 1 with a zeroed bitmap, or 0 for a
  // bad number or when the user gives up.
  GraphicWindow* wp = graphic_window(rt, n);
  if (!wp) return 0;
  GraphicWindow& w = *wp;
  // The old bitmap goes first, so both are never held at once; after a failure the record has
  // none.
  free_bitmap(w);

  w.color = depth;
  // Rows are padded to a multiple of 8 pixels: a width of 100 becomes 104, which makes 104 bytes a
  // row at 8 bits and 312 at 24.
  w.bitmap_width = clamp32((int64_t(w.width) + 7) & ~int64_t(7));
  w.row_bytes = clamp32(int64_t(depth / 8) * w.bitmap_width);
  w.bitmap_height = w.rows = w.height;
  w.text_x = w.text_y = w.text_left = w.text_top = 0;
  w.tab_width = w.line_start = w.right_margin = w.clear_mode = w.clear_color = 0;
  w.indent_char = 0;
  w.text_width = w.width;
  w.text_height = w.height;
  w.movable = 1;
  // A caller that wants to keep the settings reset here has to put them back afterwards, as
  // move_window_record does.
  const int32_t band = n == kScreenWindow ? 0 : -1;
  w.drag_left = w.drag_top = w.drag_right = w.drag_bottom = band;

  // Depth and size are judged before memory is requested, so an impossible size from a script
  // leads to the message box instead of a huge allocation.
  for (;;) {
    const int64_t bytes = int64_t(w.row_bytes) * w.rows;
    const bool can = (depth == 8 || depth == 24) && w.width > 0 && w.height > 0 &&
                     w.width <= kMaxBitmapSide && w.height <= kMaxBitmapSide && bytes <= kMaxBitmapBytes;
    if (can) {
      w.pixels.assign(size_t(bytes), 0);
      break;
    }
    if (warning_box(rt, sjis::lit("画面が確保できません(CreateDIB)"), kWarnRetryCancel) != host::kIdRetry)
      return 0;
  }
  w.bitmap = ++rt.gfx.next_bitmap;
  // 0 stands for no bitmap, so a counter that has come round to it is stepped once more.
  if (w.bitmap == 0) w.bitmap = ++rt.gfx.next_bitmap;
  w.color_table = table;
  if (w.type == 1) update_window(rt, n);
  return 1;
}

// x and y place the client area relative to the main window's client area. Type, size and style
// must already be in the record.
int place_window(Runtime& rt, int32_t n, int32_t zorder, int32_t x, int32_t y) {
  GraphicWindow* wp = graphic_window(rt, n);
  if (!wp) return 0;
  GraphicWindow& w = *wp;
  // Such a window gets no host window; the position is remembered for change_window, which uses it
  // when the window is shown later.
  if (w.type != 1) {
    w.window = rt.shell.main_window;
    w.zorder = zorder;
    w.locate_x = x;
    w.locate_y = y;
    return 1;
  }
  compute_frame_sizes(rt, w);
  const host::FrameSizes own = window_frames(rt, w.style, w.ex_style);
  const GraphicWindow& w0 = rt.gfx.windows[0];
  const host::FrameSizes main = window_frames(rt, w0.style, w0.ex_style);
  const host::Rect mo = rt.host.window_rect(rt.shell.main_window);
  // Adds the main window's frame and takes off the window's own, so that the client areas line up.
  // With the main window at 100, its side 4, x = 30 and an own side of 3, left is 131 and the
  // client area starts at 134, which is 104 + 30.
  int32_t left = clamp32(int64_t(mo.left) + main.side + x - own.side);
  int32_t top = clamp32(int64_t(mo.top) + main.top + y - own.top);
  const host::Rect area = rt.host.work_area();
  if (rt.gfx.full_screen) {
    clamp_window_position(left, top, w, area.width(), area.height());
  } else {
    // Outside full screen only the right and lower limits apply, leaving 8 pixels in view; a
    // negative position is kept.
    left = std::min(left, area.width() - 8);
    top = std::min(top, area.height() - 8);
  }
  // A record that still names the main window (an off-screen window's) gets
  // a window of its own.
  if (!owns_sub_window(rt, w)) {
    // If the user gives up below, the record names no window instead of the main one.
    w.window = 0;
    for (;;) {
      host::SubWindowSpec spec;
      spec.title_sjis = rt.config.entry(cfg::kTitle);
      spec.x = left;
      spec.y = top;
      spec.outer_width = w.scaled_frame_width;
      spec.outer_height = w.scaled_frame_height;
      spec.style = w.style;
      spec.ex_style = w.ex_style;
      spec.owner = rt.shell.main_window;
      // The number travels with the host window, so that its messages can be traced back to this
      // record.
      spec.data = n;
      w.window = rt.host.create_sub_window(spec);
      if (w.window) break;
      if (warning_box(rt, sjis::lit("画面が作成できません(CreateWin)"), kWarnRetryCancel) != host::kIdRetry)
        return 0;
    }
  }
  w.zorder = zorder;
  rt.host.show_window(w.window, true);
  restack_windows(rt);
  return 1;
}

// Callers turn window 0 away beforehand, because this would cut its record loose from the main
// window.
void destroy_window(Runtime& rt, int32_t n) {
  GraphicWindow* w = graphic_window(rt, n);
  if (!w) return;
  // Any window of its own goes, whatever the type field says now.
  if (owns_sub_window(rt, *w)) rt.host.destroy_window(w->window);
  free_bitmap(*w);
  // Cleared before restacking, so the list given to the host holds no destroyed window.
  w->window = 0;
  restack_windows(rt);
}

// Takes the records of type 1 that have a host window, in ascending zorder. The stable sort keeps
// equal values in number order: windows 2, 5 and 7 with values 10, 0 and 0 are passed as 5, 7, 2.
void restack_windows(Runtime& rt) {
  std::vector<int32_t> shown;
  for (int32_t n = 0; n < kGraphicWindows; ++n) {
    const GraphicWindow& w = rt.gfx.windows[size_t(n)];
    if (w.type == 1 && w.window != 0) shown.push_back(n);
  }
  std::stable_sort(shown.begin(), shown.end(), [&](int32_t a, int32_t b) {
    return rt.gfx.windows[size_t(a)].zorder < rt.gfx.windows[size_t(b)].zorder;
  });
  std::vector<host::WindowId> ids;
  ids.reserve(shown.size());
  for (int32_t n : shown) ids.push_back(rt.gfx.windows[size_t(n)].window);
  // Raised only during the host call, so code that runs inside it can tell that the new order
  // comes from here.
  rt.gfx.restacking = true;
  rt.host.restack_windows(ids);
  rt.gfx.restacking = false;
}

// Builds dst from src, copies settings and picture, then destroys src. dst should have no host
// window of its own, since place_window would keep it; change_window sees to that. Bad or equal
// numbers return 1 with nothing done.
int move_window_record(Runtime& rt, int32_t dst, int32_t src, int32_t x, int32_t y, int32_t type) {
  GraphicWindow* dp = graphic_window(rt, dst);
  GraphicWindow* sp = graphic_window(rt, src);
  if (!dp || !sp || dp == sp) return 1;
  GraphicWindow& d = *dp;
  const GraphicWindow& s = *sp;
  d.type = type;
  d.width = s.width;
  d.height = s.height;
  d.ex_style = s.ex_style;
  d.style = s.style;
  // A depth other than 24 becomes 8, so allocate_bitmap is not asked for one it refuses.
  if (!place_window(rt, dst, s.zorder, x, y) ||
      !allocate_bitmap(rt, dst, rt.gfx.shown_palette, s.color == 24 ? 24 : 8))
    return fail_and_shut_down(rt, "初期化に失敗しました(change_window)");
  // Copied only now, because allocate_bitmap has just reset the text and drag settings.
  d.clear_mode = s.clear_mode;
  d.clear_window = s.clear_window;
  d.clear_x = s.clear_x;
  d.clear_y = s.clear_y;
  d.clear_transparent = s.clear_transparent;
  d.drag_left = s.drag_left;
  d.drag_top = s.drag_top;
  d.drag_right = s.drag_right;
  d.drag_bottom = s.drag_bottom;
  d.right_margin = s.right_margin;
  d.tab_width = s.tab_width;
  d.line_start = s.line_start;
  d.indent_char = s.indent_char;
  d.text_left = s.text_left;
  d.text_top = s.text_top;
  d.text_x = s.text_x;
  d.text_y = s.text_y;
  d.text_width = s.text_width;
  d.text_height = s.text_height;
  // The whole picture, row by row, as far as both bitmaps reach.
  if (s.exists() && window_geometry_safe(s) && s.color == d.color) {
    // Rows are copied as raw bytes, which is why the depths must match: 100 pixels take 100 bytes
    // at 8 bits and 300 at 24.
    const size_t bytes = size_t(std::min(s.width, d.width)) * size_t(bytes_per_pixel(d));
    const int32_t rows = std::min(s.height, d.height);
    for (int32_t r = 0; r < rows; ++r) std::copy_n(s.row(r), bytes, d.row(r));
  }
  // allocate_bitmap presented the empty bitmap; this brings the copied picture to the screen.
  if (d.type == 1) update_window(rt, dst);
  destroy_window(rt, src);
  return 1;
}

// Rebuilding a record frees its bitmap, so the window is moved to the scratch slot and back under
// its own number with the new type. A window already in the wanted state is left alone.
int change_window(Runtime& rt, int32_t n, int32_t show) {
  GraphicWindow* w = graphic_window(rt, n);
  // Window 0 lives in the main window and the scratch slot cannot pass
  // through itself: both are left as they are.
  if (!w || n == kScreenWindow || n == kScratchWindow || !w->exists()) return 1;
  GraphicWindow& scratch = rt.gfx.windows[kScratchWindow];
  if (show != 0) {
    if (w->type == 1) return 1;
    if (scratch.exists()) destroy_window(rt, kScratchWindow);
    const int32_t x = w->locate_x, y = w->locate_y;
    if (!move_window_record(rt, kScratchWindow, n, x, y, 0)) return 0;
    return move_window_record(rt, n, kScratchWindow, x, y, 1);
  }
  if (w->type == 0) return 1;
  if (scratch.exists()) destroy_window(rt, kScratchWindow);
  int32_t x = w->locate_x, y = w->locate_y;
  int32_t cx, cy, mx, my;
  // The position to remember is where the window stands now, not where it was placed, so it must
  // be read before the first move destroys the host window.
  if (window_client_origin(rt, n, cx, cy)) {
    main_client_origin(rt, mx, my);
    x = cx - mx;
    y = cy - my;
  }
  if (!move_window_record(rt, kScratchWindow, n, x, y, 0)) return 0;
  return move_window_record(rt, n, kScratchWindow, x, y, 0);
}

// Type 0 keeps allocate_bitmap from presenting these windows. A failure stops the loop and leaves
// the ones before it rebuilt.
int create_work_windows(Runtime& rt, int32_t width, int32_t height) {
  for (int32_t n = kFirstWorkWindow; n < kFirstWorkWindow + 3; ++n) {
    GraphicWindow& w = rt.gfx.windows[size_t(n)];
    w.type = 0;
    w.width = width;
    w.height = height;
    if (!allocate_bitmap(rt, n, rt.gfx.shown_palette, rt.gfx.work_window_depth)) return 0;
  }
  return 1;
}

// --- Display scale --------------------------------------------------------------------

int set_display_scale(Runtime& rt, int32_t scale_x, int32_t scale_y) {
  // Scales are percentages, and one below 100 is refused before any window is moved. The values
  // are stored ahead of relocate_windows, which sizes the windows by them.
  if (scale_x < 100) return 0;
  rt.gfx.scale_x = scale_x;
  if (scale_y < 100) return 0;
  rt.gfx.scale_y = scale_y;
  rt.gfx.scale_axis_x = derive_axis(scale_x);
  rt.gfx.scale_axis_y = derive_axis(scale_y);
  rt.host.display_scale_changed(scale_x, scale_y);
  return relocate_windows(rt);
}

int main_window_resized(Runtime& rt, int32_t client_width, int32_t client_height) {
  host::Rect& last = rt.gfx.last_client_size;
  if (last.right == client_width && last.bottom == client_height) return 1;
  // Stored before the scale is set: relocate_windows moves the main window too, and a resize
  // reported meanwhile with the same size ends at the test above.
  last = host::Rect{0, 0, client_width, client_height};
  const GraphicWindow& w0 = rt.gfx.windows[0];
  // Guards the divisions below while window 0 has no size yet.
  if (w0.width <= 0 || w0.height <= 0) return 1;
  // A client area of 960 by 720 over a window 0 of 640 by 480 gives scale 150 on both axes.
  const int r = set_display_scale(rt, clamp32(int64_t(client_width) * 100 / w0.width),
                                  clamp32(int64_t(client_height) * 100 / w0.height));
  request_palette_apply(rt);
  return r;
}

// Window 0 is included, so the main window is resized as well. If the user gives up on one window,
// those after it keep their old size.
int relocate_windows(Runtime& rt) {
  const host::Rect area = rt.host.work_area();
  for (int32_t n = 0; n < kGraphicWindows; ++n) {
    GraphicWindow& w = rt.gfx.windows[size_t(n)];
    if (!w.exists() || w.type != 1 || w.window == 0) continue;
    recompute_scaled_sizes(rt, w);
    const host::Rect outer = rt.host.window_rect(w.window);
    int32_t left = outer.left, top = outer.top;
    clamp_window_position(left, top, w, area.width(), area.height());
    while (!rt.host.move_window(w.window, left, top, w.scaled_frame_width, w.scaled_frame_height)) {
      if (warning_box(rt, sjis::lit("画面のサイズの変更ができません(MoveWindow/ResizeWin0)"), kWarnRetryCancel) !=
          host::kIdRetry)
        return 0;
    }
    update_window(rt, n);
  }
  return 1;
}

// Stores outer corners relative to the main window's client origin, so the windows can follow it
// to another place. With that origin at 104, a window at 150 is saved as 46. Window 0 is the
// reference and is left out.
void save_window_positions(Runtime& rt) {
  int32_t mx, my;
  main_client_origin(rt, mx, my);
  for (int32_t n = 1; n < kGraphicWindows; ++n) {
    GraphicWindow& w = rt.gfx.windows[size_t(n)];
    if (!w.exists() || w.type != 1 || w.window == 0) continue;
    recompute_scaled_sizes(rt, w);
    const host::Rect outer = rt.host.window_rect(w.window);
    rt.gfx.saved_positions[size_t(n)] = host::Rect{outer.left - mx, outer.top - my, 0, 0};
  }
}

// save_window_positions must have run before, as nothing here tells a saved entry from an unsaved
// one. The main window has to be in its new place already, because its origin is read afresh and
// added to the saved offsets.
int restore_window_positions(Runtime& rt) {
  int32_t mx, my;
  main_client_origin(rt, mx, my);
  const host::Rect area = rt.host.work_area();
  for (int32_t n = 1; n < kGraphicWindows; ++n) {
    GraphicWindow& w = rt.gfx.windows[size_t(n)];
    if (!w.exists() || w.type != 1 || w.window == 0) continue;
    recompute_scaled_sizes(rt, w);
    const host::Rect& saved = rt.gfx.saved_positions[size_t(n)];
    int32_t left = clamp32(int64_t(saved.left) + mx), top = clamp32(int64_t(saved.top) + my);
    clamp_window_position(left, top, w, area.width(), area.height());
    while (!rt.host.move_window(w.window, left, top, w.scaled_frame_width, w.scaled_frame_height)) {
      if (warning_box(rt, sjis::lit("画面のサイズの変更ができません(MoveWindow/ResizeWin1)"), kWarnRetryCancel) !=
          host::kIdRetry)
        return 0;
    }
    update_window(rt, n);
  }
  return 1;
}

// --- Start-up and release ------------------------------------------------------------

void reset_graphic_windows(Runtime& rt) {
  // Host windows are forgotten, not destroyed, so this belongs where none are open.
  for (auto& w : rt.gfx.windows) w = GraphicWindow{};
  rt.gfx.scale_x = rt.gfx.scale_y = 100;
  rt.gfx.scale_axis_x = rt.gfx.scale_axis_y = ScaleAxis{};
}

bool create_palette(Runtime& rt) {
  init_palette(rt);
  return true;
}

// Needs the size and style of window 0 and the menu height to be set first.
void compute_screen_window_geometry(Runtime& rt) { compute_frame_sizes(rt, rt.gfx.windows[0]); }

bool create_screen_window(Runtime& rt) {
  GraphicWindow& w0 = rt.gfx.windows[0];
  // Window 0 does not pass through place_window but takes over the main window, which must exist
  // by now. Type 1 includes it in restacking and relocation.
  w0.type = 1;
  w0.window = rt.shell.main_window;
  return allocate_bitmap(rt, kScreenWindow, rt.gfx.shown_palette, 8) == 1;
}

bool create_work_windows(Runtime& rt) {
  return create_work_windows(rt, rt.config.number(cfg::kWorkWidth), rt.config.number(cfg::kWorkHeight)) == 1;
}

void measure_menu_height(Runtime& rt) {
  const host::WindowId main = rt.shell.main_window;
  const host::Rect outer = main ? rt.host.window_rect(main) : host::Rect{};
  if (!main || outer.height() == 0) {
    // Without a main window of some height there is nothing to measure, so the system's standard
    // value serves.
    rt.gfx.menu_height = rt.host.frame_metrics().menu;
    return;
  }
  const host::Rect client = rt.host.client_rect(main);
  const GraphicWindow& w0 = rt.gfx.windows[0];
  // Asks the host directly, since window_frames would add the very menu height that is being
  // measured.
  const host::FrameSizes f = rt.host.frame_sizes(w0.style, w0.ex_style);
  // What neither client area nor frame accounts for is the menu: outer height 539, client 480, top
  // 31 and bottom 8 leave 20.
  rt.gfx.menu_height = (outer.height() - client.height()) - f.top - f.bottom;
}

void release_graphics(Runtime& rt) {
  for (auto& w : rt.gfx.windows) {
    // Sub-windows go with the main window; without one they are already gone.
    if (rt.shell.main_window && owns_sub_window(rt, w)) rt.host.destroy_window(w.window);
    free_bitmap(w);
    // With the number cleared, a second call finds no host window to destroy.
    w.window = 0;
  }
  release_palette(rt);
  release_kanji_window(rt);
}

}  // namespace nuvra
