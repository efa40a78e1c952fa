// Loading a file or archive member whole: as an LZ block (script images),
// as whatever it is (an LZ block when its size says so), or as stored bytes.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace nuvra {

struct Runtime;

constexpr int kLoadCompressed = 0;  // the file is an LZ block
constexpr int kLoadAutomatic = 1;   // an LZ block when its size is word 0 + 8
constexpr int kLoadStored = 2;      // the bytes as they are

// Replaces slot's contents with the loaded bytes; the loaded size is
// slot.size(), also left in rt.storage.loaded_size. Returns 1 or 0. Open and
// read failures are reported by the file layer, a failed allocation with
// " の memory が確保できません" (Retry/Cancel) and a damaged block with
// " が壊れています"; the slot is then empty.
int load_compressed(Runtime& rt, std::string_view name, std::vector<uint8_t>& slot, int mode);

// True when a file of this content is read as an LZ block in automatic mode.
bool looks_like_lz_block(const std::vector<uint8_t>& file);

}  // namespace nuvra
