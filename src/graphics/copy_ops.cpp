/*
 * Decodes the operands of the fill, copy, dissolve pattern, blend and line instructions from the
 * VM stream and hands them to the operations on graphic windows. The op_ functions mostly pick a
 * variant of a shared worker through flags or a member number. Operands are read in stream order,
 * a damaged stream ends the instruction with 0, and vm.pos moves to insn_end before the operation
 * runs. The 0x0d1 family goes further: op_blit finds the handler by number, blit_member gathers
 * the operands by signature, and run_blit sorts them into arguments. A result of 1 follows a
 * pushed wait, -1 a shutdown or closing shell.
 */
#include "graphics/copy_ops.h"

#include "core/sjis.h"
#include "graphics/gradual.h"
#include "graphics/lines.h"
#include "graphics/pixel_ops.h"
#include "runtime.h"
#include "shell/startup.h"
#include "vm/catalogue.h"
#include "vm/operands.h"

#include <array>

namespace nuvra {
namespace {

constexpr uint16_t kBlitFamily = 0x0d1;
// Members 14 and 15 take the most operands, exactly 16. A longer member needs this raised, because
// blit_member stops reading when the array is full and run_blit then turns the short list away.
constexpr size_t kMaxBlitOperands = 16;

// ---- Fills and copies ------------------------------------------------------

int cls_op(Runtime& rt, bool rgb, bool update) {
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t v[7];
  // Reading in a loop fixes the stream order. Calls to read_value placed directly in the argument
  // list below could run in another order, since C++ does not specify it.
  for (int32_t& x : v) x = read_value(vm);
  // Nothing has been drawn yet, so a damaged operand drops the whole instruction; vm.pos is left
  // as the reads left it.
  if (vm.damaged) return 0;
  // Set before the fill, so that by the time a wait is pushed the position is already past this
  // instruction.
  vm.pos = vm.insn_end;
  // The rgb flag does not come from the stream; the opcode's wrapper supplies it between the
  // second and third operands. A true result leads to the dissolve wait and a return of 1, false
  // to a plain 0.
  if (fill_rect(rt, v[0], v[1], rgb, v[2], v[3], v[4], v[5], v[6], update)) {
    push_wait(rt.shell, kWaitDissolveFill);
    return 1;
  }
  return 0;
}

// Follows the same steps as cls_op, but with ten operands and its own wait kind, so a dissolving
// copy is told apart from a dissolving fill.
int copy_op(Runtime& rt, bool rgb, bool update) {
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t v[10];
  for (int32_t& x : v) x = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  if (copy_rect(rt, v[0], v[1], rgb, v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], update)) {
    push_wait(rt.shell, kWaitDissolveCopy);
    return 1;
  }
  return 0;
}

using PatternOp = int (*)(Runtime&, int32_t, int32_t, int32_t, int32_t, int32_t);

// Runs a pattern operation on five operands. Unlike the fills and copies, a false result here is
// fatal: the user sees the failure text, the runtime is shut down and -1 is returned.
int pattern_op(Runtime& rt, PatternOp op, std::string_view failure) {
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t v[5];
  for (int32_t& x : v) x = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  if (op(rt, v[0], v[1], v[2], v[3], v[4])) return 0;
  // The message has to come before shutdown_runtime, while the runtime it is given is still up.
  warning_box(rt, sjis::lit(failure));
  shutdown_runtime(rt);
  return -1;
}

// ---- The 0x0d1 family --------------------------------------------------------

struct BlitMember {
  // Null marks a number that the catalogue does not list; op_blit tests for it before calling.
  Handler handler = nullptr;
  // One letter per operand, in stream order. The pointer is borrowed from the catalogue, so that
  // text must live as long as the table.
  const char* operands = "";
};

// The members by number, from the catalogue.
const std::array<BlitMember, kBlitOperations>& blit_members() {
  // A function-local static is filled on the first call and then shared, so the catalogue is
  // scanned once and not for each instruction.
  static const std::array<BlitMember, kBlitOperations> table = [] {
    std::array<BlitMember, kBlitOperations> t{};
    // Entries of other families and numbers outside the array are passed over. If a number were
    // listed twice, the later entry would win.
    for (const SubOpcodeInfo& s : sub_opcode_catalogue())
      if (s.family == kBlitFamily && s.sub < kBlitOperations) t[s.sub] = BlitMember{s.handler, s.operands};
    return t;
  }();
  return table;
}

// Reads a member's operands as its catalogue signature lists them and runs it.
int blit_member(Runtime& rt, uint32_t sub) {
  Vm& vm = rt.vm;
  std::array<int32_t, kMaxBlitOperands> args{};
  size_t n = 0;
  // A 'v' is read with read_value and an 'r' with read_variable; other letters consume nothing and
  // add no argument. Signature and operand count must therefore agree, or run_blit sees too few
  // values and does nothing.
  for (const char* p = blit_members()[sub].operands; *p && n < args.size(); ++p) {
    if (*p == 'v')
      args[n++] = read_value(vm);
    else if (*p == 'r')
      args[n++] = read_variable(vm);
  }
  if (vm.damaged) return 0;
  // The family's operands are complete here, so the position moves on before run_blit, which never
  // touches the stream itself.
  vm.pos = vm.insn_end;
  return run_blit(rt, sub, std::span<const int32_t>(args.data(), n));
}

// The operands of a member in order.
struct Operands {
  // A view only: the array in blit_member, or whatever the caller of run_blit passed, must outlive
  // this object.
  std::span<const int32_t> v;
  size_t i = 0;
  // There is no check for the end. run_blit compares the number of operands with
  // kBlitOperandCounts first, so a case must not take more than its count.
  int32_t next() { return v[i++]; }
  // Negative operands wrap modulo 2^32, so -1 becomes 0xFFFFFFFF.
  uint32_t word() { return uint32_t(next()); }
  // Three operands a, b, c as one value a * 65536 + b * 256 + c.
  uint32_t three() {
    // Declarators are evaluated left to right, which keeps a first in the stream; three word()
    // calls inside one expression would have no fixed order. Operands 1, 2, 3 give 65536 + 512 + 3
    // = 66051, or 0x010203. Values are not masked, so one above 255 carries into the next byte.
    const uint32_t a = word(), b = word(), c = word();
    return a * 65536u + b * 256u + c;
  }
  WinAt at() {
    WinAt w;
    // Separate statements keep the order window, x, y, for the same reason.
    w.window = next();
    w.x = next();
    w.y = next();
    return w;
  }
};

// How many operands each member takes.
constexpr std::array<uint8_t, kBlitOperations> kBlitOperandCounts = {
    9,  9,  11, 11, 10, 10, 12, 12, 11, 11, 13, 13, 14, 14, 16, 16, 11, 11, 12, 12, 14,
    14, 14, 14, 15, 15, 14, 14, 10, 10, 8,  11, 11, 8,  8,  0,  0,  6,  6,  6,  10, 10};

// ---- Lines ----------------------------------------------------------------------

int line_op(Runtime& rt, int depth, bool update) {
  // Operand 0 is the window, 1 the colour, and 2 to 5 the two end points as x1, y1, x2, y2.
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t v[6];
  for (int32_t& x : v) x = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  GraphicWindow* w = find_window(rt.gfx, v[0]);
  // The opcode fixes the colour depth, 8 or 24. A missing window or one of another depth is passed
  // over quietly, with the operands already consumed.
  if (!w || w->color != depth) return 0;
  draw_line(*w, v[2], v[3], v[4], v[5], uint32_t(v[1]));
  // The rectangle is computed from the same end points as the line, so only the area it touched
  // has to be shown again.
  if (update) show_updated_rect(rt, v[0], line_update_rect(*w, v[2], v[3], v[4], v[5]));
  return 0;
}

// The list forms: the values after the colour become the line coordinate
// list (its first 128 values; further ones are read and ignored), drawn as
// a polyline through its points or as separate groups of four.
int line_list_op(Runtime& rt, int depth, bool update, bool polyline) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t window = read_value(vm);
  const int32_t colour = read_value(vm);
  PixelState& px = rt.gfx.pix;
  // The list lives in the graphics state and not on the stack. It is replaced even when the window
  // turns out to be missing or of the wrong depth, and keeps its values after the instruction.
  px.line_count = 0;
  // The number of values is not stored as an operand; has_operand decides when the list ends, and
  // a damaged read ends it early.
  while (!vm.damaged && has_operand(vm)) {
    const int32_t value = read_value(vm);
    if (px.line_count < kLineListCapacity) px.line_list[size_t(px.line_count++)] = value;
  }
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  GraphicWindow* w = find_window(rt.gfx, window);
  if (!w || w->color != depth) return 0;
  const int32_t* c = px.line_list.data();
  // With update set, the shown window is refreshed after each segment, so the lines appear one
  // after another.
  auto segment = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    draw_line(*w, x1, y1, x2, y2, uint32_t(colour));
    if (update) show_updated_rect(rt, window, line_update_rect(*w, x1, y1, x2, y2));
  };
  if (polyline) {
    // Neighbouring segments share a point, so k advances by two values. Six values are three
    // points and give two segments; with five, k = 1 would need index 5, so the odd value is
    // dropped.
    for (int32_t k = 0; 2 * k + 3 < px.line_count; ++k)
      segment(c[2 * k], c[2 * k + 1], c[2 * k + 2], c[2 * k + 3]);
  } else {
    // Here each segment has its own four values. Ten values give two segments and the last two are
    // ignored; fewer than four draw nothing.
    for (int32_t k = 0; 4 * k + 3 < px.line_count; ++k)
      segment(c[4 * k], c[4 * k + 1], c[4 * k + 2], c[4 * k + 3]);
  }
  return 0;
}

}  // namespace

