// The main window procedure: the tick and the window messages that become
// script input.
#pragma once
#include "host/host.h"

namespace nuvra {

struct Runtime;

void dispatch_event(Runtime& rt, const host::Event& e);
// One timer message of the tick timer.
void on_tick(Runtime& rt);
// The tick work of the animated subsystems; 0 when the runtime was shut down.
int tick_work(Runtime& rt);

}  // namespace nuvra
