// Calls and returns, parameter calls, nested script files, libraries and
// continuing in another main script, written in the script language and
// run headless. Scenarios record values at v[100] onward, counted by v[0].
#include "scenario/calls_harness.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::Harness;

// Each routine appends its own number to the record, so the order of the numbers is the order in
// which the calls ran and returned.
TEST(CallsScenario, GosubFormsReturnAfterTheirStatement) {
  Harness h;
  h.first(R"(
      _gosub a
      _set_array 100, v[0], 9
      _inc v[0]
      _gosub_pos c
      _gosub_table 2, a, c, d
  p:  _get_pos v[50]
      _get_label v[51], p
      @0x001
  a:  _set_array 100, v[0], 1
      _inc v[0]
      _gosub b                      ; nested: returns in reverse order
      _set_array 100, v[0], 3
      _inc v[0]
      _return
  b:  _set_array 100, v[0], 2
      _inc v[0]
      _return
  c:  _set_array 100, v[0], 4
      _inc v[0]
      _return
  d:  _set_array 100, v[0], 5
      _inc v[0]
      _return
  )");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  // a writes 1, b inside it 2, a goes on with 3, and only then does the caller write 9. _gosub_pos
  // c adds 4; the table index 2 counts from zero, so it picks d, which adds 5.
  EXPECT_EQ(h.record(), (std::vector<int32_t>{1, 2, 3, 9, 4, 5}));
  EXPECT_EQ(h.v(50), h.v(51));
  EXPECT_TRUE(h.boxes().empty());
}

TEST(CallsScenario, ParameterCallPassesItemsDownwardAndTakesResultsBack) {
  Harness h;
  // The call's first word is the header of the _call_end inside it.
  h.first(R"(
      _set v[10], 100               ; the stack pointer
      _set v[20], 77                ; x
  c:  _call 0x0e9 + ((c_end - c - 4) << 16), f, v[10], 3, 0, 5, 1, v[20]
  c_end:
      _set v[40], v[10]
      @0x001
  f:  _set v[30], v[100]
      _set v[31], v[99]
      _set v[32], v[10]
      _set v[97], 1234
      _return
  )");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  // With the pointer at 100, the first item, 5, lands in v[100] and the 77 from v[20] in v[99]; f
  // itself sees the pointer lowered to 97.
  EXPECT_EQ(h.v(30), 5);
  EXPECT_EQ(h.v(31), 77);
  EXPECT_EQ(h.v(32), 97);
  // The pointer is back at its starting value once the call is over.
  EXPECT_EQ(h.v(40), 100);
  EXPECT_EQ(h.v(20), 1234);  // a variable item receives IntVars[97]
}

