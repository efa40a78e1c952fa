// Feeds arbitrary bytes to the script loader and the slice loop: the first
// byte picks whether the rest is the so4 file itself (an LZ block to decode)
// or the decoded image.
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/lz.h"
#include "sys/system.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::filesystem::path game_dir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> rest(data + 1, data + size);
  std::vector<uint8_t> file = (data[0] & 1) ? rest : nuvra::lz_encode_tool_block(rest);
  // Keep decoded images small: a huge header length is a refused load, not
  // a slow one.
  if ((data[0] & 1) && nuvra::lz_decoded_length(file) > (1u << 20)) return 0;
  {
    std::ofstream out(game_dir() / "INIT.SO4", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  nuvra::host::HeadlessOptions ho;
  ho.max_ticks = 8;
  ho.instructions_per_ms = 64;  // short slices
  nuvra::host::HeadlessHost host(ho);
  nuvra::sys::System sys({(game_dir() / "GAME.EXE").string(), (game_dir() / "run").string()});
  auto rt = std::make_unique<nuvra::Runtime>(host, sys);
  nuvra::run_entry_point(*rt);
  return 0;
}
