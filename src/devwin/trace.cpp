/*
 * Formats script trace output and passes it to the host. Both opcodes read their operands in
 * stream order, expand the text, send the line and then move the position to the end of the
 * instruction.
 */
#include "devwin/trace.h"

#include "runtime.h"
#include "storage/expand.h"
#include "vm/operands.h"

namespace nuvra {

void trace_line(Runtime& rt, std::string_view text) { rt.host.trace(text); }

// For example, 26 gives "26(0X0000001A)", -1 gives "-1(0XFFFFFFFF)" and 0 gives "0(00000000)".
std::string trace_value_text(int32_t value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = std::to_string(value) + "(";
  const uint32_t u = uint32_t(value);
  if (u != 0) out += "0X";
  for (int shift = 28; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  return out + ")";
}

void trace_line_value(Runtime& rt, std::string_view text, int32_t value) {
  trace_line(rt, std::string(text) + trace_value_text(value));
}

int op_trace(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const std::string_view s = read_string(vm);
  // Checked after the read and before any output, so a damaged instruction leaves no trace line.
  if (vm.damaged) return 0;
  trace_line(rt, expand_script_string(vm, s, kExpandNames));
  vm.pos = vm.insn_end;
  return 0;
}

int op_trace_value(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const std::string_view s = read_string(vm);
  const int32_t v = read_value(vm);
  if (vm.damaged) return 0;
  trace_line_value(rt, expand_script_string(vm, s, kExpandNames), v);
  vm.pos = vm.insn_end;
  return 0;
}

}  // namespace nuvra
