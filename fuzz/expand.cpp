// String expansion over any text, with string variables filled from the
// input: nothing may be read or written outside IntVars or the output.
#include "storage/expand.h"
#include "vm/vm_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuvra;
  static std::unique_ptr<Vm> vm = [] {
    auto v = std::make_unique<Vm>();
    v->vars.data.assign(4096, 0);
    // String variable n at element 64 n: most of them lie outside IntVars.
    for (int n = 0; n < kStringVariables; ++n) v->string_map[size_t(n)] = 64 * n;
    return v;
  }();
  // The first half fills the variables (strings 0 to 63, no NUL guaranteed),
  // the second half is the text.
  std::memset(vm->vars.bytes(), 0, vm->vars.byte_size());
  const size_t half = size / 2;
  std::memcpy(vm->vars.bytes(), data, std::min(half, vm->vars.byte_size()));
  std::string_view text(reinterpret_cast<const char*>(data) + half, size - half);
  for (int mode = 0; mode < 2; ++mode) {
    std::string out = expand_script_string(*vm, text, mode, 260);
    if (out.size() > 259) __builtin_trap();
  }
  return 0;
}
