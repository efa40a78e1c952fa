// The `nuvra` command line: options, the log, the variable dump, exit codes.
#include "app/runner.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nuvra {
namespace {

using test::ImageBuilder;
using test::TempDir;

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Runner : public ::testing::Test {
 protected:
  void write_first_script(const ImageBuilder& b) {
    dir.write("INIT.SO4", lz_encode_tool_block(b.bytes()));
  }
  int run(std::vector<std::string> args) { return run_nuvra(args); }
  std::string exe() const { return (dir.path() / "GAME.EXE").string(); }
  std::string path(const char* name) const { return (dir.path() / name).string(); }

  TempDir dir;
  // Each test has its own lock, registry and data folders, so tests run in
  // parallel and never touch the tester's own.
  test::ScopedPlayerFolders folders{dir.path()};
};

TEST_F(Runner, UnusableArgumentsExitWithTwo) {
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"--headless"}), 2);
  EXPECT_EQ(run({"--max-ticks", "x", exe()}), 2);
  EXPECT_EQ(run({"--answer", "maybe", exe()}), 2);
  EXPECT_EQ(run({"--bogus", exe()}), 2);
  EXPECT_EQ(run({"--log"}), 2);
}

TEST_F(Runner, LogsBoxesAndHowTheRunEnded) {
  write_first_script(ImageBuilder().op(0x026).end());
  ASSERT_EQ(run({"--headless", "--log", path("log.txt"), "--dump-vars", path("vars.bin"), exe()}), 0);
  EXPECT_EQ(read_text(path("log.txt")), "box: 未定義命令です(0) (INIT.SO4)\nend: end-opcode\n");
  std::string vars = read_text(path("vars.bin"));
  ASSERT_EQ(vars.size(), (2000u + 22000 + 30096) * 4);
  // System variable 1000 (the palette level, 256) as little-endian bytes.
  EXPECT_EQ(vars.substr(4000, 4), std::string("\x00\x01\x00\x00", 4));
}

TEST_F(Runner, TheTickLimitEndsARunAndStillDumps) {
  ImageBuilder b;
  // Without a wait opcode, an instruction ending the slice stands in for a
  // long game: a message box answered by the second answer never comes.
  write_first_script(b.op(0x1000).op(0x0e7, {0xFE}).op(0x0e7, {0xFE}).op(0x0e7, {0xFE}).end());
  ASSERT_EQ(run({"--headless", "--max-ticks", "0", "--log", path("log.txt"), "--dump-vars",
                 path("vars.bin"), exe()}),
            0);
  EXPECT_EQ(read_text(path("log.txt")), "end: max-ticks\n");
  EXPECT_EQ(read_text(path("vars.bin")).size(), (2000u + 22000 + 30096) * 4);
}

TEST_F(Runner, AFailedStartIsLogged) {
  ASSERT_EQ(run({"--headless", "--log", path("log.txt"), exe()}), 0);
  EXPECT_EQ(read_text(path("log.txt")),
            "box: INIT.SO4 が open できません (INIT.SO4)\n"
            "box: 初期化に失敗しました(InitNext)\n"
            "end: start-failed\n");
}

TEST_F(Runner, AnEmptyOverrideFileFailsStartUpCleanly) {
  // Every entry empty: the first script's name is empty, which names the
  // game's folder itself, not a file.
  dir.write_text("GAME.cfg", "");
  ASSERT_EQ(run({"--headless", "--log", path("log.txt"), exe()}), 0);
  EXPECT_EQ(read_text(path("log.txt")),
            "box:  が open できません ()\n"
            "box: 初期化に失敗しました(InitNext)\n"
            "end: start-failed\n");
}

}  // namespace
}  // namespace nuvra
