/*
 * Executes the script instructions that create, destroy, recolour, show, hide and query graphic
 * windows. An instruction function skips the header, reads all its operands in stream order and
 * returns 0 with nothing changed if that reading marked the VM damaged; only then does it touch a
 * window record. Success and requests that name no usable window both end in finish, which moves
 * the VM to the next instruction. A result of -1 follows a failure after which the runtime has
 * already been shut down. Scripts reach single record fields through numbered selectors, and a
 * write to a size field is kept only while the record still fits its bitmap.
 */
#include "graphics/window_ops.h"

#include "core/sjis.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "shell/startup.h"
#include "vm/operands.h"

namespace nuvra {
namespace {

// Added to the style of every window a script creates, so place_window works out the frame with
// this bit set whatever the script passed.
constexpr uint32_t kWsPopup = 0x80000000;

// Reads from a window number outside 0..260 see this never-created record.
const GraphicWindow kNoWindow{};

// Spares the query instructions a null check: a bad number still yields a record, so their
// variables are written all the same. Writers call graphic_window instead and skip the write on
// null.
const GraphicWindow& window_or_none(Runtime& rt, int32_t n) {
  const GraphicWindow* w = graphic_window(rt, n);
  return w ? *w : kNoWindow;
}

// Takes the position from insn_end rather than from where operand reading stopped, so the next
// instruction is found whatever was read.
int finish(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

// Leaves the script position alone: the runtime is shut down by the time -1 is returned. The
// message comes first, while the runtime is still up.
int fail_create(Runtime& rt) {
  warning_box(rt, sjis::lit("初期化に失敗しました(create_window)"));
  shutdown_runtime(rt);
  return -1;
}

// 0x002 and 0x0a0. Window 0 lives in the main window: scripts cannot make
// it anew, so such a request is ignored.
int create_window_common(Runtime& rt, int32_t n, int32_t type, int32_t zorder, int32_t x, int32_t y,
                         int32_t width, int32_t height, uint32_t style, uint32_t ex_style) {
  GraphicWindow* w = graphic_window(rt, n);
  if (!w || n == kScreenWindow) return finish(rt);
  // place_window makes a host window only for a record that has none of its own, so without this
  // step a window created again would keep its old host window at the old size and frame.
  if (w->exists()) destroy_window(rt, n);
  w->type = type;
  w->width = width;
  w->height = height;
  w->style = style | kWsPopup;
  w->ex_style = ex_style;
  // Type, size and style must be in the record by now, as both calls read them. Placement comes
  // first so that a window of type 1 already has its host window when allocate_bitmap presents the
  // empty picture. New bitmaps are 8 bits deep; op_set_window_color changes that.
  if (!place_window(rt, n, zorder, x, y) || !allocate_bitmap(rt, n, rt.gfx.shown_palette, 8))
    return fail_create(rt);
  restack_windows(rt);
  return finish(rt);
}

// Pseudo address of a bitmap's first row, for selector 37: scripts only see
// whether it is zero and that it changes with the bitmap.
int32_t pixels_address(const GraphicWindow& w) { return w.bitmap ? int32_t(w.bitmap << 16) : 0; }

}  // namespace

// Leaves v untouched for an unknown selector. Unsigned fields are passed on bit for bit, so a
// style of 0x80000000 reads as -2147483648 in the script.
bool get_window_field(const GraphicWindow& w, int32_t selector, int32_t& v) {
  switch (selector) {
    case 0: v = w.frame_width; return true;
    case 1: v = w.frame_height; return true;
    case 2: v = w.width; return true;
    case 3: v = w.height; return true;
    case 4: v = w.bitmap_width; return true;
    case 5: v = w.bitmap_height; return true;
    case 6: v = w.scaled_frame_width; return true;
    case 7: v = w.scaled_frame_height; return true;
    case 8: v = w.scaled_width; return true;
    case 9: v = w.scaled_height; return true;
    case 10: v = w.type; return true;
    case 11: v = w.text_x; return true;
    case 12: v = w.text_y; return true;
    case 13: v = w.text_left; return true;
    case 14: v = w.text_top; return true;
    case 15: v = w.text_width; return true;
    case 16: v = w.text_height; return true;
    case 17: v = w.tab_width; return true;
    case 18: v = w.line_start; return true;
    case 19: v = w.right_margin; return true;
    case 20: v = w.clear_mode; return true;
    case 21: v = w.clear_color; return true;
    case 22: v = w.clear_window; return true;
    case 23: v = w.clear_x; return true;
    case 24: v = w.clear_y; return true;
    case 25: v = w.clear_transparent; return true;
    case 26: v = w.palette_active; return true;
    case 27: v = w.movable; return true;
    case 28: v = w.drag_left; return true;
    case 29: v = w.drag_top; return true;
    case 30: v = w.drag_right; return true;
    case 31: v = w.drag_bottom; return true;
    case 32: v = w.zorder; return true;
    case 33: v = int32_t(w.ex_style); return true;
    case 34: v = int32_t(w.style); return true;
    case 35: v = int32_t(w.window); return true;
    case 36: v = int32_t(w.bitmap); return true;
    case 37: v = pixels_address(w); return true;
    case 38: v = int32_t(w.indent_char); return true;
    case 39: v = w.color; return true;
    case 40: v = w.row_bytes; return true;
    case 41: v = w.rows; return true;
    default: return false;
  }
}

// Plain fields are stored at once; those that describe the bitmap's layout only set the pointer
// and go through the check at the end. Each write is checked by itself, so a script changing
// several size fields needs an order in which every step fits. An 8-bit window 100 wide has rows
// of 104 bytes: width 104 is stored, 105 is refused.
bool set_window_field(GraphicWindow& w, int32_t selector, int32_t v) {
  int32_t* geometry = nullptr;
  switch (selector) {
    case 0: w.frame_width = v; return true;
    case 1: w.frame_height = v; return true;
    case 2: geometry = &w.width; break;
    case 3: geometry = &w.height; break;
    case 4: geometry = &w.bitmap_width; break;
    case 5: geometry = &w.bitmap_height; break;
    case 6: w.scaled_frame_width = v; return true;
    case 7: w.scaled_frame_height = v; return true;
    case 8: w.scaled_width = v; return true;
    case 9: w.scaled_height = v; return true;
    case 10: w.type = v; return true;
    case 11: w.text_x = v; return true;
    case 12: w.text_y = v; return true;
    case 13: w.text_left = v; return true;
    case 14: w.text_top = v; return true;
    case 15: w.text_width = v; return true;
    case 16: w.text_height = v; return true;
    case 17: w.tab_width = v; return true;
    case 18: w.line_start = v; return true;
    case 19: w.right_margin = v; return true;
    case 20: w.clear_mode = v; return true;
    case 21: w.clear_color = v; return true;
    case 22: w.clear_window = v; return true;
    case 23: w.clear_x = v; return true;
    case 24: w.clear_y = v; return true;
    case 25: w.clear_transparent = v; return true;
    case 26: w.palette_active = v; return true;
    case 27: w.movable = v; return true;
    case 28: w.drag_left = v; return true;
    case 29: w.drag_top = v; return true;
    case 30: w.drag_right = v; return true;
    case 31: w.drag_bottom = v; return true;
    case 32: w.zorder = v; return true;
    case 33: w.ex_style = uint32_t(v); return true;
    case 34: w.style = uint32_t(v); return true;
    case 35: case 36: case 37: return false;  // handles are not written
    // Only the low 16 bits are kept: 65537 is stored as 1.
    case 38: w.indent_char = uint16_t(v); return true;
    case 39: geometry = &w.color; break;
    case 40: geometry = &w.row_bytes; break;
    case 41: geometry = &w.rows; break;
    default: return false;
  }
  // A size field is stored only while the record still fits its bitmap, so
  // that no pixel operation trusting these fields can leave it.
  const int32_t old = *geometry;
  *geometry = v;
  // A record that does not exist passes at once and takes any value; allocate_bitmap later works
  // out the layout fields anew from width and height.
  if (window_geometry_safe(w)) return true;
  *geometry = old;
  return false;
}

// The reads are separate declarators because those run from left to right, matching the operand
// order in the script. As arguments of one call their order would be unspecified.
int op_create_window(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), type = read_value(vm), x = read_value(vm), y = read_value(vm);
  const int32_t width = read_value(vm), height = read_value(vm);
  const uint32_t style = uint32_t(read_value(vm)), ex_style = uint32_t(read_value(vm));
  if (vm.damaged) return 0;
  return create_window_common(rt, n, type, 0, x, y, width, height, style, ex_style);
}

// The stacking value sits between type and x in the operand stream. restack_windows sorts by it in
// ascending order, where op_create_window supplies 0.
int op_create_window_zorder(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), type = read_value(vm), zorder = read_value(vm);
  const int32_t x = read_value(vm), y = read_value(vm), width = read_value(vm), height = read_value(vm);
  const uint32_t style = uint32_t(read_value(vm)), ex_style = uint32_t(read_value(vm));
  if (vm.damaged) return 0;
  return create_window_common(rt, n, type, zorder, x, y, width, height, style, ex_style);
}

