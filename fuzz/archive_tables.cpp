// Arbitrary bytes as list and tag tables: entry reads, member lookups and the
// merge plan must stay inside the tables, and a found member always lies
// inside the data size it was looked up against.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "storage/archive_format.h"

using namespace nuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Two bytes choose where the list ends and the tag table begins, one the
  // data size the entries are checked against.
  const size_t cut = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 3);
  const uint64_t data_size = uint64_t(data[2]) << (data[3] & 31);
  std::span<const uint8_t> rest(data + 4, size - 4);
  std::span<const uint8_t> list = rest.first(cut), tag = rest.subspan(cut);

  const uint32_t n = list_entry_count(list);
  for (uint32_t i = 0; i < n; ++i) {
    ListEntry e = list_entry(list, i);
    if (e.name.size() > kMemberNameField) __builtin_trap();
    (void)tag_entry(tag, i);
    int64_t found = find_member(list, member_name_key(e.name), data_size);
    if (found >= 0) {
      ListEntry f = list_entry(list, uint32_t(found));
      if (uint64_t(f.offset) + f.size > data_size) __builtin_trap();
      if (!member_name_equal(f.name, e.name)) __builtin_trap();
    }
  }
  (void)find_member(list, std::string(20, 'A'), data_size);

  auto plan = plan_merge({list, tag}, {tag, list});
  if (plan.size() > n + list_entry_count(tag)) __builtin_trap();

  std::vector<uint8_t> copy(list.begin(), list.end());
  rebase_list(copy, uint32_t(data_size));
  return 0;
}
