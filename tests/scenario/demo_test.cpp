// The demo game, played to its end headless through scripted key presses,
// both ways through its choice: the sea first, or straight back to town.
// Both ways end on the same last screen.
#include "app/runner.h"
#include "host/png_writer.h"
#include "scenario/golden.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nuvra {
namespace {

struct Route {
  const char* name;
  bool pointer_on_second_item;  // the pointer rests on "back to town"
  int32_t choice;               // v[200] as the choice left it
  int last_screen_tick;         // the last message, before the final fade
};

std::string demo_exe() { return std::string(NUVRA_BIN_DIR) + "/games/demo/DEMO.EXE"; }

TEST(Demo, PlaysToItsEndBothWaysThroughTheChoice) {
  const Route routes[] = {{"by the sea", false, 1, 398}, {"back to town", true, 2, 288}};
  for (const Route& r : routes) {
    test::TempDir dir;
    auto path = [&](const char* name) { return (dir.path() / name).string(); };
    // The demo's own autoplay input (Return every 1.5 s: it starts the
    // game, ends every click wait and takes the current item of the
    // choice), with the pointer first put on the second item for the other
    // way.
    std::ifstream autoplay(std::string(NUVRA_SOURCE_DIR) + "/games/demo/autoplay.txt");
    std::stringstream input;
    if (r.pointer_on_second_item) input << "10 move 100 515\n";
    input << autoplay.rdbuf();
    dir.write_text("input.txt", input.str());
    test::ScopedPlayerFolders folders(dir.path());
    ASSERT_EQ(run_nuvra(std::vector<std::string>{"--headless", "--input", path("input.txt"), "--max-ticks", "3000",
                                                 "--log", path("log.txt"), "--dump-vars", path("vars.bin"),
                                                 "--screenshot",
                                                 std::to_string(r.last_screen_tick) + ":" + path("last.png"),
                                                 demo_exe()}),
              0)
        << r.name;
    std::ifstream log(path("log.txt"));
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_EQ(ss.str(), "end: end-opcode\n") << r.name;  // no box, and the game ended itself
    std::ifstream vars(path("vars.bin"), std::ios::binary);
    vars.seekg(200 * 4);
    int32_t choice = 0;
    vars.read(reinterpret_cast<char*>(&choice), 4);
    EXPECT_EQ(choice, r.choice) << r.name;
    host::PngImage shot;
    ASSERT_TRUE(host::read_png(path("last.png"), shot)) << r.name;
    EXPECT_TRUE(test::matches_golden(shot, "demo_last_screen.png")) << r.name;
  }
}

}  // namespace
}  // namespace nuvra
