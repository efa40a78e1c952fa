/*
 * Runs the script's choice menus: opcodes fill a shared item list, Select turns it into a drawn
 * menu and may then wait, and mouse and key handlers move the current item until one of them ends
 * the wait. Text items are first rendered into three work images, one for each look, and copied
 * from there to the target window. The phase in SelectState steers the handlers: 0 no item
 * highlighted, 1 current item highlighted, 2 pressed or reached by key. A Select that only waits
 * relies on the state an earlier build left.
 */
#include "text/choice.h"
#include "core/virtual_keys.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "shell/input.h"
#include "shell/scheduler.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "storage/expand.h"
#include "text/choice_draw_lists.h"
#include "text/choice_text.h"
#include "vm/operands.h"

#include <algorithm>
#include <array>
#include <string>

namespace nuvra {
namespace {

// The three choice images and their colour sets (text, shadow, background,
// decoration) in system variables.
constexpr int kImages = 3;
// Index 0 is the normal look, 1 the highlighted, 2 the pressed; kImageColours runs in the same
// order, so one index walks both.
constexpr std::array<int32_t, kImages> kImageWindow = {kFirstWorkWindow, kFirstWorkWindow + 1,
                                                       kFirstWorkWindow + 2};
constexpr std::array<int, kImages> kImageColours = {sysvar::kChoiceAttr1, sysvar::kChoiceAttr2,
                                                    sysvar::kChoiceAttr3};
constexpr int32_t kDecorationFillsImage = 4;  // bit 2 of an image's decoration

// Select's flags.
constexpr int32_t kFlagBuild = 0x1;
constexpr int32_t kFlagWait = 0x2;
constexpr int32_t kFlagNoCurrent = 0x10000;
// These six bits leave items undrawn at build time only, by their type and by whether they are
// current. Bits 4 to 7, just below, hold the size mode of text items.
constexpr int32_t kSkipCurrentText = 0x100;
constexpr int32_t kSkipOtherText = 0x200;
constexpr int32_t kSkipCurrentPicture = 0x400;
constexpr int32_t kSkipCurrentList = 0x1000;
constexpr int32_t kSkipOtherPicture = 0x2000;
constexpr int32_t kSkipOtherList = 0x8000;

// A drawing-list item's hit rectangles: groups of four words ending with
// an x of -1. A list that does not end within this many groups ends there.
constexpr int32_t kMaxHitRects = 4096;

enum class Picture { kNormal, kHighlight, kPressed };

ChoiceState& state(Runtime& rt) { return rt.choice; }
SelectState& menu(Runtime& rt) { return rt.choice.select; }

bool is_item(const Runtime& rt, int32_t i) { return i >= 0 && i < rt.choice.list.count; }
ChoiceItem& item(Runtime& rt, int32_t i) { return rt.choice.list.items[size_t(i)]; }

// The x field doubles as a marker: for such an item y is the word index of its hit rectangles, and
// the picture x fields choose the list to run.
bool is_drawing_list(const ChoiceItem& it) { return it.x == kChoiceDrawingList; }
bool is_text(const ChoiceItem& it) { return !is_drawing_list(it) && it.kind == kChoiceText; }
// An item with this marker can still become current and highlighted, but neither a click nor
// Return or Space chooses it.
bool choosable(const ChoiceItem& it) { return it.pressed_x != kChoiceNotChoosable; }

int next(Vm& vm) {
  // Goes to the instruction's end however many operands were read.
  vm.pos = vm.insn_end;
  return 0;
}

// --- Hit areas --------------------------------------------------------------

// The first hit rectangle of a drawing-list item, when it has one.
bool first_hit_rect(Runtime& rt, const ChoiceItem& it, std::array<int32_t, 4>& r) {
  for (int32_t k = 0; k < 4; ++k)
    if (!choice_icon_word(rt, it.y + k, r[size_t(k)])) return false;
  return r[0] != -1;
}

bool rect_contains(int64_t x, int64_t y, int64_t w, int64_t h, int64_t px, int64_t py) {
  // Half-open on the right and bottom, so adjoining items share no pixel, and a width or height of
  // zero or less holds no point.
  return x <= px && px < x + w && y <= py && py < y + h;
}

bool hit(Runtime& rt, const ChoiceItem& it, int32_t px, int32_t py) {
  if (!is_drawing_list(it)) {
    const SelectState& m = rt.choice.select;
    return rect_contains(int64_t(m.origin_x) + it.x, int64_t(m.origin_y) + it.y, it.w, it.h, px, py);
  }
  // Window coordinates, without the menu origin.
  for (int32_t g = 0; g < kMaxHitRects; ++g) {
    std::array<int32_t, 4> r{};
    const int64_t at = int64_t(it.y) + 4 * int64_t(g);
    // Checked in 64 bits before the cast to int32_t below, so the word index cannot wrap round.
    if (at + 4 > INT32_MAX) return false;
    bool ok = true;
    for (int32_t k = 0; k < 4 && ok; ++k) ok = choice_icon_word(rt, int32_t(at + k), r[size_t(k)]);
    // An unreadable word ends the list just as an x of -1 does.
    if (!ok || r[0] == -1) return false;
    if (rect_contains(r[0], r[1], r[2], r[3], px, py)) return true;
  }
  return false;
}

// The first item (list order) that contains the point, or -1.
int32_t first_hit(Runtime& rt, int32_t px, int32_t py) {
  for (int32_t i = 0; i < rt.choice.list.count; ++i)
    if (hit(rt, item(rt, i), px, py)) return i;
  return -1;
}

// --- Drawing ----------------------------------------------------------------

void draw_item(Runtime& rt, int32_t i, Picture which) {
  // Callers may pass m.current as it is: the -1 of an empty menu or of kFlagNoCurrent stops here.
  if (!is_item(rt, i)) return;
  const ChoiceItem& it = item(rt, i);
  // The marker sits in normal_x but hides the highlighted and pressed pictures as well.
  if (it.normal_x == kChoiceNeverDrawn) return;
  int32_t src = it.normal_window, sx = it.normal_x, sy = it.normal_y;
  if (which == Picture::kHighlight) src = it.highlight_window, sx = it.highlight_x, sy = it.highlight_y;
  if (which == Picture::kPressed) src = it.pressed_window, sx = it.pressed_x, sy = it.pressed_y;
  if (is_drawing_list(it)) {
    // Of the picture fields only the x counts for a list, and the menu origin is not passed on.
    choice_run_draw_list(rt, sx);
    return;
  }
  const SelectState& m = rt.choice.select;
  copy_rect(rt, 0, -1, false, src, sx, sy, it.w, it.h, m.target, m.origin_x + it.x, m.origin_y + it.y, true);
}

// --- Ending a menu ------------------------------------------------------------

void end_menu(Runtime& rt, int32_t value) {
  // The variable is the one build_menu recorded; it gets its value before the wait is removed.
  rt.vm.vars.set(menu(rt).result_variable, value);
  pop_wait(rt.shell);
}

// A choice key that is enabled ends the menu with its value.
bool choice_key_ends(Runtime& rt, int vk) {
  const ChoiceKeys& k = rt.choice.keys;
  if (vk < 0 || vk >= kVirtualKeys || !k.enabled[size_t(vk)]) return false;
  end_menu(rt, k.value[size_t(vk)]);
  return true;
}

// There is no range test here, so vk must already be a valid index, as the callers' constants are.
bool choice_key_enabled(const Runtime& rt, int vk) { return rt.choice.keys.enabled[size_t(vk)] != 0; }

// The item that keys lead to becomes current, pressed by the keyboard.
void move_by_key(Runtime& rt, int32_t to) {
  SelectState& m = menu(rt);
  // Stops at a link that leads outside the list or back to the item itself.
  if (!is_item(rt, to) || to == m.current) return;
  if (m.phase != 0) draw_item(rt, m.current, Picture::kNormal);
  m.current = to;
  draw_item(rt, to, Picture::kHighlight);
  // Phase 2 goes with the highlighted picture here. choice_pointer_moved falls back to phase 1
  // once the pointer moves and is over no item.
  m.phase = 2;
}

// Tab: the next item by tab order (the previous one with Shift); ties go to
// the earlier item. Without a current item the search starts as in phase 0.
int32_t tab_target(Runtime& rt, bool backwards) {
  const SelectState& m = menu(rt);
  const ChoiceList& l = rt.choice.list;
  if (l.count == 0) return -1;
  const bool from_current = m.phase != 0 && is_item(rt, m.current);
  // Without a current item, forwards looks above -1 and takes the lowest order from 0 up;
  // backwards looks below 1 and takes the highest order up to 0.
  const int32_t ref = from_current ? l.items[size_t(m.current)].tab_order : (backwards ? 1 : -1);
  int32_t best = -1, extreme = -1;
  for (int32_t i = 0; i < l.count; ++i) {
    const int32_t t = l.items[size_t(i)].tab_order;
    if (!backwards) {
      // The strict tests pass over items that share the current order: with orders 0, 5, 5, 9 and
      // the second item current, Tab leads to 9.
      if (t > ref && (best < 0 || t < l.items[size_t(best)].tab_order)) best = i;
      if (extreme < 0 || t < l.items[size_t(extreme)].tab_order) extreme = i;
    } else {
      if (t < ref && (best < 0 || t > l.items[size_t(best)].tab_order)) best = i;
      if (extreme < 0 || t > l.items[size_t(extreme)].tab_order) extreme = i;
    }
  }
  // With nothing beyond the reference the search wraps: from 30 among 10, 30 and 20, Tab finds no
  // higher order and returns the item with 10.
  return best >= 0 ? best : extreme;
}

// --- Pointer ------------------------------------------------------------------

// The screen position of window n's client area: its own window's when it
// is shown in one, else the main window's.
bool client_origin_of(Runtime& rt, int32_t n, int32_t& ox, int32_t& oy) {
  const GraphicWindow* w = graphic_window(rt, n);
  if (!w) return false;
  if (w->type == 1) return window_client_origin(rt, n, ox, oy);
  main_client_origin(rt, ox, oy);
  return true;
}

// A scale of zero or less counts as 100 %, which also keeps pointer_in from dividing by zero.
int32_t scale_of(int32_t s) { return s > 0 ? s : 100; }

// The pointer in the window's client coordinates at 100 %.
bool pointer_in(Runtime& rt, int32_t n, int32_t& x, int32_t& y) {
  host::Point p;
  int32_t ox = 0, oy = 0;
  if (!rt.host.cursor_pos(p) || !client_origin_of(rt, n, ox, oy)) return false;
  // With the client area at 100 and a scale of 200, a screen x of 300 gives (300 - 100) * 100 /
  // 200 = 100.
  x = int32_t((int64_t(p.x) - ox) * 100 / scale_of(rt.gfx.scale_x));
  y = int32_t((int64_t(p.y) - oy) * 100 / scale_of(rt.gfx.scale_y));
  return true;
}

// Moves the pointer into item i: to its pointer position, or into its
// rectangle (a little right of the middle, or 30 pixels in from the right
// and bottom of large items).
void warp_to_item(Runtime& rt, int32_t i) {
  if (!is_item(rt, i)) return;
  const ChoiceItem& it = item(rt, i);
  const SelectState& m = menu(rt);
  int64_t px = 0, py = 0;
  // A given position is taken as window coordinates: unlike a derived one, it does not get the
  // menu origin added.
  if (it.pointer_x != kChoicePointerDerived) {
    px = it.pointer_x;
    py = it.pointer_y;
  } else {
    int64_t x = it.x, y = it.y, w = it.w, h = it.h;
    int64_t ox = m.origin_x, oy = m.origin_y;
    if (is_drawing_list(it)) {
      std::array<int32_t, 4> r{};
      // A list without a rectangle gives no place to aim at, so the pointer stays put.
      if (!first_hit_rect(rt, it, r)) return;
      x = r[0], y = r[1], w = r[2], h = r[3];
      ox = oy = 0;  // list rectangles are window coordinates already
    }
    // A width of 100 aims at 75, one of 200 at 170. The two rules meet at the limit: 120 gives 90
    // and 121 gives 91, as heights of 60 and 61 give 30 and 31.
    px = x + (w < 121 ? 3 * w / 4 : w - 30) + ox;
    py = y + (h > 60 ? h - 30 : h / 2) + oy;
  }
  int32_t cx = 0, cy = 0;
  if (!client_origin_of(rt, m.target, cx, cy)) return;
  // The reverse of pointer_in: the scale is applied first, then the client origin is added.
  const int64_t sx = px * scale_of(rt.gfx.scale_x) / 100 + cx;
  const int64_t sy = py * scale_of(rt.gfx.scale_y) / 100 + cy;
  rt.host.set_cursor_pos(int32_t(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX)));
}

// --- Building -------------------------------------------------------------------

struct SavedTextVars {
  std::array<int32_t, 4> colours{};  // 1017..1020
  int32_t speed = 0;                 // 1023
};

// Menu text is drawn by changing the script's own text settings for a while, so every path out of
// such code must call restore_text_vars, failures included.
SavedTextVars save_text_vars(Runtime& rt) {
  SavedTextVars s;
  for (int k = 0; k < 4; ++k) s.colours[size_t(k)] = rt.vm.vars.get(sysvar::kTextColour + k);
  s.speed = rt.vm.vars.get(sysvar::kMessageSpeed);
  return s;
}

void restore_text_vars(Runtime& rt, const SavedTextVars& s) {
  for (int k = 0; k < 4; ++k) rt.vm.vars.set(sysvar::kTextColour + k, s.colours[size_t(k)]);
  rt.vm.vars.set(sysvar::kMessageSpeed, s.speed);
}

// Variables 1017..1020 from an image's colour set; the decoration without
// its image-fill bit.
void use_colour_set(Runtime& rt, int first) {
  IntVars& v = rt.vm.vars;
  for (int k = 0; k < 3; ++k) v.set(sysvar::kTextColour + k, v.get(first + k));
  v.set(sysvar::kTextDecoration, v.get(first + 3) & ~kDecorationFillsImage);
}

// The three images ready for a w x h menu at (x, y) of the target: large
// enough, and filled with their background colour or the target's picture.
bool prepare_images(Runtime& rt, int32_t target, int32_t x, int32_t y, int32_t w, int32_t h) {
  for (int k = 0; k < kImages; ++k) {
    const int32_t n = kImageWindow[size_t(k)];
    GraphicWindow* win = graphic_window(rt, n);
    if (!win) return false;
    // An image that is large enough is kept. Otherwise it gets exactly w x h, so a 200 x 50 image
    // asked for 100 x 80 also becomes narrower.
    if (!win->exists() || win->width < w || win->height < h) {
      if (win->type == 1 && win->window != 0) destroy_window(rt, n);
      win->type = 0;
      win->width = w;
      win->height = h;
      if (!allocate_bitmap(rt, n, rt.gfx.shown_palette, rt.gfx.work_window_depth)) return false;
    }
    const int first = kImageColours[size_t(k)];
    // Reads the image's own variable, since use_colour_set strips this bit from the copy. Without
    // the bit the image takes the target's picture at (x, y), so text copied back later brings its
    // backdrop along.
    if (rt.vm.vars.get(first + 3) & kDecorationFillsImage)
      fill_rect(rt, 0, rt.vm.vars.get(first + 2), false, n, 0, 0, w, h, true);
    else
      copy_rect(rt, 0, -1, false, target, x, y, w, h, n, 0, 0, true);
  }
  return true;
}

// Lays the text items out and draws them into the three images.
void draw_text_items(Runtime& rt, int32_t size_mode, int32_t w, int32_t h) {
  ChoiceList& l = rt.choice.list;
  const bool vertical = choice_vertical_writing(rt);
  std::array<std::string, kChoiceCapacity> texts;
  std::array<TextSize, kChoiceCapacity> sizes{};
  for (int k = 0; k < kImages; ++k) {
    const int32_t image = kImageWindow[size_t(k)];
    // The image's colours must be in the text variables before its strings are measured and drawn.
    // Items are laid out again in each pass and keep the rectangles of the last one.
    use_colour_set(rt, kImageColours[size_t(k)]);
    int32_t largest_w = 0, largest_h = 0, total_w = 0;
    for (int32_t i = 0; i < l.count; ++i) {
      const ChoiceItem& it = l.items[size_t(i)];
      // Picture and list items keep the place the script gave them and take up no room in the
      // layout.
      if (!is_text(it)) continue;
      texts[size_t(i)] = expand_script_string(rt.vm, it.text, kExpandNames);
      sizes[size_t(i)] = measure_string(rt, texts[size_t(i)]);
      largest_w = std::max(largest_w, sizes[size_t(i)].w);
      largest_h = std::max(largest_h, sizes[size_t(i)].h);
      total_w += sizes[size_t(i)].w;
    }
    // Size modes above 2 give every item its own size, as mode 2 does.
    auto span = [&](int32_t menu_side, int32_t largest, int32_t own) {
      // With texts 80 and 120 wide in a menu of 300, mode 0 makes both items 300 wide, mode 1
      // makes both 120, and mode 2 leaves 80 and 120.
      return size_mode == 0 ? menu_side : size_mode == 1 ? largest : own;
    };
    int32_t pos = 0;  // y of the next item (horizontal), or the width laid out so far (vertical)
    for (int32_t i = 0; i < l.count; ++i) {
      ChoiceItem& it = l.items[size_t(i)];
      if (!is_text(it)) continue;
      const TextSize s = sizes[size_t(i)];
      if (!vertical) {
        it.x = 0;
        it.y = pos;
        it.h = s.h;
        it.w = span(w, largest_w, s.w);
        pos += s.h;
      } else {
        // Columns run from right to left: widths 20, 20 and 30 total 70, so the items start at x
        // 50, 30 and 0.
        pos += s.w;
        it.x = total_w - pos;
        it.y = 0;
        it.w = s.w;
        it.h = span(h, largest_h, s.h);
      }
      it.normal_window = kImageWindow[0];
      it.highlight_window = kImageWindow[1];
      it.pressed_window = kImageWindow[2];
      // Source and menu positions are the same numbers because each image is laid out like the
      // menu; draw_item adds the origin on the target side only.
      it.normal_x = it.highlight_x = it.pressed_x = it.x;
      it.normal_y = it.highlight_y = it.pressed_y = it.y;
      draw_string(rt, image, texts[size_t(i)], it.x, it.y);
    }
  }
}

// Whether the suppression bits leave item i undrawn.
bool suppressed(const ChoiceItem& it, bool current, int32_t flags) {
  // Tested before the kind, because a drawing list is known by its x and not by its kind.
  if (is_drawing_list(it)) return flags & (current ? kSkipCurrentList : kSkipOtherList);
  if (it.kind == kChoiceText) return flags & (current ? kSkipCurrentText : kSkipOtherText);
  return flags & (current ? kSkipCurrentPicture : kSkipOtherPicture);
}

}  // namespace

