#include "vm/loader.h"

#include "runtime.h"
#include "storage/load_compressed.h"

namespace nuvra {

int load_script_image(Runtime& rt, int level, std::string_view name) {
  if (level < 0 || level >= kNestLevels) return 0;
  // Found by the full file search, then among the archive members; the
  // failures are reported on the way.
  auto image = std::make_unique<ScriptImage>();
  if (!load_compressed(rt, name, image->bytes, kLoadCompressed)) return 0;
  NestLevel& l = rt.vm.levels[size_t(level)];
  l.owned = std::move(image);
  l.image = l.owned.get();
  return 1;
}

}  // namespace nuvra
