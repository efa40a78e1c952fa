/*
 * Packs files into game archives and lists, unpacks, appends or merges them. An archive is held in
 * memory as three byte tables: the list (name, offset, size), the tags (attributes, date, time)
 * and the data the offsets point into. The subcommands parse arguments and chain the public
 * functions, which return false with a message that becomes exit status 1. Reading accepts either
 * the separate files or an executable with a trailer and yields the same in-memory form, so
 * listing, extracting and merging need not know which it was.
 */
#include "sdk/zov_command.h"

#include "sdk/file_io.h"

#include "core/sjis.h"
#include "storage/lz.h"
#include "sys/dos_file.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unordered_set>

namespace nuvra::sdk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: nuvra-sdk zov create NAME FILES... [--lz]\n"
    "       nuvra-sdk zov list NAME\n"
    "       nuvra-sdk zov extract NAME [MEMBERS...] [-C DIR]\n"
    "       nuvra-sdk zov append EXE NAME\n"
    "       nuvra-sdk zov merge A B C\n";

// Writes every file beside its final name, then renames them all into place,
// so a failure leaves the old files as they were.
bool write_all(const std::vector<std::pair<fs::path, std::span<const uint8_t>>>& files, std::string& error) {
  // Each path is recorded before its write is tried, so cleanup also removes a half-written file.
  // Temporaries already renamed no longer exist under their old names, and removing them does
  // nothing.
  std::vector<fs::path> temps;
  auto cleanup = [&] {
    std::error_code ec;
    for (const auto& t : temps) fs::remove(t, ec);
  };
  for (const auto& [path, bytes] : files) {
    // The suffix goes after the full name (X.LST becomes X.LST.tmp), which keeps the temporary in
    // the target's directory, where a rename needs no copy between file systems.
    fs::path tmp = path;
    tmp += ".tmp";
    temps.push_back(tmp);
    if (!write_file_bytes(tmp.string(), bytes)) {
      error = "cannot write " + path.string();
      cleanup();
      return false;
    }
  }
  // Renaming starts only after every temporary is written, so a failed write, such as on a full
  // disk, touches no final name.
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    fs::rename(temps[i], files[i].first, ec);
    if (ec) {
      error = "cannot write " + files[i].first.string() + ": " + ec.message();
      cleanup();
      return false;
    }
  }
  return true;
}

// Appends the extension rather than replacing one: "data.v2" gives "data.v2.LST".
fs::path with_ext(const std::string& base, const char* ext) { return fs::path(base + ext); }

std::string utf8_name(std::string_view sjis_name) { return sjis::to_utf8(sjis_name); }

// Unpacks DOS date and time words: the year counts from 1980 in the top seven bits, and seconds
// are stored halved. Date 0x2A21 with time 0x644F prints as 2001-01-01 12:34:30.
std::string format_stamp(const TagEntry& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (t.date >> 9), (t.date >> 5) & 15,
                t.date & 31, t.time >> 11, (t.time >> 5) & 63, (t.time & 31) * 2);
  return buf;
}

// Every entry must lie inside the data.
bool check_entries(const ZovArchive& a, std::string& error) {
  uint32_t n = list_entry_count(a.list);
  for (uint32_t i = 0; i < n; ++i) {
    ListEntry e = list_entry(a.list, i);
    // The sum is taken in 64 bits; in 32 bits, offset 0xFFFFFFFF plus size 2 would wrap to 1 and
    // pass.
    if (uint64_t(e.offset) + e.size > a.data.size()) {
      error = "member " + utf8_name(e.name) + " lies outside the data";
      return false;
    }
  }
  return true;
}

// Does no bounds check of its own: the entry must already have passed check_entries or the same
// test in merge_archive. The span points into a.data and lasts only as long as that vector is
// unchanged.
std::span<const uint8_t> member_bytes(const ZovArchive& a, const ListEntry& e) {
  return std::span<const uint8_t>(a.data).subspan(e.offset, e.size);
}

int fail(const std::string& error) {
  std::cerr << "nuvra-sdk zov: " << error << "\n";
  return 1;
}

