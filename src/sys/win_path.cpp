/*
 * Turns Shift-JIS path text into a drive letter plus a stack of names, and back into text. The
 * parser picks a starting point (a root or cwd), cuts the text into segments, then replays them
 * onto the stack, where '..' pops. Scans step over a lead byte together with its trail byte,
 * because a trail byte can equal '\'. Folding works on UTF-8 instead, so Shift-JIS names need
 * converting first.
 */
#include "sys/win_path.h"

#include "core/sjis.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace nuvra::sys {
namespace {

bool is_sep(uint8_t c) { return c == '\\' || c == '/'; }

// Bytes Windows refuses inside a file name (the separators aside).
bool invalid_name_byte(uint8_t c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// The range takes in 0x5C and 0x7C, so a trail byte can look like '\' or '|'.
bool is_trail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

bool all_dots(std::string_view s) { return s.find_first_not_of('.') == std::string_view::npos; }

}  // namespace

std::optional<WinPath> parse_windows_path(std::string_view p, const WinPath& cwd) {
  if (p.empty() || p.size() > kMaxWindowsPath) return std::nullopt;
  WinPath out;
  size_t i = 0;
  const size_t n = p.size();
  if (n >= 2 && p[1] == ':') {
    unsigned char d = static_cast<unsigned char>(p[0]);
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'))) return std::nullopt;
    char drive = char(d & ~0x20);
    i = 2;
    if (i < n && is_sep(uint8_t(p[i]))) {
      out.drive = drive;
    } else if (drive == cwd.drive) {
      out = cwd;  // "C:NAME": relative to the current directory of that drive
    } else {
      // No current directory is kept for other drives: with cwd on C, "D:NAME" starts at the root
      // of D.
      out.drive = drive;
    }
  } else if (is_sep(uint8_t(p[0]))) {
    if (n >= 2 && is_sep(uint8_t(p[1]))) return std::nullopt;  // UNC and device paths
    out.drive = cwd.drive;
  } else {
    out = cwd;
  }
  if (out.drive == 0) return std::nullopt;

  // Split into names, stepping over double-byte characters whole.
  std::vector<std::string_view> segs;
  size_t start = i;
  while (i < n) {
    uint8_t c = uint8_t(p[i]);
    if (sjis::is_lead(c)) {
      if (i + 1 >= n || !is_trail(uint8_t(p[i + 1]))) return std::nullopt;
      i += 2;
      continue;
    }
    if (is_sep(c)) {
      // Two separators in a row give an empty segment, which the next loop skips.
      segs.push_back(p.substr(start, i - start));
      start = i + 1;
    } else if (invalid_name_byte(c)) {
      return std::nullopt;
    }
    ++i;
  }
  segs.push_back(p.substr(start));

  for (size_t k = 0; k < segs.size(); ++k) {
    std::string_view s = segs[k];
    if (s.empty() || s == ".") continue;
    if (s == "..") {
      if (!out.names.empty()) out.names.pop_back();
      continue;
    }
    std::string name(s);
    if (k + 1 == segs.size()) {
      // The last name loses all trailing dots and spaces (neither can be a
      // trail byte, so no character is split).
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    } else if (name.back() == '.' && !all_dots(name)) {
      // Inner names lose a single dot: "A..\B" gives "A." and "B", while an inner "..." is kept
      // whole.
      name.pop_back();
    }
    if (name.empty()) continue;
    out.names.push_back(std::move(name));
  }
  // A short relative path can still pass the limit once joined to a long cwd.
  if (format_windows_path(out).size() > kMaxWindowsPath) return std::nullopt;
  return out;
}

std::string format_windows_path(const WinPath& path) {
  std::string out;
  out += path.drive;
  out += ":\\";
  for (size_t k = 0; k < path.names.size(); ++k) {
    if (k) out += '\\';
    out += path.names[k];
  }
  return out;
}

std::string fold_name(std::string_view s) {
  std::string out(s);
  bool ascii = true;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    ascii &= static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) return out;
  out.clear();
  out.reserve(s.size());
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = int32_t(s.size());
  int32_t i = 0;
  while (i < len) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(b, i, len, c);
    if (c < 0) {
      // Malformed bytes are copied unchanged; U8_NEXT has already moved past them.
      out.append(s.substr(size_t(start), size_t(i - start)));
      continue;
    }
    // Simple case mapping gives one code point for one, so four bytes hold any result.
    c = u_toupper(c);
    uint8_t buf[4];
    int32_t k = 0;
    UBool err = false;
    U8_APPEND(buf, k, 4, c, err);
    (void)err;
    out.append(reinterpret_cast<const char*>(buf), size_t(k));
  }
  return out;
}

size_t sjis_find_last_separator(std::string_view s) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    // A lead byte at the very end has no partner and is passed as a single byte.
    if (sjis::is_lead(c) && i + 1 < s.size()) {
      ++i;
    } else if (c == '\\') {
      last = i;
    }
  }
  return last;
}

}  // namespace nuvra::sys
