// The structured statements written in the script language and run on the
// headless host: branches, nesting, loops, switch fall-through, break, the
// fields the runtime patches into end statements, and the nesting errors.
#include "scenario/script_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra {
namespace {

using test::play_source;
using test::Played;

// Replaces every "{name}" in the source with its value.
std::string fill(std::string src, std::initializer_list<std::pair<const char*, int32_t>> values) {
  // The values are applied one key at a time. A placeholder that has no value here stays in the
  // text, which lets the switch test fill in "{default}" itself afterwards.
  for (const auto& [name, value] : values) {
    const std::string key = std::string("{") + name + "}";
    // The search starts again from the beginning after each replacement. It ends because the
    // inserted text is a decimal number and can never contain a key in braces.
    for (size_t at; (at = src.find(key)) != std::string::npos;) src.replace(at, key.size(), std::to_string(value));
  }
  return src;
}

// A runtime error box shows the message followed by the name of the script, and play_source stores
// its image as INIT.SO4.
std::string box(const char* utf8) { return std::string(utf8) + " (INIT.SO4)"; }

// The inner _if/_endif pair sits inside the first branch, so leaving that branch must not mistake
// the inner _endif for the outer one. v[2] shows that the script went on after the whole
// statement.
TEST(StructuredIf, TakesTheFirstBranchWhoseConditionHolds) {
  const char* src = R"(
    _if {a}
        _set v[1], 1
        _if 1
        _endif
    _elseif {b}
        _set v[1], 2
    _else
        _set v[1], 3
    _endif
    _set v[2], 99
    @0x001
  )";
  // In {1, 1, 1} both conditions hold and only the first branch may run. In {0, 0, 3} neither
  // holds, so _else sets 3.
  struct Case {
    int32_t a, b, branch;
  } cases[] = {{1, 0, 1}, {1, 1, 1}, {0, 1, 2}, {0, 0, 3}};
  for (const auto& c : cases) {
    Played p = play_source(fill(src, {{"a", c.a}, {"b", c.b}}));
    EXPECT_EQ(p.var(1), c.branch) << c.a << "/" << c.b;
    EXPECT_EQ(p.var(2), 99);
    EXPECT_TRUE(p.boxes().empty());
  }
}

TEST(StructuredIf, SkipsNestedStatementsWholeAndEvaluatesOnlyItsOwnElseifs) {
  // Conditions written as assignments leave a trace of having been evaluated. The outer _if is
  // false, so the search passes over the inner statement without touching v[8]. It then tries v[6]
  // = 0, which yields 0, and v[7] = 1, which yields 1, and enters that branch. The _elseif after
  // it still assigns 4 to v[9], but its body is not run.
  Played p = play_source(R"(
    _if 0
        _if 1
            _set v[1], 10
        _elseif v[8] = 5        ; nested in a skipped branch: never evaluated
        _else
            _set v[1], 11
        _endif
        _set v[1], 12
    _elseif v[6] = 0            ; evaluated by the search: false
        _set v[1], 13
    @0x22c v v[7] = 1           ; the other elseif opcode: true
        _set v[1], 14
    _elseif v[9] = 4            ; reached by falling out: evaluated, not taken
        _set v[1], 15
    _endif
    @0x001
  )");
  EXPECT_EQ(p.var(1), 14);
  EXPECT_EQ(p.var(6), 0);
  EXPECT_EQ(p.var(7), 1);
  EXPECT_EQ(p.var(8), 0);
  EXPECT_EQ(p.var(9), 4);
}

TEST(StructuredWhile, TestsOnEveryPassAndPatchesTheEndwhile) {
  // _get_table reads 4-byte entries counted from the label. Entry 0 at endw is the instruction's
  // opcode and length, so entry 1 is its operand. The first _while is the first instruction, so
  // its position is 0.
  Played p = play_source(R"(
    _while v[1] < 5
        _inc v[1]
        _add v[2], v[1]
    endw: _endwhile 0
    @0x223 v 0                  ; false on entry: the body never runs
        _set v[3], 1
    _endwhile 0
    _get_table v[4], endw, 1    ; the patched field: the while's position
    _while 1                    ; a break inside an if inside a while
        _inc v[5]
        _if v[5] == 3
            _break
        _endif
    _endwhile 0
    _set v[6], 1
    @0x001
  )");
  EXPECT_EQ(p.var(1), 5);
  // v[1] is added after each increment: 1 + 2 + 3 + 4 + 5 = 15.
  EXPECT_EQ(p.var(2), 15);
  EXPECT_EQ(p.var(3), 0);
  EXPECT_EQ(p.var(4), 0);
  EXPECT_EQ(p.var(5), 3);
  EXPECT_EQ(p.var(6), 1);
}