int cmd_create(std::span<const std::string> args) {
  bool lz = false;
  std::vector<std::string> files;
  std::string name;
  // The option may stand anywhere; the first other argument is the archive name and the rest are
  // files, stored in the order given.
  for (const std::string& a : args) {
    if (a == "--lz") {
      lz = true;
    } else if (name.empty()) {
      name = a;
    } else {
      files.push_back(a);
    }
  }
  if (name.empty() || files.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::vector<ZovMember> members;
  ZovArchive archive;
  std::string error;
  // The chain stops at the first failure, whose message is in error. Writing comes last, so an
  // unreadable file or a bad name leaves an existing archive alone.
  if (!members_from_files(files, lz, members, error) || !build_archive(members, archive, error) ||
      !write_archive(name, archive, error))
    return fail(error);
  return 0;
}

int cmd_list(std::span<const std::string> args) {
  if (args.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }
  ZovArchive a;
  std::string error;
  if (!read_archive(args[0], a, error)) return fail(error);
  uint32_t n = list_entry_count(a.list);
  for (uint32_t i = 0; i < n; ++i) {
    ListEntry e = list_entry(a.list, i);
    // The tag table may be absent or shorter than the list, in which case a default tag is shown.
    TagEntry t = tag_entry(a.tag, i).value_or(TagEntry{});
    char buf[96];
    std::snprintf(buf, sizeof buf, "%10u %10u 0x%02x %s  ", e.offset, e.size, unsigned(t.attributes),
                  format_stamp(t).c_str());
    std::cout << buf << utf8_name(e.name) << "\n";
  }
  return 0;
}

int cmd_extract(std::span<const std::string> args) {
  std::string name, dir = ".";
  std::vector<std::string> wanted;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-C") {
      if (i + 1 >= args.size()) {
        std::cerr << kUsage;
        return 2;
      }
      dir = args[++i];
    } else if (name.empty()) {
      name = args[i];
    } else {
      wanted.push_back(args[i]);
    }
  }
  if (name.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  ZovArchive a;
  std::string error;
  if (!read_archive(name, a, error)) return fail(error);
  std::vector<uint32_t> picks;
  uint32_t n = list_entry_count(a.list);
  if (wanted.empty()) {
    for (uint32_t i = 0; i < n; ++i) picks.push_back(i);
  } else {
    for (const std::string& w : wanted) {
      // The list holds Shift-JIS names, so the argument is converted before the lookup. One
      // unknown name ends the command before anything is written.
      int64_t i = find_member(a.list, sjis::from_utf8(w), a.data.size());
      if (i < 0) return fail("no member " + w);
      picks.push_back(uint32_t(i));
    }
  }
  // Names become single file names inside DIR, never paths.
  for (uint32_t i : picks) {
    // Every pick is checked before the directory is made. The separator search runs on the UTF-8
    // form, because the second byte of a Shift-JIS character can equal a backslash. The round trip
    // refuses names whose bytes would not survive the conversion.
    std::string file = utf8_name(list_entry_name(a.list, i));
    if (file.empty() || file == "." || file == ".." || file.find_first_of("/\\") != std::string::npos ||
        sjis::from_utf8(file) != list_entry_name(a.list, i))
      return fail("member name " + file + " cannot be a file name");
  }
  std::error_code ec;
  // An error here is not reported by itself; it shows up as a failed write below.
  fs::create_directories(dir, ec);
  for (uint32_t i : picks) {
    ListEntry e = list_entry(a.list, i);
    fs::path out = fs::path(dir) / utf8_name(e.name);
    // Removing the old entry first means the write makes a new file instead of writing through an
    // existing link.
    fs::remove(out, ec);
    // Bytes go out as stored: a member created with --lz is extracted still compressed.
    if (!write_file_bytes(out.string(), member_bytes(a, e))) return fail("cannot write " + out.string());
    // The time is set after the write, which would otherwise replace it. The directory bit is
    // masked off because the output is a plain file.
    if (auto t = tag_entry(a.tag, i)) {
      sys::set_host_write_time(out.string(), sys::DosDateTime{t->date, t->time});
      sys::set_host_dos_attributes(out.string(), t->attributes & ~sys::kAttrDirectory);
    }
  }
  return 0;
}

int cmd_append(std::span<const std::string> args) {
  if (args.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::vector<uint8_t> exe, out;
  if (!read_file_bytes(args[0], exe)) return fail("cannot read " + args[0]);
  ZovArchive a;
  std::string error;
  if (!read_archive(args[1], a, error) || !append_archive(exe, a, out, error)) return fail(error);
  std::error_code ec;
  // The rename puts a new file in place of the executable, so its permissions are read beforehand
  // and restored afterwards; otherwise the execute bit could be lost.
  auto perms = fs::status(args[0], ec).permissions();
  if (!write_all({{fs::path(args[0]), out}}, error)) return fail(error);
  fs::permissions(args[0], perms, ec);
  return 0;
}

int cmd_merge(std::span<const std::string> args) {
  if (args.size() != 3) {
    std::cerr << kUsage;
    return 2;
  }
  ZovArchive a, b, c;
  std::string error;
  // Both inputs are fully in memory before the output is written, so C may have the same name as A
  // or B.
  if (!read_archive(args[0], a, error) || !read_archive(args[1], b, error) || !merge_archive(a, b, c, error) ||
      !write_archive(args[2], c, error))
    return fail(error);
  return 0;
}

}  // namespace

