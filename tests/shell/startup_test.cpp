// Start-up, the configuration strings, the single-instance lock, the warning
// box and shutdown, run on the headless host.
#include "core/sjis.h"
#include "settings/override_file.h"
#include "shell/config.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ImageBuilder;
using test::TestGame;

// Strings inside the runtime are Shift-JIS while this source is UTF-8, so expected values with
// Japanese text go through here before they are compared.
std::string S(const char* utf8) { return sjis::from_utf8(utf8); }

// The letters DSN count in either case and anywhere inside a word, but only after a - or / that
// opens it. A space ends the switch, so "-DS N" does not match.
TEST(CommandLine, OnlySwitchesHoldingDsnRefuseDirectSound) {
  struct Case {
    const char* line;
    bool refuse;
  } cases[] = {
      {"-DSN", true},        {"/dsn", true},        {"-xDsN", true},      {"foo -dSn bar", true},
      {"DSN", false},        {"x DSN", false},      {"-DS N", false},     {"", false},
      {"\x82\xa0 -DSN", false},  // the scan ends at the first non-ASCII byte
      {"-ab\tDSN", false},       // a control byte ends the scan
      {"--dsn", true},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_command_line(c.line), c.refuse) << c.line;
}

// Numbers are read leniently: leading blanks and a sign are accepted, reading stops at the first
// other character, and text without digits gives 0.
TEST(ConfigStrings, DecimalAndExpansion) {
  EXPECT_EQ(parse_decimal("  -12abc"), -12);
  EXPECT_EQ(parse_decimal("+7"), 7);
  EXPECT_EQ(parse_decimal("abc"), 0);
  EXPECT_EQ(parse_decimal(""), 0);

  std::string out;
  EXPECT_TRUE(expand_config_string("*.DAT", "GAME", out));
  EXPECT_EQ(out, "GAME.DAT");
  // 表 is 0x95 0x5C: its trail byte is a backslash, never a separator.
  EXPECT_TRUE(expand_config_string(S("表*"), "G", out));
  EXPECT_EQ(out, S("表") + "G");
  // Expansion stops at the line break, so "rest*" is dropped and only the first line's star
  // becomes X.
  EXPECT_TRUE(expand_config_string("a*b\nrest*", "X", out));
  EXPECT_EQ(out, "aXb");
  // Each star becomes two characters, so the result would be 400 long. A result that does not fit
  // is reported as a failure.
  EXPECT_FALSE(expand_config_string(std::string(200, '*'), "AB", out));
  EXPECT_EQ(clean_config_string("title\r\n"), "title");
}

TEST(ConfigStrings, PathsDerivedFromExePath) {
  Config c;
  derive_exe_paths(c, "Z:\\tmp\\x.y\\GAME.EXE");
  EXPECT_EQ(c.exe_base_name, "GAME");
  EXPECT_EQ(c.exe_dir, "Z:\\tmp\\x.y\\");
  // The override path is cut at the first dot of the whole path, here the one in the folder name
  // x.y, and not at the dot before EXE. The file is thus looked for beside that folder.
  EXPECT_EQ(c.override_path, "Z:\\tmp\\x.cfg");

  // The second byte of this character equals a backslash. A search by bytes would split the name
  // in the middle and leave the base name empty.
  derive_exe_paths(c, "Z:\\g\\" + S("表") + ".EXE");
  EXPECT_EQ(c.exe_base_name, S("表"));
  EXPECT_EQ(c.exe_dir, "Z:\\g\\");
}

// A string table for tests: entries in overrides replace the built-in ones, and the rest come from
// the built-in table. An override without a value stands for a missing entry, which differs from
// an empty string.
class Table final : public StringTable {
 public:
  std::optional<std::string> load(int id) const override {
    auto it = overrides.find(id);
    if (it != overrides.end()) {
      if (!it->second) return std::nullopt;
      return *it->second;
    }
    return builtin_string_table().load(id);
  }
  std::map<int, std::optional<std::string>> overrides;
};

