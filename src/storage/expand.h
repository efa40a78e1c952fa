// String expansion of script operands: the escapes that insert numbers,
// characters and string variables.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace nuvra {

struct Vm;

constexpr int kExpandNames = 0;     // names and plain texts
constexpr int kExpandMessages = 1;  // message texts: keeps the escapes the layout reads
constexpr size_t kExpandBufferSize = 8192;  // ExpandBuffer, ExpandBuffer2
constexpr size_t kFileNameSize = 260;

// Expands `in` into at most capacity - 1 bytes (the buffer's NUL excluded).
std::string expand_script_string(const Vm& vm, std::string_view in, int mode,
                                 size_t capacity = kExpandBufferSize);

}  // namespace nuvra
