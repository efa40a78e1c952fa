/*
 * Answers string-table lookups from a constant array, converting the chosen entry to Shift-JIS at
 * each call.
 */
#include "resources/string_table.h"

#include "core/sjis.h"

namespace nuvra {
namespace {

// The shipped values, written in UTF-8 and handed out in Shift-JIS.
constexpr const char* kEntries[20] = {
    nullptr,
    "nuvra(VESKA)",
    "800",
    "600",
    "22000",
    "30096",
    "INIT.SO4",
    "VESKA.DAT",
    "VESKA.LST",
    "2:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VESKA.EXE\\Path",
    "1632",
    "1204",
    "VESKA.VER",
    "1632",
    "1204",
    "2:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VESKA.EXE\\CDROM",
    "nuvra(VESKA)",
    "ゲームのディスクをドライブに入れて、そのドライブを指定してください。",
    "VESKA.TAG",
    "NUVRA_VESKA_MAIN",
};

class BuiltinStringTable final : public StringTable {
 public:
  std::optional<std::string> load(int id) const override {
    // Slot 0 is a null pointer that makes the index equal the id; this test keeps it from the
    // conversion.
    if (id < 1 || id > 19) return std::nullopt;
    return sjis::from_utf8(kEntries[id]);
  }
};

}  // namespace

const StringTable& builtin_string_table() {
  // Built at the first call and kept until the program ends, so the reference stays valid.
  static const BuiltinStringTable table;
  return table;
}

}  // namespace nuvra
