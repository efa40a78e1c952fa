// The run's log in a window: trace lines reach the file `--log` names, as
// they do headless.
#include "sdl/sdl_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace nuvra {
namespace {

class SdlLog : public test::SdlHostTest {
 protected:
  SdlLog() { options.log_path = (dir.path() / "run.log").string(); }
  test::TempDir dir;
};

TEST_F(SdlLog, TraceLinesGoToTheRunsLog) {
  test::GameFolder game;
  ASSERT_TRUE(game.first_script(R"(
    _trace "夕暮れ"
    _trace "walk"
    _end
    @0x001
)"));
  test::GameRun run;
  ASSERT_TRUE(run.start(game, *sdl, "run"));
  ASSERT_TRUE(run.turn_until([&] { return run.ended(); }, 50));
  std::ifstream in(options.log_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "trace: 夕暮れ\ntrace: walk\n");
}

}  // namespace
}  // namespace nuvra
