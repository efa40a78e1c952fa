// Windows path syntax in Shift-JIS: drive letters, '\' and '/' separators,
// '.' and '..', the characters Windows refuses in names, and the letter-case
// folding that Windows file systems and the registry apply to names. Pure
// string work; no file system access.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sys {

// The longest Windows path the runtime accepts (MAX_PATH without its NUL).
constexpr size_t kMaxWindowsPath = 259;

// A normalised absolute Windows path: an upper-case drive letter and the
// names below the drive's root (Shift-JIS, never ".", ".." or empty).
struct WinPath {
  char drive = 0;
  std::vector<std::string> names;

  bool operator==(const WinPath&) const = default;
};

// Parses a Windows path, relative names taken against cwd. '..' at a drive's
// root stays at the root. Refused (nullopt): an empty path, UNC and device
// paths ("\\server\share", "\\?\..."), a drive given by anything but an ASCII
// letter, control bytes and < > : " | ? * in names, a lead byte without its
// trail byte, bytes that are not Shift-JIS, and paths longer than
// kMaxWindowsPath. As Windows does, one trailing '.' of a name is dropped and
// the last name loses all its trailing dots and spaces.
std::optional<WinPath> parse_windows_path(std::string_view path_sjis, const WinPath& cwd);

// The Windows text of a path: "C:\" for a root, else "C:\A\B".
std::string format_windows_path(const WinPath& path);

// Folds a UTF-8 name for case-insensitive comparison: every code point is
// mapped to its simple upper case (so Latin, Greek, Cyrillic and full-width
// letters match their other case), as Windows file systems compare names.
std::string fold_name(std::string_view utf8);

// The last path separator (0x5C) outside double-byte characters, or npos.
size_t sjis_find_last_separator(std::string_view s);

}  // namespace nuvra::sys
