// Arbitrary bytes as an LZ block and as a marked file: the decoders must stay
// inside their buffers and either finish or report a damaged block. Small
// inputs are also encoded and must decode back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/lz.h"
#include "storage/marked_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);

  // Decode at most 1 MiB per input: a larger header length becomes a limit,
  // and the last header byte's low bits choose a smaller limit now and then.
  const uint32_t wanted = nuvra::lz_decoded_length(in);
  const uint32_t cap = wanted < (1u << 20) ? wanted : (1u << 20);
  std::vector<uint8_t> out(cap);
  uint32_t limit = wanted <= cap ? nuvra::kLzNoLimit : cap;
  if (size > 7 && (data[7] & 3) == 1) limit = cap / 2;
  const int64_t got = nuvra::lz_decode(in, out, limit);
  if (got > int64_t(out.size())) __builtin_trap();

  // A marked file starts with 0x00, so skip and limit come from its end.
  std::vector<uint8_t> marked;
  const uint32_t skip = size > 6 ? data[size - 1] & 0x3F : 0;
  const uint32_t mlimit = size > 6 ? data[size - 2] : 0;
  if (size < (1u << 16)) (void)nuvra::decode_marked(in, marked, skip, mlimit);

  // Small inputs also go the other way: whatever is encoded decodes back.
  if (size <= 4096) {
    const std::vector<uint8_t> block = nuvra::lz_encode_tool_block(in);
    std::vector<uint8_t> back;
    if (!nuvra::lz_decode_all(block, back) || back.size() != size ||
        !std::equal(back.begin(), back.end(), data)) {
      __builtin_trap();
    }
  }
  return 0;
}
