/*
 * Turns configuration strings, the command line and the executable's path into usable values. The
 * text is raw Shift-JIS, so expand_config_string and derive_exe_paths step over double-byte
 * characters whole; a second byte can equal a backslash. Only derive_exe_paths writes to Config,
 * filling its path fields.
 */
#include "shell/config.h"

#include "core/sjis.h"

namespace nuvra {

int32_t Config::number(int n) const { return parse_decimal(entry(n)); }

bool scan_command_line(std::string_view s) {
  bool refuse = false;
  size_t i = 0;
  auto stop = [&](size_t k) { return k >= s.size() || static_cast<signed char>(s[k]) < 0x20; };
  while (!stop(i)) {
    if (s[i] != '-' && s[i] != '/') {
      ++i;
      continue;
    }
    ++i;
    // A switch runs up to the next byte at or below 0x20; it is also cut by
    // the scan's own stop at a byte of 0x80 and above.
    size_t start = i;
    while (!stop(i) && static_cast<unsigned char>(s[i]) > 0x20) ++i;
    for (size_t k = start; k + 2 < i; ++k) {
      // OR with 0x20 folds the case. The three letters may stand anywhere in the switch, so
      // "/xDSN" refuses too.
      if ((s[k] | 0x20) == 'd' && (s[k + 1] | 0x20) == 's' && (s[k + 2] | 0x20) == 'n') refuse = true;
    }
  }
  return refuse;
}

int32_t parse_decimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint32_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + uint32_t(s[i++] - '0');
  // Unsigned arithmetic makes the wrap well defined: "4294967295" gives -1.
  return int32_t(neg ? 0u - v : v);
}

std::string clean_config_string(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && static_cast<unsigned char>(s[n]) >= 0x20) ++n;
  return std::string(s.substr(0, n));
}

bool expand_config_string(std::string_view s, std::string_view base, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (sjis::is_lead(c) && i + 1 < s.size()) {
      out += s[i];
      out += s[++i];
    } else if (c == '*') {
      out += base;
    } else {
      out += char(c);
    }
  }
  // The length is tested only here, so out holds the whole text even when the result is false.
  return out.size() <= 255;
}

void derive_exe_paths(Config& config, std::string_view exe_path) {
  config.exe_path = std::string(exe_path);
  // The last backslash that is not the second byte of a double-byte character.
  size_t last_sep = std::string_view::npos;
  for (size_t i = 0; i < exe_path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(exe_path[i]);
    if (sjis::is_lead(c) && i + 1 < exe_path.size()) {
      ++i;
    } else if (c == '\\') {
      last_sep = i;
    }
  }
  std::string_view file = last_sep == std::string_view::npos ? exe_path : exe_path.substr(last_sep + 1);
  config.exe_base_name = std::string(file.substr(0, file.find('.')));
  config.exe_dir = last_sep == std::string_view::npos ? std::string()
                                                      : std::string(exe_path.substr(0, last_sep + 1));
  config.override_path = std::string(exe_path.substr(0, exe_path.find('.'))) + ".cfg";
}

}  // namespace nuvra
