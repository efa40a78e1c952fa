/*
 * Keeps registry keys and values in one UTF-8 text file in the REGEDIT4 layout. An operation
 * checks its path, takes a lock on a side file, reads the whole store into keys_, does its work
 * there and unlocks; a change is written back as a whole through a temporary file and a rename,
 * and keys_ is put back if that fails. Names stay in Shift-JIS as given but are matched by their
 * folded form. With an empty file name, locking, loading and storing do nothing and keys_ alone is
 * the store.
 */
#include "sys/registry.h"

#include "core/sjis.h"
#include "sys/win_path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace nuvra::sys {
namespace {

// The index is the root's number: digit 1 in a key string becomes kRegRootBase + 1 and is written
// as HKEY_CURRENT_USER, so the order must stay as it is.
constexpr const char* kRootNames[kRegRoots] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Text that fails this test would come back from the UTF-8 file as different bytes.
bool round_trips(std::string_view sjis_text) { return sjis::from_utf8(sjis::to_utf8(sjis_text)) == sjis_text; }

// The comparison form of a Shift-JIS name. Bytes that do not convert keep
// their raw form behind a marker, so two different names never fold alike.
std::string fold_sjis(std::string_view s) {
  if (round_trips(s)) return fold_name(sjis::to_utf8(s));
  return std::string("\x01") + std::string(s);
}

// Names of a key path: non-empty, separated by single backslashes, all
// writable to the text file.
bool valid_key_path(std::string_view path) {
  if (path.empty()) return true;
  if (!round_trips(path)) return false;
  size_t start = 0;
  // i runs one past the last byte so that the final name is checked like the others. A leading,
  // doubled or trailing backslash leaves a name that ends where it starts, which is refused.
  for (size_t i = 0; i <= path.size(); ++i) {
    bool end = i == path.size();
    // The second byte of a pair may be 0x5C, so it is skipped unread.
    if (!end && sjis::is_lead(uint8_t(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (end || path[i] == '\\') {
      if (i == start) return false;
      start = i + 1;
    } else if (uint8_t(path[i]) < 0x20) {
      return false;
    }
  }
  return true;
}

bool mkdir_parents(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string dir = file.substr(0, slash);
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!mkdir_parents(dir)) return false;
  // Another process may make the folder between the stat and this call; that counts as success.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// --- Text form -------------------------------------------------------------

std::string quote(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void append_hex(std::string& line, const std::vector<uint8_t>& data) {
  static const char* hex = "0123456789abcdef";
  // The width counts the name part too. After "a"=hex: (8 characters), 23 bytes with their commas
  // reach column 77 and the line breaks; the lines that follow start at column 2 and take 25 bytes
  // each.
  size_t col = line.size();
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) {
      line += ',';
      ++col;
      // Long lists continue on the next line, as regedit writes them.
      if (col > 76) {
        line += "\\\n  ";
        col = 2;
      }
    }
    line += hex[data[i] >> 4];
    line += hex[data[i] & 15];
    col += 2;
  }
}

// A string value that the text can show as "...": one terminating NUL, no
// other control bytes, convertible.
bool plain_string(const RegValue& v) {
  // A string without its final NUL, or with a tab or line break inside, is not shown as text;
  // to_text() then writes its bytes as hex together with the type, so they survive the trip
  // through the file.
  if (v.type != kRegSz || v.data.empty() || v.data.back() != 0) return false;
  std::string_view s(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1);
  for (unsigned char c : s)
    if (c < 0x20) return false;
  return round_trips(s);
}

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

// Reads a quoted text at s[i] (i at the opening quote); i ends after the
// closing quote. nullopt when the quote is not closed.
std::optional<std::string> unquote(std::string_view s, size_t& i) {
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (c == '"') {
      ++i;
      return out;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> parse_hex_list(std::string_view s) {
  std::vector<uint8_t> out;
  size_t i = 0;
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // Reached after a trailing comma or blanks, both of which are accepted; an empty list gives a
    // value of no bytes.
    if (i >= s.size()) break;
    if (i + 1 >= s.size() && !out.empty()) return std::nullopt;
    int hi = digit(s[i]), lo = i + 1 < s.size() ? digit(s[i + 1]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(uint8_t(hi * 16 + lo));
    i += 2;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size()) {
      if (s[i] != ',') return std::nullopt;
      ++i;
    }
  }
  return out;
}

std::optional<RegValue> parse_data(std::string_view d) {
  RegValue v;
  if (!d.empty() && d[0] == '"') {
    size_t i = 0;
    auto text = unquote(d, i);
    if (!text || !trim(d.substr(i)).empty()) return std::nullopt;
    std::string sj = sjis::from_utf8(*text);
    v.type = kRegSz;
    v.data.assign(sj.begin(), sj.end());
    // The quoted form leaves out the terminating NUL, so it is put back to give the bytes that
    // were stored.
    v.data.push_back(0);
    return v;
  }
  if (d.starts_with("dword:")) {
    std::string_view h = d.substr(6);
    // Eight digits are the most that fit n; fewer are accepted.
    if (h.empty() || h.size() > 8) return std::nullopt;
    uint32_t n = 0;
    for (char c : h) {
      int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (x < 0) return std::nullopt;
      n = n * 16 + uint32_t(x);
    }
    v.type = kRegDword;
    // The low byte comes first: dword:1f gives 1f 00 00 00, the order to_text() reads them in.
    v.data = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return v;
  }
  if (d.starts_with("hex")) {
    size_t colon = d.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // For "hex(2):" the colon is at index 6, kind is "(2)" and the type becomes 2; for "hex:" kind
    // is empty and the type stays binary.
    std::string_view kind = d.substr(3, colon - 3);
    v.type = kRegBinary;
    if (!kind.empty()) {
      if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') return std::nullopt;
      uint32_t t = 0;
      std::string_view num = kind.substr(1, kind.size() - 2);
      if (num.empty() || num.size() > 8) return std::nullopt;
      for (char c : num) {
        int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (x < 0) return std::nullopt;
        t = t * 16 + uint32_t(x);
      }
      v.type = t;
    }
    auto bytes = parse_hex_list(d.substr(colon + 1));
    if (!bytes) return std::nullopt;
    v.data = std::move(*bytes);
    return v;
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyString> parse_key_string(std::string_view s, bool skip_extra_separator) {
  if (s.size() < 3) return std::nullopt;
  int digit = s[0] - '0';
  if (digit < 0 || digit >= kRegRoots) return std::nullopt;
  KeyString k;
  k.root = kRegRootBase + uint32_t(digit);
  // The two characters after the root digit are skipped unread. "1:\A\B\C" leaves "A\B\C", which
  // splits at its last separator into key path "A\B" and value name "C"; with no separator left,
  // the whole rest names a value directly under the root.
  std::string_view rest = s.substr(3);
  if (skip_extra_separator && !rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
  k.rest = std::string(rest);
  size_t sep = sjis_find_last_separator(rest);
  if (sep == std::string_view::npos) {
    k.value_name = std::string(rest);
  } else {
    std::string_view path = rest.substr(0, sep);
    // A separator still in front belongs to no name, and valid_key_path() would refuse the path
    // with it; k.rest keeps it.
    if (!path.empty() && path[0] == '\\') path.remove_prefix(1);
    k.key_path = std::string(path);
    k.value_name = std::string(rest.substr(sep + 1));
  }
  return k;
}

Registry::Registry(std::string file) : file_(std::move(file)) {}

Registry::~Registry() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool Registry::lock(bool exclusive) {
  if (file_.empty()) return true;
  if (lock_fd_ < 0) {
    if (exclusive && !mkdir_parents(file_)) return false;
    // The lock is on a file of its own because store() replaces file_ by a rename: a lock on the
    // replaced file would not hold back a process that opens the new one. The descriptor stays
    // open for later operations.
    std::string path = file_ + ".lock";
    lock_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) {
      // A reader finds no folder and so no store: nothing to lock.
      struct stat st;
      return !exclusive && ::stat(file_.c_str(), &st) != 0 && errno == ENOENT;
    }
  }
  while (::flock(lock_fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void Registry::unlock() {
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
}

bool Registry::load() {
  if (file_.empty()) return true;
  // Each load starts afresh, so changes by other processes are seen, and pointers into keys_ from
  // before it are no longer valid. A missing file then counts as an empty store, while a read
  // error leaves keys_ empty and returns false.
  keys_.clear();
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  parse_text(text);
  return true;
}

bool Registry::store() {
  if (file_.empty()) return true;
  if (!mkdir_parents(file_)) return false;
  std::string text = to_text();
  std::string tmp = file_ + ".tmp";
  // One fixed name is enough because the callers hold the exclusive lock; O_TRUNC clears what an
  // earlier attempt may have left.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += size_t(n);
  }
  // The data must be on disk before the rename, or a crash could leave file_ naming an incomplete
  // file.
  if (::fsync(fd) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  ::close(fd);
  // The hook runs when the new text is complete but file_ still has the old one; a false result
  // stops there, with file_ unchanged.
  if (commit_hook_ && !commit_hook_()) return false;
  if (::rename(tmp.c_str(), file_.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  size_t slash = file_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file_.substr(0, slash);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now the new file is in place, so a folder that cannot be opened does not turn the result
  // into a failure.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

Registry::Key* Registry::find_key(uint32_t root, std::string_view path) {
  // The path is folded once and compared whole, within one root. The pointer returned is good
  // until keys are next added, removed or reloaded.
  std::string f = fold_sjis(path);
  for (Key& k : keys_)
    if (k.root == root && k.folded == f) return &k;
  return nullptr;
}

Registry::Key& Registry::make_key(uint32_t root, std::string_view path) {
  // The keys above it come into being with it, as RegCreateKeyEx makes them.
  size_t sep = sjis_find_last_separator(path);
  // For "A\B\C" this makes "A", then "A\B", before the key itself; the recursion ends at a path
  // without a separator.
  if (sep != std::string_view::npos) make_key(root, path.substr(0, sep));
  if (Key* k = find_key(root, path)) return *k;
  Key k;
  k.root = root;
  k.path = std::string(path);
  k.folded = fold_sjis(path);
  keys_.push_back(std::move(k));
  return keys_.back();
}

bool Registry::key_exists(uint32_t root, std::string_view path) {
  if (root < kRegRootBase || root >= kRegRootBase + kRegRoots || !valid_key_path(path)) return false;
  // A root exists without being stored, so the file is not read.
  if (path.empty()) return true;
  if (!lock(false)) return false;
  bool ok = load() && find_key(root, path) != nullptr;
  unlock();
  return ok;
}

RegStatus Registry::get_value(uint32_t root, std::string_view path, std::string_view name, RegValue& out) {
  if (root < kRegRootBase || root >= kRegRootBase + kRegRoots || !valid_key_path(path)) return RegStatus::kNoKey;
  if (!lock(false)) return RegStatus::kFailed;
  if (!load()) {
    unlock();
    return RegStatus::kFailed;
  }
  // The status moves from kNoKey to kNoValue once the key is found and to kOk once the value is;
  // out is written just in that last case.
  RegStatus st = RegStatus::kNoKey;
  Key* k = find_key(root, path);
  if (k) {
    st = RegStatus::kNoValue;
    std::string f = fold_sjis(name);
    for (const auto& e : k->values) {
      if (e.folded == f) {
        out = e.value;
        st = RegStatus::kOk;
        break;
      }
    }
  } else if (path.empty()) {
    // A root has no entry in keys_ until something is stored for it, yet it exists, so what is
    // missing is the value.
    st = RegStatus::kNoValue;
  }
  unlock();
  return st;
}

RegStatus Registry::create_key(uint32_t root, std::string_view path) {
  if (root < kRegRootBase || root >= kRegRootBase + kRegRoots || !valid_key_path(path)) return RegStatus::kNoKey;
  if (!lock(true)) return RegStatus::kFailed;
  RegStatus st = RegStatus::kFailed;
  if (load()) {
    // This copy brings back the state read from the file if store() fails, including any parent
    // keys that make_key() adds.
    auto saved = keys_;
    make_key(root, path);
    st = store() ? RegStatus::kOk : RegStatus::kFailed;
    if (st != RegStatus::kOk) keys_ = std::move(saved);
  }
  unlock();
  return st;
}

RegStatus Registry::set_value(uint32_t root, std::string_view path, std::string_view name, const RegValue& value) {
  if (root < kRegRootBase || root >= kRegRootBase + kRegRoots || !valid_key_path(path)) return RegStatus::kNoKey;
  // Names are checked before the lock is taken: one that does not convert would change on its way
  // through the file, and a line break in it would split its line.
  if (!round_trips(name)) return RegStatus::kFailed;
  for (unsigned char c : name)
    if (c < 0x20) return RegStatus::kFailed;
  if (!lock(true)) return RegStatus::kFailed;
  RegStatus st = RegStatus::kFailed;
  if (load()) {
    auto saved = keys_;
    Key& k = make_key(root, path);
    std::string f = fold_sjis(name);
    auto it = std::find_if(k.values.begin(), k.values.end(), [&](const Key::Entry& e) { return e.folded == f; });
    if (it != k.values.end()) {
      // An existing entry takes the new value but keeps the spelling of its first name.
      it->value = value;
    } else {
      k.values.push_back(Key::Entry{std::string(name), f, value});
    }
    st = store() ? RegStatus::kOk : RegStatus::kFailed;
    if (st != RegStatus::kOk) keys_ = std::move(saved);
  }
  unlock();
  return st;
}

RegStatus Registry::delete_key(uint32_t root, std::string_view path) {
  if (root < kRegRootBase || root >= kRegRootBase + kRegRoots || path.empty() || !valid_key_path(path))
    return RegStatus::kNoKey;
  if (!lock(true)) return RegStatus::kFailed;
  RegStatus st = RegStatus::kFailed;
  if (load()) {
    std::string f = fold_sjis(path);
    // The added backslash limits the prefix test to real subkeys: deleting "Soft" takes "Soft\A"
    // along but leaves "Software".
    std::string below = fold_sjis(std::string(path) + "\\");
    auto saved = keys_;
    size_t before = keys_.size();
    std::erase_if(keys_, [&](const Key& k) { return k.root == root && (k.folded == f || k.folded.starts_with(below)); });
    if (keys_.size() == before) {
      st = RegStatus::kNoKey;
    } else {
      st = store() ? RegStatus::kOk : RegStatus::kFailed;
      if (st != RegStatus::kOk) keys_ = std::move(saved);
    }
  }
  unlock();
  return st;
}

RegStatus Registry::delete_value(uint32_t root, std::string_view path, std::string_view name) {
  if (root < kRegRootBase || root >= kRegRootBase + kRegRoots || !valid_key_path(path)) return RegStatus::kNoKey;
  if (!lock(true)) return RegStatus::kFailed;
  RegStatus st = RegStatus::kFailed;
  if (load()) {
    auto saved = keys_;
    Key* k = find_key(root, path);
    if (!k) {
      st = RegStatus::kNoKey;
    } else {
      std::string f = fold_sjis(name);
      size_t before = k->values.size();
      std::erase_if(k->values, [&](const Key::Entry& e) { return e.folded == f; });
      if (k->values.size() == before) {
        st = RegStatus::kNoValue;
      } else {
        st = store() ? RegStatus::kOk : RegStatus::kFailed;
        if (st != RegStatus::kOk) keys_ = std::move(saved);
      }
    }
  }
  unlock();
  return st;
}

std::string Registry::to_text() const {
  std::vector<const Key*> order;
  for (const Key& k : keys_) order.push_back(&k);
  // Sorting by root and folded path makes the text independent of the order in which keys were
  // made, and puts a key ahead of its subkeys. Pointers are sorted, so keys_ keeps its own order.
  std::sort(order.begin(), order.end(), [](const Key* a, const Key* b) {
    return a->root != b->root ? a->root < b->root : a->folded < b->folded;
  });
  std::string out = "REGEDIT4\n";
  for (const Key* k : order) {
    out += "\n[";
    out += kRootNames[k->root - kRegRootBase];
    if (!k->path.empty()) out += "\\" + sjis::to_utf8(k->path);
    out += "]\n";
    for (const auto& e : k->values) {
      std::string line = e.name.empty() ? "@" : quote(sjis::to_utf8(e.name));
      line += '=';
      const RegValue& v = e.value;
      // The form is chosen so that parse_data() gives back the same type and bytes; a DWORD value
      // that is not four bytes long therefore goes out as hex with its type.
      if (plain_string(v)) {
        line += quote(sjis::to_utf8(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1)));
      } else if (v.type == kRegDword && v.data.size() == 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x",
                      unsigned(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t(v.data[3]) << 24)));
        line += buf;
      } else {
        if (v.type == kRegBinary) {
          line += "hex:";
        } else {
          char buf[24];
          std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
          line += buf;
        }
        append_hex(line, v.data);
      }
      out += line + "\n";
    }
  }
  return out;
}

void Registry::parse_text(std::string_view text) {
  keys_.clear();
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = trim(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    // A value continues on the next line after a trailing backslash.
    while (!line.empty() && line.back() == '\\' && pos < text.size()) {
      size_t n2 = text.find('\n', pos);
      // The backslash goes and the trimmed next line is joined on, so "hex:01,\" followed by "
      // 02" becomes "hex:01,02".
      line.pop_back();
      line += trim(text.substr(pos, n2 == std::string_view::npos ? std::string_view::npos : n2 - pos));
      pos = n2 == std::string_view::npos ? text.size() : n2 + 1;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      current = nullptr;
      // A header starting with "[-", which in .reg files deletes a key, opens no section here, so
      // the values under it are skipped.
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;
      std::string name = line.substr(1, line.size() - 2);
      size_t sep = name.find('\\');
      std::string root_name = name.substr(0, sep);
      int root = -1;
      for (int r = 0; r < kRegRoots; ++r)
        if (root_name == kRootNames[r]) root = r;
      if (root < 0) continue;
      std::string path = sep == std::string::npos ? std::string() : sjis::from_utf8(name.substr(sep + 1));
      if (!valid_key_path(path)) continue;
      // The pointer is taken anew at each header, the one place in this loop that adds keys, so
      // growth of keys_ cannot leave it stale while values are added.
      current = &make_key(kRegRootBase + uint32_t(root), path);
      continue;
    }
    // This also passes over the REGEDIT4 line, which stands before the first header.
    if (!current) continue;
    std::string name;
    size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else {
      auto n = unquote(line, i);
      if (!n) continue;
      name = sjis::from_utf8(*n);
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') continue;
    auto value = parse_data(trim(std::string_view(line).substr(i + 1)));
    if (!value) continue;
    std::string f = fold_sjis(name);
    // When a name occurs twice under a key, in whatever case, the later value wins.
    auto it = std::find_if(current->values.begin(), current->values.end(),
                           [&](const Key::Entry& e) { return e.folded == f; });
    if (it != current->values.end()) {
      it->value = std::move(*value);
    } else {
      current->values.push_back(Key::Entry{name, f, std::move(*value)});
    }
  }
}

}  // namespace nuvra::sys