// --- Interfaces -------------------------------------------------------------------

int key_kind_code(int32_t kind) {
  static constexpr std::array<int, 10> kFirst = {0x01, 0x02, 0x0D, 0x1B, 0x26, 0x28, 0x25, 0x27, 0x21, 0x22};
  if (kind >= 0 && kind < 10) return kFirst[size_t(kind)];
  if (kind >= 10 && kind <= 19) return kVkNumpad0 + (kind - 10);
  // Kind 20 gives 0x70 and kind 35 gives 0x7F.
  if (kind >= 20 && kind <= 35) return 0x70 + (kind - 20);  // F1..F16
  // Callers must rule out -1 before they index the key arrays with the result.
  return -1;
}

bool choice_item_hit(Runtime& rt, int32_t i, int32_t x, int32_t y) {
  return is_item(rt, i) && hit(rt, item(rt, i), x, y);
}

int build_menu(Runtime& rt, int32_t variable, int32_t flags, int32_t window, int32_t x, int32_t y, int32_t w,
               int32_t h) {
  const SavedTextVars saved = save_text_vars(rt);
  rt.vm.vars.set(sysvar::kMessageSpeed, 0);
  // A zero width or height leaves the work images as they stand; text items are still laid out and
  // drawn into them.
  if (w != 0 && h != 0 && !prepare_images(rt, window, x, y, w, h)) {
    restore_text_vars(rt, saved);
    return 0;
  }
  // Layout comes before the pointer test and the drawing below, which read the rectangles it
  // writes.
  draw_text_items(rt, (flags >> 4) & 0xF, w, h);

  SelectState& m = menu(rt);
  const ChoiceList& l = rt.choice.list;
  m.result_variable = variable;
  // If no item holds this value, the first item is current.
  const int32_t present = rt.vm.vars.get(variable);
  // The last item holding the variable's value; an empty list has none.
  m.current = l.count > 0 ? 0 : -1;
  for (int32_t i = 0; i < l.count; ++i)
    if (l.items[size_t(i)].value == present) m.current = i;
  // hit and draw_item read the origin, so it must be set before the pointer is tested.
  m.origin_x = x;
  m.origin_y = y;
  m.target = window;
  m.phase = 1;

  // The loop below runs to its end, so of overlapping items the last one counts here, while
  // first_hit takes the first.
  int32_t pointed = -1;
  int32_t px = 0, py = 0;
  if (rt.choice.select_ignores_pointer == 0 && pointer_in(rt, window, px, py))
    for (int32_t i = 0; i < l.count; ++i)
      if (hit(rt, l.items[size_t(i)], px, py)) pointed = i;

  if (flags & kFlagNoCurrent) {
    m.current = -1;
  } else if (rt.choice.warp_to_choice == 0) {
    // Without warping, the item under the pointer overrides the variable's; with it, the
    // variable's item wins and the pointer is brought there.
    if (pointed >= 0) m.current = pointed;
  } else if (pointed != m.current) {
    warp_to_item(rt, m.current);
  }

  const bool vertical = choice_vertical_writing(rt);
  for (int32_t i = 0; i < l.count; ++i) {
    const ChoiceItem& it = l.items[size_t(i)];
    const bool current = i == m.current;
    // The suppression bits count only in horizontal writing.
    if (!vertical && suppressed(it, current, flags)) continue;
    draw_item(rt, i, current ? Picture::kHighlight : Picture::kNormal);
  }
  restore_text_vars(rt, saved);
  return 1;
}