bool build_archive(const std::vector<ZovMember>& members, ZovArchive& out, std::string& error) {
  out = ZovArchive{};
  std::unordered_set<std::string> seen;
  for (const ZovMember& m : members) {
    if (m.name.empty() || m.name.size() > kMaxMemberName) {
      error = "member name " + utf8_name(m.name) + " must be 1 to 13 bytes in Shift-JIS";
      return false;
    }
    if (m.name.find('\0') != std::string::npos) {
      error = "member name holds a NUL byte";
      return false;
    }
    // Comparing keys rather than raw names makes names that differ only in letter case count as
    // duplicates.
    if (!seen.insert(member_name_key(m.name)).second) {
      error = "member name " + utf8_name(m.name) + " given twice";
      return false;
    }
    if (out.data.size() + m.bytes.size() > UINT32_MAX) {
      error = "archive data would pass 4 GiB";
      return false;
    }
    // The entry is added before the bytes, while the data size is still the member's offset:
    // members of 100 and 50 bytes get offsets 0 and 100. List and tag grow together, since a
    // member's index must mean the same in both.
    append_list_entry(out.list, m.name, uint32_t(out.data.size()), uint32_t(m.bytes.size()));
    append_tag_entry(out.tag, m.tag);
    out.data.insert(out.data.end(), m.bytes.begin(), m.bytes.end());
  }
  return true;
}

bool members_from_files(const std::vector<std::string>& paths, bool lz, std::vector<ZovMember>& out,
                        std::string& error) {
  out.clear();
  for (const std::string& p : paths) {
    ZovMember m;
    std::string file = fs::path(p).filename().string();
    // Only the last path component is kept, so files from different directories can collide;
    // build_archive rejects those, as well as names that are too long.
    m.name = sjis::from_utf8(file);
    if (sjis::to_utf8(m.name) != file) {
      error = "file name " + file + " has no Shift-JIS form";
      return false;
    }
    if (!read_file_bytes(p, m.bytes)) {
      error = "cannot read " + p;
      return false;
    }
    // Compression comes before build_archive measures the member, so the list records the
    // compressed size.
    if (lz) m.bytes = lz_encode_tool_block(m.bytes);
    auto attr = sys::host_dos_attributes(p);
    auto when = sys::host_write_time(p);
    // A file whose attributes cannot be read is tagged with the archive bit; one without a
    // readable time keeps the tag's default date and time.
    m.tag.attributes = uint16_t(attr.value_or(sys::kAttrArchive));
    if (when) {
      m.tag.date = when->date;
      m.tag.time = when->time;
    }
    out.push_back(std::move(m));
  }
  return true;
}

bool write_archive(const std::string& base, const ZovArchive& a, std::string& error) {
  return write_all({{with_ext(base, ".LST"), a.list}, {with_ext(base, ".TAG"), a.tag}, {with_ext(base, ".DAT"), a.data}},
                   error);
}

