/*
 * Runs the script instructions that read and change BasePalette, the per-entry flags and the
 * palette level. A handler with operands skips the instruction header, reads the operands in their
 * stored order and returns with nothing changed when vm.damaged is set. Where a handler ends in
 * palette_apply_check, vm.pos must already be past the instruction, because the check looks at the
 * instruction found there.
 */
#include "graphics/palette_ops.h"

#include "graphics/palette.h"
#include "runtime.h"
#include "vm/operands.h"

namespace nuvra {
namespace {

// Palette entries outside 0..255: reads give 0, writes are dropped.
const PaletteEntry kNoEntry{};

// The index is 64-bit so that a run's first + i cannot overflow before the range test. The
// reference returned for a bad index is to a namespace constant, so it stays valid.
const PaletteEntry& base_entry(const Runtime& rt, int64_t entry) {
  return entry >= 0 && entry <= 255 ? rt.gfx.base_palette[size_t(entry)] : kNoEntry;
}

// 0x00BBGGRR (red in the low byte) to 0x00RRGGBB.
uint32_t bgr_to_rgb(uint32_t c) { return (c & 0xff) << 16 | (c & 0xff00) | ((c >> 16) & 0xff); }

// The reverse of bgr_to_rgb's input: red 0x33, green 0x22, blue 0x11 give 0x00112233. The entry's
// fourth byte is left out.
int32_t entry_as_bgr(const PaletteEntry& e) {
  return int32_t(uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16);
}

int set_rgb(Runtime& rt, bool check) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // Declarators in one declaration are evaluated left to right, so this list is also the operand
  // order in the script.
  const int32_t entry = read_value(vm), r = read_value(vm), g = read_value(vm), b = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  set_palette_entry(rt, entry, uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
  if (check) palette_apply_check(rt);
  return 0;
}

int set_color(Runtime& rt, bool check) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t entry = read_value(vm), colour = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  set_palette_entry(rt, entry, bgr_to_rgb(uint32_t(colour)));
  if (check) palette_apply_check(rt);
  return 0;
}

// Entry first + i takes variable first_var + i, also when the run is cut: first = -2 and count = 5
// start at i = 2, so entries 0..2 come from first_var + 2 onwards.
int set_colors(Runtime& rt, bool check) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t first = read_value(vm), first_var = read_value(vm), count = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  // Only entries 0..255 can change, so the run is cut to them.
  for (int64_t i = std::max<int64_t>(0, -int64_t(first)); i < count && first + i <= 255; ++i)
    set_palette_entry(rt, int32_t(first + i), bgr_to_rgb(uint32_t(vm.vars.get(int64_t(first_var) + i))));
  if (check) palette_apply_check(rt);
  return 0;
}

}  // namespace

int op_palette_apply(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  apply_palette(rt);
  return 0;
}

// The set forms end in the apply check; the put forms change the tables and leave the windows'
// colours for a later apply.
int op_set_palette_rgb(Runtime& rt) { return set_rgb(rt, true); }
int op_put_palette_rgb(Runtime& rt) { return set_rgb(rt, false); }
int op_set_palette_color(Runtime& rt) { return set_color(rt, true); }
int op_put_palette_color(Runtime& rt) { return set_color(rt, false); }
int op_set_palette_colors(Runtime& rt) { return set_colors(rt, true); }
int op_put_palette_colors(Runtime& rt) { return set_colors(rt, false); }

int op_set_palette_level(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t level = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  vm.vars.set(sysvar::kPaletteLevel, level);
  // Must follow the variable write, since the level is read back from the variables.
  compute_shown_palette(rt);
  palette_apply_check(rt);
  return 0;
}

int op_wait_palette_fade(Runtime& rt) {
  Vm& vm = rt.vm;
  // While the fade runs the position stays on this instruction, so it runs
  // again in the next slice.
  if (palette_fade_done(rt)) {
    // This instruction has no operands, so the position behind its header is already the next
    // instruction, as the check needs.
    skip_header(vm);
    palette_apply_check(rt);
  } else {
    vm.pos = vm.insn_start;
  }
  return 1;
}

int op_get_palette_rgb(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t vr = read_variable(vm), vg = read_variable(vm), vb = read_variable(vm), entry = read_value(vm);
  if (vm.damaged) return 0;
  // Colours come from BasePalette, so the level effect does not show in what a script reads.
  const PaletteEntry& e = base_entry(rt, entry);
  vm.vars.set(vr, e.red);
  vm.vars.set(vg, e.green);
  vm.vars.set(vb, e.blue);
  vm.pos = vm.insn_end;
  return 0;
}

int op_get_palette_color(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t var = read_variable(vm), entry = read_value(vm);
  if (vm.damaged) return 0;
  vm.vars.set(var, entry_as_bgr(base_entry(rt, entry)));
  vm.pos = vm.insn_end;
  return 0;
}

int op_set_palette_flag(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t entry = read_value(vm), flag = read_value(vm);
  if (vm.damaged) return 0;
  if (entry >= 0 && entry <= 255) rt.gfx.palette_flags[size_t(entry)] = uint8_t(flag);
  vm.pos = vm.insn_end;
  return 0;
}

int op_get_palette_flag(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t var = read_variable(vm), entry = read_value(vm);
  if (vm.damaged) return 0;
  const uint8_t flag = entry >= 0 && entry <= 255 ? rt.gfx.palette_flags[size_t(entry)] : 0;
  // The stored byte is sign-extended: a flag set as -1 is kept as 0xFF and read back as -1, and
  // 200 comes back as -56.
  vm.vars.set(var, int32_t(int8_t(flag)));
  vm.pos = vm.insn_end;
  return 0;
}

int op_get_palette_colors(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // first_var is read as a value, the number of the first variable, not as a variable operand.
  const int32_t first_var = read_value(vm), first = read_value(vm), count = read_value(vm);
  if (vm.damaged) return 0;
  vm.pos = vm.insn_end;
  // Writes outside IntVars are dropped anyway, so the run is cut to IntVars.
  const int64_t n = std::min<int64_t>(count, int64_t(vm.vars.size()));
  for (int64_t i = 0; i < n; ++i)
    vm.vars.set(int64_t(first_var) + i, entry_as_bgr(base_entry(rt, int64_t(first) + i)));
  return 0;
}

}  // namespace nuvra
