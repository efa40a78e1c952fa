// The registry operations the file layer needs (reading a value, writing a
// string, the existence test), with the Retry/Cancel boxes that report each
// failed step. The store itself is sys::Registry.
#pragma once
#include "sys/registry.h"

#include <cstddef>
#include <string_view>

namespace nuvra {

struct Runtime;

// Reads the value that the key string names, whatever its type, into out.
// A missing key shows "RegOpenKeyExができません", a missing or unreadable value
// (or one longer than max_size bytes) "RegQueryValueExができません"; Retry
// tries again, Cancel returns 0.
int reg_read(Runtime& rt, std::string_view key_string, sys::RegValue& out, size_t max_size);
// Writes text as a string value (text and its NUL), creating the key.
// "RegCreateKeyExができません" or "RegSetValueExができません" on failure.
int reg_write_string(Runtime& rt, std::string_view key_string, std::string_view text);
// 1 when the whole path after the root is a key, or the key holds the value.
int reg_exists(Runtime& rt, std::string_view key_string);

}  // namespace nuvra
