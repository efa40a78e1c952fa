// Calls and returns, parameter calls, nested script files, libraries and
// continuing in another main script, run headless.
#include "core/sjis.h"
#include "scenario/calls_harness.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using namespace test;

// Appends marker m to the record at IntVars[100...], counted by v0.
Script& rec(Script& s, int32_t m) {
  // The marker is stored at index 100 + v0 before v0 grows, so v0 must start at 0 and a script
  // using this must keep v0 and the variables from 100 on for the record. Returning the script
  // lets calls be chained.
  return s.op(opc::kSetArray, {val(100), vr(0), val(m)}).op(opc::kInc, {vr(0)});
}

// Reads exactly as many markers as v0 counts, so a comparison with the expected list catches a
// missing, extra or misplaced step.
std::vector<int32_t> record(const Harness& h) {
  std::vector<int32_t> out;
  for (int i = 0; i < h.v(0); ++i) out.push_back(h.v(100 + i));
  return out;
}

TEST(Calls, GosubFormsReturnAfterTheirStatement) {
  Harness h;
  Script s;
  // A records 1, calls B for 2, then goes on with 3; the 9 that follows shows the return landed
  // just after this statement.
  s.op(opc::kGosub, {Lab{"A"}});
  rec(s, 9);
  s.op(opc::kGosubPos, {LabVal{"C"}});
  // The index counts from 0, so 2 picks D and adds a single 5; A would have added 1, 2, 3 again
  // and C another 4.
  s.op(opc::kGosubTable, {val(2), Lab{"A"}, Lab{"C"}, Lab{"D"}});
  // The opcode stores the position of its own instruction, not of the next one, which is why the
  // label stands directly before it.
  s.at("P").op(opc::kGetPos, {vr(50)});
  s.end();
  s.at("A");
  rec(s, 1).op(opc::kGosub, {Lab{"B"}});
  rec(s, 3).op(opc::kReturn);
  s.at("B");
  rec(s, 2).op(opc::kReturn);
  s.at("C");
  rec(s, 4).op(opc::kReturn);
  s.at("D");
  rec(s, 5).op(opc::kReturn);
  h.first(s);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(record(h), (std::vector<int32_t>{1, 2, 3, 9, 4, 5}));
  EXPECT_EQ(h.v(50), int32_t(s.pos("P")));
  EXPECT_TRUE(h.boxes().empty());
}

TEST(Calls, ParameterCallPassesItemsDownwardAndTakesResultsBack) {
  Harness h;
  Script s;
  s.op(opc::kSet, {vr(10), val(100)});  // the stack pointer
  s.op(opc::kSet, {vr(20), val(77)});   // x
  // Variable 10 serves as the stack pointer and drops by 3, from 100 to 97, for the length of the
  // call. The 5 lands in IntVars[100] and the 77 from x in IntVars[99], as F's copies show.
  s.call("F", 10, 3, {{0, val(5)}, {1, vr(20)}});
  s.op(opc::kSet, {vr(40), vr(10)});  // sp after the return
  s.end();
  s.at("F");
  s.op(opc::kSet, {vr(30), vr(100)});
  s.op(opc::kSet, {vr(31), vr(99)});
  s.op(opc::kSet, {vr(32), vr(10)});
  // 97 is where the lowered stack pointer points; the return copies this slot into x and puts the
  // pointer back to 100.
  s.op(opc::kSet, {vr(97), val(1234)});
  s.op(opc::kReturn);
  h.first(s);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(h.v(30), 5);
  EXPECT_EQ(h.v(31), 77);
  EXPECT_EQ(h.v(32), 97);
  EXPECT_EQ(h.v(40), 100);
  EXPECT_EQ(h.v(20), 1234);  // every variable item receives IntVars[97]
}

