// The runtime settings: start values and the bounded accessors the system
// status library and the other subsystems use.
#pragma once
#include "settings/settings_state.h"

#include <cstdint>

namespace nuvra {

struct Runtime;

// Start values (at start-up; the runtime reset leaves the settings alone).
void init_runtime_settings(Runtime& rt);

// False (out unchanged) for a number outside 0 to 9.
bool get_setting(const Settings& s, int number, int32_t& out);
// Ignored for a number outside 0 to 9. Setting 7 keeps only whether the
// value is non-zero.
void set_setting(Settings& s, int number, int32_t value);
// A setting's value by number, 0 outside 0 to 9 (for the readers in the
// other subsystems).
int32_t setting_value(const Settings& s, int number);

}  // namespace nuvra
