/*
 * Converts between the raw bytes of the archive tables and ListEntry, TagEntry and ExeTrailer,
 * looks members up by name and plans the merge of two archives. It keeps no state. plan_merge
 * pairs entry i of the list table with entry i of the tag table, so the two must be filled in
 * step. Lookup compares names directly while the merge hashes their upper-case keys, so
 * member_name_equal and member_name_key must fold letters alike.
 */
#include "storage/archive_format.h"

#include "core/bytes.h"
#include "core/sjis.h"

#include <unordered_map>

namespace nuvra {
namespace {

constexpr char kSignatureHead[] = "ZOV SYSTEM Q-VEX";
constexpr char kSignatureTail[] = "zov system q-vex";

// The date takes the high half and so decides before the time does: date 1, time 0 gives 65536 and
// beats date 0, time 65535.
uint32_t stamp(const TagEntry& t) { return uint32_t(t.date) << 16 | t.time; }

}  // namespace

// The view points into list and is valid no longer than its bytes. A name that fills all 14 bytes
// has no NUL; the field's width ends it.
std::string_view list_entry_name(std::span<const uint8_t> list, uint32_t i) {
  const char* p = reinterpret_cast<const char*>(list.data() + size_t(i) * kListEntrySize);
  size_t n = 0;
  while (n < kMemberNameField && p[n]) ++n;
  return std::string_view(p, n);
}

ListEntry list_entry(std::span<const uint8_t> list, uint32_t i) {
  const uint8_t* p = list.data() + size_t(i) * kListEntrySize;
  ListEntry e;
  e.name = std::string(list_entry_name(list, i));
  e.offset = load_u32(p + 14);
  e.size = load_u32(p + 18);
  return e;
}

std::optional<TagEntry> tag_entry(std::span<const uint8_t> tag, uint32_t i) {
  // Dividing drops an incomplete last entry: 40 bytes hold two entries, so i = 2 gives nullopt.
  if (tag.size() / kTagEntrySize <= i) return std::nullopt;
  const uint8_t* p = tag.data() + size_t(i) * kTagEntrySize;
  return TagEntry{load_u16(p), load_u16(p + 2), load_u16(p + 4)};
}

// name must not be a view into list, since resize may move the bytes it points at.
void append_list_entry(std::vector<uint8_t>& list, std::string_view name, uint32_t offset, uint32_t size) {
  size_t at = list.size();
  list.resize(at + kListEntrySize, 0);
  for (size_t k = 0; k < name.size() && k < kMemberNameField; ++k) list[at + k] = uint8_t(name[k]);
  store_u32(list.data() + at + 14, offset);
  store_u32(list.data() + at + 18, size);
}

void append_tag_entry(std::vector<uint8_t>& tag, const TagEntry& t) {
  size_t at = tag.size();
  tag.resize(at + kTagEntrySize, 0);
  store_u16(tag.data() + at, t.attributes);
  store_u16(tag.data() + at + 2, t.date);
  store_u16(tag.data() + at + 4, t.time);
}

bool member_name_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    // A trail byte can have the value of an ASCII letter, so the pair is compared unfolded: 83 61
    // and 83 41 are different characters. A lead byte at the very end has no partner and is
    // compared as a single byte.
    if (sjis::is_lead(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
    if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string member_name_key(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = uint8_t(out[i]);
    if (sjis::is_lead(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = char(c - 32);
    }
  }
  return out;
}

int64_t find_member(std::span<const uint8_t> list, std::string_view name, uint64_t data_size) {
  if (name.empty() || name.size() > kMemberNameField) return -1;
  uint32_t n = list_entry_count(list);
  for (uint32_t i = 0; i < n; ++i) {
    if (!member_name_equal(list_entry_name(list, i), name)) continue;
    const uint8_t* p = list.data() + size_t(i) * kListEntrySize;
    // The sum needs 64 bits: offset FFFFFFF0 plus size 20 (hex) would wrap to 10 and seem to fit.
    // Such an entry is passed over, so a later one of the same name can still be found.
    if (uint64_t(load_u32(p + 14)) + load_u32(p + 18) > data_size) continue;
    return i;
  }
  return -1;
}

void rebase_list(std::vector<uint8_t>& list, uint32_t base) {
  uint32_t n = list_entry_count(list);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* p = list.data() + size_t(i) * kListEntrySize + 14;
    store_u32(p, load_u32(p) + base);
  }
}

std::optional<ExeTrailer> parse_exe_trailer(std::span<const uint8_t> t) {
  if (t.size() != kExeTrailerSize) return std::nullopt;
  if (std::memcmp(t.data(), kSignatureHead, 16) != 0 || std::memcmp(t.data() + 48, kSignatureTail, 16) != 0 ||
      load_u32(t.data() + 16) != 0)
    return std::nullopt;
  ExeTrailer e;
  e.base = load_u32(t.data() + 24);
  e.list_offset = load_u32(t.data() + 32);
  e.list_size = load_u32(t.data() + 36);
  e.tag_offset = load_u32(t.data() + 40);
  e.tag_size = load_u32(t.data() + 44);
  return e;
}

bool exe_trailer_tables_fit(const ExeTrailer& t, uint64_t body) {
  return uint64_t(t.list_offset) + t.list_size <= body && uint64_t(t.tag_offset) + t.tag_size <= body;
}

std::array<uint8_t, kExeTrailerSize> make_exe_trailer(const ExeTrailer& t) {
  // Zero filling supplies the word at 16, which parse_exe_trailer requires to be zero.
  std::array<uint8_t, kExeTrailerSize> out{};
  std::memcpy(out.data(), kSignatureHead, 16);
  store_u32(out.data() + 24, t.base);
  store_u32(out.data() + 32, t.list_offset);
  store_u32(out.data() + 36, t.list_size);
  store_u32(out.data() + 40, t.tag_offset);
  store_u32(out.data() + 44, t.tag_size);
  std::memcpy(out.data() + 48, kSignatureTail, 16);
  return out;
}

std::vector<MergeItem> plan_merge(const MergeInput& a, const MergeInput& b) {
  std::vector<MergeItem> items;  // one per distinct name, in order of first appearance
  std::unordered_map<std::string, size_t> by_name;
  const MergeInput* inputs[2] = {&a, &b};
  for (int s = 0; s < 2; ++s) {
    const MergeInput& in = *inputs[s];
    uint32_t n = list_entry_count(in.list);
    for (uint32_t i = 0; i < n; ++i) {
      MergeItem item;
      item.source = s;
      item.entry = list_entry(in.list, i);
      item.tag = tag_entry(in.tag, i).value_or(TagEntry{});
      // For a known key try_emplace leaves the stored index alone. That index stays valid because
      // items only grows or is overwritten in place.
      auto [it, fresh] = by_name.try_emplace(member_name_key(item.entry.name), items.size());
      if (fresh) {
        items.push_back(std::move(item));
      } else if (stamp(item.tag) > stamp(items[it->second].tag)) {
        // The whole item is replaced, so the winner's spelling and source come with it. A missing
        // tag has stamp 0 and cannot win here.
        items[it->second] = std::move(item);
      }
    }
  }
  return items;
}

}  // namespace nuvra