TEST(StructuredLoops, BreakLeavesTheInnermostLoopOrSwitchOnly) {
  // The inner while counts v[2] up to 2, 4 and 6 for v[1] = 1, 2 and 3. Each pass of the for adds
  // 1 to v[3], and the pass with v[1] = 2 adds 100 more, so the sum is 103. A break that left the
  // for would stop this count early, and one that did not leave the switch would add 1000.
  Played p = play_source(R"(
    _for v[1], 1, 3, 1
        _while 1
            _inc v[2]
            _if v[2] >= v[1] * 2
                _break
            _endif
        _endwhile 0
        _switch v[1]
        _case 2
            _add v[3], 100
            _break              ; leaves the switch, not the for
            _add v[3], 1000
        _endswitch 0, 0
        _inc v[3]
    _endfor 0, 0, 0, 0
    _set v[4], 7
    @0x001
  )");
  EXPECT_EQ(p.var(1), 3);
  EXPECT_EQ(p.var(2), 6);
  EXPECT_EQ(p.var(3), 103);
  EXPECT_EQ(p.var(4), 7);
}

TEST(StructuredDo, RunsTheBodyFirstAndNests) {
  // The conditions stand after a word of room in the loop statement. The inner condition is false
  // at once, so the inner body runs once in each of the four outer passes and v[3] ends equal to
  // v[2].
  Played p = play_source(R"(
    _do
        _inc v[1]
    _loop 0, 0                  ; runs once
    _do
        _inc v[2]
        _do                     ; a nested do's loop does not end the outer one
            _inc v[3]
        _loop 0, v[3] < 0
    @0x227 w 0, v v[2] < 4      ; the other loop opcode
    @0x001
  )");
  EXPECT_EQ(p.var(1), 1);
  EXPECT_EQ(p.var(2), 4);
  EXPECT_EQ(p.var(3), 4);
}

TEST(StructuredFor, RunsWithinTheLimitAndKeepsTheLastValue) {
  const char* src = R"(
    _for v[1], {init}, {limit}, {step}
        _inc v[2]
        _add v[3], v[1]
        _if v[2] == 1 && {step} == 0
            _break              ; step 0 loops until a break
        _endif
    endf: _endfor 0, 0, 0, 0
    _get_table v[4], endf, 2    ; the patched variable number
    @0x001
  )";
  // For {0, 10, 4} the body sees 0, 4 and 8. The next value, 12, would pass the limit, so v[1]
  // stays 8 and the sum is 12. For {5, 3, 1} the body never runs, but v[1] has already received 5.
  struct Case {
    int32_t init, limit, step;
    int32_t passes, after, sum;
  } cases[] = {
      {1, 3, 1, 3, 3, 6},   {5, 3, 1, 0, 5, 0},   {3, 1, -1, 3, 1, 6},
      {0, 10, 4, 3, 8, 12}, {-2, -2, 0, 1, -2, -2},
  };
  for (const auto& c : cases) {
    Played p = play_source(fill(src, {{"init", c.init}, {"limit", c.limit}, {"step", c.step}}));
    const std::string at = std::to_string(c.init) + " " + std::to_string(c.limit) + " " + std::to_string(c.step);
    EXPECT_EQ(p.var(2), c.passes) << at;
    EXPECT_EQ(p.var(1), c.after) << at;
    EXPECT_EQ(p.var(3), c.sum) << at;
    // Entry 2 at endf is the second operand of the _endfor. It holds 1, the number of v[1], once
    // the loop has been entered, and keeps the written 0 when there was no pass.
    EXPECT_EQ(p.var(4), c.passes ? 1 : 0) << at;
  }
}

TEST(StructuredSwitch, MatchesACaseAndFallsThroughUntilABreak) {
  const char* src = R"(
    _switch {value}
    _case 1
        _add v[1], 1
        _break
    _case 2
        _add v[1], 10
    _case 3
        _add v[1], 100
        _break
    {default}
    _case v[2] = 4              ; shows whether this case was compared
        _add v[1], 1000
    _endswitch 0, 0
    _inc v[3]
    @0x001
  )";
  // Value 2 adds 10, falls into case 3 and adds 100, which gives 110. With a default, value 4 also
  // gives 6000: the default stands before the matching case and wins, then falls through, so v[2]
  // = 4 is not evaluated.
  struct Case {
    int32_t value, with_default, total, compared_last;
  } cases[] = {
      {1, 0, 1, 0},    {2, 0, 110, 0}, {3, 0, 100, 0}, {4, 0, 1000, 4},
      {9, 0, 0, 4},     // no match: on at the endswitch
      {9, 1, 6000, 0},  // the default matches; the case after it is never compared
      {4, 1, 6000, 0},  {2, 1, 110, 0},
  };
  for (const auto& c : cases) {
    std::string s = fill(src, {{"value", c.value}});
    // The marker is 9 characters long. Without a default it becomes an empty line.
    s.replace(s.find("{default}"), 9, c.with_default ? "_default\n _add v[1], 5000" : "");
    Played p = play_source(s);
    EXPECT_EQ(p.var(1), c.total) << c.value << " " << c.with_default;
    EXPECT_EQ(p.var(2), c.compared_last) << c.value << " " << c.with_default;
    EXPECT_EQ(p.var(3), 1) << c.value;
    EXPECT_TRUE(p.boxes().empty());
  }
}

