// The copies and fills spread over several ticks, as the scheduler serves
// them: wait mode 2 runs the dissolve fill, wait mode 3 the dissolve copy.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;

constexpr int32_t kWaitDissolveFill = 2;
constexpr int32_t kWaitDissolveCopy = 3;

// One tick of the dissolve fill (wait mode 2); pops the wait after its last
// pass, or at once when no dissolve fill is recorded.
void gradual_copy_step(Runtime& rt);
// One tick of the dissolve copy (wait mode 3), likewise.
void gradual_copy2_step(Runtime& rt);

}  // namespace nuvra
