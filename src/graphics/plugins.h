// Image plug-ins: readers for the file formats the runtime does not decode
// itself. The table holds the native plug-ins found by `load_plugins`
// (docs/plugins.md), asked in table order; after them the built-in PNG and
// JPEG readers answer through the same interface, so those formats load
// whether or not a script ever loads plug-ins.
#pragma once
#include "sys/plugin_loader.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace nuvra {

struct Runtime;

struct PluginTable {
  std::vector<std::unique_ptr<sys::PluginModule>> modules;
};

// Unloads the table, then loads every "*.spi.so" in the executable's folder
// that exports the interface. Returns how many were kept.
int load_plugins(Runtime& rt);
// Unloads every plug-in (at shutdown).
void release_plugins(Runtime& rt);

enum class PluginRead {
  kDone,      // `out` holds the picture
  kNoReader,  // no plug-in or built-in reader takes the file
  kFailed,    // the reader that took it could not decode it
};

// Offers the file to the plug-ins, then to the built-in readers: the first
// whose IsSupported answers yes decodes it.
PluginRead read_with_plugins(const Runtime& rt, std::string_view name_sjis, std::span<const uint8_t> file,
                             sys::PluginPicture& out);

// Member 36 of the 0x0d1 family: (re)loads the plug-ins.
int op_load_plugins(Runtime& rt);

}  // namespace nuvra
