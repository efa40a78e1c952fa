// The menu resources built into the runtime.
#pragma once
#include "host/host.h"

#include <cstdint>

namespace nuvra {

// The main window's menu bar.
constexpr int kMainMenuResource = 104;
// The command of its one item, which opens the version box.
constexpr uint32_t kVersionInfoCommand = 65535;

// Menu resource id with Shift-JIS texts; an empty menu for an unknown id.
host::Menu builtin_menu(int id);

}  // namespace nuvra
