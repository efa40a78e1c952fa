// The nineteen configuration strings that make the runtime a particular
// game, and the paths derived from the executable's path.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra {

constexpr int kConfigEntries = 19;

namespace cfg {
constexpr int kTitle = 1;
constexpr int kScreenWidth = 2;
constexpr int kScreenHeight = 3;
constexpr int kSavedAreaSize = 4;
constexpr int kKeptAreaSize = 5;
constexpr int kFirstScript = 6;
constexpr int kArchiveData = 7;
constexpr int kArchiveList = 8;
constexpr int kInstallDirKey = 9;
constexpr int kTextWidth = 10;
constexpr int kTextHeight = 11;
constexpr int kVersionFile = 12;
constexpr int kWorkWidth = 13;
constexpr int kWorkHeight = 14;
constexpr int kCdromDirKey = 15;
constexpr int kDiscPromptTitle = 16;
constexpr int kDiscPromptText = 17;
constexpr int kArchiveTag = 18;
constexpr int kMutexName = 19;
}  // namespace cfg

struct Config {
  std::array<std::string, kConfigEntries + 1> entries;  // [1] to [19], Shift-JIS
  std::string exe_path;       // ExePath
  std::string exe_base_name;  // ExeBaseName
  std::string exe_dir;        // ExeDir, ending with its backslash
  std::string override_path;  // ExePath up to its first '.', then ".cfg"
  std::string class_name;     // the main window's class name: entry 1

  const std::string& entry(int n) const { return entries[size_t(n)]; }
  // An entry read as a decimal number (leading blanks and a sign allowed,
  // conversion stops at the first non-digit; no digits give 0).
  int32_t number(int n) const;
};

// The order in which the string table's entries are loaded.
constexpr std::array<int, kConfigEntries> kConfigLoadOrder = {1, 2,  3,  4,  5,  6,  7,  8,  18, 9,
                                                              10, 11, 12, 13, 14, 15, 16, 17, 19};

// Scans the game's command line; true when a switch holds D, S, N in a row
// (any case), which refuses DirectSound.
bool scan_command_line(std::string_view command_line);

// C's atoi: blanks, an optional sign, digits; wraps like a 32-bit integer.
int32_t parse_decimal(std::string_view text);

// Cuts a string at its first byte below 0x20.
std::string clean_config_string(std::string_view s);

// Replaces every '*' by base_name, copying double-byte characters whole.
// Returns false when the result would not fit in 255 bytes.
bool expand_config_string(std::string_view s, std::string_view base_name, std::string& out);

// Derives ExeBaseName, ExeDir and the override file's path from ExePath.
void derive_exe_paths(Config& config, std::string_view exe_path);

}  // namespace nuvra
