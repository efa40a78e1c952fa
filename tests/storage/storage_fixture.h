// A game folder with archives, a registry file and further drives, run on
// the headless host.
#pragma once
#include "core/sjis.h"
#include "sdk/zov_command.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra::test {

namespace fs = std::filesystem;

inline std::string S(const char* utf8) { return sjis::from_utf8(utf8); }
inline std::vector<uint8_t> bytes_of(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }
inline std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

inline sdk::ZovMember member(std::string name, std::string_view data, uint16_t attributes = 0x20,
                             uint16_t date = (18 << 9) | (1 << 5) | 1, uint16_t time = 0) {
  return sdk::ZovMember{std::move(name), bytes_of(data), TagEntry{attributes, date, time}};
}

// The game lives in dir/game (drive G:), drive C: in dir/c, the registry in
// dir/registry.reg.
struct StorageGame {
  TempDir dir;
  fs::path game = dir.path() / "game";
  sys::SystemOptions options;
  host::HeadlessOptions host_options;
  RuntimeOptions runtime_options;
  std::unique_ptr<sys::System> system;
  std::unique_ptr<host::HeadlessHost> host;
  std::unique_ptr<Runtime> rt;

  StorageGame() {
    host_options.max_ticks = 200;
    fs::create_directories(game);
    options.exe_host_path = (game / "GAME.EXE").string();
    options.runtime_dir = (dir.path() / "run").string();
    options.drive_c_root = (dir.path() / "c").string();
    options.registry_file = (dir.path() / "registry.reg").string();
  }

  // A file below the test folder (rel "game/X" for the game's folder).
  void write(const std::string& rel, std::string_view data) const { dir.write(rel, bytes_of(data)); }
  void write(const std::string& rel, const std::vector<uint8_t>& data) const { dir.write(rel, data); }
  void script(const std::string& rel, const ImageBuilder& b) const { dir.write(rel, lz_encode_tool_block(b.bytes())); }

  // base "game/VESKA" writes game/VESKA.LST, .TAG and .DAT.
  sdk::ZovArchive archive(const std::string& base, const std::vector<sdk::ZovMember>& members) const {
    sdk::ZovArchive a;
    std::string error;
    EXPECT_TRUE(sdk::build_archive(members, a, error)) << error;
    fs::create_directories((dir.path() / base).parent_path());
    EXPECT_TRUE(sdk::write_archive((dir.path() / base).string(), a, error)) << error;
    return a;
  }

  void seed(const std::string& key_string, const std::string& text) const {
    sys::System s(options);
    ASSERT_EQ(s.reg_write_string(key_string, text), sys::RegStatus::kOk);
  }

  Runtime& make() {
    system = std::make_unique<sys::System>(options);
    host = std::make_unique<host::HeadlessHost>(host_options);
    rt = std::make_unique<Runtime>(*host, *system, runtime_options);
    return *rt;
  }
  // Starts the runtime (the first script must be findable).
  bool start() {
    if (!rt) make();
    return start_runtime(*rt);
  }
  const std::vector<std::string>& boxes() const { return host->boxes(); }
};

// The key strings of the shipped configuration.
inline const std::string kInstallKey = "2:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VESKA.EXE\\Path";
inline const std::string kCdromKey = "2:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VESKA.EXE\\CDROM";

}  // namespace nuvra::test
