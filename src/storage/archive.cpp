#include "storage/archive.h"

#include "runtime.h"

namespace nuvra {

bool read_search_directories(Runtime& rt) {
  rt.storage.install_dir.clear();
  rt.storage.cdrom_dir.clear();
  return true;
}

bool open_startup_archive(Runtime&) { return true; }

void close_all_archives(Runtime&) {}

}  // namespace nuvra
