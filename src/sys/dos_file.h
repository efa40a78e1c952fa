// DOS file attributes and MS-DOS date/time stamps on host files. The
// attributes live in the extended attribute user.DOSATTRIB (a hex text such
// as "0x21", the form Samba and Wine write) where the file system has it;
// read-only is also, and authoritatively, the absence of write permission.
// These functions take host paths; the SDK uses them directly.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace nuvra::sys {

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// An MS-DOS date (bits 15-9 year - 1980, 8-5 month, 4-0 day) and time (bits
// 15-11 hour, 10-5 minute, 4-0 seconds / 2), in local time.
struct DosDateTime {
  uint16_t date = 0;
  uint16_t time = 0;
  bool operator==(const DosDateTime&) const = default;
};

// The attributes of a host file or directory. Without a stored attribute a
// file reads as archive (0x20) and a directory as directory (0x10); the
// read-only and directory bits always follow the file itself.
std::optional<uint32_t> host_dos_attributes(const std::string& host_path);
// Stores the attributes: read-only clears every write permission, anything
// else restores the owner's; the directory bit is not stored. The extended
// attribute is skipped where the file system has none (then hidden, system
// and archive are not kept). False when the file is missing.
bool set_host_dos_attributes(const std::string& host_path, uint32_t attributes);

// The last-write time of a host file as local DOS date and time (a time
// before 1980 gives 1980-01-01 00:00:00, after 2107 the last DOS day).
std::optional<DosDateTime> host_write_time(const std::string& host_path);
// Sets the last-write (and access) time from a local DOS date and time.
// False for a date or time that names no real moment (month 0, day 0, ...).
bool set_host_write_time(const std::string& host_path, DosDateTime when);

// Conversions between Unix seconds and local DOS stamps.
DosDateTime dos_from_unix(int64_t seconds);
std::optional<int64_t> unix_from_dos(DosDateTime when);

}  // namespace nuvra::sys
