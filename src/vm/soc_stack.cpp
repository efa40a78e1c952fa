/*
 * Turns a failed SocStack push or pop into a warning, then a runtime shutdown.
 */
#include "vm/soc_stack.h"

#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"

namespace nuvra {

int soc_stack_failed(Runtime& rt) {
  warning_box(rt, sjis::lit("SocStack が overflow しました"));
  shutdown_runtime(rt);
  return -1;
}

}  // namespace nuvra
