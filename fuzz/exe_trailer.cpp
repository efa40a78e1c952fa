// Arbitrary bytes as an executable that may carry an archive: the trailer
// checks must admit only tables that lie inside the file, so the reads the
// runtime then makes stay inside it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/archive_format.h"

using namespace nuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exe(data, data + size);
  // Most random inputs lack the signatures: give half of them a valid frame
  // around whatever the fields say.
  if (size >= kExeTrailerSize && (data[0] & 1)) {
    ExeTrailer t;
    const uint8_t* f = data + size - kExeTrailerSize;
    t.base = uint32_t(f[24]) | uint32_t(f[25]) << 8;
    t.list_offset = uint32_t(f[32]) | uint32_t(f[33]) << 8 | uint32_t(f[34]) << 16;
    t.list_size = uint32_t(f[36]) | uint32_t(f[37]) << 8 | uint32_t(f[38]) << 16;
    t.tag_offset = uint32_t(f[40]) | uint32_t(f[41]) << 8;
    t.tag_size = uint32_t(f[44]) | uint32_t(f[45]) << 8;
    auto frame = make_exe_trailer(t);
    std::copy(frame.begin(), frame.end(), exe.end() - kExeTrailerSize);
  }
  if (exe.size() < kExeTrailerSize) return 0;
  const uint64_t body = exe.size() - kExeTrailerSize;
  auto t = parse_exe_trailer(std::span<const uint8_t>(exe).subspan(body));
  if (!t || !exe_trailer_tables_fit(*t, body)) return 0;
  std::vector<uint8_t> list(exe.begin() + t->list_offset, exe.begin() + t->list_offset + t->list_size);
  std::span<const uint8_t> tag(exe.data() + t->tag_offset, t->tag_size);
  rebase_list(list, t->base);
  for (uint32_t i = 0; i < list_entry_count(list); ++i) {
    int64_t found = find_member(list, list_entry_name(list, i), exe.size());
    if (found >= 0) {
      ListEntry e = list_entry(list, uint32_t(found));
      std::span<const uint8_t> member(exe.data() + e.offset, e.size);  // must lie inside the file
      volatile uint8_t sink = member.empty() ? 0 : member.back();
      (void)sink;
    }
    (void)tag_entry(tag, i);
  }
  return 0;
}
