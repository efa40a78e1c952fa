// LZ blocks: an 8-byte header (stream length, decoded length) and an LZSS
// stream over a 4096-byte ring that starts filled with a fixed pattern.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace nuvra {

constexpr uint32_t kLzNoLimit = 0xFFFFFFFFu;

// Decoded length recorded in a block's header (0 if the block is shorter
// than its header).
uint32_t lz_decoded_length(std::span<const uint8_t> block);

// Decodes block into dest: min(decoded length, limit) bytes, dest.size() at
// least that many. Reads never pass the block and writes never pass dest.
// Returns the number of bytes produced, or -1 when the stream ends before the
// target is reached (a damaged block).
int64_t lz_decode(std::span<const uint8_t> block, std::span<uint8_t> dest,
                  uint32_t limit = kLzNoLimit);

// Decodes a whole block into a new buffer; false if the block is damaged.
bool lz_decode_all(std::span<const uint8_t> block, std::vector<uint8_t>& out);

// Encodes source as a block into dest. Returns the total block size (header
// included), which is also written into word 0, or 0 when it would not fit.
uint32_t lz_encode(std::span<const uint8_t> source, std::span<uint8_t> dest);

// Encodes as the game's tools do: word 0 holds the stream length (block size
// - 8), which is what the automatic loader uses to tell a block from stored
// bytes.
std::vector<uint8_t> lz_encode_tool_block(std::span<const uint8_t> source);

}  // namespace nuvra
