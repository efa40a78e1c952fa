#include "graphics/gradual.h"

#include "runtime.h"

namespace nuvra {

void gradual_copy_step(Runtime& rt) { pop_wait(rt.shell); }
void gradual_copy2_step(Runtime& rt) { pop_wait(rt.shell); }

}  // namespace nuvra
