#include "vm/variable_blocks.h"

#include "core/bytes.h"
#include "runtime.h"
#include "storage/expand.h"
#include "vm/operands.h"
#include "vm/soc_stack.h"
#include "vm/string_memory.h"

namespace nuvra {
namespace {

using blocks::for_each_index;

int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

int finish(Vm& vm) {
  vm.pos = vm.insn_end;
  return 0;
}

// An optional trailing value operand.
int32_t optional_value(Vm& vm, int32_t fallback) { return has_operand(vm) ? read_value(vm) : fallback; }

// A run of 32-bit elements that a block copy reads and writes: IntVars, or
// the save image held by a snapshot slot (element e at byte 4e). Elements
// outside read as 0 and writes to them are dropped; an empty slot has none.
struct Elements {
  IntVars* vars = nullptr;
  std::vector<uint8_t>* image = nullptr;

  int64_t size() const {
    if (vars) return int64_t(vars->size());
    return image ? int64_t(image->size() / 4) : 0;
  }
  int32_t get(int64_t e) const {
    if (vars) return vars->get(e);
    if (!image || e < 0 || e >= size()) return 0;
    return load_i32(image->data() + e * 4);
  }
  void set(int64_t e, int32_t v) {
    if (vars) return vars->set(e, v);
    if (!image || e < 0 || e >= size()) return;
    store_u32(image->data() + e * 4, uint32_t(v));
  }
};

Elements intvars(Vm& vm) { return Elements{&vm.vars, nullptr}; }
// Slot numbers outside 0 to 254 name an empty slot.
Elements snapshot(Runtime& rt, int32_t slot) {
  if (slot < 0 || slot >= kSnapshots) return Elements{};
  return Elements{nullptr, &rt.persist.snapshots[size_t(slot)]};
}
// Snapshot addresses are the IntVars numbering shifted by 1000: address a
// is element a - 1000 of the save image.
int64_t snapshot_element(int32_t address) { return int64_t(address) - 1000; }

// dst[dbase + i * dstep] := src[sbase + i * sstep] for i from 0 to
// count - 1, in ascending i.
void copy_elements(Elements dst, int64_t dbase, int64_t dstep, const Elements& src, int64_t sbase,
                   int64_t sstep, int64_t count) {
  for_each_index(dbase, count, dstep, dst.size(),
                 [&](int64_t i) { dst.set(dbase + i * dstep, src.get(sbase + i * sstep)); });
}

// Clears IntVars from the lower to the higher of two indices.
void clear_between(IntVars& vars, int64_t a, int64_t b) {
  const int64_t lo = std::max<int64_t>(std::min(a, b), 0);
  const int64_t hi = std::min<int64_t>(std::max(a, b), int64_t(vars.size()) - 1);
  for (int64_t i = lo; i <= hi; ++i) vars.data[size_t(i)] = 0;
}

// The first index, the count, [x = 0] and [step = 1] of the fills.
int fill(Runtime& rt, bool first_is_variable) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t first = first_is_variable ? read_variable(vm) : read_value(vm);
  const int32_t count = read_value(vm);
  const int32_t x = optional_value(vm, 0);
  const int32_t step = optional_value(vm, 1);
  if (!vm.damaged) {
    for_each_index(first, count, step, int64_t(vm.vars.size()),
                   [&](int64_t i) { vm.vars.set(first + i * step, x); });
  }
  return finish(vm);
}

// src, dst, count, [sstep = 1], [dstep = sstep].
int copy_vars(Runtime& rt, bool indices_are_variables) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t src = indices_are_variables ? read_variable(vm) : read_value(vm);
  const int32_t dst = indices_are_variables ? read_variable(vm) : read_value(vm);
  const int32_t count = read_value(vm);
  const int32_t sstep = optional_value(vm, 1);
  const int32_t dstep = optional_value(vm, sstep);
  if (!vm.damaged) copy_elements(intvars(vm), dst, dstep, intvars(vm), src, sstep, count);
  return finish(vm);
}

// --- Snapshot block copies ---------------------------------------------------

enum class Snap { kGet, kPut, kCopy };

