// The runtime settings, the placement file and the override file.
#include "settings/override_file.h"
#include "settings/placement_file.h"
#include "settings/runtime_settings.h"
#include "storage/storage_fixture.h"

namespace nuvra {
namespace {

using namespace test;

TEST(RuntimeSettings, StartValuesAndBoundedAccess) {
  StorageGame g;
  g.script("game/INIT.SO4", ImageBuilder().end());
  ASSERT_TRUE(g.start());
  Settings& s = g.rt->settings;
  EXPECT_EQ(setting_value(s, setting::kWave32kOk), 1);
  EXPECT_EQ(setting_value(s, setting::kWave22kOk), 1);
  // The two wave settings read above start at 1. The settings from kWarnMessageOverflow to the end
  // of the table start at 0, and streaming n names the one that does not.
  for (int n = setting::kWarnMessageOverflow; n < kRuntimeSettings; ++n) EXPECT_EQ(setting_value(s, n), 0) << n;
  EXPECT_EQ(std::string(kRuntimeSettingNames[setting::kSoundMuteInactive]), "sound_mute_inactive");

  int32_t v = 0;
  set_setting(s, 7, 1);
  ASSERT_TRUE(get_setting(s, 7, v));
  EXPECT_EQ(v, 1);
  // Setting 7 reads back 1 after a 5, while setting 8 below keeps its 5, so the range a setting
  // accepts depends on its number.
  set_setting(s, 7, 5);
  EXPECT_EQ(setting_value(s, 7), 1);
  set_setting(s, 8, 5);
  EXPECT_EQ(setting_value(s, 8), 5);
  // The 1234 is a marker: a read outside the table must return false and leave the caller's
  // variable as it was.
  v = 1234;
  EXPECT_FALSE(get_setting(s, 10, v));
  EXPECT_FALSE(get_setting(s, -1, v));
  EXPECT_EQ(v, 1234);
  // The copy of the whole table shows that writes just past either end (10 and -1) are dropped
  // without landing in a neighbouring setting.
  auto before = s.values;
  set_setting(s, 10, 9);
  set_setting(s, -1, 9);
  EXPECT_EQ(s.values, before);
}

// A line counts only when an optional minus and digits fill it up to the line end. So "12a" is
// unset rather than 12, and a leading space or a lone minus spoils the line too.
TEST(PlacementFile, Lines) {
  struct Case {
    const char* line;
    int32_t want;
  } cases[] = {
      {"-20\n", -20}, {"12a\n", kPlacementUnset}, {"\n", kPlacementUnset}, {"", kPlacementUnset},
      {"-\n", kPlacementUnset}, {"42", 42}, {"7\r\n", 7}, {" 5\n", kPlacementUnset}, {"100000\n", 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_placement_line(c.line), c.want) << c.line;
}

TEST(PlacementFile, ReadAtStartUpAndWrittenBackOnlyWhenItExisted) {
  {
    StorageGame g;
    g.script("game/INIT.SO4", ImageBuilder().end());
    // Five lines for slots 0 to 4, with both kinds of line end. The bad third line and the empty
    // fourth still use up their slots, which is why 300 lands in slot 4.
    g.write("game/FILELOC.TXT", "1\r\n-20\n12a\n\n300\n");
    ASSERT_TRUE(g.start());
    Settings& s = g.rt->settings;
    EXPECT_TRUE(s.placement_read);
    EXPECT_EQ(get_placement(s, 0), 1);
    EXPECT_EQ(get_placement(s, 1), -20);
    EXPECT_EQ(get_placement(s, 2), kPlacementUnset);
    EXPECT_EQ(get_placement(s, 3), kPlacementUnset);
    EXPECT_EQ(get_placement(s, 4), 300);
    EXPECT_EQ(get_placement(s, 5), kPlacementUnset);  // missing lines
    EXPECT_EQ(get_placement(s, 24), kPlacementUnset);
    set_placement(s, 23, 7);
    set_placement(s, 24, 7);  // ignored
    message_loop(*g.rt);       // ends with the end opcode: shutdown writes the file
    std::ifstream in(g.game / "FILELOC.TXT", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want = "1\r\n-20\r\n";
    // The file is written whole, 24 lines with CR LF: slots 0 and 1 above, 21 lines here and slot
    // 23 below. Unset slots come out as 100000, so "12a" is not kept.
    for (int i = 2; i < 23; ++i) want += (i == 4 ? "300" : "100000") + std::string("\r\n");
    want += "7\r\n";
    EXPECT_EQ(text, want);
  }
  {
    StorageGame g;
    g.script("game/INIT.SO4", ImageBuilder().end());
    fs::create_directories(g.game / "FILELOC.TXT");  // a folder is no placement file
    ASSERT_TRUE(g.start());
    EXPECT_FALSE(g.rt->settings.placement_read);
    // This gives shutdown a placement to save, so the folder surviving shows that a set value
    // alone does not bring a file into being.
    set_placement(g.rt->settings, 0, 1);
    message_loop(*g.rt);
    EXPECT_TRUE(fs::is_directory(g.game / "FILELOC.TXT"));
  }
}

TEST(OverrideFile, SevenLinesLeaveTheOtherStringsEmpty) {
  StorageGame g;
  g.write("game/GAME.cfg", "T\n640\n480\n10\n20\nSTART.SO4\n*.DAT\n");
  Runtime& rt = g.make();
  // The old text in each entry makes it visible that reading the file empties the strings it has
  // no line for, instead of leaving their former values.
  rt.config.entries.fill("old");
  ASSERT_TRUE(read_override_file(rt, "G:\\GAME.cfg"));
  const Config& c = rt.config;
  EXPECT_EQ(c.entry(cfg::kFirstScript), "START.SO4\n");  // cleaned later by start-up
  EXPECT_EQ(c.entry(cfg::kArchiveData), "*.DAT\n");
  for (int id : {cfg::kArchiveList, cfg::kArchiveTag, cfg::kInstallDirKey, cfg::kCdromDirKey, cfg::kMutexName})
    EXPECT_EQ(c.entry(id), "") << id;
}

TEST(OverrideFile, AFolderOfThatNameIsNoOverride) {
  StorageGame g;
  fs::create_directories(g.game / "GAME.cfg");
  g.script("game/INIT.SO4", ImageBuilder().end());
  ASSERT_TRUE(g.start());
  // The archive name is still the string table's own, so start-up carried on as if there were no
  // override.
  EXPECT_EQ(g.rt->config.entry(cfg::kArchiveData), "VESKA.DAT");
}

}  // namespace
}  // namespace nuvra
