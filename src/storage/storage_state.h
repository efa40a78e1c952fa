// Resource storage: search directories, archive slots and the file layer.
#pragma once
#include <string>

namespace nuvra {

struct Storage {
  std::string install_dir;  // InstallDir
  std::string cdrom_dir;    // CdromDir
};

}  // namespace nuvra