TEST(Startup, BringsTheGameUpWithTheShippedConfiguration) {
  TestGame g;
  g.set_first_script(ImageBuilder().end());
  Runtime& rt = g.make();
  ASSERT_TRUE(start_runtime(rt));
  // The sizes of three areas added up: a fixed 2000 and the two configured ones. With both of
  // those at zero, as in the next test, 2000 remain.
  EXPECT_EQ(rt.vm.vars.size(), 2000u + 22000 + 30096);
  EXPECT_EQ(rt.vm.vars.get(1000), 256);
  EXPECT_EQ(rt.vm.vars.get(1002), 0xFFFFFF);
  EXPECT_EQ(rt.vm.vars.get(1004), 8);
  EXPECT_EQ(rt.vm.vars.get(1009), 252);
  EXPECT_EQ(rt.vm.vars.get(1015), 255);
  EXPECT_EQ(rt.vm.vars.get(1017), 255);
  EXPECT_EQ(rt.vm.vars.get(1020), 3);
  EXPECT_EQ(rt.vm.vars.get(1023), 0);
  EXPECT_EQ(rt.vm.string_map[1], 7064);
  EXPECT_EQ(rt.vm.file_names[0], "INIT.SO4");
  EXPECT_EQ(rt.config.entry(cfg::kArchiveData), "VESKA.DAT");
  EXPECT_EQ(rt.config.class_name, rt.config.entry(cfg::kTitle));

  // 800 x 600 with the fixed frame, caption and menu bar, centred in the
  // 1024 x 768 work area.
  const auto& spec = g.host->main_window_spec();
  // The frame, caption and menu bar add 6 to the width and 44 to the height. Centring then gives
  // (1024 - 806) / 2 = 109 and (768 - 644) / 2 = 62.
  EXPECT_EQ(spec.outer_width, 806);
  EXPECT_EQ(spec.outer_height, 644);
  EXPECT_EQ(spec.x, 109);
  EXPECT_EQ(spec.y, 62);
  EXPECT_TRUE(g.host->main_window_shown());
  message_loop(rt);
  EXPECT_EQ(rt.shell.end_reason, EndReason::kEndOpcode);
  // The first script holds nothing but the end opcode, so a single tick is enough to finish the
  // game and take the window down.
  EXPECT_EQ(g.host->ticks(), 1u);
  EXPECT_TRUE(g.host->boxes().empty());
  EXPECT_FALSE(g.host->main_window_exists());
}

TEST(Startup, NonNumericAreaSizesCountAsZero) {
  TestGame g;
  Table t;
  // Neither text holds a digit, so both configurable areas get size 0 and start-up still succeeds.
  t.overrides[4] = "many";
  t.overrides[5] = "-";
  g.runtime_options.strings = &t;
  g.set_first_script(ImageBuilder().end());
  Runtime& rt = g.make();
  ASSERT_TRUE(start_runtime(rt));
  EXPECT_EQ(rt.vm.vars.size(), 2000u);
}

TEST(Startup, AMissingStringTableEntryFailsInitPre) {
  TestGame g;
  Table t;
  t.overrides[18] = std::nullopt;
  g.runtime_options.strings = &t;
  g.set_first_script(ImageBuilder().end());
  g.run();
  // A failed start also exits with 0, so the cause has to be read from end_reason and the box.
  EXPECT_EQ(g.exit_code, 0);
  ASSERT_EQ(g.host->boxes().size(), 1u);
  EXPECT_EQ(g.host->boxes()[0], "初期化に失敗しました(InitPre)");
  // This early box has a fixed caption and no owner window. The InitNext box in the timer test has
  // the configured title and is owned by the main window.
  EXPECT_EQ(g.host->box_requests()[0].caption_sjis, "nuvra");
  EXPECT_FALSE(g.host->box_requests()[0].owned);
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kStartFailed);
  EXPECT_FALSE(g.host->main_window_shown());
}

TEST(Startup, ASecondInstanceEndsSilentlyWithoutAWindow) {
  TestGame g;
  g.set_first_script(ImageBuilder().end());
  // This stands in for the running game. It uses the same lock folder and the same lock name as
  // the game started below, and both must match for the two to collide.
  sys::System first({(g.dir.path() / "GAME.EXE").string(), (g.dir.path() / "run").string()});
  ASSERT_EQ(first.acquire_instance_lock(S("NUVRA_VESKA_MAIN")), sys::LockResult::kAcquired);
  g.run();
  EXPECT_EQ(g.exit_code, 0);
  EXPECT_TRUE(g.host->boxes().empty());
  EXPECT_EQ(g.host->main_window_spec().outer_width, 0);  // never created
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kStartFailed);

  // Once the first instance has gone, the game starts.
  first.release_instance_lock();
  TestGame again;
  again.set_first_script(ImageBuilder().end());
  again.run();
  EXPECT_EQ(again.rt->shell.end_reason, EndReason::kEndOpcode);
}

