// The opcode table and the execution loop.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;
struct Vm;

constexpr uint32_t kSliceMs = 55;

// Fills all 4096 entries from the catalogue: the default handler where an
// opcode has none, the reserved handler for 0x303-0x31f, and the members of
// the library families.
void fill_opcode_table(Vm& vm);

// Runs instructions until the slice ends: 0, or -1 when a handler stopped
// the machine (the runtime is shutting down).
int run_slice(Runtime& rt);

int op_default(Runtime& rt);
int op_reserved(Runtime& rt);
// The eight library opcodes 0x0e0-0x0e7: a sub-code byte picks the member.
int op_library(Runtime& rt);

}  // namespace nuvra
