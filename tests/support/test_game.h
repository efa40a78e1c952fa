// A game in a temporary folder, run on the headless host.
#pragma once
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/lz.h"
#include "sys/system.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvra::test {

// Builds a script image instruction by instruction.
class ImageBuilder {
 public:
  // An instruction with the given operand bytes; length = 4 + operands.
  ImageBuilder& op(uint16_t code, std::vector<uint8_t> operands = {}) {
    return op_len(code, uint16_t(4 + operands.size()), operands);
  }
  // An instruction whose length field says `length` whatever its operands.
  ImageBuilder& op_len(uint16_t code, uint16_t length, const std::vector<uint8_t>& operands) {
    push16(code);
    push16(length);
    bytes_.insert(bytes_.end(), operands.begin(), operands.end());
    return *this;
  }
  ImageBuilder& end() { return op(0x001); }
  uint32_t size() const { return uint32_t(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void push16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  std::vector<uint8_t> bytes_;
};

// Expression byte code pieces.
inline std::vector<uint8_t> k(int32_t v) {
  uint32_t u = uint32_t(v);
  return {0x01, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
inline std::vector<uint8_t> var(int32_t i) {
  auto b = k(i);
  b[0] = 0x02;
  return b;
}
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void write_text(const std::string& name, const std::string& text) const {
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  std::filesystem::path path_;
};

// Points the player's lock, configuration and data folders (the XDG
// variables the runner reads) into a folder of the test's own, and puts
// them back afterwards, so runs neither share locks nor touch the tester's
// registry.
class ScopedPlayerFolders {
 public:
  explicit ScopedPlayerFolders(const std::filesystem::path& root) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, (root / name).c_str(), 1);
    }
  }
  ~ScopedPlayerFolders() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  ScopedPlayerFolders(const ScopedPlayerFolders&) = delete;
  ScopedPlayerFolders& operator=(const ScopedPlayerFolders&) = delete;

 private:
  static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A game folder with GAME.EXE's path, its first script and a headless host.
struct TestGame {
  TempDir dir;
  host::HeadlessOptions host_options;
  RuntimeOptions runtime_options;
  std::string exe_name = "GAME.EXE";
  std::unique_ptr<sys::System> system;
  std::unique_ptr<host::HeadlessHost> host;
  std::unique_ptr<Runtime> rt;
  int exit_code = -1;

  TestGame() { host_options.max_ticks = 200; }

  void write_script(const std::string& name, const std::vector<uint8_t>& image) {
    dir.write(name, lz_encode_tool_block(image));
  }
  void set_first_script(const ImageBuilder& b) { write_script("INIT.SO4", b.bytes()); }

  Runtime& make() {
    system = std::make_unique<sys::System>(
        sys::SystemOptions{(dir.path() / exe_name).string(), (dir.path() / "run").string()});
    host = std::make_unique<host::HeadlessHost>(host_options);
    rt = std::make_unique<Runtime>(*host, *system, runtime_options);
    return *rt;
  }
  // Runs the entry point to its end.
  int run() {
    if (!rt) make();
    exit_code = run_entry_point(*rt);
    return exit_code;
  }
};

}  // namespace nuvra::test
