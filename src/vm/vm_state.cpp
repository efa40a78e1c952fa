/*
 * Points the machine at a nesting level's script image and keeps strings as NUL-ended bytes inside
 * the variable array, placed through string_map. allocate_intvars has to run before the defaults
 * are written, because it zeroes the array and writes outside it are dropped.
 */
#include "vm/vm_state.h"

#include <new>

namespace nuvra {

void select_level(Vm& vm, int level) {
  vm.level = level;
  ScriptImage* img = vm.levels[size_t(level)].image;
  // A cached pointer and size: select the level again after its image is replaced or resized.
  vm.code = img ? img->bytes.data() : nullptr;
  vm.code_size = img ? uint32_t(img->bytes.size()) : 0;
}

std::string_view string_variable(const Vm& vm, int32_t n) {
  if (n < 0 || n >= kStringVariables) return {};
  int32_t idx = vm.string_map[size_t(n)];
  if (idx < 0 || size_t(idx) >= vm.vars.size()) return {};
  const char* start = reinterpret_cast<const char*>(vm.vars.bytes()) + size_t(idx) * 4;
  size_t room = vm.vars.byte_size() - size_t(idx) * 4;
  size_t len = 0;
  while (len < room && start[len] != 0) ++len;
  return {start, len};
}

void set_string_variable(Vm& vm, int32_t n, std::string_view text) {
  if (n < 0 || n >= kStringVariables) return;
  int32_t idx = vm.string_map[size_t(n)];
  if (idx < 0 || size_t(idx) >= vm.vars.size()) return;
  uint8_t* start = vm.vars.bytes() + size_t(idx) * 4;
  size_t room = vm.vars.byte_size() - size_t(idx) * 4;
  // idx lies inside the array, so room is at least 4 and room - 1 cannot wrap.
  size_t len = std::min(text.size(), room - 1);
  // The text may itself be a view into these variables, so the ranges can overlap.
  std::memmove(start, text.data(), len);
  start[len] = 0;
}

bool allocate_intvars(Vm& vm, int64_t count) {
  if (count < 0) count = 0;
  try {
    vm.vars.data.assign(size_t(count), 0);
  } catch (const std::bad_alloc&) {
    vm.vars.data.clear();
    return false;
  }
  return true;
}

void write_system_variable_defaults(Vm& vm) {
  static constexpr int32_t kDefaults[24] = {
      256, 0,   0xFFFFFF, 256, 8,                  // palette level, targets, fade
      255, 0,   0,        3,                       // choice attributes, first set
      252, 253, 251,      7,                       // second set
      252, 253, 255,      7,                       // third set
      255, 0,   0,        3,   0, 0, 0};           // text colours, decoration, cell, speed
  for (int i = 0; i < 24; ++i) vm.vars.set(1000 + i, kDefaults[i]);
}

void reset_string_map(Vm& vm) {
  // 64 elements hold 255 bytes and the NUL: string 1 starts at 7064, and longer text runs on into
  // string 2.
  for (int n = 0; n < kStringVariables; ++n) vm.string_map[size_t(n)] = 7000 + 64 * n;
}

}  // namespace nuvra
