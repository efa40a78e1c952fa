// Shift-JIS (code page 932) helpers. Engine text stays Shift-JIS bytes; it
// becomes UTF-8 only where it crosses to the host.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra::sjis {

// A lead byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
inline bool is_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Converts between code page 932 and UTF-8. Bytes that do not decode become
// U+FFFD; characters without a code-page-932 form become '?'.
std::string to_utf8(std::string_view sjis);
std::string from_utf8(std::string_view utf8);

// The Shift-JIS form of a text written in the sources (which are UTF-8).
inline std::string lit(std::string_view utf8) { return from_utf8(utf8); }

}  // namespace nuvra::sjis
