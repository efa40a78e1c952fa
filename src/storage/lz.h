// LZ blocks: an 8-byte header (stream length, decoded length) and an LZSS
// stream over a 4096-byte ring that starts filled with a fixed pattern.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nuvra {

constexpr uint32_t kLzNoLimit = 0xFFFFFFFFu;

// Decoded length recorded in a block's header (0 if the block is shorter
// than its header).
uint32_t lz_decoded_length(std::span<const uint8_t> block);

// The most a block of this many bytes can decode to: nine bytes per stream
// byte (a two-byte match item yields at most 18). A header that claims more
// belongs to a damaged block, which callers can refuse before allocating.
uint64_t lz_max_decoded_length(size_t block_size);

// Decodes block into dest: min(decoded length, limit) bytes, dest.size() at
// least that many. Reads never pass the block and writes never pass dest.
// Returns the number of bytes produced, or -1 when the stream ends before the
// target is reached (a damaged block). -1 is also returned, before anything is
// written, when the block is shorter than its header, when dest is smaller
// than the target, or when the target is more than the stream could ever
// produce (nine bytes per stream byte).
int64_t lz_decode(std::span<const uint8_t> block, std::span<uint8_t> dest,
                  uint32_t limit = kLzNoLimit);

// Decodes a whole block into a new buffer; false (and out empty) if the block
// is damaged. A decoded length the stream cannot produce is refused before
// anything is allocated.
bool lz_decode_all(std::span<const uint8_t> block, std::vector<uint8_t>& out);

// Encodes source as a block into dest. Returns the total block size (header
// included), which is also written into word 0, or 0 when it would not fit
// (or the source is too long for the header's 32-bit length). An empty source
// gives the 8-byte header alone.
uint32_t lz_encode(std::span<const uint8_t> source, std::span<uint8_t> dest);

// Encodes as the game's tools do: word 0 holds the stream length (block size
// - 8), which is what the automatic loader uses to tell a block from stored
// bytes. The stream is the same as lz_encode's. Empty only for a source too
// long for the header.
std::vector<uint8_t> lz_encode_tool_block(std::span<const uint8_t> source);

}  // namespace nuvra
