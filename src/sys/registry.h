// The registry: keys and values kept in one REGEDIT4-style text file (UTF-8).
// Every operation takes a lock on a companion file (FILE.lock) and reads the
// file afresh, so that several instances of the runtime can share one store
// without losing each other's changes; every change is written to FILE.tmp,
// flushed to the disk and renamed over FILE, so a crash leaves either the old
// or the new contents, never a mix. With no file the store lives in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sys {

// Value types, as the Windows registry numbers them.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

// Root keys: 0x80000000 + the key string's digit (0 HKEY_CLASSES_ROOT,
// 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS,
// 4 HKEY_PERFORMANCE_DATA, 5 HKEY_CURRENT_CONFIG, 6 HKEY_DYN_DATA).
constexpr uint32_t kRegRootBase = 0x80000000u;
constexpr int kRegRoots = 7;

struct RegValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;  // as stored; a string's data ends with its NUL
  bool operator==(const RegValue&) const = default;
};

enum class RegStatus {
  kOk,
  kNoKey,     // the key does not exist (or the key path is not valid)
  kNoValue,   // the key exists, the value does not
  kFailed,    // the store could not be read or written
};

// A parsed key string: "D:\PATH\TO\KEY\VALUE" with D the root digit. The
// first three bytes (digit, colon, separator) are taken as they stand; the
// rest is split at its last separator into the key path (a leading
// separator removed) and the value name; a rest ending in a separator names
// the default value. Double-byte characters are stepped over whole.
struct KeyString {
  uint32_t root = 0;
  std::string rest;      // everything after the first three bytes
  std::string key_path;  // Shift-JIS, components separated by '\'
  std::string value_name;
};
// nullopt for a string shorter than three bytes or a root digit outside 0-6.
// With skip_extra_separator (the existence test and the delete), a separator
// at the fourth byte is skipped as well.
std::optional<KeyString> parse_key_string(std::string_view key_string, bool skip_extra_separator = false);

class Registry {
 public:
  // file: the store's path on the host; empty keeps the store in memory.
  explicit Registry(std::string file);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const std::string& file() const { return file_; }

  // Key paths and value names are Shift-JIS and compared without regard to
  // letter case. A key path is a run of non-empty names separated by '\';
  // the empty path is the root key itself.
  bool key_exists(uint32_t root, std::string_view key_path);
  RegStatus get_value(uint32_t root, std::string_view key_path, std::string_view name, RegValue& out);
  // Creates the key (and the keys above it) when missing, then sets the value.
  RegStatus set_value(uint32_t root, std::string_view key_path, std::string_view name, const RegValue& value);
  RegStatus create_key(uint32_t root, std::string_view key_path);
  // Deletes a key with everything below it.
  RegStatus delete_key(uint32_t root, std::string_view key_path);
  RegStatus delete_value(uint32_t root, std::string_view key_path, std::string_view name);

  // Called after the new contents are written and flushed, before they
  // replace the old file; returning false stops there as a crash would (the
  // change is reported as failed). For tests.
  void set_commit_hook(std::function<bool()> hook) { commit_hook_ = std::move(hook); }

  // The store as text, and the parser of that text (public for the tests and
  // the fuzz target). parse_text never fails: lines it cannot read are
  // skipped.
  struct Key;
  std::string to_text() const;
  void parse_text(std::string_view text);

 private:
  bool lock(bool exclusive);
  void unlock();
  bool load();
  bool store();
  Key* find_key(uint32_t root, std::string_view key_path);
  Key& make_key(uint32_t root, std::string_view key_path);

  std::string file_;
  int lock_fd_ = -1;
  std::vector<Key> keys_;
  std::function<bool()> commit_hook_;
};

struct Registry::Key {
  uint32_t root = 0;
  std::string path;    // Shift-JIS, as first written
  std::string folded;  // the comparison form of path
  struct Entry {
    std::string name;
    std::string folded;
    RegValue value;
  };
  std::vector<Entry> values;
};

}  // namespace nuvra::sys
