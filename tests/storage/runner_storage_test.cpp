// The runner's player folders: drive C: and drives.txt under the XDG
// folders, --registry for a portable install, dir: answers for the disc.
#include "app/runner.h"
#include "storage_fixture.h"

#include <cstdlib>

namespace nuvra {
namespace {

using namespace test;

// Points the XDG folders (and the lock folder) at a temporary place for one
// test.
class XdgFolders {
 public:
  // Each old value is stored before its variable is changed, because the pointer from getenv may
  // no longer be valid after setenv. An absent variable is kept as nullopt, which is different
  // from one set to an empty string.
  explicit XdgFolders(const fs::path& root) {
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  ~XdgFolders() {
    // Variables that were unset before the test are removed again, so a later test in the same
    // process doesn't inherit a path into a deleted temporary folder.
    for (const auto& [v, old] : saved_) {
      if (old) {
        ::setenv(v, old->c_str(), 1);
      } else {
        ::unsetenv(v);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores the text as a string value with its terminating zero byte. The key must parse, since the
// result is used unchecked. A failed ASSERT returns from this helper only, and the calling test
// carries on.
void seed(const fs::path& registry, const std::string& key, const std::string& value) {
  sys::Registry r(registry.string());
  auto k = sys::parse_key_string(key);
  std::vector<uint8_t> data(value.begin(), value.end());
  data.push_back(0);
  ASSERT_EQ(r.set_value(k->root, k->key_path, k->value_name, sys::RegValue{sys::kRegSz, data}), sys::RegStatus::kOk);
}

TEST(RunnerStorage, APortableRegistryPointsAtTheInstallOnDriveC) {
  TempDir dir;
  XdgFolders xdg(dir.path());
  sdk::ZovArchive a;
  std::string err;
  ASSERT_TRUE(sdk::build_archive({sdk::ZovMember{"INIT.SO4", lz_encode_tool_block(ImageBuilder().end().bytes()), {}}}, a, err));
  // The folder is GAMES/Veska on disk but C:\GAMES\VESKA in the registry, so the run also needs
  // path lookup that ignores letter case. The game folder itself stays empty, so INIT.SO4 can come
  // only from this archive.
  fs::path install = dir.path() / "data/nuvra/drive_c/GAMES/Veska";
  fs::create_directories(install);
  ASSERT_TRUE(sdk::write_archive((install / "VESKA").string(), a, err));
  fs::create_directories(dir.path() / "game");
  fs::path reg = dir.path() / "portable.reg";
  seed(reg, kInstallKey, "C:\\GAMES\\VESKA");
  fs::path log = dir.path() / "log.txt";
  std::vector<std::string> args = {"--headless", "--registry", reg.string(), "--log", log.string(),
                                   (dir.path() / "game/GAME.EXE").string()};
  EXPECT_EQ(run_nuvra(args), 0);
  std::string text = slurp(log);
  EXPECT_EQ(text, "end: end-opcode\n");
  EXPECT_FALSE(fs::exists(dir.path() / "config/nuvra/registry.reg"));  // the portable file was used
}

TEST(RunnerStorage, DrivesTxtAndADirAnswerForTheDisc) {
  TempDir dir;
  XdgFolders xdg(dir.path());
  fs::path disc = dir.path() / "disc";
  fs::create_directories(disc);
  sdk::ZovArchive a;
  std::string err;
  ASSERT_TRUE(sdk::build_archive({sdk::ZovMember{"INIT.SO4", lz_encode_tool_block(ImageBuilder().end().bytes()), {}}}, a, err));
  ASSERT_TRUE(sdk::write_archive((disc / "VESKA").string(), a, err));
  fs::create_directories(dir.path() / "config/nuvra");
  {
    std::ofstream d(dir.path() / "config/nuvra/drives.txt");
    // The drive letter is in lower case, and a comment and a malformed line surround it. Neither
    // line may keep Q: from being mapped.
    d << "# the ripped disc\nq=" << disc.string() << "\nbad line\n";
  }
  fs::path reg = dir.path() / "config/nuvra/registry.reg";
  seed(reg, kCdromKey, "R:\\");
  fs::create_directories(dir.path() / "game");
  fs::path log = dir.path() / "log.txt";
  std::vector<std::string> args = {"--headless", "--answer", "dir:Q:\\", "--log", log.string(),
                                   (dir.path() / "game/GAME.EXE").string()};
  EXPECT_EQ(run_nuvra(args), 0);
  // The prompt names the drive stored in the registry, R:, while the answer given is Q:.
  EXPECT_EQ(slurp(log), "disc: R:\\\nend: end-opcode\n");
  sys::Registry r(reg.string());
  auto k = sys::parse_key_string(kCdromKey);
  sys::RegValue v;
  ASSERT_EQ(r.get_value(k->root, k->key_path, k->value_name, v), sys::RegStatus::kOk);
  EXPECT_EQ(text_of(v.data), std::string("Q:") + '\0');

  testing::internal::CaptureStderr();
  // A dir: answer with no folder is a usage error, with exit code 2. Stderr is captured only to
  // keep the test output quiet.
  EXPECT_EQ(run_nuvra(std::vector<std::string>{"--answer", "dir:", "GAME.EXE"}), 2);
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace nuvra
