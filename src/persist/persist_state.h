// Persistence: the in-memory game snapshots.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace nuvra {

constexpr int kSnapshots = 255;

struct Persist {
  std::array<std::vector<uint8_t>, kSnapshots> snapshots;
};

void free_snapshots(Persist& p);

}  // namespace nuvra
