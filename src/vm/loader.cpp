#include "vm/loader.h"

#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/lz.h"

namespace nuvra {

int load_script_image(Runtime& rt, int level, std::string_view name) {
  if (level < 0 || level >= kNestLevels) return 0;
  std::vector<uint8_t> file;
  std::string path;
  // A bare name is looked for beside the executable, then as given.
  bool found = false;
  if (name.find('\\') == std::string_view::npos && name.find(':') == std::string_view::npos) {
    path = rt.config.exe_dir + std::string(name);
    found = rt.sys.read_file(path, file);
  }
  if (!found) {
    path = std::string(name);
    found = rt.sys.read_file(path, file);
  }
  if (!found) {
    warning_box(rt, std::string(name) + sjis::lit(" が open できません"));
    return 0;
  }
  auto image = std::make_unique<ScriptImage>();
  if (!lz_decode_all(file, image->bytes)) {
    warning_box(rt, std::string(name) + sjis::lit(" が壊れています"));
    return 0;
  }
  NestLevel& l = rt.vm.levels[size_t(level)];
  l.owned = std::move(image);
  l.image = l.owned.get();
  return 1;
}

}  // namespace nuvra
