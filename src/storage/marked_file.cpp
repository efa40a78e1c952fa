// Marked files: marker, flag, stored bytes or an LZ block.
#include "storage/marked_file.h"

#include <algorithm>

#include "storage/lz.h"

namespace nuvra {

std::array<uint8_t, kMarkedHeaderSize> marked_header(uint8_t flag) {
  return {kMarkedSignature[0], kMarkedSignature[1], kMarkedSignature[2], flag};
}

bool is_marked(std::span<const uint8_t> file) {
  return file.size() >= kMarkedHeaderSize &&
         std::equal(kMarkedSignature.begin(), kMarkedSignature.end(), file.begin());
}

std::vector<uint8_t> encode_marked(std::span<const uint8_t> data, bool compress) {
  std::vector<uint8_t> file(kMarkedHeaderSize + data.size());
  uint32_t packed = 0;
  // The block gets only data.size() bytes of room, so packed is 0, and the data is stored as it
  // is, when compression would make it longer. Empty data is stored too, as the block's 8-byte
  // header does not fit.
  if (compress) packed = lz_encode(data, std::span<uint8_t>(file).subspan(kMarkedHeaderSize));
  const auto header = marked_header(packed != 0 ? kMarkedCompressed : kMarkedStored);
  std::copy(header.begin(), header.end(), file.begin());
  if (packed != 0) {
    file.resize(kMarkedHeaderSize + packed);
  } else {
    std::copy(data.begin(), data.end(), file.begin() + kMarkedHeaderSize);
  }
  return file;
}

MarkedStatus decode_marked(std::span<const uint8_t> file, std::vector<uint8_t>& out, uint32_t skip,
                           uint32_t limit) {
  out.clear();
  if (!is_marked(file)) return MarkedStatus::not_marked;
  const std::span<const uint8_t> body = file.subspan(kMarkedHeaderSize);

  if (file[3] == kMarkedStored) {
    // Skipping to or past the end is not an error: the result is ok with out empty.
    if (skip >= body.size()) return MarkedStatus::ok;
    size_t count = body.size() - skip;
    if (limit != 0 && limit < count) count = limit;
    out.assign(body.begin() + skip, body.begin() + skip + count);
    return MarkedStatus::ok;
  }

  // Only the bytes up to skip + limit are needed; decoding stops there.
  uint32_t want = kLzNoLimit;
  // Added in 64 bits so the sum cannot wrap. A sum of 0xFFFFFFFF or more needs no limit, since the
  // decoded length is itself a 32-bit value.
  if (limit != 0 && uint64_t(skip) + limit < kLzNoLimit) want = skip + limit;
  std::vector<uint8_t> decoded;
  // The same target that lz_decode works out from the header and want, so decoded has exactly the
  // room it demands.
  const uint64_t length = std::min<uint64_t>(lz_decoded_length(body), want);
  // A length the stream cannot produce is refused before allocating.
  if (body.size() < 8 || length > lz_max_decoded_length(body.size())) return MarkedStatus::damaged;
  decoded.resize(length);
  if (lz_decode(body, decoded, want) < 0) return MarkedStatus::damaged;
  if (skip >= decoded.size()) return MarkedStatus::ok;
  if (skip == 0) {
    out = std::move(decoded);
  } else {
    // With skip 10 and limit 20, want is 30, so at most 20 bytes are left to copy here.
    out.assign(decoded.begin() + skip, decoded.end());
  }
  return MarkedStatus::ok;
}

}  // namespace nuvra
