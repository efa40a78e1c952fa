// Structured statements, jumps and marks, run as scripts on the headless
// host: branches, loops, switch fall-through, break, the self-patched end
// statements and the nesting errors.
#include "scenario/script_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace nuvra {
namespace {

using test::B;
using test::cat;
using test::k;
using test::N;
using test::play;
using test::Played;
using test::Script;
using test::V;
using test::var;
using test::W;
using test::X;

// Expression pieces: variable i compared with a constant, an assignment.
test::Bytes lt(int32_t i, int32_t c) { return X(cat({var(i), k(c), {0x92}})); }
test::Bytes eq(int32_t i, int32_t c) { return X(cat({var(i), k(c), {0x93}})); }
test::Bytes assign(int32_t i, int32_t c) { return X(cat({var(i), k(c), {0x9B}})); }

Script& set(Script& s, int32_t i, int32_t v) { return s.op("_set", {V(i), N(v)}); }

std::string box(const char* utf8) { return std::string(utf8) + " (INIT.SO4)"; }

TEST(If, TakesTheFirstBranchWhoseConditionHolds) {
  struct Case {
    int32_t c_if, c_elseif;
    int32_t branch;
  } cases[] = {{1, 0, 1}, {1, 1, 1}, {0, 1, 2}, {0, 0, 3}};
  for (const auto& c : cases) {
    Script s;
    set(s, 1, 0);
    s.op("_if", {N(c.c_if)});
    set(s, 1, 1);
    s.op("_if", {N(1)});  // nested in the first branch
    s.op("_endif");
    s.op("_elseif", {N(c.c_elseif)});
    set(s, 1, 2);
    s.op("_else");
    set(s, 1, 3);
    s.op("_endif");
    set(s, 2, 99);
    Played p = play(s);
    EXPECT_EQ(p.var(1), c.branch) << c.c_if << "/" << c.c_elseif;
    EXPECT_EQ(p.var(2), 99);
    EXPECT_TRUE(p.boxes().empty());
  }
}

TEST(If, SkipsNestedStatementsOfAFalseBranchWhole) {
  Script s;
  s.op("_if", {N(0)});
  s.op("_if", {N(1)});
  set(s, 1, 10);
  s.op("_elseif", {assign(8, 5)});  // nested: never evaluated
  s.op("_else");
  set(s, 1, 11);
  s.op("_endif");
  set(s, 1, 12);
  s.op("_elseif", {assign(6, 0)});  // evaluated by the scan: false
  set(s, 1, 13);
  s.op(0x22c, {assign(7, 1)});     // the other elseif opcode: true
  set(s, 1, 14);
  s.op("_elseif", {assign(9, 4)});  // reached by falling out: evaluated, not taken
  set(s, 1, 15);
  s.op("_endif");
  Played p = play(s);
  EXPECT_EQ(p.var(1), 14);
  EXPECT_EQ(p.var(6), 0);
  EXPECT_EQ(p.var(7), 1);
  EXPECT_EQ(p.var(8), 0);
  EXPECT_EQ(p.var(9), 4);
}

TEST(While, TestsOnEveryPassAndWritesItsPositionIntoTheEndwhile) {
  Script s;
  s.op("_while", {lt(1, 5)});
  s.label("while");
  s.op("_inc", {V(1)});
  s.op("_add", {V(2), X(var(1))});
  s.label("endwhile");
  test::endwhile(s);
  // A while that is false on entry: the body never runs.
  s.op(0x223, {N(0)});
  set(s, 3, 1);
  test::endwhile(s);
  // The patched field of the first endwhile: the while's own position.
  s.op_to("_get_table", "endwhile", {N(1)}, V(4));
  Played p = play(s);
  EXPECT_EQ(p.var(1), 5);
  EXPECT_EQ(p.var(2), 15);
  EXPECT_EQ(p.var(3), 0);
  EXPECT_EQ(p.var(4), 0);  // the while is the first instruction
}

TEST(Loops, BreakLeavesTheInnermostLoopOrSwitchOnly) {
  Script s;
  // for i = 1 to 3 { while 1 { v2++; if v2 == 2*i... break } }
  s.op("_for", {V(1), N(1), N(3), N(1)});
  s.op("_while", {N(1)});
  s.op("_inc", {V(2)});
  s.op("_if", {X(cat({var(2), var(1), k(2), {0x88, 0x8F}}))});  // v2 >= 2 * v1
  s.op("_break");
  s.op("_endif");
  test::endwhile(s);
  s.op("_switch", {X(var(1))});
  s.op("_case", {N(2)});
  s.op("_add", {V(3), N(100)});
  s.op("_break");  // leaves the switch, not the for
  s.op("_add", {V(3), N(1000)});
  test::endswitch(s);
  s.op("_inc", {V(3)});
  test::endfor(s);
  set(s, 4, 7);
  Played p = play(s);
  EXPECT_EQ(p.var(1), 3);
  EXPECT_EQ(p.var(2), 6);
  EXPECT_EQ(p.var(3), 103);
  EXPECT_EQ(p.var(4), 7);
}

TEST(DoLoop, RunsTheBodyFirstAndLoopsWhileTheConditionHolds) {
  Script s;
  s.op("_do");
  s.op("_inc", {V(1)});
  test::loop(s, N(0));  // runs once
  s.op("_do");
  s.op("_inc", {V(2)});
  s.op("_do");  // nested do: its loop does not end the outer one
  s.op("_inc", {V(3)});
  test::loop(s, lt(3, 0));
  s.op(0x227, {W(0), lt(2, 4)});  // the other loop opcode
  Played p = play(s);
  EXPECT_EQ(p.var(1), 1);
  EXPECT_EQ(p.var(2), 4);
  EXPECT_EQ(p.var(3), 4);
}

TEST(For, RunsWhileTheVariableIsWithinTheLimitAndKeepsItsLastValue) {
  struct Case {
    int32_t init, limit, step;
    int32_t passes, after, sum;
  } cases[] = {
      {1, 3, 1, 3, 3, 6},
      {5, 3, 1, 0, 5, 0},
      {3, 1, -1, 3, 1, 6},
      {0, 10, 4, 3, 8, 12},
      {-2, -2, 0, 1, -2, -2},  // step 0 within the limit loops until a break
  };
  for (const auto& c : cases) {
    Script s;
    s.op("_for", {V(1), N(c.init), N(c.limit), N(c.step)});
    s.op("_inc", {V(2)});
    s.op("_add", {V(3), X(var(1))});
    s.op("_if", {eq(2, 1)});
    s.op("_if", {N(c.step == 0)});
    s.op("_break");
    s.op("_endif");
    s.op("_endif");
    s.label("endfor");
    test::endfor(s);
    Played p = play(s);
    EXPECT_EQ(p.var(2), c.passes) << c.init << " " << c.limit << " " << c.step;
    EXPECT_EQ(p.var(1), c.after) << c.init << " " << c.limit << " " << c.step;
    EXPECT_EQ(p.var(3), c.sum) << c.init << " " << c.limit << " " << c.step;
  }
}

TEST(For, WritesBodyVariableLimitAndStepIntoTheEndfor) {
  Script s;
  s.op("_for", {V(9), N(1), N(2), N(1)});
  s.label("body");
  s.label("endfor");
  test::endfor(s);
  s.op_to("_get_table", "endfor", {N(1)}, V(1));
  s.op_to("_get_table", "endfor", {N(2)}, V(2));
  s.op_to("_get_table", "endfor", {N(3)}, V(3));
  s.op_to("_get_table", "endfor", {N(4)}, V(4));
  s.op_to("_get_label", "body", {}, V(5));
  Played p = play(s);
  EXPECT_EQ(p.var(1), p.var(5));
  EXPECT_EQ(p.var(2), 9);
  EXPECT_EQ(p.var(3), 2);
  EXPECT_EQ(p.var(4), 1);
  EXPECT_EQ(p.var(9), 2);
}

// case 1 {+1; break} case 2 {+10} case 3 {+100; break} [default {+5000}]
// case 4 {+1000}
Script switch_script(int32_t value, bool with_default) {
  Script s;
  s.op("_switch", {N(value)});
  s.op("_case", {N(1)});
  s.op("_add", {V(1), N(1)});
  s.op("_break");
  s.op("_case", {N(2)});
  s.op("_add", {V(1), N(10)});
  s.op("_case", {N(3)});
  s.op("_add", {V(1), N(100)});
  s.op("_break");
  if (with_default) {
    s.op("_default");
    s.op("_add", {V(1), N(5000)});
  }
  s.op("_case", {assign(2, 4)});  // its value assigns: shows whether it was compared
  s.op("_add", {V(1), N(1000)});
  test::endswitch(s);
  s.op("_add", {V(3), N(1)});
  return s;
}

TEST(Switch, MatchesACaseAndFallsThroughUntilABreak) {
  struct Case {
    int32_t value;
    bool with_default;
    int32_t total;
    int32_t compared_last;  // variable 2: the last case was evaluated
  } cases[] = {
      {1, false, 1, 0},     {2, false, 110, 0},  {3, false, 100, 0},
      {4, false, 1000, 4},  {9, false, 0, 4},    // no match: on at the endswitch
      {9, true, 6000, 0},   {4, true, 6000, 0},  // cases after a default are never compared
      {2, true, 110, 0},
  };
  for (const auto& c : cases) {
    Played p = play(switch_script(c.value, c.with_default));
    EXPECT_EQ(p.var(1), c.total) << c.value << " " << c.with_default;
    EXPECT_EQ(p.var(2), c.compared_last) << c.value << " " << c.with_default;
    EXPECT_EQ(p.var(3), 1) << c.value;
    EXPECT_TRUE(p.boxes().empty());
  }
}

TEST(Switch, NestedSwitchesKeepTheirOwnValues) {
  Script s;
  s.op("_switch", {N(1)});
  s.op("_case", {N(1)});
  s.op("_switch", {N(5)});
  s.op("_case", {N(1)});  // the inner switch's case: not a match for 5
  s.op("_add", {V(1), N(100)});
  s.op("_case", {N(5)});
  s.op("_add", {V(1), N(10)});
  test::endswitch(s);
  s.op("_add", {V(1), N(1)});
  s.op("_case", {N(2)});  // fall-through from case 1
  s.op("_add", {V(1), N(1000)});
  test::endswitch(s);
  Played p = play(s);
  EXPECT_EQ(p.var(1), 1011);
}

// A break leaves the switch's state as it was, so a jump back to a case
// still matches; the endswitch resets it, and a case reached after that is
// an error.
TEST(Switch, BreakKeepsTheStateAndEndswitchResetsIt) {
  Script s;
  s.op("_switch", {N(1)});
  s.op("_case", {N(1)});
  s.op("_inc", {V(1)});
  s.op("_break");
  s.label("case2");
  s.op("_case", {N(2)});
  s.op("_inc", {V(2)});
  test::endswitch(s);
  s.op("_inc", {V(3)});
  s.op_to("_goto_unless", "second", {eq(3, 1)});
  s.op_to("_goto", "case2");
  s.label("second");
  s.op_to("_goto", "case2");
  Played p = play(s);
  EXPECT_EQ(p.var(1), 1);
  EXPECT_EQ(p.var(2), 1);
  EXPECT_EQ(p.var(3), 2);
  ASSERT_EQ(p.boxes().size(), 1u);
  EXPECT_EQ(p.boxes()[0], box("switch を通過していないのに case があります"));
  EXPECT_EQ(p.game->rt->shell.end_reason, EndReason::kShutdown);
}

TEST(Nesting, UnmatchedStatementsReportAndShutDown) {
  struct Case {
    const char* name;
    std::function<void(Script&)> build;
    const char* text;
  } cases[] = {
      {"if", [](Script& s) { s.op("_if", {N(0)}); }, "if と endif の対応が異常です"},
      {"if over nested endif",
       [](Script& s) {
         s.op("_if", {N(0)});
         s.op("_if", {N(1)});
         s.op("_endif");
       },
       "if と endif の対応が異常です"},
      {"else",
       [](Script& s) {
         s.op("_if", {N(1)});
         s.op("_else");
       },
       "elseif と endif の対応が異常です"},
      {"elseif",
       [](Script& s) {
         s.op("_if", {N(1)});
         s.op("_elseif", {N(1)});
       },
       "elseif と endif の対応が異常です"},
      {"while true", [](Script& s) { s.op("_while", {N(1)}); }, "while と endwhile の対応が異常です"},
      {"while false", [](Script& s) { s.op("_while", {N(0)}); }, "while と endwhile の対応が異常です"},
      {"do", [](Script& s) { s.op("_do"); }, "do と loop の対応が異常です"},
      {"for run", [](Script& s) { s.op("_for", {V(1), N(1), N(2), N(1)}); }, "for と endfor の対応が異常です"},
      {"for skip", [](Script& s) { s.op("_for", {V(1), N(3), N(2), N(1)}); }, "for と endfor の対応が異常です"},
      {"switch", [](Script& s) { s.op("_switch", {N(1)}); }, "switch の nest が異常です"},
      {"case", [](Script& s) { s.op("_case", {N(1)}); }, "switch の nest が異常です"},
      {"break over a nested loop",
       [](Script& s) {
         s.op("_break");
         s.op("_do");
         test::loop(s, N(0));
       },
       "endswitch/endfor/endwhile と break の対応が異常です"},
      {"break outside", [](Script& s) { s.op("_break"); }, "endswitch/endfor/endwhile と break の対応が異常です"},
      {"damaged length",
       [](Script& s) {
         s.op("_if", {N(0)});
         s.raw({0x2d, 0x02, 0x00, 0x00});  // an endif whose length is 0
       },
       "if と endif の対応が異常です"},
  };
  for (const auto& c : cases) {
    Script s;
    c.build(s);
    Played p = play(s);
    ASSERT_EQ(p.boxes().size(), 1u) << c.name;
    EXPECT_EQ(p.boxes()[0], box(c.text)) << c.name;
    EXPECT_EQ(p.game->rt->shell.end_reason, EndReason::kShutdown) << c.name;
  }
}

TEST(Nesting, AScanStopsAtTheImagesEndWithoutItsFinalInstruction) {
  test::TestGame g;
  test::ImageBuilder b;
  b.op(0x228, N(0));  // an if whose scan runs off the image
  g.set_first_script(b);
  g.run();
  ASSERT_EQ(g.host->boxes().size(), 1u);
  EXPECT_EQ(g.host->boxes()[0], box("if と endif の対応が異常です"));
}

TEST(Jumps, GotoFormsTablesAndLabels) {
  Script s;
  s.op_to("_goto", "a");
  set(s, 1, 1);  // skipped
  s.label("a");
  s.op_to("_goto_if", "b", {N(0)});
  set(s, 2, 1);  // runs: condition 0
  s.label("b");
  s.op_to("_goto_unless", "c", {N(0)});
  set(s, 3, 1);  // skipped
  s.label("c");
  s.op_to("_get_label", "d", {}, V(10));
  s.op("_goto_pos", {X(var(10))});
  set(s, 4, 1);  // skipped
  s.label("d");
  // A table of three labels: number 1 is taken; 7 lies outside and goes on.
  s.op_labels("_goto_table", N(1), {"t0", "t1", "t2"});
  s.label("t0");
  set(s, 5, 1);
  s.label("t1");
  s.op_labels("_goto_table", N(7), {"t0", "t1", "t2"});
  set(s, 6, 1);  // runs
  s.op_labels("_goto_table", N(-1), {"t0", "t1", "t2"});
  set(s, 7, 1);  // runs
  s.label("t2");
  Played p = play(s);
  EXPECT_EQ(p.var(1), 0);
  EXPECT_EQ(p.var(2), 1);
  EXPECT_EQ(p.var(3), 0);
  EXPECT_EQ(p.var(4), 0);
  EXPECT_EQ(p.var(5), 0);
  EXPECT_EQ(p.var(6), 1);
  EXPECT_EQ(p.var(7), 1);
  EXPECT_TRUE(p.boxes().empty());
}

TEST(Marks, FindMarkEvaluatesMarksOnTheWayAndFindsTheFirstMatch) {
  Script s;
  s.op("_find_mark", {V(1), N(2)});
  s.op("_find_mark", {V(2), N(9)});
  s.op("_mark", {N(1)});
  s.label("first2");
  s.op("_mark", {X(cat({var(3), k(2), {0x9B}}))});  // assigns while it is evaluated
  s.op("_mark", {N(2)});
  s.op("_eval", {assign(4, 1), assign(5, 2), N(3)});
  s.op_to("_get_label", "first2", {}, V(6));
  Played p = play(s);
  EXPECT_EQ(p.var(1), p.var(6));
  EXPECT_EQ(p.var(2), -1);
  EXPECT_EQ(p.var(3), 2);
  EXPECT_EQ(p.var(4), 1);
  EXPECT_EQ(p.var(5), 2);
}

}  // namespace
}  // namespace nuvra
