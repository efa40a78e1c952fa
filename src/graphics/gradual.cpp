/*
 * Advances the matching dissolve by one tick and pops the wait once it has ended.
 */
#include "graphics/gradual.h"

#include "graphics/dissolve.h"
#include "runtime.h"

namespace nuvra {

void gradual_copy_step(Runtime& rt) {
  if (!dissolve_fill_step(rt)) pop_wait(rt.shell);
}

void gradual_copy2_step(Runtime& rt) {
  if (!dissolve_copy_step(rt)) pop_wait(rt.shell);
}

}  // namespace nuvra
