/*
 * Loads the override file into the configuration strings by splitting its text into lines and
 * storing them in load order, not entry order. An unreadable file leaves the entries untouched.
 */
#include "settings/override_file.h"

#include "runtime.h"

namespace nuvra {

std::vector<std::string> read_text_lines(std::string_view text, size_t max_bytes) {
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    t += text[i];
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < t.size()) {
    size_t n = 0;
    while (n < max_bytes && i + n < t.size()) {
      // The line feed stays in its piece. A 300-byte line plus its feed gives pieces of 259 and 42
      // bytes.
      if (t[i + n++] == '\n') break;
    }
    lines.emplace_back(t.substr(i, n));
    i += n;
  }
  return lines;
}

bool read_override_file(Runtime& rt, std::string_view path) {
  std::vector<uint8_t> bytes;
  if (!rt.sys.read_file(path, bytes)) return false;
  std::vector<std::string> lines =
      read_text_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The ninth line fills entry 18 and the tenth entry 9.
  for (size_t k = 0; k < kConfigLoadOrder.size(); ++k)
    rt.config.entries[size_t(kConfigLoadOrder[k])] = k < lines.size() ? lines[k] : std::string();
  return true;
}

}  // namespace nuvra
