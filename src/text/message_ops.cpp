/*
 * Carries out the script opcodes for messages, the text area of a window, fonts and the mes lib
 * members. Each opcode reads its operands in script order, stops when the script is marked
 * damaged, changes rt.text or a GraphicWindow, and moves the script position on. Plain opcodes
 * move it to insn_end and mes lib members to lib_end. op_mes starts a message with one tick and
 * leaves the rest to waits pushed on the shell, while op_mes_direct lays it out without a wait.
 * draw_text goes past the message layout and sets pixels straight from a one-bit bitmap.
 */
#include "text/message_ops.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "settings/runtime_settings.h"
#include "shell/startup.h"
#include "storage/expand.h"
#include "text/fonts.h"
#include "text/glyphs.h"
#include "text/message.h"
#include "text/wait_indicator.h"
#include "vm/operands.h"

#include <algorithm>
#include <vector>

namespace nuvra {
namespace {

// Kinds of wait handed to push_wait and push_wait_below; the shell goes by these numbers, so they
// must stay as they are.
constexpr int32_t kWaitDeadline = 4, kWaitTyping = 5, kWaitClick = 6, kWaitIdle = 7, kWaitMediaOrButton = 8;

// Jumps to the recorded end instead of relying on where the operand reads stopped, so operands
// left unread are skipped. Opcodes that wait ignore the 0 and return 1 themselves.
int done(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

// A library member leaves the position at the family instruction's end.
int member_done(Runtime& rt) {
  rt.vm.pos = rt.vm.lib_end;
  return 0;
}

// The text fields of a window named by a value operand: nullptr outside 0..260.
GraphicWindow* area_of(Runtime& rt, int32_t n) { return graphic_window(rt, n); }

// The opcodes that change one text-area field.
template <typename F>
int area_op(Runtime& rt, int values, F&& f) {
  // v has room for eight operands, and the largest count passed here is 5. The operands are all
  // read before f runs, so a damaged instruction changes no field.
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t v[8] = {};
  for (int i = 0; i < values; ++i) v[i] = read_value(vm);
  if (vm.damaged) return 0;
  f(v);
  return done(rt);
}

// Linear search over the 256 colour table entries for the smallest sum of squared channel
// differences. The strict comparison keeps the lowest index when two entries are equally near.
uint8_t nearest_index(const GraphicWindow& w, uint32_t colour) {
  const int32_t r = int32_t(colour & 0xFF), g = int32_t(colour >> 8 & 0xFF), b = int32_t(colour >> 16 & 0xFF);
  int best = 0;
  int64_t best_d = INT64_MAX;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = w.color_table[size_t(i)];
    const int64_t dr = e.red - r, dg = e.green - g, db = e.blue - b;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < best_d) best_d = d, best = i;
  }
  return uint8_t(best);
}

int draw_text_op(Runtime& rt, bool show) {
  Vm& vm = rt.vm;
  // Separate declarators are evaluated from left to right, so these reads follow the operand
  // order. Putting the reads into one call's argument list would lose that guarantee.
  const int32_t window = read_value(vm), x = read_value(vm), y = read_value(vm);
  const int32_t colour = read_value(vm);
  const int32_t wvar = read_variable(vm), hvar = read_variable(vm);
  const std::string text = expand_script_string(vm, read_string(vm), kExpandNames);
  if (vm.damaged) return 0;
  const host::TextExtent e = draw_text(rt, window, x, y, uint32_t(colour), text, show);
  // The extent is stored even when nothing was drawn because the window is absent or the text lies
  // outside it; without a drawing font both variables become 0.
  vm.vars.set(wvar, e.width);
  vm.vars.set(hvar, e.height);
  return member_done(rt);
}

}  // namespace