// The item list, the key values, the warp setting and the current item are left as they are.
void reset_choice_state(Runtime& rt) {
  ChoiceState& c = state(rt);
  c.click_keys.fill(0);
  c.last_wait_input = 0;
  c.select.last_choice_input = 0;
  c.select_ignores_pointer = 0;
}

// --- Choosing with the mouse -----------------------------------------------------

void choice_left_pressed(Runtime& rt, int window, int32_t x, int32_t y) {
  SelectState& m = menu(rt);
  // With a value bound to the left button the press is ignored, as the release will end the menu
  // with that value.
  if (window != m.target || choice_key_enabled(rt, kVkLButton)) return;
  const int32_t i = first_hit(rt, x, y);
  if (i < 0 || !choosable(item(rt, i))) return;
  if (m.phase != 0 && m.current != i) draw_item(rt, m.current, Picture::kNormal);
  m.current = i;
  draw_item(rt, i, Picture::kPressed);
  m.phase = 2;
}

void choice_left_released(Runtime& rt, int window, int32_t x, int32_t y) {
  SelectState& m = menu(rt);
  // Recorded before any test, so a click that chooses nothing is noted too.
  m.last_choice_input = kVkLButton;
  if (choice_key_ends(rt, kVkLButton)) return;
  // Sliding off all items puts the phase back to 1, so a release after that chooses nothing.
  if (window != m.target || m.phase != 2) return;
  const int32_t i = first_hit(rt, x, y);
  if (i < 0 || !choosable(item(rt, i))) return;
  m.phase = 0;
  // The value comes from the item now under the pointer, not from m.current.
  end_menu(rt, item(rt, i).value);
}