// Takes operands that are already decoded. The range test comes first because it guards the lookup
// in the count table; a count of 0, as for 35 and 36, marks a number without an operation. Surplus
// operands are ignored.
int run_blit(Runtime& rt, uint32_t sub, std::span<const int32_t> operands) {
  if (sub >= kBlitOperations || kBlitOperandCounts[sub] == 0 || operands.size() < kBlitOperandCounts[sub])
    return 0;
  Operands o{operands};
  // The first member of each pair updates the shown window, the second only
  // changes the bitmap.
  const bool update = sub <= 29 || sub == 38 || sub == 40 ? sub % 2 == 0 : sub == 31 || sub == 33;
  // The pairs start on even numbers up to 29, so 4 updates and 5 does not. Member 30 stands alone
  // and shifts the next pairs to odd starts, 31 and 33; 37 is single too, so 38 and 40 are even
  // again. Within the cases, an argument list holds at most one read from o, which keeps the
  // operand order defined.
  switch (sub) {
    case 0: case 1: case 2: case 3: {
      // The first pair gives the level as one operand, the second as three packed into one value,
      // hence counts of 9 and 11. The next three groups split the same way.
      const uint32_t level = sub < 2 ? o.word() : o.three();
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next();
      gradation_copy(rt, level, a, w, h, o.at(), update);
      break;
    }
    case 4: case 5: case 6: case 7: {
      const uint32_t level = sub < 6 ? o.word() : o.three();
      const int32_t key = o.next();
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next();
      gradation_key_copy(rt, level, key, a, w, h, o.at(), update);
      break;
    }
    case 8: case 9: case 10: case 11: {
      const uint32_t level = sub < 10 ? o.word() : o.three();
      const int32_t key = o.next(), transparent = o.next();
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next();
      gradation_key_transparent_copy(rt, level, key, transparent, a, w, h, o.at(), update);
      break;
    }
    case 12: case 13: case 14: case 15: {
      const uint32_t level = sub < 14 ? o.word() : o.three();
      const int32_t key = o.next(), transparent = o.next();
      const WinAt a = o.at(), m = o.at();
      const int32_t w = o.next(), h = o.next();
      gradation_compose(rt, level, key, transparent, a, m, w, h, o.at(), update);
      break;
    }
    case 16: case 17: {
      const WinAt a = o.at(), c = o.at();
      const int32_t w = o.next(), h = o.next();
      CmpCopy(rt, a, c, w, h, o.at(), update);
      break;
    }
    case 18: case 19: case 20: case 21: {
      const uint32_t alpha = sub < 20 ? o.word() : o.three();
      const WinAt a = o.at(), b = o.at();
      const int32_t w = o.next(), h = o.next();
      blend_copy(rt, alpha, a, b, w, h, o.at(), update);
      break;
    }
    case 22: case 23: {
      const WinAt a = o.at(), b = o.at(), m = o.at();
      const int32_t w = o.next(), h = o.next();
      mask_blend(rt, a, b, m, w, h, o.at(), update);
      break;
    }
    case 24: case 25: {
      const int32_t channel = o.next();
      const WinAt a = o.at(), b = o.at(), m = o.at();
      const int32_t w = o.next(), h = o.next();
      channel_mask_blend(rt, channel, a, b, m, w, h, o.at(), update);
      break;
    }
    case 26: case 27: {
      // Each source is preceded by its channel number, but the destination's channel comes after
      // the width and height.
      const int32_t ca = o.next();
      const WinAt a = o.at();
      const int32_t cb = o.next();
      const WinAt b = o.at();
      const int32_t w = o.next(), h = o.next(), cd = o.next();
      channel_min(rt, ca, a, cb, b, w, h, cd, o.at(), update);
      break;
    }
    case 28: case 29: {
      const int32_t ca = o.next();
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next(), cd = o.next();
      channel_min_into(rt, ca, a, w, h, cd, o.at(), update);
      break;
    }
    case 30: {
      // This member has no variant without update, so the flag computed above is not passed on.
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next();
      show_rect_in(rt, a, w, h, o.at());
      break;
    }
    case 31: case 32: {
      const WinAt a = o.at(), b = o.at();
      const int32_t w = o.next(), h = o.next();
      self_blend(rt, a, b, w, h, o.at(), update);
      break;
    }
    case 33: case 34: {
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next();
      self_blend_into(rt, a, w, h, o.at(), update);
      break;
    }
    case 37: {
      const WinAt a = o.at();
      const int32_t w = o.next(), h = o.next();
      // The variable operand comes last here, whereas in the opposite direction, members 38 and
      // 39, it comes first.
      window_to_variables(rt, a, w, h, o.next());
      break;
    }
    case 38: case 39: {
      const int32_t variable = o.next();
      const WinAt d = o.at();
      const int32_t w = o.next(), h = o.next();
      variables_to_window(rt, variable, d, w, h, update);
      break;
    }
    case 40: case 41: {
      const WinAt a = o.at();
      // Source and destination each carry their own size, so the height of the source must be read
      // before the destination's position.
      const int32_t aw = o.next(), ah = o.next();
      const WinAt d = o.at();
      const int32_t dw = o.next(), dh = o.next();
      stretch_copy(rt, a, aw, ah, d, dw, dh, update);
      break;
    }
    default:
      break;
  }
  // Checked after the operation, so a shell that is closing by then ends with -1. This family
  // never returns 1.
  return rt.shell.closing == 1 ? -1 : 0;
}

