// The marked file layout written for saved games and variable dumps: the
// marker bytes 00 FF 80, a flag byte, then the data stored as is (flag 0) or
// as an LZ block (any other flag; writers use 1). Byte-level only: callers do
// the file I/O.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nuvra {

constexpr std::array<uint8_t, 3> kMarkedSignature = {0x00, 0xFF, 0x80};
constexpr size_t kMarkedHeaderSize = 4;
constexpr uint8_t kMarkedStored = 0;
constexpr uint8_t kMarkedCompressed = 1;

// The four bytes that start a marked file with the given flag.
std::array<uint8_t, kMarkedHeaderSize> marked_header(uint8_t flag);

// True when file holds at least the four header bytes and starts with the
// marker (the flag is not looked at).
bool is_marked(std::span<const uint8_t> file);

// Builds a marked file of data. With compress, the data is LZ-encoded into at
// most data.size() bytes and stored with flag 1; when it does not fit, or
// without compress, it is stored as is with flag 0.
std::vector<uint8_t> encode_marked(std::span<const uint8_t> data, bool compress);

enum class MarkedStatus {
  ok,
  not_marked,  // shorter than the header or a wrong marker
  damaged,     // the LZ block is truncated or its length impossible
};

// Extracts the data of a marked file into out: from byte skip of the data,
// the rest, or at most limit bytes when limit is non-zero and smaller. A skip
// at or past the end gives no bytes. On any status but ok, out is empty.
MarkedStatus decode_marked(std::span<const uint8_t> file, std::vector<uint8_t>& out,
                           uint32_t skip = 0, uint32_t limit = 0);

}  // namespace nuvra
