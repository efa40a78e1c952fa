// Events, nested-script levels and script libraries: their start-up and
// release.
#pragma once

namespace nuvra {

struct Runtime;

// The return stack is emptied, label-form events are switched off
// (file-form ones stay) and the waits are reset.
void reset_event_state(Runtime& rt);
// Empties the 1024 library slots.
void clear_library_slots(Runtime& rt);
// Frees the owned images of the nesting levels and the library images.
void release_script_images(Runtime& rt);

}  // namespace nuvra
