// Windows semantics on a POSIX system: the game's Windows paths mapped onto
// host paths, file access by those paths, the single-instance lock and
// process creation. Every path crossing this interface is a Windows path in
// Shift-JIS.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sys {

struct SystemOptions {
  std::string exe_host_path;   // the game's executable as given to the runner
  std::string runtime_dir;     // folder of the single-instance locks; empty: $XDG_RUNTIME_DIR
};

enum class LockResult { kAcquired, kAlreadyRunning, kFailed };

// Splits a command line by the Windows rules: the program name ends at the
// next space or, when it starts with a quote, at the next quote; arguments
// honour quotes, "" inside quotes and backslashes before quotes.
std::vector<std::string> split_command_line(std::string_view command_line);

class System {
 public:
  explicit System(SystemOptions options);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // ExePath: the executable's full Windows path.
  const std::string& exe_path() const { return exe_path_; }

  // Maps a Windows path (absolute, or relative to the current directory) to
  // a host path; nullopt when it lies on no mapped drive.
  std::optional<std::string> host_path(std::string_view windows_path) const;
  // The Windows form of a host path (the inverse of host_path).
  std::string windows_path(std::string_view host_path) const;

  bool file_exists(std::string_view windows_path) const;
  bool read_file(std::string_view windows_path, std::vector<uint8_t>& out) const;
  // Creates (or truncates) the file and writes `data` whole.
  bool write_file(std::string_view windows_path, std::span<const uint8_t> data) const;

  // The cross-process lock that keeps a second instance of a game out.
  LockResult acquire_instance_lock(std::string_view name_sjis);
  void release_instance_lock();
  bool holds_instance_lock() const { return lock_fd_ >= 0; }

  // Starts a program without a shell. The program path is mapped through the
  // drives; an empty working directory means the current one.
  bool spawn(std::string_view command_line_sjis, std::string_view working_dir_sjis);

 private:
  SystemOptions options_;
  std::string exe_path_;
  int lock_fd_ = -1;
};

}  // namespace nuvra::sys
