// The executable's string table: the nineteen configuration strings as a
// game ships them.
#pragma once
#include <optional>
#include <string>

namespace nuvra {

class StringTable {
 public:
  virtual ~StringTable() = default;
  // The Shift-JIS text of entry id, nullopt when the table has no such entry.
  virtual std::optional<std::string> load(int id) const = 0;
};

// The table built into the runtime.
const StringTable& builtin_string_table();

}  // namespace nuvra