// The flags are rgb, then update.
int op_cls(Runtime& rt) { return cls_op(rt, false, true); }
int op_cls_rgb(Runtime& rt) { return cls_op(rt, true, true); }
int op_cls_noupdate(Runtime& rt) { return cls_op(rt, false, false); }
int op_cls_rgb_noupdate(Runtime& rt) { return cls_op(rt, true, false); }
int op_copy(Runtime& rt) { return copy_op(rt, false, true); }
int op_copy_rgb(Runtime& rt) { return copy_op(rt, true, true); }
int op_copy_noupdate(Runtime& rt) { return copy_op(rt, false, false); }
int op_copy_rgb_noupdate(Runtime& rt) { return copy_op(rt, true, false); }

int op_GetCopyPat(Runtime& rt) { return pattern_op(rt, GetCopyPat, "GetCopyPat に失敗しました"); }
int op_SetCopyPat(Runtime& rt) { return pattern_op(rt, SetCopyPat, "SetCopyPat に失敗しました"); }

int op_set_copy_pat(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // All sixteen values are read before any is stored, so a damaged instruction leaves the current
  // pattern as it was.
  std::array<int32_t, 16> v{};
  for (int32_t& x : v) x = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  set_copy_pattern_values(rt.gfx, v);
  return 0;
}