// Only the bitmap and the host window go. The other fields keep their values, so
// op_get_window_info still reads the old size afterwards.
int op_destroy_window(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  if (vm.damaged) return 0;
  GraphicWindow* w = graphic_window(rt, n);
  // Window 0 stays: the main window shows it.
  if (w && n != kScreenWindow && w->exists()) destroy_window(rt, n);
  return finish(rt);
}

// The window keeps its place but loses its picture, and its text and drag settings return to their
// defaults. Only depths 8 and 24 can be allocated; with another one the user gets the retry box,
// and declining it ends the runtime.
int op_set_window_color(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), depth = read_value(vm);
  if (vm.damaged) return 0;
  if (!graphic_window(rt, n)) return finish(rt);
  if (!allocate_bitmap(rt, n, rt.gfx.shown_palette, depth)) return fail_create(rt);
  return finish(rt);
}

int op_change_window(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), show = read_value(vm);
  if (vm.damaged) return 0;
  // change_window has already warned and shut down when it reports 0, so neither is done again
  // here.
  if (!change_window(rt, n, show)) return -1;
  return finish(rt);
}

int op_swap_window_bitmap(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_value(vm), b = read_value(vm);
  if (vm.damaged) return 0;
  GraphicWindow* wa = graphic_window(rt, a);
  GraphicWindow* wb = graphic_window(rt, b);
  // Bitmaps of different shapes are not exchanged: each record's size fields
  // must keep describing the bitmap it holds.
  if (wa && wb && wa != wb && wa->exists() && wb->exists() && wa->width == wb->width &&
      wa->height == wb->height && wa->color == wb->color && wa->row_bytes == wb->row_bytes &&
      wa->rows == wb->rows && wa->pixels.size() == wb->pixels.size()) {
    // The three move together so that pixels, bitmap number and colours still belong to each
    // other. Nothing is presented here: a shown window displays its new picture at its next
    // update.
    std::swap(wa->pixels, wb->pixels);
    std::swap(wa->bitmap, wb->bitmap);
    std::swap(wa->color_table, wb->color_table);
  }
  return finish(rt);
}