void choice_right_released(Runtime& rt, int, int32_t, int32_t) {
  menu(rt).last_choice_input = kVkRButton;
  choice_key_ends(rt, kVkRButton);
}

void choice_middle_released(Runtime& rt, int, int32_t, int32_t) {
  menu(rt).last_choice_input = kVkMButton;
  choice_key_ends(rt, kVkMButton);
}

void choice_pointer_moved(Runtime& rt, int window, int32_t x, int32_t y) {
  SelectState& m = menu(rt);
  if (window != m.target) return;
  const GraphicWindow* target = graphic_window(rt, m.target);
  const bool drags_whole = target && target->drag_left == -1;
  for (int32_t i = 0; i < rt.choice.list.count; ++i) {
    if (!hit(rt, item(rt, i), x, y)) continue;
    if (i == m.current) {
      // Going on lets a later item that overlaps the current one take over.
      if (m.phase == 1) continue;  // already highlighted: look further
      if (m.phase == 2 && !drags_whole) return;
    }
    if (m.phase != 0 && i != m.current) draw_item(rt, m.current, Picture::kNormal);
    m.current = i;
    // Phase 2 is kept, so after sliding onto another item with the button held, the release can
    // choose that one.
    if (m.phase == 0) m.phase = 1;
    draw_item(rt, i, Picture::kHighlight);
    return;
  }
  // Reached when no item took the pointer. A pressed item returns to its highlighted picture; in
  // phase 1 the highlight stays even when the pointer has moved off.
  if (m.phase == 2) {
    draw_item(rt, m.current, Picture::kHighlight);
    m.phase = 1;
  }
}

