// The game archives: 16 slots, each a list table, an optional tag table and
// an open data file (slot 7 is the main archive, which may be appended to
// the executable); the search directories read at start-up; member copies,
// the streaming handle and the merge of two archives.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace nuvra {

struct Runtime;

// Reads InstallDir and CdromDir from the registry at start-up; false when
// start-up must fail (the user cancelled a failed read of InstallDir).
bool read_search_directories(Runtime& rt);
// Opens the archive that configuration entries 7, 8 and 18 name ("DEBUG" and
// "EXE" mean the archive appended to the executable); false when start-up
// must fail.
bool open_startup_archive(Runtime& rt);
// Closes all 16 slots (at shutdown).
void close_all_archives(Runtime& rt);

// Opens an archive into a slot (closing what it held). Without a tag name
// the archive has no tag table. With strict = 0 a missing list or tag file
// leaves the slot free and returns 1; with strict = 1 it is reported with
// Retry/Cancel. A missing data file is always reported. Returns 0 only when
// the user cancelled. A slot number outside 0 to 15 does nothing.
int open_archive(Runtime& rt, int slot, std::string_view data, std::string_view list,
                 std::optional<std::string_view> tag, bool strict);
int close_archive(Runtime& rt, int slot);
// Opens the archive appended to the executable into slot 7; 1 or 0 (the
// checks of the trailer fail silently).
int open_exe_archive(Runtime& rt);

// An independent handle for a streaming reader: a disk file, or a new
// handle on the member's data file positioned at the member. -1 when nothing
// opens (after the Retry/Cancel box).
int open_member_stream(Runtime& rt, std::string_view name, uint64_t& size);

// Copies a member out to a file, with the tag's time and one attribute;
// the _lz form decodes a member that is an LZ block. 1 or 0.
int copy_member_to_file(Runtime& rt, std::string_view member, std::string_view dest);
int copy_member_to_file_lz(Runtime& rt, std::string_view member, std::string_view dest);

// Builds archive c from archives a and b (names without extension). Returns
// 0 on success, 1 on any failure; a failed merge leaves no output behind and
// an existing c untouched.
int merge_archives(Runtime& rt, std::string_view a, std::string_view b, std::string_view c);

// Opcodes 0x048 and 0x049.
int op_open_zov(Runtime& rt);
int op_close_zov(Runtime& rt);

}  // namespace nuvra
