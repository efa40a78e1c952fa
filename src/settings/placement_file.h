// FILELOC.TXT in ExeDir: 24 integers remembering which developer windows
// were open and where. Read at start-up; written back at shutdown only when
// it existed, so creating the file switches the feature on.
#pragma once
#include "settings/settings_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra {

struct Runtime;

void read_placement_file(Runtime& rt);
void write_placement_file(Runtime& rt);

// kPlacementUnset outside 0 to 23; a set outside is ignored.
int32_t get_placement(const Settings& s, int index);
void set_placement(Settings& s, int index, int32_t value);

// One line: an optional '-', decimal digits up to the first byte below 0x20;
// kPlacementUnset without digits or with any other byte.
int32_t parse_placement_line(std::string_view line);
// The file's text: each entry in decimal, then CR LF.
std::string placement_text(const Settings& s);

}  // namespace nuvra
