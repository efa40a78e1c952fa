#include "sys/system.h"

#include "core/sjis.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace nuvra::sys {
namespace fs = std::filesystem;

namespace {

// The host's root is drive Z:, so a game keeps the folder names of its
// install as a Windows program would see them.
constexpr char kRootDrive = 'Z';

std::string default_runtime_dir() {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return x;
  return "/tmp/nuvra-" + std::to_string(getuid());
}

// Lock file names keep letters, digits, '_' and '-' and write every other
// byte as two hex digits, so no name can leave the lock folder.
std::string lock_file_name(std::string_view name) {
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

}  // namespace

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
    while (i < s.size() && (quoted || !blank(s[i]))) {
      if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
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

System::System(SystemOptions options) : options_(std::move(options)) {
  std::error_code ec;
  fs::path p = fs::absolute(options_.exe_host_path, ec);
  exe_path_ = windows_path(p.lexically_normal().string());
}

System::~System() { release_instance_lock(); }

std::string System::windows_path(std::string_view host) const {
  std::string out(1, kRootDrive);
  out += ':';
  for (char c : host) out += c == '/' ? '\\' : c;
  if (out.size() == 2) out += '\\';
  return sjis::from_utf8(out);
}

std::optional<std::string> System::host_path(std::string_view win) const {
  std::string utf8 = sjis::to_utf8(win);
  std::string out;
  if (utf8.size() >= 2 && utf8[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(utf8[0])) != kRootDrive) return std::nullopt;
    utf8.erase(0, 2);
  } else if (utf8.empty() || (utf8[0] != '\\' && utf8[0] != '/')) {
    std::error_code ec;
    out = fs::current_path(ec).string() + "/";
  }
  for (char c : utf8) out += c == '\\' ? '/' : c;
  return out;
}

bool System::file_exists(std::string_view win) const {
  auto p = host_path(win);
  struct stat st;
  return p && ::stat(p->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool System::read_file(std::string_view win, std::vector<uint8_t>& out) const {
  auto p = host_path(win);
  struct stat st;
  if (!p || ::stat(p->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(*p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool System::write_file(std::string_view win, std::span<const uint8_t> data) const {
  auto p = host_path(win);
  if (!p) return false;
  std::ofstream out(*p, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  out.close();
  return !out.fail();
}

LockResult System::acquire_instance_lock(std::string_view name) {
  release_instance_lock();
  std::string dir = options_.runtime_dir.empty() ? default_runtime_dir() : options_.runtime_dir;
  ::mkdir(dir.c_str(), 0700);
  std::string path = dir + "/" + lock_file_name(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return LockResult::kFailed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return LockResult::kAlreadyRunning;
  }
  lock_fd_ = fd;
  return LockResult::kAcquired;
}

void System::release_instance_lock() {
  if (lock_fd_ < 0) return;
  ::flock(lock_fd_, LOCK_UN);
  ::close(lock_fd_);
  lock_fd_ = -1;
}

bool System::spawn(std::string_view command_line, std::string_view working_dir) {
  std::vector<std::string> args = split_command_line(command_line);
  if (args.empty()) return false;
  auto program = host_path(args[0]);
  if (!program) return false;
  args[0] = *program;
  for (size_t i = 1; i < args.size(); ++i) args[i] = sjis::to_utf8(args[i]);
  std::vector<char*> argv;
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