TEST(StructuredSwitch, NestedSwitchesKeepTheirOwnValues) {
  // The inner switch compares with 5, so its case 1 is passed over and its case 5 adds 10. Back in
  // the outer body 1 is added, and falling through into case 2 adds 1000, for 1011.
  Played p = play_source(R"(
    _switch 1
    _case 1
        _switch 5
        _case 1                 ; the inner switch's case
            _add v[1], 100
        _case 5
            _add v[1], 10
        _endswitch 0, 0
        _add v[1], 1
    _case 2                     ; fall-through from case 1
        _add v[1], 1000
    _endswitch 0, 0
    @0x001
  )");
  EXPECT_EQ(p.var(1), 1011);
}

// A break leaves the switch's state as it was, so a jump back to a case
// still matches; the endswitch resets it, and a case reached after that is
// an error.
TEST(StructuredSwitch, BreakKeepsTheStateAndEndswitchResetsIt) {
  // The first jump to case2 comes while v[3] is 1, after the break, and runs the body. The
  // _endswitch then resets the state and v[3] becomes 2, so _goto_unless takes the jump to second.
  // The second jump to case2 finds no active switch and ends the script with the error.
  Played p = play_source(R"(
    _switch 1
    _case 1
        _inc v[1]
        _break
    case2:
    _case 2
        _inc v[2]
    _endswitch 0, 0
    _inc v[3]
    _goto_unless second, v[3] == 1
    _goto case2
    second:
    _goto case2
    @0x001
  )");
  EXPECT_EQ(p.var(1), 1);
  EXPECT_EQ(p.var(2), 1);
  EXPECT_EQ(p.var(3), 2);
  ASSERT_EQ(p.boxes().size(), 1u);
  EXPECT_EQ(p.boxes()[0], box("switch を通過していないのに case があります"));
  EXPECT_EQ(p.game->rt->shell.end_reason, EndReason::kShutdown);
}

TEST(StructuredNesting, UnmatchedStatementsReportAndShutDown) {
  // A loop or switch that is entered still needs its end statement: "_while 1" fails although its
  // condition holds. A lone _case reports the nesting, and only with an _endswitch behind it does
  // it report the switch that was not passed. A _loop is no target for _break.
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"_if 0", "if と endif の対応が異常です"},
      {"_if 0\n _if 1\n _endif", "if と endif の対応が異常です"},
      {"_if 0\n @0x22d len=0", "if と endif の対応が異常です"},  // a length of 0 ends the search
      {"_if 1\n _else", "elseif と endif の対応が異常です"},
      {"_if 1\n _elseif 1", "elseif と endif の対応が異常です"},
      {"_while 1", "while と endwhile の対応が異常です"},
      {"_while 0\n _while 1\n _endwhile 0", "while と endwhile の対応が異常です"},
      {"_do\n _do\n _loop 0, 0", "do と loop の対応が異常です"},
      {"_for v[1], 1, 2, 1", "for と endfor の対応が異常です"},
      {"_for v[1], 3, 2, 1", "for と endfor の対応が異常です"},
      {"_switch 1", "switch の nest が異常です"},
      {"_switch 1\n _case 1\n _switch 2\n _endswitch 0, 0", "switch の nest が異常です"},
      {"_case 1", "switch の nest が異常です"},
      {"_goto c\n _switch 1\n c: _case 1\n _endswitch 0, 0", "switch を通過していないのに case があります"},
      {"_break", "endswitch/endfor/endwhile と break の対応が異常です"},
      {"_break\n _do\n _loop 0, 0", "endswitch/endfor/endwhile と break の対応が異常です"},
  };
  for (const auto& c : cases) {
    // The added assignment would set v[50] if the script went on past the error.
    Played p = play_source(std::string(c.source) + "\n _set v[50], 1\n @0x001\n");
    ASSERT_EQ(p.boxes().size(), 1u) << c.source;
    EXPECT_EQ(p.boxes()[0], box(c.text)) << c.source;
    EXPECT_EQ(p.game->rt->shell.end_reason, EndReason::kShutdown) << c.source;
    EXPECT_EQ(p.var(50), 0) << c.source;
  }
}

}  // namespace
}  // namespace nuvra
