// Loading script images into nesting levels.
#pragma once
#include <string_view>

namespace nuvra {

struct Runtime;

// Loads the so4 file `name` (an LZ block) as the owned image of `level`.
// Reports its own failures; returns 1 or 0.
int load_script_image(Runtime& rt, int level, std::string_view name);

}  // namespace nuvra