TEST(CallsScenario, NestedScriptsRunAboveTheirCallerAndFreeTheirImages) {
  Harness h;
  h.first(R"(
      _set_array 100, v[0], 1
      _inc v[0]
      _gosub_text "SUB.SO4"
      _set_array 100, v[0], 5
      _inc v[0]
      @0x001
  )");
  h.script("SUB.SO4", R"(
      _set_array 100, v[0], 2
      _inc v[0]
      _gosub s                      ; a label of this script's own image
      _gosub_text "SUB2.SO4"
      _return_text
  s:  _set_array 100, v[0], 3
      _inc v[0]
      _return
  )");
  h.script("SUB2.SO4", R"(
      _set_array 100, v[0], 4
      _inc v[0]
      _wait 100
      _return_text
  )");
  ASSERT_TRUE(h.start());
  // Runs up to the _wait in SUB2.SO4, the first one met, while both nested scripts are still open.
  while (wait_mode(h.rt().shell) == 0 && h.step()) {
  }
  const Vm& vm = h.rt().vm;
  // INIT.SO4 is level 0, SUB.SO4 level 1 and SUB2.SO4 level 2. The name table is indexed one lower
  // here: entry 1 names the script whose image is in levels[2].
  EXPECT_EQ(vm.level, 2);
  EXPECT_EQ(vm.file_names[1], "SUB2.SO4");
  EXPECT_TRUE(vm.levels[2].is_owned());
  // One entry for each _gosub_text still open; the _gosub s has already returned.
  EXPECT_EQ(vm.soc.count, 2);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.record(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(CallsScenario, GosubTextTableTakesItsNameFromTheImage) {
  Harness h;
  // Index 1 picks name, the second label. Picking nope would end the run with a box, since no such
  // script is written. The strings stand after @0x001 so that they are not run as code.
  h.first(R"(
      _gosub_text_table 1, nope, name
      _set_array 100, v[0], 2
      _inc v[0]
      @0x001
  name: .string "T.SO4"
  nope: .string "NOPE.SO4"
  )");
  h.script("T.SO4", R"(
      _set_array 100, v[0], 1
      _inc v[0]
      _return_text
  )");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.record(), (std::vector<int32_t>{1, 2}));
}

TEST(CallsScenario, LibrariesAreLoadedOnceAndLentToTheirLevels) {
  Harness h;
  h.first(R"(
      _load_lib 3, "LIB.SO4"
      _is_lib v[50], 3
      _is_lib v[51], 4
      _gosub_lib 3
      _gosub_lib 3                  ; the library freed itself while it ran
      @0x001
  )");
  // The wait comes first so that the test can inspect the level while the library is still
  // registered.
  h.script("LIB.SO4", R"(
      _wait 100
      _set_array 100, v[0], 1
      _inc v[0]
      _gosub s
      _free_lib 3
      _set_array 100, v[0], 3       ; its level keeps the image to the end
      _inc v[0]
      _return_text
  s:  _set_array 100, v[0], 2
      _inc v[0]
      _return
  )");
  ASSERT_TRUE(h.start());
  while (wait_mode(h.rt().shell) == 0 && h.step()) {
  }
  ASSERT_EQ(h.rt().vm.level, 1);
  EXPECT_TRUE(h.rt().vm.levels[1].is_borrowed());
  EXPECT_EQ(h.rt().vm.levels[1].image, h.rt().vm.libraries[3].get());
  h.run();
  // The second _gosub_lib 3 finds the slot empty and ends the run before @0x001, so the record
  // holds a single pass.
  EXPECT_EQ(h.end(), EndReason::kShutdown);
  EXPECT_EQ(h.v(50), 1);
  EXPECT_EQ(h.v(51), 0);
  EXPECT_EQ(h.record(), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_FALSE(h.boxes().empty());
  EXPECT_EQ(h.boxes().back(), "lib が登録されていません (INIT.SO4)");
}

TEST(CallsScenario, JumpFileFromANestedScriptStartsOverAtLevelZero) {
  Harness h;
  // _push 7 and the open _gosub_text put entries on the stack, so a count of zero later shows that
  // the jump cleared them.
  h.first(R"(
      _menu_event m
      _timer_event_file "T.SO4"
      _push 7
      _gosub_text "SUB.SO4"
      @0x001
  m:  _event_return
  )");
  h.script("SUB.SO4", R"(
      _jump_file "NEXT.SO4"
  )");
  h.script("NEXT.SO4", R"(
      _inc v[0]
      _wait 100000
      @0x001
  )");
  h.script("T.SO4", "_event_return_text\n");
  ASSERT_TRUE(h.start());
  while (h.v(0) == 0 && h.step()) {
  }
  const Vm& vm = h.rt().vm;
  EXPECT_EQ(vm.level, 0);
  EXPECT_EQ(vm.soc.count, 0);
  EXPECT_EQ(vm.file_names[0], "NEXT.SO4");
  EXPECT_EQ(vm.levels[1].image, nullptr);
  // A label is a position in the image that the jump replaces, while a file name can still be
  // loaded afterwards.
  EXPECT_EQ(vm.events.menu.mode, kEventOff);    // label form: off
  EXPECT_EQ(vm.events.timer.mode, kEventFile);  // file form: stays
}

TEST(CallsScenario, NestingAndStackFailuresAreFatalWithTheirTexts) {
  // Library numbers -1 and 1024 are out of range, but 0 is valid and fails only because nothing is
  // registered there. A failed _jump_file already reports the new script's name in brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"_return_text", "gosub text の stack が足りません (INIT.SO4)"},
      {"_return", "SocStack が overflow しました (INIT.SO4)"},
      {"_event_return", "SocStack が overflow しました (INIT.SO4)"},
      {"_event_return_text", "gosub text の stack が足りません (INIT.SO4)"},
      {"l: _gosub l", "SocStack が overflow しました (INIT.SO4)"},
      {"_gosub_text \"NOPE.SO4\"", "NOPE.SO4(so4 file) を _gosub_text しようとしましたが読み込めません (INIT.SO4)"},
      {"_gosub_text_table 0, n\n@0x001\nn: .string \"NOPE.SO4\"", "so4 file が読み込めません (INIT.SO4)"},
      {"_gosub_lib 1024", "lib 番号が異常です(1024) (INIT.SO4)"},
      {"_is_lib v[1], -1", "lib 番号が異常です(-1) (INIT.SO4)"},
      {"_free_lib 5000", "lib 番号が異常です(5000) (INIT.SO4)"},
      {"_load_lib -2, \"X.SO4\"", "lib 番号が異常です(-2) (INIT.SO4)"},
      {"_gosub_lib 0", "lib が登録されていません (INIT.SO4)"},
      {"_load_lib 1, \"NOPE.SO4\"", "NOPE.SO4 がライブラリーとして読み込めません (INIT.SO4)"},
      {"_jump_file \"NOPE.SO4\"", "NOPE.SO4(so4 file) が読み込めません (NOPE.SO4)"},
  };
  for (const auto& [source, box] : cases) {
    SCOPED_TRACE(source);
    Harness h;
    h.first(std::string(source) + "\n@0x001\n");
    h.run();
    EXPECT_EQ(h.end(), EndReason::kShutdown);
    // back() needs a non-empty list, so this check must stop the test rather than let it go on.
    ASSERT_FALSE(h.boxes().empty());
    EXPECT_EQ(h.boxes().back(), box);
  }
}

TEST(CallsScenario, NestedScriptsStopAtLevel255) {
  Harness h;
  h.first("_gosub_text \"R.SO4\"\n@0x001\n");
  h.script("R.SO4", "_inc v[0]\n_gosub_text \"R.SO4\"\n");
  h.run();
  EXPECT_EQ(h.end(), EndReason::kShutdown);
  // The copy at level n raises v[0] to n. The one at level 255 still counts itself, and its own
  // call is then refused.
  EXPECT_EQ(h.v(0), 255);
  ASSERT_FALSE(h.boxes().empty());
  EXPECT_EQ(h.boxes().back(), "R.SO4 を呼び出しましたが gosub text の stack が足りません (INIT.SO4)");
}

}  // namespace
}  // namespace nuvra