bool read_archive(const std::string& base, ZovArchive& out, std::string& error) {
  out = ZovArchive{};
  std::error_code ec;
  // The list file alone decides the form. Once it exists, a missing data file is an error and the
  // appended form is not tried.
  if (fs::exists(with_ext(base, ".LST"), ec)) {
    if (!read_file_bytes(with_ext(base, ".LST").string(), out.list)) {
      error = "cannot read " + base + ".LST";
      return false;
    }
    if (fs::exists(with_ext(base, ".TAG"), ec) && !read_file_bytes(with_ext(base, ".TAG").string(), out.tag)) {
      error = "cannot read " + base + ".TAG";
      return false;
    }
    if (!read_file_bytes(with_ext(base, ".DAT").string(), out.data)) {
      error = "cannot read " + base + ".DAT";
      return false;
    }
    return check_entries(out, error);
  }
  // No list file: the archive appended to the file itself.
  std::vector<uint8_t> exe;
  if (!read_file_bytes(base, exe)) {
    error = "cannot read " + base + ".LST or " + base;
    return false;
  }
  std::optional<ExeTrailer> t;
  if (exe.size() >= kExeTrailerSize)
    t = parse_exe_trailer(std::span<const uint8_t>(exe).subspan(exe.size() - kExeTrailerSize));
  // Both tables must fit in the bytes ahead of the trailer, or the copies below would run past the
  // end of the file.
  if (!t || !exe_trailer_tables_fit(*t, exe.size() - kExeTrailerSize)) {
    error = base + " carries no archive";
    return false;
  }
  out.list.assign(exe.begin() + t->list_offset, exe.begin() + t->list_offset + t->list_size);
  out.tag.assign(exe.begin() + t->tag_offset, exe.begin() + t->tag_offset + t->tag_size);
  // Appended entries count from the trailer's base, but the whole file becomes the data here, so
  // the offsets are shifted to count from its start: with base 1000, offset 100 becomes 1100. The
  // bounds check must follow this step.
  rebase_list(out.list, t->base);
  out.data = std::move(exe);
  return check_entries(out, error);
}

bool append_archive(const std::vector<uint8_t>& exe, const ZovArchive& a, std::vector<uint8_t>& out,
                    std::string& error) {
  // A trailer is recognised only at the very end of the file, so a second archive would hide the
  // first.
  if (exe.size() >= kExeTrailerSize &&
      parse_exe_trailer(std::span<const uint8_t>(exe).subspan(exe.size() - kExeTrailerSize))) {
    error = "the executable already carries an archive";
    return false;
  }
  // Bounding the total also guarantees that none of the 32-bit casts below truncates.
  uint64_t total = uint64_t(exe.size()) + a.data.size() + a.list.size() + a.tag.size() + kExeTrailerSize;
  if (total > UINT32_MAX) {
    error = "the executable with its archive would pass 4 GiB";
    return false;
  }
  // The order is executable, data, list, tags, trailer. With sizes 1000, 300, 40 and 20, the base
  // is 1000, the list starts at 1300, the tags at 1340 and the trailer at 1360. The list is copied
  // unchanged, its offsets still relative to the data.
  ExeTrailer t;
  t.base = uint32_t(exe.size());
  t.list_offset = uint32_t(exe.size() + a.data.size());
  t.list_size = uint32_t(a.list.size());
  t.tag_offset = t.list_offset + t.list_size;
  t.tag_size = uint32_t(a.tag.size());
  out = exe;
  out.insert(out.end(), a.data.begin(), a.data.end());
  out.insert(out.end(), a.list.begin(), a.list.end());
  out.insert(out.end(), a.tag.begin(), a.tag.end());
  auto trailer = make_exe_trailer(t);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return true;
}

bool merge_archive(const ZovArchive& a, const ZovArchive& b, ZovArchive& out, std::string& error) {
  out = ZovArchive{};
  const ZovArchive* src[2] = {&a, &b};
  // plan_merge settles which members survive and in what order; this loop only copies them. The
  // source index picks the archive whose data the entry's offset refers to.
  for (const MergeItem& item : plan_merge({a.list, a.tag}, {b.list, b.tag})) {
    const ZovArchive& s = *src[item.source];
    if (uint64_t(item.entry.offset) + item.entry.size > s.data.size()) {
      error = "member " + utf8_name(item.entry.name) + " lies outside the data";
      return false;
    }
    if (out.data.size() + item.entry.size > UINT32_MAX) {
      error = "archive data would pass 4 GiB";
      return false;
    }
    // The entry gets a new offset, the current end of the output, so the merged data is packed
    // without gaps whatever the sources held between members.
    append_list_entry(out.list, item.entry.name, uint32_t(out.data.size()), item.entry.size);
    append_tag_entry(out.tag, item.tag);
    auto bytes = member_bytes(s, item.entry);
    out.data.insert(out.data.end(), bytes.begin(), bytes.end());
  }
  return true;
}

int zov_command(std::span<const std::string> args) {
  if (!args.empty()) {
    // Each subcommand sees only the arguments after its own name. A missing or unknown one falls
    // through to the usage text.
    auto rest = args.subspan(1);
    if (args[0] == "create") return cmd_create(rest);
    if (args[0] == "list") return cmd_list(rest);
    if (args[0] == "extract") return cmd_extract(rest);
    if (args[0] == "append") return cmd_append(rest);
    if (args[0] == "merge") return cmd_merge(rest);
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace nuvra::sdk
