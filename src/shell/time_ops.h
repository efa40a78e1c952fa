// Script opcodes for waiting, the time of day and the system message box.
#pragma once

namespace nuvra {

struct Runtime;

int op_wait(Runtime& rt);
int op_wait_until(Runtime& rt);
int op_spin_until(Runtime& rt);
int op_get_time(Runtime& rt);
int op_get_zero(Runtime& rt);
int op_get_local_time(Runtime& rt);
int op_message_box(Runtime& rt);

}  // namespace nuvra
