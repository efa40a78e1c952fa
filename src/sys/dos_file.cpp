/*
 * Keeps DOS attributes and DOS time stamps on host files. Attributes are read by taking the text
 * in the extended attribute, or a default, and then letting stat decide the directory and
 * read-only bits; writing them updates both the permission bits and the text. Times go through two
 * conversions between Unix seconds and packed local time, which the path functions wrap with stat
 * and utimensat.
 */
#include "sys/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace nuvra::sys {
namespace {

constexpr const char* kXattrName = "user.DOSATTRIB";
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Parses "0x21" (optionally NUL-terminated); other stored forms (Samba's
// binary blob) are not understood and count as absent.
std::optional<uint32_t> parse_attr_text(const char* buf, ssize_t n) {
  if (n < 3 || buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return std::nullopt;
  uint32_t v = 0;
  ssize_t i = 2;
  int digits = 0;
  for (; i < n && buf[i]; ++i) {
    char c = buf[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // A ninth digit is refused, so v cannot overflow its 32 bits.
    if (d < 0 || ++digits > 8) return std::nullopt;
    v = v * 16 + uint32_t(d);
  }
  if (!digits) return std::nullopt;
  return v;
}

}  // namespace

std::optional<uint32_t> host_dos_attributes(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  bool dir = S_ISDIR(st.st_mode);
  uint32_t attr = dir ? kAttrDirectory : kAttrArchive;
  char buf[64];
  ssize_t n = ::getxattr(path.c_str(), kXattrName, buf, sizeof buf);
  if (n > 0) {
    if (auto v = parse_attr_text(buf, n)) attr = *v;
  }
  // The stored text has no say on these two bits: 0x21 on a file with write permission reads as
  // 0x20.
  attr &= ~(kAttrDirectory | kAttrReadOnly);
  if (dir) attr |= kAttrDirectory;
  if ((st.st_mode & kWriteBits) == 0) attr |= kAttrReadOnly;
  return attr;
}

bool set_host_dos_attributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t old_mode = st.st_mode & 07777, mode = old_mode;
  if (attributes & kAttrReadOnly) {
    mode &= ~kWriteBits;
  } else if ((mode & S_IWUSR) == 0) {
    // Just the owner's bit comes back, so 0444 becomes 0644.
    mode |= S_IWUSR;
  }
  // Setting a user attribute needs write permission: the attribute is
  // written while the file is still (or already) writable.
  bool restrict_after = (mode & S_IWUSR) == 0;
  if (!restrict_after && mode != old_mode && ::chmod(path.c_str(), mode) != 0) return false;
  char text[16];
  // The text is at most ten characters, "0x" and eight digits, so it fits and len is its full
  // length.
  int len = std::snprintf(text, sizeof text, "0x%x", unsigned(attributes & ~kAttrDirectory));
  if (::setxattr(path.c_str(), kXattrName, text, size_t(len), 0) != 0) {
    // No extended attributes here: read-only, kept as the mode, is all that
    // such a file system can hold.
    if (errno != ENOTSUP && errno != EOPNOTSUPP && errno != EPERM && errno != EACCES) return false;
  }
  if (restrict_after && mode != old_mode && ::chmod(path.c_str(), mode) != 0) return false;
  return true;
}

DosDateTime dos_from_unix(int64_t seconds) {
  time_t t = time_t(seconds);
  struct tm lt;
  if (!::localtime_r(&t, &lt) || lt.tm_year < 80) return DosDateTime{uint16_t((1 << 5) | 1), 0};
  if (lt.tm_year > 207) return DosDateTime{uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)};
  DosDateTime d;
  // 2024-03-05 packs as 44 << 9 | 3 << 5 | 5, which is 0x5865.
  d.date = uint16_t(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  // Seconds are halved to fit five bits, so 31 is stored as 15 and reads back as 30.
  d.time = uint16_t((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
  return d;
}

std::optional<int64_t> unix_from_dos(DosDateTime when) {
  int day = when.date & 31, month = (when.date >> 5) & 15, year = 1980 + (when.date >> 9);
  int sec = (when.time & 31) * 2, min = (when.time >> 5) & 63, hour = when.time >> 11;
  // The bit fields can hold more than a clock or calendar allows, such as month 15 or 62 seconds.
  if (day < 1 || month < 1 || month > 12 || hour > 23 || min > 59 || sec > 59) return std::nullopt;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  struct tm lt {};
  lt.tm_year = year - 1900;
  lt.tm_mon = month - 1;
  lt.tm_mday = day;
  lt.tm_hour = hour;
  lt.tm_min = min;
  lt.tm_sec = sec;
  // Leaves it to mktime to work out whether summer time applies at that moment.
  lt.tm_isdst = -1;
  time_t t = ::mktime(&lt);
  // This cannot be the real moment one second before 1970, as the year is 1980 or later.
  if (t == time_t(-1)) return std::nullopt;
  return int64_t(t);
}

std::optional<DosDateTime> host_write_time(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return dos_from_unix(int64_t(st.st_mtim.tv_sec));
}

bool set_host_write_time(const std::string& path, DosDateTime when) {
  auto t = unix_from_dos(when);
  if (!t) return false;
  struct timespec times[2];
  times[0].tv_sec = time_t(*t);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace nuvra::sys
