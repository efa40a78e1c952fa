// The archive's on-disk tables: list entries (name, offset, size), tag
// entries (attributes and DOS time stamp), the trailer of an archive appended
// to an executable, and the rules by which two archives merge. Pure byte
// work shared by the runtime, the SDK and the fuzz targets; every read is
// bounded by the table it reads.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

constexpr size_t kListEntrySize = 22;
constexpr size_t kTagEntrySize = 16;
constexpr size_t kMemberNameField = 14;
constexpr size_t kMaxMemberName = 13;  // bytes of name that writers allow
constexpr size_t kExeTrailerSize = 64;

struct ListEntry {
  std::string name;  // up to the first NUL, at most the 14 bytes of the field
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct TagEntry {
  uint16_t attributes = 0;
  uint16_t date = 0;  // MS-DOS date, local time
  uint16_t time = 0;  // MS-DOS time
};

inline uint32_t list_entry_count(std::span<const uint8_t> list) { return uint32_t(list.size() / kListEntrySize); }

// Entry i of a list table; i must be below list_entry_count.
ListEntry list_entry(std::span<const uint8_t> list, uint32_t i);
// The name of entry i without copying it.
std::string_view list_entry_name(std::span<const uint8_t> list, uint32_t i);
// Tag entry i; nullopt when the tag table holds fewer entries.
std::optional<TagEntry> tag_entry(std::span<const uint8_t> tag, uint32_t i);

// Appends a 22-byte list entry (the name zero-padded; longer than 13 bytes is
// the caller's error) or a 16-byte tag entry.
void append_list_entry(std::vector<uint8_t>& list, std::string_view name, uint32_t offset, uint32_t size);
void append_tag_entry(std::vector<uint8_t>& tag, const TagEntry& t);

// Member names compare without regard to the case of ASCII letters;
// double-byte characters compare as whole units.
bool member_name_equal(std::string_view a, std::string_view b);
// The upper-case form under which member_name_equal names are equal.
std::string member_name_key(std::string_view name);

// The first entry named `name` whose byte range lies inside a data file of
// data_size bytes; entries that point outside it are never found. -1 when
// none.
int64_t find_member(std::span<const uint8_t> list, std::string_view name, uint64_t data_size);

// Adds base to every entry's offset (32-bit arithmetic, as the format has it).
void rebase_list(std::vector<uint8_t>& list, uint32_t base);

// The trailer at the end of an executable that carries an archive.
struct ExeTrailer {
  uint32_t base = 0;
  uint32_t list_offset = 0;
  uint32_t list_size = 0;
  uint32_t tag_offset = 0;
  uint32_t tag_size = 0;
};
// Both signatures and the zero word must be present; nullopt otherwise.
std::optional<ExeTrailer> parse_exe_trailer(std::span<const uint8_t> last_64_bytes);
// True when both tables lie inside the first `body` bytes of the file (the
// file without its trailer).
bool exe_trailer_tables_fit(const ExeTrailer& t, uint64_t body);
std::array<uint8_t, kExeTrailerSize> make_exe_trailer(const ExeTrailer& t);

// --- Merging -----------------------------------------------------------------

struct MergeInput {
  std::span<const uint8_t> list;
  std::span<const uint8_t> tag;  // missing entries count as zeros
};

struct MergeItem {
  int source = 0;  // 0: the first archive, 1: the second
  ListEntry entry;
  TagEntry tag;
};

// The members of the merged archive in output order: names as they first
// appear in a, then in b; for a name present more than once the entry with
// the strictly latest time stamp (date * 65536 + time) wins, the earliest
// one on a tie, and it keeps the position where the name first appeared.
// Names that differ only in letter case are one member.
std::vector<MergeItem> plan_merge(const MergeInput& a, const MergeInput& b);

}  // namespace nuvra