// [slot operands], two indices or addresses, count, [sstep = 1],
// [dstep = sstep]. Numbered forms take their slots from variable operands'
// numbers; the others use slot 0.
int snap_copy(Runtime& rt, Snap kind, bool as_values, bool numbered) {
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t from_slot = 0, to_slot = 0;
  if (numbered) {
    from_slot = to_slot = read_variable(vm);
    if (kind == Snap::kCopy) to_slot = read_variable(vm);
  }
  const int32_t first = as_values ? read_value(vm) : read_variable(vm);
  const int32_t second = as_values ? read_value(vm) : read_variable(vm);
  const int32_t count = read_value(vm);
  const int32_t sstep = optional_value(vm, 1);
  const int32_t dstep = optional_value(vm, sstep);
  if (vm.damaged) return finish(vm);
  switch (kind) {
    case Snap::kGet:  // first: snapshot address, second: variable
      copy_elements(intvars(vm), second, dstep, snapshot(rt, from_slot), snapshot_element(first),
                    sstep, count);
      break;
    case Snap::kPut:  // first: variable, second: snapshot address
      copy_elements(snapshot(rt, to_slot), snapshot_element(second), dstep, intvars(vm), first,
                    sstep, count);
      break;
    case Snap::kCopy:
      copy_elements(snapshot(rt, to_slot), snapshot_element(second), dstep, snapshot(rt, from_slot),
                    snapshot_element(first), sstep, count);
      break;
  }
  return finish(vm);
}

// --- Bytes of string variables -------------------------------------------------

int str_put(Runtime& rt, int bytes) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  const int32_t x = read_value(vm);
  if (!vm.damaged) {
    StrMem mem(vm);
    mem.put_le(mem.at(n, off), uint32_t(x), bytes);
  }
  return finish(vm);
}

int str_get(Runtime& rt, int bytes) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  if (!vm.damaged) {
    StrMem mem(vm);
    vm.vars.set(v, int32_t(mem.get_le(mem.at(n, off), bytes)));
  }
  return finish(vm);
}

int str_put_text(Runtime& rt, bool nul) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  std::string t = expand_script_string(vm, read_string(vm), kExpandNames);
  if (!vm.damaged) {
    if (nul) t.push_back('\0');
    StrMem mem(vm);
    mem.write(mem.at(n, off), t);
  }
  return finish(vm);
}

}  // namespace

// --- Arrays and tables ------------------------------------------------------------

int op_get_array(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  int32_t sum = 0;
  while (has_operand(vm) && !vm.damaged) sum = wrap_add(sum, read_value(vm));
  if (!vm.damaged) vm.vars.set(v, vm.vars.get(sum));
  return finish(vm);
}

// The last value goes to IntVars[the sum of the values before it].
int op_set_array(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  int32_t sum = 0, last = 0;
  bool any = false;
  while (has_operand(vm) && !vm.damaged) {
    const int32_t x = read_value(vm);
    if (any) sum = wrap_add(sum, last);
    last = x;
    any = true;
  }
  if (!vm.damaged) vm.vars.set(sum, last);
  return finish(vm);
}

// v := the 32-bit number at L + 4 * (sum of the values) in the image; a
// place outside the image reads 0.
int op_get_table(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const uint32_t label = read_label(vm);
  int32_t sum = 0;
  while (has_operand(vm) && !vm.damaged) sum = wrap_add(sum, read_value(vm));
  if (!vm.damaged) {
    const int64_t at = int64_t(label) + 4 * int64_t(sum);
    vm.vars.set(v, at >= 0 && at + 4 <= int64_t(vm.code_size) ? load_i32(vm.code + at) : 0);
  }
  return finish(vm);
}

// --- Clearing, filling, copying ranges ---------------------------------------------

int op_clear_vars(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_variable(vm);
  const int32_t b = read_variable(vm);
  if (!vm.damaged) clear_between(vm.vars, a, b);
  return finish(vm);
}

int op_clear_range(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_value(vm);
  const int32_t b = read_value(vm);
  if (!vm.damaged) clear_between(vm.vars, a, b);
  return finish(vm);
}

int op_fill_vars(Runtime& rt) { return fill(rt, true); }
int op_fill_range(Runtime& rt) { return fill(rt, false); }
int op_copy_vars(Runtime& rt) { return copy_vars(rt, true); }
int op_copy_range(Runtime& rt) { return copy_vars(rt, false); }

