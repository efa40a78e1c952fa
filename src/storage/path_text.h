// Shift-JIS path text as the file layer handles it: the separator is the
// byte 0x5C outside a double-byte character.
#pragma once
#include <string>
#include <string_view>

namespace nuvra {

bool sjis_has_separator(std::string_view s);
bool sjis_ends_with_separator(std::string_view s);
// Cuts s to at most max_bytes without splitting a double-byte character.
std::string sjis_truncate(std::string_view s, size_t max_bytes);
// Equal without regard to the case of ASCII letters.
bool ascii_iequal(std::string_view a, std::string_view b);
// A configuration name that counts as given: non-empty and its first byte,
// taken as a signed byte, not below 32 (so 0x80 and above count as empty).
bool config_name_given(std::string_view s);

}  // namespace nuvra