// --- Choosing with the keyboard ----------------------------------------------------

bool choice_key_pressed(Runtime& rt, int vk) {
  // A result of true means the menu has ended; a move, or a press that still waits for its
  // release, gives false.
  SelectState& m = menu(rt);
  if (vk < 0 || vk >= kVirtualKeys) return false;
  m.last_choice_input = vk;
  const bool has_current = is_item(rt, m.current);
  switch (vk) {
    case kVkReturn:
    case kVkSpace:
      // A value bound to Return serves Space as well, and ends the menu on the press in place of
      // the current item's value.
      if (choice_key_enabled(rt, kVkReturn)) {
        end_menu(rt, rt.choice.keys.value[kVkReturn]);
        return true;
      }
      if (has_current && choosable(item(rt, m.current))) {
        draw_item(rt, m.current, Picture::kPressed);
        m.phase = 2;
      }
      return false;
    case kVkLeft:
    case kVkUp:
    case kVkRight:
    case kVkDown:
    case kVkNumpad4:
    case kVkNumpad8:
    case kVkNumpad6:
    case kVkNumpad2: {
      int arrow = vk;
      if (vk == kVkNumpad4) arrow = kVkLeft;
      if (vk == kVkNumpad8) arrow = kVkUp;
      if (vk == kVkNumpad6) arrow = kVkRight;
      if (vk == kVkNumpad2) arrow = kVkDown;
      // A keypad key's own value comes before that of the arrow it stands for; only when neither
      // is bound does the key move the current item.
      if (arrow != vk && choice_key_ends(rt, vk)) return true;
      if (choice_key_ends(rt, arrow)) return true;
      if (!has_current) return false;
      const ChoiceItem& it = item(rt, m.current);
      const int32_t to = arrow == kVkLeft ? it.left : arrow == kVkUp ? it.up : arrow == kVkRight ? it.right : it.down;
      move_by_key(rt, to);
      return false;
    }
    case kVkNumpad0:
      // Keypad 0 acts as Escape once its own value has been tried.
      return choice_key_ends(rt, kVkNumpad0) || choice_key_ends(rt, kVkEscape);
    case kVkTab:
      // An empty list gives -1, which move_by_key ignores.
      move_by_key(rt, tab_target(rt, rt.host.key_down(kVkShift)));
      return false;
    default:
      return choice_key_ends(rt, vk);
  }
}