// Measures first, renders only the visible part into a one-bit scratch bitmap, then copies the set
// bits into the window. The result is the extent of the whole text, not of the clipped part.
host::TextExtent draw_text(Runtime& rt, int32_t window, int32_t x, int32_t y, uint32_t colour, std::string_view text,
                           bool show) {
  host::Fonts* fonts = rt.host.fonts();
  const host::FontId font = rt.text.draw_font.id;
  if (!fonts || font == 0) return {};
  const host::TextExtent e = fonts->measure_sjis(font, text, 0);
  GraphicWindow* w = find_window(rt.gfx, window);
  if (!w) return e;
  // The part of the text's rectangle inside the window, in text coordinates.
  const int64_t cx0 = std::max<int64_t>(0, -int64_t(x)), cy0 = std::max<int64_t>(0, -int64_t(y));
  // With x = -5, a text 20 wide and a window 10 wide, cx0 is 5 and cx1 is min(20, 15) = 15, so 10
  // columns are drawn from window column 0. The 64-bit sums keep extreme coordinates from
  // overflowing.
  const int64_t cx1 = std::min<int64_t>(e.width, int64_t(w->width) - x);
  const int64_t cy1 = std::min<int64_t>(e.height, int64_t(w->height) - y);
  if (cx0 >= cx1 || cy0 >= cy1) return e;
  const int32_t sw = int32_t(cx1 - cx0), sh = int32_t(cy1 - cy0);
  // Rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
  const int32_t row_bytes = (sw + 7) / 8;
  std::vector<uint8_t> bits(size_t(row_bytes) * size_t(sh), 0);
  const host::MonoBitmap scratch{bits.data(), row_bytes, sw, sh};
  // The negative offsets shift the text so that its first visible pixel lands at the bitmap's
  // origin.
  fonts->draw_sjis(font, text, 0, scratch, -int32_t(cx0), -int32_t(cy0), false);
  const bool deep = w->color == 24;
  const uint8_t index = deep ? 0 : nearest_index(*w, colour);
  // The colour has red in its low byte, while 24-bit pixels are stored blue first.
  const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  for (int32_t j = 0; j < sh; ++j) {
    const uint8_t* s = bits.data() + size_t(j) * size_t(row_bytes);
    uint8_t* d = w->row(int32_t(y + cy0 + j));
    for (int32_t i = 0; i < sw; ++i) {
      // The leftmost pixel is the most significant bit. Pixel 9 is bit 6 of byte 1. Clear bits are
      // skipped, which leaves the background as it was.
      if (!((s[i >> 3] >> (7 - (i & 7))) & 1)) continue;
      const int32_t px = int32_t(x + cx0 + i);
      if (deep) {
        std::copy(bgr, bgr + 3, d + size_t(px) * 3);
      } else {
        d[px] = index;
      }
    }
  }
  // The update gets the unclipped rectangle of the text, and only for a window of type 1.
  if (show && w->type == 1) update_window_rect(rt, window, x, y, e.width, e.height);
  return e;
}

// --- Messages ------------------------------------------------------------------

int op_mes(Runtime& rt) {
  // Expands the text, derives the speed and runs the first tick at once. A message finished by
  // that tick returns 0 and pushes no wait; otherwise the pushed waits carry the typing on.
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t window = read_value(vm);
  const std::string_view text = read_string(vm);
  if (vm.damaged) return 0;
  MessageState& m = rt.text.message;
  m.window = window;
  set_message_text(rt, text);
  // The position moves past the instruction before any wait is pushed, so the script resumes after
  // the message and does not start it again.
  vm.pos = vm.insn_end;
  apply_text_speed(rt);
  // The guard time counts from the start of the message, so the deadline is set before the first
  // tick.
  m.guard_deadline = rt.host.now_ms() + uint32_t(m.guard_time);
  switch (message_tick(rt)) {
    case kMessageGoesOn: push_wait(rt.shell, kWaitTyping); return 1;
    case kMessageClickWait:
      if (setting_value(rt.settings, setting::kWarnMessageOverflow) != 0)
        warning_box(rt, sjis::lit("メッセージのオーバーフローです。(_mes)"));
      // Typing has to go on after the click, so its wait is queued as well, beneath the click
      // wait.
      push_wait_below(rt.shell, kWaitTyping);
      push_wait(rt.shell, kWaitClick);
      wait_indicator_start(rt);
      return 1;
    case kMessageTimedWait:
      // The deadline holds the length of the pause here; adding the current time turns it into the
      // moment the pause ends. This must happen once, before the deadline wait is served.
      rt.shell.deadline += rt.host.now_ms();
      push_wait_below(rt.shell, kWaitTyping);
      push_wait(rt.shell, kWaitDeadline);
      return 1;
    default: return 0;
  }
}

