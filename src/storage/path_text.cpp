/*
 * Scans Shift-JIS path text one character at a time, stepping over double-byte pairs whole, since
 * a pair's second byte can be 0x5C and would pass for a separator.
 */
#include "storage/path_text.h"

#include "core/sjis.h"

namespace nuvra {

namespace {
// The index of the last separator outside double-byte characters, or npos.
size_t last_separator(std::string_view s) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (sjis::is_lead(uint8_t(s[i])) && i + 1 < s.size()) {
      ++i;
    } else if (s[i] == '\\') {
      last = i;
    }
  }
  return last;
}
}  // namespace

bool sjis_has_separator(std::string_view s) { return last_separator(s) != std::string_view::npos; }

bool sjis_ends_with_separator(std::string_view s) { return !s.empty() && last_separator(s) == s.size() - 1; }

std::string sjis_truncate(std::string_view s, size_t max_bytes) {
  size_t n = 0;
  while (n < s.size()) {
    size_t step = sjis::is_lead(uint8_t(s[n])) && n + 1 < s.size() ? 2 : 1;
    // With max_bytes 3, two pairs in a row are cut to 2 bytes, since 2 + 2 is past the limit; a
    // lead byte that ends s counts as one byte.
    if (n + step > max_bytes) break;
    n += step;
  }
  return std::string(s.substr(0, n));
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool config_name_given(std::string_view s) { return !s.empty() && static_cast<signed char>(s[0]) >= 32; }

}  // namespace nuvra
