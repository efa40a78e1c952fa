// The palette: level effect and per-tick fade.
#pragma once

namespace nuvra {

struct Runtime;

// One step of the palette fade, from the tick work.
void palette_tick(Runtime& rt);

}  // namespace nuvra