void choice_key_released(Runtime& rt, int vk) {
  if (vk != kVkReturn && vk != kVkSpace) return;
  SelectState& m = menu(rt);
  // With a value bound to Return, the press is what ends the menu.
  if (choice_key_enabled(rt, kVkReturn) || !is_item(rt, m.current)) return;
  const ChoiceItem& it = item(rt, m.current);
  if (!choosable(it)) return;
  m.phase = 0;
  end_menu(rt, it.value);
}

// --- Opcodes -----------------------------------------------------------------------

int op_clear_choices(Runtime& rt) {
  // Old entries stay in the array; both add opcodes reset a slot before filling it.
  rt.choice.list.count = 0;
  return next(rt.vm);
}

int op_add_choice(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t value = read_value(vm);
  const std::string_view text = read_string(vm);
  if (vm.damaged) return 0;
  ChoiceList& l = rt.choice.list;
  // The list is full at 256 items: further ones are refused.
  if (l.count >= kChoiceCapacity) return next(vm);
  const int32_t n = l.count++;
  ChoiceItem& it = l.items[size_t(n)];
  it = ChoiceItem{};
  it.value = value;
  it.text.assign(text);
  it.kind = kChoiceText;
  // A ring in list order: the previous item and the first one point at the
  // new last item.
  const int32_t prev = n > 0 ? n - 1 : n;
  // Links across the list's direction point to the item itself, so those arrows do nothing. In
  // horizontal writing a third item (n = 2) gets up 1 and down 0, item 1 gets down 2, and item 0
  // gets up 2.
  it.up = it.down = it.left = it.right = n;
  if (!choice_vertical_writing(rt)) {
    it.up = prev;
    it.down = 0;
    l.items[size_t(prev)].down = n;
    l.items[0].up = n;
  } else {
    // Columns run right to left, so the previous item lies to the right and the next one to the
    // left.
    it.right = prev;
    it.left = 0;
    l.items[size_t(prev)].left = n;
    l.items[0].right = n;
  }
  return next(vm);
}

