// Blocks of variables: arrays and tables, clearing, filling and copying
// ranges, list comparison, the data stack, the string-variable map and the
// bytes of string variables, and block copies between the variables and
// the game snapshots (opcodes 0x0af, 0x214-0x219, 0x230-0x23b, 0x23e,
// 0x24b-0x24c, 0x252-0x25b, 0x275-0x27a).
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

namespace blocks {
// Calls f(i) for each i from 0 to count - 1 in ascending order whose index
// base + i * step lies in [0, size). With step 0 every i names the same
// index, and only the last two are visited: the earlier ones are
// overwritten by them (and a copy with a moving source reads the target
// itself at most once).
template <class F>
void for_each_index(int64_t base, int64_t count, int64_t step, int64_t size, F f) {
  if (count <= 0 || size <= 0) return;
  int64_t lo = 0, hi = count - 1;
  if (step == 0) {
    if (base < 0 || base >= size) return;
    lo = count > 2 ? count - 2 : 0;
  } else if (step > 0) {
    // 0 <= base + i * step <= size - 1
    const int64_t from = -base <= 0 ? 0 : (-base + step - 1) / step;
    const int64_t to = size - 1 - base < 0 ? -1 : (size - 1 - base) / step;
    lo = std::max(lo, from);
    hi = std::min(hi, to);
  } else {
    const int64_t t = -step;
    // 0 <= base - i * t <= size - 1
    const int64_t to = base < 0 ? -1 : base / t;
    const int64_t over = base - (size - 1);
    const int64_t from = over <= 0 ? 0 : (over + t - 1) / t;
    lo = std::max(lo, from);
    hi = std::min(hi, to);
  }
  for (int64_t i = lo; i <= hi; ++i) f(i);
}
}  // namespace blocks

int op_get_array(Runtime& rt);
int op_set_array(Runtime& rt);
int op_get_table(Runtime& rt);
int op_clear_vars(Runtime& rt);
int op_clear_range(Runtime& rt);
int op_fill_vars(Runtime& rt);
int op_fill_range(Runtime& rt);
int op_copy_vars(Runtime& rt);
int op_copy_range(Runtime& rt);
int op_compare_list(Runtime& rt);

int op_push(Runtime& rt);
int op_pop(Runtime& rt);
int op_push_range(Runtime& rt);
int op_pop_range(Runtime& rt);

int op_set_str_map(Runtime& rt);
int op_get_str_map(Runtime& rt);
int op_str_put8(Runtime& rt);
int op_str_put16(Runtime& rt);
int op_str_put24(Runtime& rt);
int op_str_put32(Runtime& rt);
int op_str_put_text(Runtime& rt);
int op_str_put_text_nul(Runtime& rt);
int op_str_get8(Runtime& rt);
int op_str_get16(Runtime& rt);
int op_str_get24(Runtime& rt);
int op_str_get32(Runtime& rt);

int op_snap_get(Runtime& rt);
int op_snap_get_at(Runtime& rt);
int op_snap_put(Runtime& rt);
int op_snap_put_at(Runtime& rt);
int op_snap_copy(Runtime& rt);
int op_snap_copy_at(Runtime& rt);
int op_snap_get_n(Runtime& rt);
int op_snap_get_n_at(Runtime& rt);
int op_snap_put_n(Runtime& rt);
int op_snap_put_n_at(Runtime& rt);
int op_snap_copy_n(Runtime& rt);
int op_snap_copy_n_at(Runtime& rt);

}  // namespace nuvra
