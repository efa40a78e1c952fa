// Copies and fills spread over several ticks (wait modes 2 and 3).
#pragma once

namespace nuvra {

struct Runtime;

// One step of the gradual copy in progress; pops its wait when done.
void gradual_copy_step(Runtime& rt);
// One step of the second kind of gradual copy.
void gradual_copy2_step(Runtime& rt);

}  // namespace nuvra