int op_mes_wait(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t window = read_value(vm);
  if (vm.damaged) return 0;
  rt.text.message.window = window;
  // This wait comes from the script and not from a full area, so no new page may follow the click.
  rt.text.message.page_full = 0;
  push_wait(rt.shell, kWaitClick);
  wait_indicator_start(rt);
  done(rt);
  return 1;
}

int op_mes_nowait_on(Runtime& rt) {
  rt.text.message.nowait = 1;
  done(rt);
  // Returns 1 like the waiting opcodes, although no wait is pushed.
  return 1;
}

int op_mes_nowait_off(Runtime& rt) {
  rt.text.message.nowait = 0;
  done(rt);
  return 1;
}

// --- The text area -------------------------------------------------------------

int op_set_mes_area(Runtime& rt) {
  return area_op(rt, 5, [&](const int32_t* v) {
    GraphicWindow* w = area_of(rt, v[0]);
    if (!w) return;
    const int32_t x = v[1], y = v[2], width = v[3], height = v[4];
    // In vertical writing text_left holds the right edge, and the cursor starts there: x = 100
    // with width 200 gives 300. Lines then start at y instead of x. The unsigned sum wraps instead
    // of overflowing.
    if (rt.text.vertical) {
      w->text_left = w->text_x = int32_t(uint32_t(x) + uint32_t(width));
      w->line_start = y;
    } else {
      w->text_left = w->text_x = w->line_start = x;
    }
    w->text_width = width;
    w->text_top = w->text_y = y;
    w->text_height = height;
  });
}

int op_set_mes_margin(Runtime& rt) {
  return area_op(rt, 2, [&](const int32_t* v) {
    if (GraphicWindow* w = area_of(rt, v[0])) w->right_margin = v[1];
  });
}

int op_set_mes_tab(Runtime& rt) {
  return area_op(rt, 2, [&](const int32_t* v) {
    if (GraphicWindow* w = area_of(rt, v[0])) {
      w->tab_width = v[1];
      w->line_start = w->text_left;
    }
  });
}

int op_set_mes_indent(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t window = read_value(vm);
  const std::string c = expand_script_string(vm, read_string(vm), kExpandNames);
  if (vm.damaged) return 0;
  // The first byte goes into the low half and the second into the high half, so the bytes 0x81
  // 0x40 become 0x4081. A single byte leaves the high half 0, and an empty string stores 0.
  if (GraphicWindow* w = area_of(rt, window))
    w->indent_char = c.empty() ? 0 : uint16_t(uint8_t(c[0]) | (c.size() > 1 ? uint8_t(c[1]) : 0) << 8);
  return done(rt);
}

int op_mes_reset(Runtime& rt) {
  return area_op(rt, 1, [&](const int32_t* v) { reset_text_cursor(rt, v[0]); });
}

int op_mes_cls(Runtime& rt) {
  return area_op(rt, 1, [&](const int32_t* v) { clear_text_area(rt, v[0]); });
}

int op_mes_reset_cls(Runtime& rt) {
  return area_op(rt, 1, [&](const int32_t* v) {
    // The cursor is reset first and the area cleared after it.
    reset_text_cursor(rt, v[0]);
    clear_text_area(rt, v[0]);
  });
}

int op_mes_home(Runtime& rt) {
  return area_op(rt, 1, [&](const int32_t* v) { home_text_cursor(rt, v[0]); });
}

int op_mes_home_cls(Runtime& rt) {
  // Shares new_page with the layout engine instead of pairing home_text_cursor with
  // clear_text_area here.
  return area_op(rt, 1, [&](const int32_t* v) { new_page(rt, v[0]); });
}

int op_set_mes_clear_mode(Runtime& rt) {
  return area_op(rt, 2, [&](const int32_t* v) {
    if (GraphicWindow* w = area_of(rt, v[0])) w->clear_mode = v[1];
  });
}