int op_update_window_rect(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), x = read_value(vm), y = read_value(vm), w = read_value(vm),
                h = read_value(vm);
  if (vm.damaged) return 0;
  // The last two operands are a width and a height, not a corner. Clipping and the test of the
  // window number happen in the call.
  update_window_rect(rt, n, x, y, w, h);
  return finish(rt);
}

int op_set_drag_area(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), l = read_value(vm), t = read_value(vm), r = read_value(vm),
                b = read_value(vm);
  if (vm.damaged) return 0;
  // Must follow creation and op_set_window_color, since allocate_bitmap overwrites these four
  // values.
  if (GraphicWindow* w = graphic_window(rt, n)) {
    w->drag_left = l;
    w->drag_top = t;
    w->drag_right = r;
    w->drag_bottom = b;
  }
  return finish(rt);
}

int op_get_window_color(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t var = read_variable(vm), n = read_value(vm);
  if (vm.damaged) return 0;
  vm.vars.set(var, window_or_none(rt, n).color);
  return finish(rt);
}

int op_window_exists(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t var = read_variable(vm), n = read_value(vm);
  if (vm.damaged) return 0;
  vm.vars.set(var, window_or_none(rt, n).exists() ? 1 : 0);
  return finish(rt);
}

int op_get_window_rect(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t mode = read_value(vm), n = read_value(vm);
  const int32_t vx = read_variable(vm), vy = read_variable(vm), vw = read_variable(vm), vh = read_variable(vm);
  if (vm.damaged) return 0;
  const GraphicWindow& w = window_or_none(rt, n);
  int32_t x = 0, y = 0, mx = 0, my = 0;
  main_client_origin(rt, mx, my);
  if (!window_client_origin(rt, n, x, y)) {
    // Without a host window (the work windows, windows never placed) the
    // window is reported at its remembered position.
    x = w.locate_x + mx;
    y = w.locate_y + my;
  }
  // Both branches above give screen coordinates, so mode 0 takes the main window's client origin
  // off again. With that origin at 100, 50 and the window's at 130, 90, mode 0 reports 30, 40 and
  // other modes report 130, 90.
  if (mode == 0) {
    x -= mx;
    y -= my;
  }
  vm.vars.set(vx, x);
  vm.vars.set(vy, y);
  vm.vars.set(vw, w.width);
  vm.vars.set(vh, w.height);
  return finish(rt);
}

int op_set_work_window_color(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t depth = read_value(vm);
  if (vm.damaged) return 0;
  // Stored first, because create_work_windows takes the depth from here. The work windows are
  // rebuilt at the configured size, so their pictures are lost.
  rt.gfx.work_window_depth = depth;
  if (!create_work_windows(rt, rt.config.number(cfg::kWorkWidth), rt.config.number(cfg::kWorkHeight))) {
    shutdown_runtime(rt);
    return -1;
  }
  return finish(rt);
}

int op_get_window_info(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t var = read_variable(vm), n = read_value(vm), selector = read_value(vm);
  if (vm.damaged) return 0;
  int32_t v;
  // With an unknown selector v holds no value, and the script's variable stays as it was.
  if (get_window_field(window_or_none(rt, n), selector, v)) vm.vars.set(var, v);
  return finish(rt);
}

int op_set_window_info(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm), selector = read_value(vm), value = read_value(vm);
  if (vm.damaged) return 0;
  // A refused value is dropped silently; the script can notice only by reading the field back.
  // Storing does not act on the screen: a new zorder, for instance, counts from the next
  // restack_windows on.
  if (GraphicWindow* w = graphic_window(rt, n)) set_window_field(*w, selector, value);
  return finish(rt);
}

}  // namespace nuvra
