// SocStack: the one stack of return positions and data entries. The call
// opcodes keep their return positions here and the data-stack opcodes push
// and pop values on it, so a script must pop what it pushed before it
// returns.
#pragma once
#include "vm/vm_state.h"

#include <cstdint>

namespace nuvra {

struct Runtime;

// Pushes one entry; false (and nothing changes) when the stack is full.
inline bool soc_push(SocStack& s, int32_t value) {
  if (s.count < 0 || s.count >= kSocStackSize) return false;
  s.entries[size_t(s.count++)] = value;
  return true;
}

// Pops one entry; false (and value is left alone) when the stack is empty.
inline bool soc_pop(SocStack& s, int32_t& value) {
  if (s.count <= 0 || s.count > kSocStackSize) return false;
  value = s.entries[size_t(--s.count)];
  return true;
}

// Room for n more entries.
inline bool soc_has_room(const SocStack& s, int32_t n) {
  return s.count >= 0 && n >= 0 && n <= kSocStackSize - s.count;
}

// Reports an overflow or underflow of the stack ("SocStack が overflow
// しました", for both) and shuts the runtime down. Returns -1, the handler's
// result.
int soc_stack_failed(Runtime& rt);

}  // namespace nuvra