int op_add_choice_image(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  std::array<int32_t, 15> f{};
  for (int32_t& v : f) v = read_value(vm);
  // Tested before the count goes up, so damaged operands add no item.
  if (vm.damaged) return 0;
  ChoiceList& l = rt.choice.list;
  if (l.count >= kChoiceCapacity) return next(vm);
  const int32_t n = l.count++;
  ChoiceItem& it = l.items[size_t(n)];
  it = ChoiceItem{};
  it.value = f[0];
  it.tab_order = f[1];
  it.x = f[2], it.y = f[3], it.w = f[4], it.h = f[5];
  it.normal_window = f[6], it.normal_x = f[7], it.normal_y = f[8];
  it.highlight_window = f[9], it.highlight_x = f[10], it.highlight_y = f[11];
  it.pressed_window = f[12], it.pressed_x = f[13], it.pressed_y = f[14];
  it.kind = kChoicePicture;
  // Arrow keys do not leave a picture item until op_set_choice_links or a later text item changes
  // its links.
  it.up = it.down = it.left = it.right = n;
  return next(vm);
}

int op_Select(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t variable = read_variable(vm);
  const int32_t flags = read_value(vm), window = read_value(vm);
  const int32_t x = read_value(vm), y = read_value(vm), w = read_value(vm), h = read_value(vm);
  if (vm.damaged) return 0;
  // The position moves on first, so the script continues after this instruction once the wait has
  // ended.
  next(vm);
  if ((flags & kFlagBuild) && !build_menu(rt, variable, flags, window, x, y, w, h)) {
    warning_box(rt, sjis::lit("初期化に失敗しました(Select)"));
    shutdown_runtime(rt);
    return -1;
  }
  if (!(flags & kFlagWait)) return 0;
  // Pushed before the hit test below, because ending the menu pops a wait.
  push_wait(rt.shell, wait::kChoice);
  // With clicks on press, a button already held chooses at once.
  host::Point p;
  if (rt.shell.press_also_releases && rt.host.key_down(rt.shell.primary_button) && rt.host.cursor_pos(p)) {
    int32_t mx = 0, my = 0;
    main_client_origin(rt, mx, my);
    main_window_hit_test(rt, p.x - mx, p.y - my);
    if (rt.shell.closing == 1 || rt.shell.quit) return -1;
  }
  return 1;
}

