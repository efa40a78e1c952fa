// Developer trace output: lines the scripts write to the trace log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra {

struct Runtime;

// Appends one line to the trace log.
void trace_line(Runtime& rt, std::string_view text);
// The same with the value appended as "%d(%#.8lX)".
void trace_line_value(Runtime& rt, std::string_view text, int32_t value);
// The value in that form: decimal, then 0X and eight hexadecimal digits
// (no prefix for 0, as the C format gives it).
std::string trace_value_text(int32_t value);

int op_trace(Runtime& rt);
int op_trace_value(Runtime& rt);

}  // namespace nuvra
