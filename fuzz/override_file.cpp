// Arbitrary bytes as the override file and as FILELOC.TXT: the line reader,
// the cleaning and '*' expansion of each line and the placement parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/override_file.h"
#include "settings/placement_file.h"
#include "shell/config.h"

using namespace nuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lines = read_text_lines(text);
  size_t total = 0;
  for (const std::string& line : lines) {
    if (line.size() > 259) __builtin_trap();
    total += line.size();
    std::string clean = clean_config_string(line);
    std::string out;
    (void)expand_config_string(clean, "GAME", out);
    (void)parse_decimal(clean);
    (void)parse_placement_line(line);
  }
  if (total > size) __builtin_trap();
  return 0;
}
