/*
 * Empties every snapshot and gives back its memory, which clear() would keep.
 */
#include "persist/persist_state.h"

namespace nuvra {

void free_snapshots(Persist& p) {
  for (auto& s : p.snapshots) std::vector<uint8_t>().swap(s);
}

}  // namespace nuvra