int op_set_mes_clear_color(Runtime& rt) {
  return area_op(rt, 2, [&](const int32_t* v) {
    if (GraphicWindow* w = area_of(rt, v[0])) w->clear_color = v[1];
  });
}

int op_set_mes_clear_copy(Runtime& rt) {
  return area_op(rt, 5, [&](const int32_t* v) {
    if (GraphicWindow* w = area_of(rt, v[0])) {
      w->clear_window = v[1];
      w->clear_x = v[2];
      w->clear_y = v[3];
      w->clear_transparent = v[4];
    }
  });
}

// Moves the area and keeps the cursor's offset inside it. With text_top 10, text_y 34 and a new y
// of 50, text_y becomes 34 + 40 = 74.
int op_move_mes_area(Runtime& rt) {
  return area_op(rt, 3, [&](const int32_t* v) {
    GraphicWindow* w = area_of(rt, v[0]);
    if (!w) return;
    // The difference is taken in 64 bits and added unsigned, so extreme coordinates wrap without
    // signed overflow.
    auto add = [](int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
    const int32_t x = v[1], y = v[2];
    // The cursor must move before text_top and text_left are overwritten, because the shift is
    // measured from their old values.
    w->text_y = add(w->text_y, int64_t(y) - w->text_top);
    if (rt.text.vertical) {
      // text_left is the right edge in vertical writing, so the shift is taken between the old and
      // the new right edge.
      const int32_t right = add(x, w->text_width);
      w->text_x = add(w->text_x, int64_t(right) - w->text_left);
      w->text_left = right;
      w->line_start = y;
    } else {
      w->text_x = add(w->text_x, int64_t(x) - w->text_left);
      w->text_left = x;
      w->line_start = x;
    }
    w->text_top = y;
  });
}

int op_load_gaiji(Runtime& rt) {
  return area_op(rt, 1, [&](const int32_t* v) { load_gaiji(rt, v[0]); });
}

int op_set_vertical(Runtime& rt) {
  // The setting is one for all windows. Areas already set keep their fields, whose meaning depends
  // on the direction, until they are set again.
  return area_op(rt, 1, [&](const int32_t* v) { rt.text.vertical = v[0]; });
}

int op_get_vertical(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t var = read_variable(vm);
  if (vm.damaged) return 0;
  vm.vars.set(var, rt.text.vertical);
  return done(rt);
}

// --- Fonts -------------------------------------------------------------------------

int op_set_font(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t size = read_value(vm);
  // The second operand may be absent and then counts as 0. As unsigned, a negative kind becomes
  // large and fails the range test below.
  const uint32_t kind = has_operand(vm) ? uint32_t(read_value(vm)) : 0;
  if (vm.damaged) return 0;
  // Kind 0 is gothic, 1 mincho, 2 smooth gothic and 3 smooth mincho. Another kind creates no font,
  // but the kanji window is still cleared.
  if (kind <= 3) create_message_font(rt, size, kind >= 2 ? 1 : 0, kind % 2 == 0 ? gothic_face() : mincho_face());
  clear_kanji_window(rt);
  return done(rt);
}

// --- mes lib ---------------------------------------------------------------------

int op_mes_direct(Runtime& rt) {
  // Does not skip a header, since members are called after the sub-code byte.
  Vm& vm = rt.vm;
  const int32_t window = read_value(vm);
  const std::string_view text = read_string(vm);
  if (vm.damaged) return 0;
  rt.text.message.window = window;
  set_message_text(rt, text);
  apply_text_speed(rt);
  run_message_direct(rt);
  return member_done(rt);
}

int op_set_smooth(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t level = read_value(vm), value = read_value(vm);
  if (vm.damaged) return 0;
  // Level 0 sets the smooth mode itself. Levels 1 to 4 set the weight of the 2 x 2 patterns with
  // that many covered pixels: level 2 reaches patterns 3, 5, 6, 9, 10 and 12, and a value of 96 is
  // stored as 49152.
  if (level == 0) {
    rt.text.smooth = value;
  } else if (level >= 1 && level <= 4) {
    for (int p = 0; p < 16; ++p)
      if (__builtin_popcount(unsigned(p)) == level) rt.text.blend_weights[size_t(p)] = int32_t(uint32_t(value) * 512u);
  }
  return member_done(rt);
}

int op_get_smooth(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t var = read_variable(vm), level = read_value(vm);
  if (vm.damaged) return 0;
  // One pattern for each count of covered pixels is enough, because op_set_smooth and the defaults
  // give equal weights to patterns with equal counts.
  static constexpr int kRepresentative[5] = {0, 1, 3, 7, 15};
  // Levels 1 to 4 report only whether the weight is non-zero, not the weight. Another level leaves
  // the variable untouched.
  if (level == 0)
    vm.vars.set(var, rt.text.smooth);
  else if (level >= 1 && level <= 4)
    vm.vars.set(var, rt.text.blend_weights[size_t(kRepresentative[level])] != 0 ? 1 : 0);
  return member_done(rt);
}

int op_create_draw_font(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t size = read_value(vm), face = read_value(vm);
  if (vm.damaged) return 0;
  create_draw_font(rt, size, face);
  return member_done(rt);
}

int op_draw_text(Runtime& rt) { return draw_text_op(rt, true); }
int op_draw_text_offscreen(Runtime& rt) { return draw_text_op(rt, false); }

int op_wait_input(Runtime& rt) {
  // The wait lasts beyond this call, so the position is moved on as well and the script continues
  // after the instruction.
  push_wait(rt.shell, kWaitIdle);
  member_done(rt);
  return 1;
}

int op_wait_media_input(Runtime& rt) {
  push_wait(rt.shell, kWaitMediaOrButton);
  member_done(rt);
  return 1;
}

int op_set_font_face(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t face = read_value(vm);
  if (vm.damaged) return 0;
  // Only the face changes; the remembered size and the smooth mode are passed on again. Other face
  // numbers keep the current font.
  if (face == 0 || face == 1)
    create_message_font(rt, rt.text.font.size, rt.text.smooth, face == 0 ? gothic_face() : mincho_face());
  clear_kanji_window(rt);
  return member_done(rt);
}

int op_enum_fonts(Runtime& rt) {
  enum_fonts(rt);
  return member_done(rt);
}

int op_find_font(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t var = read_variable(vm), sv = read_value(vm);
  if (vm.damaged) return 0;
  const std::string_view name = string_variable(vm, sv);
  const FontList& list = rt.text.font_list;
  // Stops at the first exact match of the whole name, and stays -1 when the list is empty or has
  // no such name.
  int32_t found = -1;
  for (int32_t i = 0; i < list.count && found < 0; ++i)
    if (list.names[size_t(i)] == name) found = i;
  vm.vars.set(var, found);
  return member_done(rt);
}

int op_get_font_name(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t var = read_variable(vm), index = read_value(vm), sv = read_value(vm);
  if (vm.damaged) return 0;
  const FontList& list = rt.text.font_list;
  // An index outside the list leaves the string variable as it was and reports -1.
  if (index >= 0 && index < list.count) {
    set_string_variable(vm, sv, list.names[size_t(index)]);
    vm.vars.set(var, 0);
  } else {
    vm.vars.set(var, -1);
  }
  return member_done(rt);
}

int op_set_font_name(Runtime& rt) {
  Vm& vm = rt.vm;
  const int32_t size = read_value(vm), smooth = read_value(vm);
  const std::string face = expand_script_string(vm, read_string(vm), kExpandNames);
  if (vm.damaged) return 0;
  create_message_font(rt, size, smooth, face);
  clear_kanji_window(rt);
  return member_done(rt);
}

int op_set_font_face_name(Runtime& rt) {
  Vm& vm = rt.vm;
  const std::string face = expand_script_string(vm, read_string(vm), kExpandNames);
  if (vm.damaged) return 0;
  // Size and smooth mode are carried over, unlike in op_set_font_name, which takes both from the
  // script.
  create_message_font(rt, rt.text.font.size, rt.text.smooth, face);
  clear_kanji_window(rt);
  return member_done(rt);
}

}  // namespace nuvra
