// Windows semantics on a POSIX system: the game's Windows paths mapped onto
// host paths, file access by those paths, DOS attributes and file times, the
// registry, the single-instance lock and process creation. Every path
// crossing this interface is a Windows path in Shift-JIS.
//
// Drives: the game's folder (the folder of the executable) is drive G:, so
// ExePath reads "G:\GAME.EXE"; drive C: is a sandbox folder under the user's
// data folder; further drives come from the options. Nothing outside the
// mapped folders can be named: '..' stops at a drive's root and unmapped
// drives, UNC and device paths are refused.
#pragma once
#include "sys/dos_file.h"
#include "sys/registry.h"
#include "sys/win_path.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sys {

struct DriveMapping {
  char letter = 0;        // 'A' to 'Z'
  std::string host_root;  // the host folder that is the drive's root
};

struct SystemOptions {
  std::string exe_host_path;   // the game's executable as given to the runner
  std::string runtime_dir;     // folder of the single-instance locks; empty: $XDG_RUNTIME_DIR
  std::string drive_c_root = {};    // host folder of drive C:; empty: no drive C:
  std::string registry_file = {};   // the registry store; empty: kept in memory only
  std::vector<DriveMapping> drives = {};  // further drives (a letter given twice: the last wins)
  char game_drive = 'G';       // the drive letter of the game's folder
  std::string current_dir = {};     // Windows path of the current directory; empty: the game drive's root
};

// The folders a player's run uses, following the XDG base directories:
// drive C: is $XDG_DATA_HOME/nuvra/drive_c (default ~/.local/share/...), the
// registry $XDG_CONFIG_HOME/nuvra/registry.reg (default ~/.config/...), and
// $XDG_CONFIG_HOME/nuvra/drives.txt, when present, adds drives with lines of
// the form "D=/host/folder" ('#' starts a comment).
SystemOptions player_system_options(std::string exe_host_path);

enum class LockResult { kAcquired, kAlreadyRunning, kFailed };

// Splits a command line by the Windows rules: the program name ends at the
// next space or, when it starts with a quote, at the next quote; arguments
// honour quotes, "" inside quotes and backslashes before quotes.
std::vector<std::string> split_command_line(std::string_view command_line);

// An open file. Handles are small integers; kNoFile is none.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

struct FileInfo {
  uint64_t size = 0;
  bool directory = false;
  uint32_t attributes = 0;
  DosDateTime write_time;
};

class System {
 public:
  explicit System(SystemOptions options);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // ExePath: the executable's full Windows path ("G:\GAME.EXE").
  const std::string& exe_path() const { return exe_path_; }
  // The current directory ("G:\" unless the options say otherwise).
  std::string current_directory() const { return format_windows_path(cwd_); }
  bool set_current_directory(std::string_view windows_path);

  // Maps a Windows path to a host path: existing names are found without
  // regard to letter case, the first missing name and those after it are
  // taken as written. nullopt when the path is refused or lies on no mapped
  // drive.
  std::optional<std::string> host_path(std::string_view windows_path) const;
  // The Windows form of a host path; empty when no drive holds it.
  std::string windows_path(std::string_view host_path) const;

  // --- Files -----------------------------------------------------------------
  bool file_exists(std::string_view windows_path) const;        // a file, not a folder
  bool directory_exists(std::string_view windows_path) const;
  bool read_file(std::string_view windows_path, std::vector<uint8_t>& out) const;
  std::optional<FileInfo> file_info(std::string_view windows_path) const;

  // Opens an existing file (never a folder) for reading or for writing.
  FileHandle open_file(std::string_view windows_path, bool write) const;
  // Creates a file, or truncates an existing one, for writing. Fails on a
  // read-only file and when the folder does not exist.
  FileHandle create_file(std::string_view windows_path) const;
  void close_file(FileHandle h) const;
  // Reads or writes at the handle's position; the number of bytes moved, or
  // -1 on failure.
  int64_t read(FileHandle h, std::span<uint8_t> buffer) const;
  int64_t write(FileHandle h, std::span<const uint8_t> buffer) const;
  // Reads at an offset without moving the position.
  int64_t read_at(FileHandle h, uint64_t offset, std::span<uint8_t> buffer) const;
  // Moves to an absolute position; false on failure.
  bool seek(FileHandle h, uint64_t position) const;
  int64_t position(FileHandle h) const;
  int64_t file_size(FileHandle h) const;

  bool delete_file(std::string_view windows_path) const;  // not a read-only file
  // Replaces (or creates) `to` with `from`, atomically.
  bool rename_file(std::string_view from, std::string_view to) const;
  bool create_directory(std::string_view windows_path) const;
  bool set_attributes(std::string_view windows_path, uint32_t attributes) const;
  bool set_write_time(std::string_view windows_path, DosDateTime when) const;

  // --- Registry ----------------------------------------------------------------
  Registry& registry() { return registry_; }
  // A string value ("D:\KEY\PATH\VALUE", see parse_key_string) written with
  // its terminating NUL.
  RegStatus reg_write_string(std::string_view key_string, std::string_view text);
  // The value's bytes, whatever its type.
  RegStatus reg_read(std::string_view key_string, RegValue& out);
  // True when the whole rest opens as a key, or the key holds the value.
  bool reg_exists(std::string_view key_string);

  // --- Instance lock and processes ---------------------------------------------
  // The cross-process lock that keeps a second instance of a game out.
  LockResult acquire_instance_lock(std::string_view name_sjis);
  void release_instance_lock();
  bool holds_instance_lock() const { return lock_fd_ >= 0; }

  // Starts a program without a shell. The program path is mapped through the
  // drives; an empty working directory means the current one.
  bool spawn(std::string_view command_line_sjis, std::string_view working_dir_sjis);

 private:
  struct Resolved {
    std::string host;  // the host path
    bool exists = false;
    bool directory = false;
    char drive = 0;
  };
  // Maps a path; with require_parent the folder holding the last name must
  // exist (creation), otherwise missing names are taken as written.
  std::optional<Resolved> resolve(std::string_view windows_path, bool require_parent) const;
  const std::string* drive_root(char letter) const;
  bool ensure_drive_root(char letter) const;
  // The entry of host folder dir that matches name without regard to case.
  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) const;

  // Folded listings of the folders searched, reused while a folder is
  // unchanged (see find_entry).
  struct Listing {
    uint64_t dev = 0, ino = 0;
    int64_t mtime_ns = 0, scanned_ns = 0;
    std::vector<std::pair<std::string, std::string>> by_fold;  // sorted (folded, name)
  };
  mutable std::mutex listings_mutex_;
  mutable std::vector<std::pair<std::string, Listing>> listings_;

  SystemOptions options_;
  std::string exe_path_;
  std::string roots_[26];  // host root of each drive letter; empty: unmapped
  WinPath cwd_;
  Registry registry_;
  int lock_fd_ = -1;
};

}  // namespace nuvra::sys
