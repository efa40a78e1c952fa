// nuvra-sdk zov: builds, lists, extracts, appends and merges game archives
// (NAME.LST, NAME.TAG and NAME.DAT, or an archive appended to an executable).
#pragma once
#include "storage/archive_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nuvra::sdk {

// `nuvra-sdk zov SUBCOMMAND ...` (args start after "zov"):
//   create NAME FILES... [--lz]   list NAME   extract NAME [MEMBERS...] [-C DIR]
//   append EXE NAME               merge A B C
// Returns the exit status: 0 done, 1 failed (nothing written), 2 bad usage.
int zov_command(std::span<const std::string> args);

// An archive in memory.
struct ZovArchive {
  std::vector<uint8_t> list, tag, data;
};

struct ZovMember {
  std::string name;  // Shift-JIS, at most 13 bytes
  std::vector<uint8_t> bytes;
  TagEntry tag;
};

// Lays members out in the order given. False, with a message, for a name
// that is empty, too long or given twice (letter case ignored), or data that
// would pass the 4 GiB the offsets reach.
bool build_archive(const std::vector<ZovMember>& members, ZovArchive& out, std::string& error);
// The members of files on disk: named after the files, tagged with their
// attributes and write times, compressed as LZ blocks when lz is set.
bool members_from_files(const std::vector<std::string>& paths, bool lz, std::vector<ZovMember>& out,
                        std::string& error);
// Writes base.LST, base.TAG and base.DAT (all three replaced together).
bool write_archive(const std::string& base, const ZovArchive& a, std::string& error);
// Reads base.LST, base.TAG (optional) and base.DAT, or the archive appended
// to the file `base` when there is no base.LST.
bool read_archive(const std::string& base, ZovArchive& out, std::string& error);
// The executable with the archive and its trailer appended.
bool append_archive(const std::vector<uint8_t>& exe, const ZovArchive& a, std::vector<uint8_t>& out,
                    std::string& error);
// Merges as the runtime does: see plan_merge.
bool merge_archive(const ZovArchive& a, const ZovArchive& b, ZovArchive& out, std::string& error);

}  // namespace nuvra::sdk