// v := 1 at the first pair with x > y, -1 at the first with x < y, 0 when
// all pairs are equal; the pairs after the deciding one are not evaluated.
int op_compare_list(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  int32_t result = 0;
  while (has_operand(vm)) {
    const int32_t x = read_value(vm);
    const int32_t y = read_value(vm);
    if (vm.damaged) return finish(vm);
    if (x != y) {
      result = x > y ? 1 : -1;
      break;
    }
  }
  vm.vars.set(v, result);
  return finish(vm);
}

// --- Data stack ------------------------------------------------------------------

int op_push(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t x = read_value(vm);
  if (vm.damaged) return finish(vm);
  if (!soc_push(vm.soc, x)) return soc_stack_failed(rt);
  return finish(vm);
}

int op_pop(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  if (vm.damaged) return finish(vm);
  int32_t x;
  if (!soc_pop(vm.soc, x)) return soc_stack_failed(rt);
  vm.vars.set(v, x);
  return finish(vm);
}

// The variables from the lower to the higher index, lowest first.
int op_push_range(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_variable(vm);
  const int32_t b = read_variable(vm);
  if (vm.damaged) return finish(vm);
  for (int64_t i = std::min(a, b); i <= std::max(a, b); ++i)
    if (!soc_push(vm.soc, vm.vars.get(i))) return soc_stack_failed(rt);
  return finish(vm);
}

// Into the variables from the higher to the lower index, highest first.
int op_pop_range(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_variable(vm);
  const int32_t b = read_variable(vm);
  if (vm.damaged) return finish(vm);
  for (int64_t i = std::max(a, b); i >= std::min(a, b); --i) {
    int32_t x;
    if (!soc_pop(vm.soc, x)) return soc_stack_failed(rt);
    vm.vars.set(i, x);
  }
  return finish(vm);
}

// --- String-variable map and bytes -------------------------------------------------

// value n, var v: string variable n starts at v from now on.
int op_set_str_map(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t n = read_value(vm);
  const int32_t v = read_variable(vm);
  if (!vm.damaged && n >= 0 && n < kStringVariables) vm.string_map[size_t(n)] = v;
  return finish(vm);
}

int op_get_str_map(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  if (!vm.damaged) vm.vars.set(v, n >= 0 && n < kStringVariables ? vm.string_map[size_t(n)] : 0);
  return finish(vm);
}

int op_str_put8(Runtime& rt) { return str_put(rt, 1); }
int op_str_put16(Runtime& rt) { return str_put(rt, 2); }
int op_str_put24(Runtime& rt) { return str_put(rt, 3); }
int op_str_put32(Runtime& rt) { return str_put(rt, 4); }
int op_str_put_text(Runtime& rt) { return str_put_text(rt, false); }
int op_str_put_text_nul(Runtime& rt) { return str_put_text(rt, true); }
int op_str_get8(Runtime& rt) { return str_get(rt, 1); }
int op_str_get16(Runtime& rt) { return str_get(rt, 2); }
int op_str_get24(Runtime& rt) { return str_get(rt, 3); }
int op_str_get32(Runtime& rt) { return str_get(rt, 4); }

// --- Snapshots --------------------------------------------------------------------

int op_snap_get(Runtime& rt) { return snap_copy(rt, Snap::kGet, false, false); }
int op_snap_get_at(Runtime& rt) { return snap_copy(rt, Snap::kGet, true, false); }
int op_snap_put(Runtime& rt) { return snap_copy(rt, Snap::kPut, false, false); }
int op_snap_put_at(Runtime& rt) { return snap_copy(rt, Snap::kPut, true, false); }
int op_snap_copy(Runtime& rt) { return snap_copy(rt, Snap::kCopy, false, false); }
int op_snap_copy_at(Runtime& rt) { return snap_copy(rt, Snap::kCopy, true, false); }
int op_snap_get_n(Runtime& rt) { return snap_copy(rt, Snap::kGet, false, true); }
int op_snap_get_n_at(Runtime& rt) { return snap_copy(rt, Snap::kGet, true, true); }
int op_snap_put_n(Runtime& rt) { return snap_copy(rt, Snap::kPut, false, true); }
int op_snap_put_n_at(Runtime& rt) { return snap_copy(rt, Snap::kPut, true, true); }
int op_snap_copy_n(Runtime& rt) { return snap_copy(rt, Snap::kCopy, false, true); }
int op_snap_copy_n_at(Runtime& rt) { return snap_copy(rt, Snap::kCopy, true, true); }

}  // namespace nuvra