int op_measure_choices(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t wv = read_variable(vm), hv = read_variable(vm);
  if (vm.damaged) return 0;
  IntVars& v = vm.vars;
  v.set(wv, 0);
  v.set(hv, 0);
  const SavedTextVars saved = save_text_vars(rt);
  v.set(sysvar::kMessageSpeed, 0);
  // The normal image's colour set is the only one measured with.
  use_colour_set(rt, sysvar::kChoiceAttr1);
  const bool vertical = choice_vertical_writing(rt);
  int32_t width = 0, height = 0;
  const ChoiceList& l = rt.choice.list;
  for (int32_t i = 0; i < l.count; ++i) {
    const ChoiceItem& it = l.items[size_t(i)];
    if (!is_text(it)) continue;
    const TextSize s = measure_string(rt, expand_script_string(vm, it.text, kExpandNames));
    if (!vertical) {
      // Texts of 80 x 20 and 120 x 20 measure 120 x 40 here: the widest text and the sum of the
      // heights.
      width = std::max(width, s.w);
      height += s.h;
    } else {
      width += s.w;
      height = std::max(height, s.h);
    }
  }
  // Restored before the results are stored, so a result variable that is itself one of the saved
  // ones keeps its result.
  restore_text_vars(rt, saved);
  v.set(wv, width);
  v.set(hv, height);
  return next(vm);
}

namespace {

int set_keys(Runtime& rt, std::initializer_list<int> vks, bool enable) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // The clearing form reads no operand and stores 0.
  const int32_t value = enable ? read_value(vm) : 0;
  if (vm.damaged) return 0;
  for (int vk : vks) {
    rt.choice.keys.enabled[size_t(vk)] = enable ? 1 : 0;
    rt.choice.keys.value[size_t(vk)] = value;
  }
  return next(vm);
}

}  // namespace

// Either input ends the menu with the same value: the button on its release, the key on its press.
int op_set_choice_cancel(Runtime& rt) { return set_keys(rt, {kVkRButton, kVkEscape}, true); }
int op_clear_choice_cancel(Runtime& rt) { return set_keys(rt, {kVkRButton, kVkEscape}, false); }
// Binding these also changes Space, and clicks no longer choose items: a left release gives the
// bound value instead.
int op_set_choice_accept(Runtime& rt) { return set_keys(rt, {kVkLButton, kVkReturn}, true); }
int op_clear_choice_accept(Runtime& rt) { return set_keys(rt, {kVkLButton, kVkReturn}, false); }

int op_set_choice_key(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t kind = read_value(vm), value = read_value(vm);
  if (vm.damaged) return 0;
  const int vk = key_kind_code(kind);
  // An unknown kind changes nothing, and the script goes on with the next instruction.
  if (vk >= 0) {
    rt.choice.keys.enabled[size_t(vk)] = 1;
    rt.choice.keys.value[size_t(vk)] = value;
  }
  return next(vm);
}

int op_clear_choice_key(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t kind = read_value(vm);
  if (vm.damaged) return 0;
  const int vk = key_kind_code(kind);
  // The cancel and accept opcodes use the same arrays, so clearing a key here undoes their binding
  // of it too.
  if (vk >= 0) {
    rt.choice.keys.enabled[size_t(vk)] = 0;
    rt.choice.keys.value[size_t(vk)] = 0;
  }
  return next(vm);
}

int op_set_choice_links(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t i = read_value(vm), up = read_value(vm), down = read_value(vm);
  const int32_t left = read_value(vm), right = read_value(vm);
  if (vm.damaged) return 0;
  // Only items of the list have links.
  if (is_item(rt, i)) {
    ChoiceItem& it = item(rt, i);
    // Targets are stored unchecked; they are tested when an arrow key follows them.
    it.up = up, it.down = down, it.left = left, it.right = right;
  }
  return next(vm);
}

int op_get_choice_value(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  if (vm.damaged) return 0;
  // Without a current item the variable keeps its value.
  const int32_t current = menu(rt).current;
  // Looks in the list as it is now, so after op_clear_choices there is nothing to fetch.
  if (is_item(rt, current)) vm.vars.set(v, item(rt, current).value);
  return next(vm);
}

int op_set_choice_warp(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t flag = read_value(vm);
  if (vm.damaged) return 0;
  // Takes effect at the next build; any nonzero value turns warping on.
  rt.choice.warp_to_choice = flag;
  return next(vm);
}

}  // namespace nuvra