TEST(Startup, AnEmptyMutexNameAllowsAnyNumberOfInstances) {
  Table t;
  t.overrides[19] = "";
  TestGame a, b;
  for (TestGame* g : {&a, &b}) {
    g->runtime_options.strings = &t;
    g->set_first_script(ImageBuilder().end());
    g->make();
  }
  // Both runtimes share one lock folder.
  b.system = std::make_unique<sys::System>(
      sys::SystemOptions{(b.dir.path() / "GAME.EXE").string(), (a.dir.path() / "run").string()});
  // A runtime is built on a reference to its system, so replacing the system means building the
  // runtime again before it starts.
  b.rt = std::make_unique<Runtime>(*b.host, *b.system, b.runtime_options);
  ASSERT_TRUE(start_runtime(*a.rt));
  ASSERT_TRUE(start_runtime(*b.rt));
  // Both start because an empty name means no lock is taken at all, not because the second start
  // got past a lock held by the first.
  EXPECT_FALSE(a.system->holds_instance_lock());
}

TEST(Startup, TimerFailureOffersRetry) {
  {
    TestGame g;
    // Only the first attempt to start the timer fails, so "retry" leads to a normal game, while
    // "cancel" below turns the same failure into a failed start.
    g.host_options.fail_timer_starts = 1;
    g.host_options.answers = {"retry"};
    g.set_first_script(ImageBuilder().end());
    g.run();
    ASSERT_EQ(g.host->boxes().size(), 1u);
    EXPECT_EQ(g.host->boxes()[0], "タイマーが使用できません");
    EXPECT_EQ(g.rt->shell.end_reason, EndReason::kEndOpcode);
  }
  {
    TestGame g;
    g.host_options.fail_timer_starts = 1;
    g.host_options.answers = {"cancel"};
    g.set_first_script(ImageBuilder().end());
    g.run();
    ASSERT_EQ(g.host->boxes().size(), 2u);
    EXPECT_EQ(g.host->boxes()[1], "初期化に失敗しました(InitNext)");
    EXPECT_TRUE(g.host->box_requests()[1].owned);
    EXPECT_EQ(g.host->box_requests()[1].caption_sjis, g.rt->config.entry(cfg::kTitle));
    EXPECT_EQ(g.rt->shell.end_reason, EndReason::kStartFailed);
  }
}

TEST(Startup, AMissingFirstScriptFailsInitNext) {
  TestGame g;
  g.run();
  // The script loader reports the file it could not open, and start-up then adds its own message,
  // so the order of the two boxes matters.
  ASSERT_EQ(g.host->boxes().size(), 2u);
  EXPECT_EQ(g.host->boxes()[0], "INIT.SO4 が open できません (INIT.SO4)");
  EXPECT_EQ(g.host->boxes()[1], "初期化に失敗しました(InitNext)");
}

TEST(OverrideFile, ReplacesTheStringTableLineByLine) {
  TestGame g;
  // Lines in the file's order: 1-8, then 18, 9-17, 19. Line 19 is missing.
  std::string text =
      "*(TEST)\r\n640\n480\n100\n200\nSTART.SO4\n*.DAT\n*.LST\n*.TAG\n\n1632\n1204\nV\n1632\n1204\n\n"
      "T\nP\n";
  // The ninth line, *.TAG, belongs to string 18, so the lines after it are each one behind their
  // string's number. The empty lines must stay, because they hold the places of empty strings.
  g.dir.write_text("GAME.cfg", text);
  g.write_script("START.SO4", ImageBuilder().end().bytes());
  Runtime& rt = g.make();
  ASSERT_TRUE(start_runtime(rt));
  EXPECT_EQ(rt.config.entry(cfg::kTitle), "GAME(TEST)");
  EXPECT_EQ(rt.config.entry(cfg::kArchiveTag), "GAME.TAG");
  EXPECT_EQ(rt.config.entry(cfg::kArchiveList), "GAME.LST");
  EXPECT_EQ(rt.config.entry(cfg::kInstallDirKey), "");
  EXPECT_EQ(rt.config.entry(cfg::kMutexName), "");
  // The fourth and fifth lines set the area sizes: 2000 + 100 + 200.
  EXPECT_EQ(rt.vm.vars.size(), 2300u);
  EXPECT_EQ(rt.vm.file_names[0], "START.SO4");
  EXPECT_EQ(g.host->main_window_spec().title_sjis, "GAME(TEST)");
}

TEST(OverrideFile, ALongLineSpillsIntoTheNext) {
  std::string text = std::string(300, 'a') + "\nb\n";
  auto lines = read_text_lines(text);
  ASSERT_EQ(lines.size(), 3u);
  // A line is cut after 259 characters, and the remaining 300 - 259 = 41 form a line of their own
  // with the line break. In an override file such a spill moves the strings after it down by one.
  EXPECT_EQ(lines[0].size(), 259u);
  EXPECT_EQ(lines[1], std::string(41, 'a') + "\n");
  EXPECT_EQ(lines[2], "b\n");
}

}  // namespace
}  // namespace nuvra
