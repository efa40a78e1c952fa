// Jumps, computed jumps and marks, and a scan over an image without its
// final instruction, built byte by byte and run on the headless host. The
// structured statements themselves are tested from sources in
// tests/scenario/.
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
test::Bytes assign(int32_t i, int32_t c) { return X(cat({var(i), k(c), {0x9B}})); }

Script& set(Script& s, int32_t i, int32_t v) { return s.op("_set", {V(i), N(v)}); }

std::string box(const char* utf8) { return std::string(utf8) + " (INIT.SO4)"; }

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
