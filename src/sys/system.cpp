/*
 * Serves requests phrased in Windows terms with POSIX calls. The constructor fills the drive table
 * and the current directory; after that, methods given a Windows path pass it to resolve, which
 * parses it, picks the drive's host folder and walks the names one by one through find_entry. The
 * resulting host path and its exists and directory flags decide whether the system call is made at
 * all. Open files are plain descriptors, so the handle methods need no lookup. Registry calls
 * split their key string and hand the parts to registry_, while the instance lock lives in
 * lock_fd_ until it is released or the object is destroyed.
 */
#include "sys/system.h"

#include "core/sjis.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace nuvra::sys {
namespace fs = std::filesystem;

namespace {

std::string default_runtime_dir() {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return x;
  return "/tmp/nuvra-" + std::to_string(getuid());
}

// Lock file names keep letters, digits, '_' and '-' and write every other
// byte as two hex digits, so no name can leave the lock folder.
std::string lock_file_name(std::string_view name) {
  // '%' is itself escaped, so two different names cannot end up with the same file: "A B" gives
  // "nuvra-A%20B.lock" and "A%20B" gives "nuvra-A%2520B.lock".
  static const char* hex = "0123456789abcdef";
  std::string out = "nuvra-";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_' || c == '-') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + ".lock";
}

// Clearing bit 0x20 turns a lower-case letter into its capital, so 'g' (0x67) becomes 'G' (0x47)
// and gives 6. Anything but a letter gives -1, which callers must test before indexing roots_.
int drive_index(char letter) {
  unsigned char c = static_cast<unsigned char>(letter) & ~0x20;
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// Only an absolute path in the variable counts; a relative or empty one falls back to the folder
// under HOME, or under /tmp when HOME is unset or empty.
std::string xdg_dir(const char* var, const char* fallback) {
  if (const char* x = std::getenv(var); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/" + fallback;
}

// Works from the top down by recursion: the parent is made first, and the slash > 0 test ends the
// descent below "/". An existing path that is not a folder fails. EEXIST counts as success because
// another process may create the folder between the stat and the mkdir.
bool mkdirs(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !mkdirs(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Read-only means that no write bit is set for anyone: 0444 is read-only, 0464 is not. A path that
// cannot be examined counts as writable here and is left to the system call that follows.
bool read_only_mode(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

SystemOptions player_system_options(std::string exe_host_path) {
  SystemOptions o;
  o.exe_host_path = std::move(exe_host_path);
  std::string data = xdg_dir("XDG_DATA_HOME", ".local/share");
  std::string config = xdg_dir("XDG_CONFIG_HOME", ".config");
  o.drive_c_root = data + "/nuvra/drive_c";
  o.registry_file = config + "/nuvra/registry.reg";
  // A missing file just makes the first getline fail, leaving no extra drives.
  std::ifstream in(config + "/nuvra/drives.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] == '#') continue;
    // The length test comes first because the later ones index up to a + 2. The form is strict:
    // "d=/mnt/disc" adds drive D, while "D = /mnt/disc" or a relative folder is skipped without an
    // error.
    if (a + 2 >= line.size() || line[a + 1] != '=' || drive_index(line[a]) < 0 || line[a + 2] != '/') continue;
    o.drives.push_back(DriveMapping{char(line[a] & ~0x20), line.substr(a + 2)});
  }
  return o;
}

// Blank input gives an empty list, so a non-empty result has the program name at index 0.
// Arguments follow different rules from the program name, whose backslashes are plain characters.
std::vector<std::string> split_command_line(std::string_view s) {
  std::vector<std::string> args;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < s.size() && blank(s[i])) ++i;
  if (i >= s.size()) return args;
  // The program name: no escapes, quotes only delimit.
  std::string prog;
  if (s[i] == '"') {
    ++i;
    while (i < s.size() && s[i] != '"') prog += s[i++];
    if (i < s.size()) ++i;
  } else {
    while (i < s.size() && !blank(s[i])) prog += s[i++];
  }
  args.push_back(prog);
  for (;;) {
    while (i < s.size() && blank(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    // Blanks end an argument only outside quotes, and a quote may open or close in the middle of
    // one: a" "b is the single argument "a b". An unclosed quote runs to the end of the text.
    while (i < s.size() && (quoted || !blank(s[i]))) {
      if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        // Backslashes are special only in front of a quote, where each pair stands for one. Three
        // and a quote give one backslash and a literal quote; two and a quote give one backslash,
        // and the quote stays unread so that the next turn treats it as a delimiter.
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (s[i] == '"') {
        // A doubled quote inside quotes adds one quote character and leaves the quoted state on.
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// registry_ is built from options_, not from the parameter, which has already been moved from.
// This relies on options_ being declared before registry_ in the class.
System::System(SystemOptions options) : options_(std::move(options)), registry_(options_.registry_file) {
  auto set_root = [&](char letter, const std::string& host) {
    int i = drive_index(letter);
    if (i < 0 || host.empty()) return;
    std::error_code ec;
    // Normalising can leave a trailing slash, which is stripped below, because resolve appends "/"
    // to the root and windows_path expects a slash right after it. The root "/" itself is kept.
    fs::path p = fs::absolute(host, ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    roots_[i] = s;
  };
  char game = drive_index(options_.game_drive) >= 0 ? char(options_.game_drive & ~0x20) : 'G';
  // Later calls overwrite earlier ones: a listed drive can replace C:, and the folder of the
  // executable, set last, replaces a listed drive with the game's letter.
  set_root('C', options_.drive_c_root);
  for (const DriveMapping& d : options_.drives) set_root(d.letter, d.host_root);
  cwd_.drive = game;
  if (!options_.exe_host_path.empty()) {
    std::error_code ec;
    fs::path exe = fs::absolute(options_.exe_host_path, ec).lexically_normal();
    set_root(game, exe.parent_path().string());
    std::string file = sjis::from_utf8(exe.filename().string());
    if (!file.empty()) exe_path_ = std::string(1, game) + ":\\" + file;
  }
  // Must come after the roots and cwd_.drive are set, since the path is parsed against cwd_ and
  // looked up on the drives. If it is refused, the current directory stays as set above.
  if (!options_.current_dir.empty()) set_current_directory(options_.current_dir);
}

System::~System() { release_instance_lock(); }

const std::string* System::drive_root(char letter) const {
  int i = drive_index(letter);
  return i >= 0 && !roots_[i].empty() ? &roots_[i] : nullptr;
}

// The exact name first; else the first match in byte order, so the choice is
// the same on every run. A folder's folded listing is kept and reused while
// its identity and modification time stay the same, but only once that time
// lies clearly before the scan: a change within the same clock tick as the
// scan could otherwise go unseen.
std::optional<std::string> System::find_entry(const std::string& dir, const std::string& name) const {
  struct stat st;
  // An exact match costs one lstat and skips the listing altogether.
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
  const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const std::string want = fold_name(name);
  auto lookup = [&](const Listing& l) -> std::optional<std::string> {
    // Pairs sort by folded name, then by real name, so searching with an empty second part lands
    // on the first real name in byte order. With "DATA.DAT" and "Data.dat" present, "data.dat"
    // finds "DATA.DAT".
    auto it = std::lower_bound(l.by_fold.begin(), l.by_fold.end(), std::pair<std::string, std::string>(want, ""));
    if (it != l.by_fold.end() && it->first == want) return it->second;
    return std::nullopt;
  };
  std::lock_guard<std::mutex> guard(listings_mutex_);
  for (const auto& [path, l] : listings_) {
    if (path != dir) continue;
    constexpr int64_t kSettled = 2000000000;  // 2 s
    // A listing of a folder changed at 10.0 s and scanned at 11.0 s is not reused, since 12.0 is
    // later than 11.0; one scanned at 12.5 s is.
    if (l.dev == uint64_t(st.st_dev) && l.ino == uint64_t(st.st_ino) && l.mtime_ns == mtime &&
        mtime + kSettled <= l.scanned_ns)
      return lookup(l);
    break;
  }
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  Listing l;
  l.dev = uint64_t(st.st_dev);
  l.ino = uint64_t(st.st_ino);
  l.mtime_ns = mtime;
  // Both the modification time and the scan time are taken before the folder is read, so a change
  // made during the scan shows up as a newer time at the next lookup.
  l.scanned_ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    l.by_fold.emplace_back(fold_name(n), std::string(n));
  }
  ::closedir(d);
  std::sort(l.by_fold.begin(), l.by_fold.end());
  std::optional<std::string> found = lookup(l);
  // Drops the outdated listing of the same folder, keeping one per path. At 64 listings the front
  // one goes, which is the one scanned longest ago, as new scans are appended.
  std::erase_if(listings_, [&](const auto& p) { return p.first == dir; });
  if (listings_.size() >= 64) listings_.erase(listings_.begin());
  listings_.emplace_back(dir, std::move(l));
  return found;
}

bool System::ensure_drive_root(char letter) const {
  const std::string* root = drive_root(letter);
  if (!root) return false;
  struct stat st;
  if (::stat(root->c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Only the sandbox drive is made on demand; other roots are the player's.
  return (letter & ~0x20) == 'C' && mkdirs(*root);
}

// Yields a host path even for names that do not exist, so callers must check exists and directory
// themselves. Names that do not convert both ways are refused, as is one whose UTF-8 form contains
// '/', which the host would read as two names.
std::optional<System::Resolved> System::resolve(std::string_view win, bool require_parent) const {
  auto parsed = parse_windows_path(win, cwd_);
  if (!parsed) return std::nullopt;
  const std::string* root = drive_root(parsed->drive);
  if (!root) return std::nullopt;
  if (require_parent) ensure_drive_root(parsed->drive);
  Resolved r;
  r.drive = parsed->drive;
  r.host = *root;
  struct stat st;
  bool present = ::stat(root->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  r.exists = present;
  r.directory = present;
  bool parent_is_dir = present;
  for (size_t k = 0; k < parsed->names.size(); ++k) {
    const std::string& name = parsed->names[k];
    std::string utf8 = sjis::to_utf8(name);
    // A name must survive the trip to the host and back unchanged.
    if (sjis::from_utf8(utf8) != name || utf8.find('/') != std::string::npos) return std::nullopt;
    // Taken before r moves on to this name, so after the loop it describes the folder holding the
    // last name. With only "save" on the disk, G:\SAVE\NEW\A.DAT becomes ".../save/NEW/A.DAT"; NEW
    // is missing, so the flag ends false and a creating call is refused.
    parent_is_dir = r.exists && r.directory;
    std::optional<std::string> found;
    if (parent_is_dir) found = find_entry(r.host, utf8);
    r.host += "/";
    r.host += found ? *found : utf8;
    if (found && ::stat(r.host.c_str(), &st) == 0) {
      r.exists = true;
      r.directory = S_ISDIR(st.st_mode);
    } else {
      r.exists = false;
      r.directory = false;
    }
  }
  if (require_parent && !parent_is_dir) return std::nullopt;
  return r;
}

// cwd_ changes only after the folder is found to exist, so a failed call leaves it as it was.
bool System::set_current_directory(std::string_view win) {
  auto parsed = parse_windows_path(win, cwd_);
  if (!parsed || !drive_root(parsed->drive)) return false;
  auto r = resolve(win, false);
  if (!r || !r->exists || !r->directory) return false;
  cwd_ = *parsed;
  return true;
}

std::optional<std::string> System::host_path(std::string_view win) const {
  auto r = resolve(win, false);
  if (!r) return std::nullopt;
  return r->host;
}

// Works on the text of the path alone; the file need not exist and links are not followed.
std::string System::windows_path(std::string_view host) const {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(host)), ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const std::string& r = roots_[i];
    if (r.empty()) continue;
    // The character after the root must be a slash, otherwise "/home/u/game2" would count as
    // inside "/home/u/game". The root "/" is special because it already ends in one.
    bool under = s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && (r == "/" || s[r.size()] == '/'));
    // The longest root wins, so nested mappings give the innermost drive; for equal roots the
    // lower letter is kept.
    if (under && (best < 0 || r.size() > roots_[best].size())) best = i;
  }
  if (best < 0) return {};
  std::string rest = s.substr(roots_[best].size());
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  std::string out(1, char('A' + best));
  out += ":\\";
  for (char c : rest) out += c == '/' ? '\\' : c;
  return sjis::from_utf8(out);
}

bool System::file_exists(std::string_view win) const {
  auto r = resolve(win, false);
  return r && r->exists && !r->directory;
}

bool System::directory_exists(std::string_view win) const {
  auto r = resolve(win, false);
  return r && r->exists && r->directory;
}

// out is left alone when the file cannot be opened, but may hold part of the data when a read
// fails midway.
bool System::read_file(std::string_view win, std::vector<uint8_t>& out) const {
  FileHandle h = open_file(win, false);
  if (h == kNoFile) return false;
  out.clear();
  uint8_t buf[65536];
  for (;;) {
    int64_t n = read(h, buf);
    if (n < 0) {
      close_file(h);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  close_file(h);
  return true;
}

std::optional<FileInfo> System::file_info(std::string_view win) const {
  auto r = resolve(win, false);
  if (!r || !r->exists) return std::nullopt;
  struct stat st;
  if (::stat(r->host.c_str(), &st) != 0) return std::nullopt;
  FileInfo info;
  info.directory = S_ISDIR(st.st_mode);
  info.size = info.directory ? 0 : uint64_t(st.st_size);
  info.attributes = host_dos_attributes(r->host).value_or(0);
  info.write_time = dos_from_unix(int64_t(st.st_mtim.tv_sec));
  return info;
}

FileHandle System::open_file(std::string_view win, bool write) const {
  auto r = resolve(win, false);
  if (!r || !r->exists || r->directory) return kNoFile;
  // Checked explicitly because a privileged process could open the file despite its mode bits.
  if (write && read_only_mode(r->host)) return kNoFile;
  int fd = ::open(r->host.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNoFile;
  }
  return fd;
}

FileHandle System::create_file(std::string_view win) const {
  auto r = resolve(win, true);
  if (!r || r->directory) return kNoFile;
  if (r->exists && read_only_mode(r->host)) return kNoFile;
  int fd = ::open(r->host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? kNoFile : fd;
}

void System::close_file(FileHandle h) const {
  if (h >= 0) ::close(h);
}

// Loops over short reads and interrupted calls, so a count below the buffer size means the end of
// the file was reached. An error gives -1 even if some bytes were already read, and the position
// has then moved.
int64_t System::read(FileHandle h, std::span<uint8_t> buffer) const {
  if (h < 0) return -1;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::read(h, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t System::read_at(FileHandle h, uint64_t offset, std::span<uint8_t> buffer) const {
  if (h < 0) return -1;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(h, buffer.data() + done, buffer.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

// Either the whole buffer is written or the result is -1, in which case part of it may already be
// in the file.
int64_t System::write(FileHandle h, std::span<const uint8_t> buffer) const {
  if (h < 0) return -1;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::write(h, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += size_t(n);
  }
  return int64_t(done);
}

bool System::seek(FileHandle h, uint64_t pos) const {
  // The range test keeps a huge position from turning negative when converted to off_t.
  return h >= 0 && pos <= uint64_t(INT64_MAX) && ::lseek(h, off_t(pos), SEEK_SET) == off_t(pos);
}

int64_t System::position(FileHandle h) const { return h < 0 ? -1 : int64_t(::lseek(h, 0, SEEK_CUR)); }

int64_t System::file_size(FileHandle h) const {
  struct stat st;
  if (h < 0 || ::fstat(h, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool System::delete_file(std::string_view win) const {
  auto r = resolve(win, false);
  // The read-only test is needed because unlink looks at the folder's permissions, not the file's.
  if (!r || !r->exists || r->directory || read_only_mode(r->host)) return false;
  return ::unlink(r->host.c_str()) == 0;
}

bool System::rename_file(std::string_view from, std::string_view to) const {
  auto a = resolve(from, false);
  auto b = resolve(to, true);
  if (!a || !b || !a->exists || a->directory || b->directory) return false;
  if (b->exists && read_only_mode(b->host)) return false;
  // rename replaces an existing target in one step but does not cross file systems, so a move
  // between drives on different ones returns false.
  return ::rename(a->host.c_str(), b->host.c_str()) == 0;
}

bool System::create_directory(std::string_view win) const {
  auto r = resolve(win, true);
  if (!r || r->exists) return false;
  return ::mkdir(r->host.c_str(), 0755) == 0;
}

bool System::set_attributes(std::string_view win, uint32_t attributes) const {
  auto r = resolve(win, false);
  return r && r->exists && set_host_dos_attributes(r->host, attributes);
}

bool System::set_write_time(std::string_view win, DosDateTime when) const {
  auto r = resolve(win, false);
  return r && r->exists && set_host_write_time(r->host, when);
}

RegStatus System::reg_write_string(std::string_view key_string, std::string_view text) {
  auto k = parse_key_string(key_string);
  if (!k) return RegStatus::kNoKey;
  RegValue v;
  v.type = kRegSz;
  v.data.assign(text.begin(), text.end());
  // The stored data includes the terminator: "AB" is kept as three bytes.
  v.data.push_back(0);
  return registry_.set_value(k->root, k->key_path, k->value_name, v);
}

RegStatus System::reg_read(std::string_view key_string, RegValue& out) {
  auto k = parse_key_string(key_string);
  if (!k) return RegStatus::kNoKey;
  return registry_.get_value(k->root, k->key_path, k->value_name, out);
}

bool System::reg_exists(std::string_view key_string) {
  auto k = parse_key_string(key_string, true);
  if (!k) return false;
  // The same string can name a key or a value: "1:\SOFT\GAME" is tried first as the key SOFT\GAME,
  // then as the value GAME in the key SOFT. An empty rest goes straight to the value test.
  if (!k->rest.empty() && registry_.key_exists(k->root, k->rest)) return true;
  RegValue v;
  return registry_.get_value(k->root, k->key_path, k->value_name, v) == RegStatus::kOk;
}

LockResult System::acquire_instance_lock(std::string_view name) {
  // The old lock goes first, so a failed call leaves no lock held, not even the previous one.
  release_instance_lock();
  std::string dir = options_.runtime_dir.empty() ? default_runtime_dir() : options_.runtime_dir;
  ::mkdir(dir.c_str(), 0700);
  std::string path = dir + "/" + lock_file_name(name);
  // A flock lock belongs to the open file, which a spawned program would share if it inherited the
  // descriptor; O_CLOEXEC prevents the child from keeping the lock alive after this process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return LockResult::kFailed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return LockResult::kAlreadyRunning;
  }
  lock_fd_ = fd;
  return LockResult::kAcquired;
}

// Can be called repeatedly, as lock_fd_ is reset. The lock file stays on the disk; only the lock
// on it matters.
void System::release_instance_lock() {
  if (lock_fd_ < 0) return;
  ::flock(lock_fd_, LOCK_UN);
  ::close(lock_fd_);
  lock_fd_ = -1;
}

bool System::spawn(std::string_view command_line, std::string_view working_dir) {
  std::vector<std::string> args = split_command_line(command_line);
  if (args.empty()) return false;
  // The program must lie on a mapped drive and is started by its host path, with no PATH search.
  // The other arguments are only converted to UTF-8, so Windows paths among them stay Windows
  // paths.
  auto program = host_path(args[0]);
  if (!program) return false;
  args[0] = *program;
  for (size_t i = 1; i < args.size(); ++i) args[i] = sjis::to_utf8(args[i]);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not be changed between here and
  // posix_spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::optional<std::string> dir;
  if (!working_dir.empty()) {
    dir = host_path(working_dir);
    if (!dir) {
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    posix_spawn_file_actions_addchdir_np(&actions, dir->c_str());
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

}  // namespace nuvra::sys