TEST(Calls, NestedScriptsRunAboveTheirCallerAndFreeTheirImages) {
  Harness h;
  Script init;
  rec(init, 1).op(opc::kGosubText, {str("SUB.SO4")});
  rec(init, 5).op(opc::kSet, {vr(60), val(0)});
  init.end();
  Script sub;
  // A label inside the nested script is a position in its own image.
  rec(sub, 2).op(opc::kGosub, {Lab{"S"}}).op(opc::kGosubText, {str("SUB2.SO4")}).op(opc::kReturnText);
  sub.at("S");
  rec(sub, 3).op(opc::kReturn);
  Script sub2;
  // The wait holds the innermost script in place, so the test can look at the levels while both
  // calls are still open.
  rec(sub2, 4).op(opc::kWait, {val(100)}).op(opc::kReturnText);
  h.first(init);
  h.script("SUB.SO4", sub);
  h.script("SUB2.SO4", sub2);
  ASSERT_TRUE(h.start());
  // Steps until the wait in SUB2.SO4 takes effect, or until the machine stops.
  while (wait_mode(h.rt().shell) == 0 && h.step()) {
  }
  EXPECT_EQ(h.rt().vm.level, 2);
  EXPECT_EQ(h.rt().vm.file_names[1], "SUB2.SO4");
  EXPECT_TRUE(h.rt().vm.levels[2].is_owned());
  // One entry for each open nested call. The gosub to S inside SUB.SO4 has already returned and
  // taken its entry off.
  EXPECT_EQ(h.rt().vm.soc.count, 2);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(record(h), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(Calls, GosubTextTableTakesItsNameFromTheImage) {
  Harness h;
  Script s;
  // The table's labels give the positions of file names inside the image.
  s.op(opc::kGosubTextTable, {val(1), Lab{"X", 4}, Lab{"DATA", 4}});
  rec(s, 2).end();
  // Data inside an opcode that the machine skips silently.
  s.at("DATA").op(0x1000, {str("T.SO4")});
  // Entry 0 of the table, which index 1 passes over. Choosing it would ask for a script that was
  // never added, and the run would fail.
  s.at("X").op(0x1000, {str("NOPE.SO4")});
  Script t;
  rec(t, 1).op(opc::kReturnText);
  h.first(s);
  h.script("T.SO4", t);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kEndOpcode);
  EXPECT_EQ(record(h), (std::vector<int32_t>{1, 2}));
}

TEST(Calls, LibrariesAreLoadedOnceAndLentToTheirLevels) {
  Harness h;
  Script init;
  init.op(opc::kLoadLib, {val(3), str("LIB.SO4")});
  init.op(opc::kIsLib, {vr(50), val(3)});
  init.op(opc::kIsLib, {vr(51), val(4)});
  init.op(opc::kGosubLib, {val(3)});
  // This second call ends the run, so neither the query into v52 nor marker 9 is reached.
  init.op(opc::kGosubLib, {val(3)});  // the library frees itself while it runs
  init.op(opc::kIsLib, {vr(52), val(3)});
  rec(init, 9).end();
  Script lib;
  lib.op(opc::kWait, {val(100)});
  // The library's slot is emptied while its code is running at level 1. Marker 3 after it shows
  // that the script still goes on to its return.
  rec(lib, 1).op(opc::kGosub, {Lab{"S"}}).op(opc::kFreeLib, {val(3)});
  rec(lib, 3).op(opc::kReturnText);
  lib.at("S");
  rec(lib, 2).op(opc::kReturn);
  h.first(init);
  h.script("LIB.SO4", lib);
  ASSERT_TRUE(h.start());
  while (wait_mode(h.rt().shell) == 0 && h.step()) {
  }
  ASSERT_EQ(h.rt().vm.level, 1);
  EXPECT_TRUE(h.rt().vm.levels[1].is_borrowed());
  // The level points at the very image the library slot owns, without a copy, so leaving the level
  // must not free it; that is what the borrowed state records.
  EXPECT_EQ(h.rt().vm.levels[1].image, h.rt().vm.libraries[3].get());
  h.run();
  EXPECT_EQ(h.end(), EndReason::kShutdown);  // the second call finds the library freed
  EXPECT_EQ(h.v(50), 1);
  EXPECT_EQ(h.v(51), 0);
  EXPECT_EQ(record(h), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_FALSE(h.boxes().empty());
  EXPECT_EQ(h.boxes().back(), "lib が登録されていません (INIT.SO4)");
}

TEST(Calls, JumpFileFromANestedScriptStartsOverAtLevelZero) {
  Harness h;
  Script init;
  // The two forms fare differently in the jump: a label is a position in INIT.SO4's image and
  // means nothing in another script, while a file name stays usable.
  init.op(opc::kMenuEvent, {Lab{"M"}}).op(opc::kTimerEventFile, {str("T.SO4")});
  // Leaves a pushed value and an open nested call on the stack, so the count of 0 checked later
  // proves that the jump drops both.
  init.op(opc::kPush, {val(7)}).op(opc::kGosubText, {str("SUB.SO4")}).end();
  init.at("M").op(opc::kEventReturn);
  Script sub;
  sub.op(opc::kJumpFile, {str("NEXT.SO4")});
  Script next;
  // The long wait keeps NEXT.SO4 from ending while the state is examined.
  rec(next, 1).op(opc::kWait, {val(100000)});
  h.first(init);
  h.script("SUB.SO4", sub);
  h.script("NEXT.SO4", next);
  h.script("T.SO4", Script().op(opc::kEventReturnText));
  ASSERT_TRUE(h.start());
  while (h.v(0) == 0 && h.step()) {
  }
  Vm& vm = h.rt().vm;
  EXPECT_EQ(vm.level, 0);
  EXPECT_EQ(vm.soc.count, 0);
  EXPECT_EQ(vm.file_names[0], "NEXT.SO4");
  EXPECT_EQ(vm.levels[1].image, nullptr);
  EXPECT_EQ(vm.events.menu.mode, kEventOff);   // label form: off
  EXPECT_EQ(vm.events.timer.mode, kEventFile);  // file form: stays
}

struct FailureCase {
  const char* name;
  Script script;
  const char* box;  // the last box, UTF-8
};

// The closing end opcode matters: if the tested opcode were not fatal, the script would finish
// with kEndOpcode and the check for kShutdown would fail.
Script one(uint16_t code, std::initializer_list<Piece> pieces) {
  Script s;
  s.op(code, pieces).end();
  return s;
}

TEST(Calls, NestingAndStackFailuresAreFatalWithTheirTexts) {
  // It calls itself without returning, so each round leaves one more entry until the stack is
  // full.
  Script recurse;
  recurse.at("L").op(opc::kGosub, {Lab{"L"}});
  // The name in parentheses is the current main script. For jump_file it is already the target, so
  // the name changes even when loading fails. An empty stack and a full one give the same text.
  const FailureCase cases[] = {
      {"return_text at level 0", one(opc::kReturnText, {}), "gosub text の stack が足りません (INIT.SO4)"},
      {"return with nothing pushed", one(opc::kReturn, {}), "SocStack が overflow しました (INIT.SO4)"},
      {"event_return with nothing pushed", one(opc::kEventReturn, {}), "SocStack が overflow しました (INIT.SO4)"},
      {"gosub beyond 8192 entries", recurse, "SocStack が overflow しました (INIT.SO4)"},
      {"gosub_text of a missing file", one(opc::kGosubText, {str("NOPE.SO4")}),
       "NOPE.SO4(so4 file) を _gosub_text しようとしましたが読み込めません (INIT.SO4)"},
      {"gosub_text_table of a missing file",
       Script().op(opc::kGosubTextTable, {val(0), Lab{"S", 4}}).end().at("S").op(0x1000, {str("NOPE.SO4")}),
       "so4 file が読み込めません (INIT.SO4)"},
      {"gosub_lib 1024", one(opc::kGosubLib, {val(1024)}), "lib 番号が異常です(1024) (INIT.SO4)"},
      {"is_lib -1", one(opc::kIsLib, {vr(1), val(-1)}), "lib 番号が異常です(-1) (INIT.SO4)"},
      {"free_lib 5000", one(opc::kFreeLib, {val(5000)}), "lib 番号が異常です(5000) (INIT.SO4)"},
      {"gosub_lib of an empty library", one(opc::kGosubLib, {val(0)}), "lib が登録されていません (INIT.SO4)"},
      {"load_lib of a missing file", one(opc::kLoadLib, {val(1), str("NOPE.SO4")}),
       "NOPE.SO4 がライブラリーとして読み込めません (INIT.SO4)"},
      {"jump_file to a missing file", one(opc::kJumpFile, {str("NOPE.SO4")}),
       "NOPE.SO4(so4 file) が読み込めません (NOPE.SO4)"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case ends in a shutdown, so each one needs a fresh game.
    Harness h;
    h.first(c.script);
    h.run();
    EXPECT_EQ(h.end(), EndReason::kShutdown);
    ASSERT_FALSE(h.boxes().empty());
    EXPECT_EQ(h.boxes().back(), c.box);
  }
}

TEST(Calls, NestedScriptsStopAtLevel255) {
  Harness h;
  Script init;
  init.op(opc::kGosubText, {str("R.SO4")}).end();
  Script r;
  // The script has no return, so each call opens another level. With one stack entry per call, the
  // level limit is met long before the 8192 entries run out.
  r.op(opc::kGosubText, {str("R.SO4")});
  h.first(init);
  h.script("R.SO4", r);
  h.run();
  EXPECT_EQ(h.end(), EndReason::kShutdown);
  ASSERT_FALSE(h.boxes().empty());
  EXPECT_EQ(h.boxes().back(), "R.SO4 を呼び出しましたが gosub text の stack が足りません (INIT.SO4)");
}

}  // namespace
}  // namespace nuvra
