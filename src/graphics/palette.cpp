#include "graphics/palette.h"

#include "runtime.h"

namespace nuvra {

void palette_tick(Runtime&) {}

}  // namespace nuvra
