#include "vm/events.h"

#include "runtime.h"

namespace nuvra {

void reset_event_state(Runtime& rt) {
  rt.vm.soc.count = 0;
  rt.vm.events.menu_event = false;
  rt.vm.events.timer_event = false;
  rt.vm.events.key_event = false;
  reset_waits(rt.shell);
}

void clear_library_slots(Runtime&) {}

void release_script_images(Runtime& rt) {
  for (auto& l : rt.vm.levels) l.clear();
  select_level(rt.vm, 0);
}

}  // namespace nuvra