int op_blit(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const uint32_t sub = read_word(vm);
  if (vm.damaged) return 0;
  // The range test protects the index, since the number comes straight from the stream.
  const Handler h = sub < kBlitOperations ? blit_members()[sub].handler : nullptr;
  if (!h) {
    // An unknown member is skipped whole by jumping to insn_end, and the program goes on.
    vm.pos = vm.insn_end;
    return 0;
  }
  return h(rt);
}

// Members of the 0x0d1 family.
int op_gradation_copy(Runtime& rt) { return blit_member(rt, 0); }
// The number must match the case in run_blit, the entry in kBlitOperandCounts and the catalogue's
// sub number, because all three are indexed by it.
int op_gradation_copy_noupdate(Runtime& rt) { return blit_member(rt, 1); }
int op_gradation_copy3(Runtime& rt) { return blit_member(rt, 2); }
int op_gradation_copy3_noupdate(Runtime& rt) { return blit_member(rt, 3); }
int op_gradation_key_copy(Runtime& rt) { return blit_member(rt, 4); }
int op_gradation_key_copy_noupdate(Runtime& rt) { return blit_member(rt, 5); }
int op_gradation_key_copy3(Runtime& rt) { return blit_member(rt, 6); }
int op_gradation_key_copy3_noupdate(Runtime& rt) { return blit_member(rt, 7); }
int op_gradation_key_transparent_copy(Runtime& rt) { return blit_member(rt, 8); }
int op_gradation_key_transparent_copy_noupdate(Runtime& rt) { return blit_member(rt, 9); }
int op_gradation_key_transparent_copy3(Runtime& rt) { return blit_member(rt, 10); }
int op_gradation_key_transparent_copy3_noupdate(Runtime& rt) { return blit_member(rt, 11); }
int op_gradation_compose(Runtime& rt) { return blit_member(rt, 12); }
int op_gradation_compose_noupdate(Runtime& rt) { return blit_member(rt, 13); }
int op_gradation_compose3(Runtime& rt) { return blit_member(rt, 14); }
int op_gradation_compose3_noupdate(Runtime& rt) { return blit_member(rt, 15); }
int op_CmpCopy(Runtime& rt) { return blit_member(rt, 16); }
int op_CmpCopyNoUpdate(Runtime& rt) { return blit_member(rt, 17); }
int op_blend_copy(Runtime& rt) { return blit_member(rt, 18); }
int op_blend_copy_noupdate(Runtime& rt) { return blit_member(rt, 19); }
int op_blend_copy3(Runtime& rt) { return blit_member(rt, 20); }
int op_blend_copy3_noupdate(Runtime& rt) { return blit_member(rt, 21); }
int op_mask_blend(Runtime& rt) { return blit_member(rt, 22); }
int op_mask_blend_noupdate(Runtime& rt) { return blit_member(rt, 23); }
int op_channel_mask_blend(Runtime& rt) { return blit_member(rt, 24); }
int op_channel_mask_blend_noupdate(Runtime& rt) { return blit_member(rt, 25); }
int op_channel_min(Runtime& rt) { return blit_member(rt, 26); }
int op_channel_min_noupdate(Runtime& rt) { return blit_member(rt, 27); }
int op_channel_min_into(Runtime& rt) { return blit_member(rt, 28); }
int op_channel_min_into_noupdate(Runtime& rt) { return blit_member(rt, 29); }
int op_show_rect_in(Runtime& rt) { return blit_member(rt, 30); }
int op_self_blend(Runtime& rt) { return blit_member(rt, 31); }
int op_self_blend_noupdate(Runtime& rt) { return blit_member(rt, 32); }
int op_self_blend_into(Runtime& rt) { return blit_member(rt, 33); }
int op_self_blend_into_noupdate(Runtime& rt) { return blit_member(rt, 34); }
int op_window_to_variables(Runtime& rt) { return blit_member(rt, 37); }
int op_variables_to_window(Runtime& rt) { return blit_member(rt, 38); }
int op_variables_to_window_noupdate(Runtime& rt) { return blit_member(rt, 39); }
int op_stretch_copy(Runtime& rt) { return blit_member(rt, 40); }
int op_stretch_copy_noupdate(Runtime& rt) { return blit_member(rt, 41); }

// The depth given here must equal the window's, or nothing is drawn.
int op_line8(Runtime& rt) { return line_op(rt, 8, true); }
int op_line8_noupdate(Runtime& rt) { return line_op(rt, 8, false); }
int op_line24(Runtime& rt) { return line_op(rt, 24, true); }
int op_line24_noupdate(Runtime& rt) { return line_op(rt, 24, false); }
// The last two flags are update and polyline.
int op_polyline8(Runtime& rt) { return line_list_op(rt, 8, true, true); }
int op_polyline8_noupdate(Runtime& rt) { return line_list_op(rt, 8, false, true); }
int op_polyline24(Runtime& rt) { return line_list_op(rt, 24, true, true); }
int op_polyline24_noupdate(Runtime& rt) { return line_list_op(rt, 24, false, true); }
int op_segments8(Runtime& rt) { return line_list_op(rt, 8, true, false); }
int op_segments8_noupdate(Runtime& rt) { return line_list_op(rt, 8, false, false); }
int op_segments24(Runtime& rt) { return line_list_op(rt, 24, true, false); }
int op_segments24_noupdate(Runtime& rt) { return line_list_op(rt, 24, false, false); }

}  // namespace nuvra
