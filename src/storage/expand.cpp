#include "storage/expand.h"

#include "vm/vm_state.h"

namespace nuvra {

std::string expand_script_string(const Vm&, std::string_view in, int, size_t capacity) {
  std::string out(in.substr(0, in.find('\0')));
  if (capacity && out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace nuvra
