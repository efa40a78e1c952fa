// The override file beside the executable: nineteen lines that replace the
// configuration strings of the string table.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

struct Runtime;

// Splits text as a C line reader with a 260-byte buffer does: each piece
// ends after a line feed or after 259 bytes, whichever comes first; CR LF
// reads as LF (text mode).
std::vector<std::string> read_text_lines(std::string_view text, size_t max_bytes = 259);

// Fills the nineteen strings from the file, line k giving the k-th entry of
// the load order; missing lines leave their strings empty. False when the
// file cannot be read (the caller then uses the string table).
bool read_override_file(Runtime& rt, std::string_view path);

}  // namespace nuvra
