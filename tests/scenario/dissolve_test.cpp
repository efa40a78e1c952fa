// Dissolve fills and copies across scheduler ticks: how many ticks each
// kind takes, what every pass draws, the delay variable, clipping.
#include "graphics/dissolve.h"
#include "scenario/pixel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra {
namespace {

using test::get8;
using test::ImageBuilder;
using test::make_window;
using test::picture;
using test::PixelGame;
using test::vals;

using Rows = std::vector<std::string>;

// A script that dissolves into shown window 2 and then marks window 3, so
// that the tick on which the script went on can be seen.
ImageBuilder dissolve_script(uint16_t opcode, std::initializer_list<int32_t> operands) {
  ImageBuilder b;
  b.op(opcode, vals(operands)).op(0x0ca, vals({0, 1, 3, 0, 0, 1, 1}));
  return b;
}

struct Windows {
  GraphicWindow* src;
  GraphicWindow* dst;
  GraphicWindow* marker;
};
Windows make_windows(PixelGame& p, int w, int h) {
  Runtime& rt = *p.rt;
  return {&make_window(rt, 1, w, h, 8, 0, 1), &make_window(rt, 2, w, h, 8, 1), &make_window(rt, 3, 1, 1, 8)};
}

int count_ink(const GraphicWindow& w) {
  int n = 0;
  for (const std::string& r : picture(w))
    for (char c : r) n += c == '#';
  return n;
}

TEST(Dissolve, TicksTakenByEachKind) {
  struct Case {
    const char* name;
    uint16_t opcode;
    int32_t type, delay;
    int ticks;
  };
  const Case cases[] = {
      {"copy, type 1", 0x007, 1, 0, 10},   {"copy, type 1, delay 2", 0x007, 1, 2, 30},
      {"copy, pattern", 0x007, 2, 0, 10},  {"copy, pattern 17, delay 1", 0x007, 17, 1, 20},
      {"fill, type 1", 0x006, 1, 0, 8},    {"fill, pattern", 0x006, 9, 0, 9},
      {"fill, type 1, delay -5", 0x006, 1, -5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool copy = c.opcode == 0x007;
    PixelGame p(copy ? dissolve_script(0x007, {c.type, -1, 1, 0, 0, 16, 8, 2, 0, 0})
                     : dissolve_script(0x006, {c.type, 1, 2, 0, 0, 16, 8}));
    ASSERT_TRUE(p.started);
    Windows w = make_windows(p, 16, 8);
    p.rt->vm.vars.set(kDissolveDelayVariable, c.delay);
    p.tick();
    EXPECT_EQ(wait_mode(p.rt->shell), copy ? kWaitDissolveCopy : kWaitDissolveFill);
    EXPECT_EQ(count_ink(*w.dst), 0);
    EXPECT_EQ(p.ticks_until_running(), c.ticks);
    EXPECT_EQ(count_ink(*w.dst), 16 * 8);
    EXPECT_EQ(get8(*w.marker, 0, 0), 0);  // the script goes on with the next tick
    p.tick();
    EXPECT_EQ(get8(*w.marker, 0, 0), 1);
    EXPECT_TRUE(p.boxes().empty());
  }
}

// A type-1 copy: passes 0 and 9 draw nothing, passes 1 to 8 one phase each,
// an eighth of the rectangle; with a delay, only every third tick works.
TEST(Dissolve, TypeOneCopyPassByPass) {
  PixelGame p(dissolve_script(0x007, {1, -1, 1, 0, 0, 16, 8, 2, 0, 0}));
  ASSERT_TRUE(p.started);
  Windows w = make_windows(p, 16, 8);
  p.rt->vm.vars.set(kDissolveDelayVariable, 2);
  p.tick();
  std::vector<int> counts;
  for (int t = 0; t < 30; ++t) {
    p.tick();
    counts.push_back(count_ink(*w.dst));
  }
  std::vector<int> expect;
  for (int pass = 0; pass <= 9; ++pass)
    for (int k = 0; k < 3; ++k) expect.push_back(k < 2 ? (pass == 0 ? 0 : 16 * std::min(pass - 1, 8)) : 16 * std::min(pass, 8));
  EXPECT_EQ(counts, expect);
  EXPECT_EQ(wait_mode(p.rt->shell), 0);
}

// The phase of a column in a row n rows above the bottom edge plus one:
// (((n & 2) | ((n & 1) << 2)) + i) mod 8. Clipping leaves the phases of the
// whole rectangle: the part left of the window is simply not drawn.
TEST(Dissolve, TypeOnePhases) {
  struct Case {
    const char* name;
    int32_t x, w;
    Rows pass1, pass2;
  };
  const Case cases[] = {
      {"inside", 0, 8, {"#.......", "..#.....", "......#.", "....#..."}, {"##......", "..##....", "......##", "....##.."}},
      {"one column left of the window", -1, 9, {".......#", ".#......", ".....#..", "...#...."},
       {"#......#", ".##.....", ".....##.", "...##..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelGame p(dissolve_script(0x006, {1, 1, 2, c.x, 0, c.w, 4}));
    ASSERT_TRUE(p.started);
    Windows w = make_windows(p, 8, 4);
    p.tick();
    p.tick();
    EXPECT_EQ(picture(*w.dst), c.pass1);
    p.tick();
    EXPECT_EQ(picture(*w.dst), c.pass2);
  }
}

// Pattern copies draw cell p on pass p; pattern fills cell p - 1 on pass p.
TEST(Dissolve, PatternCells) {
  const Rows cell0 = {"...##...", "........", "........", "........", "........", "........", "........", "...##..."};
  const Rows cell1 = {"..####..", "...##...", "........", "........", "........", "........", "...##...", "..####.."};
  for (uint16_t opcode : {uint16_t(0x007), uint16_t(0x006)}) {
    SCOPED_TRACE(opcode == 0x007 ? "copy" : "fill");
    PixelGame p(opcode == 0x007 ? dissolve_script(0x007, {5, -1, 1, 0, 0, 8, 8, 2, 0, 0})
                                : dissolve_script(0x006, {5, 1, 2, 0, 0, 8, 8}));
    ASSERT_TRUE(p.started);
    Windows w = make_windows(p, 8, 8);
    p.tick();
    p.tick();
    EXPECT_EQ(picture(*w.dst), cell0);
    p.tick();
    EXPECT_EQ(picture(*w.dst), cell1);
  }
}

// A pattern set by the script is the one a later dissolve of that number uses.
TEST(Dissolve, ScriptPatternDrivesTheDissolve) {
  std::vector<int32_t> values(16, 0);
  values[0] = 0x000000FF;  // cell 0: row 0 all set
  ImageBuilder b;
  std::vector<uint8_t> ops;
  for (int32_t v : values) {
    auto e = vals({v});
    ops.insert(ops.end(), e.begin(), e.end());
  }
  b.op(0x06e, ops).op(0x007, vals({2, -1, 1, 0, 0, 8, 2, 2, 0, 0}));
  PixelGame p(b);
  ASSERT_TRUE(p.started);
  Windows w = make_windows(p, 8, 2);
  p.tick();
  p.tick();
  EXPECT_EQ(picture(*w.dst), (Rows{"########", "........"}));
  EXPECT_EQ(p.ticks_until_running(), 9);
  EXPECT_EQ(picture(*w.dst), (Rows{"########", "........"}));  // cells 1..7 are empty
}

// A dissolve whose window goes away while it runs draws nothing more and
// still ends on time; a step with nothing recorded ends the wait at once.
TEST(Dissolve, VanishedWindowsAndEmptyRecords) {
  PixelGame p(dissolve_script(0x007, {1, -1, 1, 0, 0, 16, 8, 2, 0, 0}));
  ASSERT_TRUE(p.started);
  Windows w = make_windows(p, 16, 8);
  p.tick();
  p.tick();
  p.tick();
  w.src->pixels.clear();
  EXPECT_EQ(p.ticks_until_running(), 8);

  Runtime& rt = *p.rt;
  push_wait(rt.shell, kWaitDissolveFill);
  gradual_copy_step(rt);
  EXPECT_EQ(wait_mode(rt.shell), 0);
}

// A new dissolve replaces the one recorded before it.
TEST(Dissolve, ANewDissolveReplacesTheRecord) {
  test::TestGame g;
  Runtime& rt = g.make();
  ASSERT_TRUE(allocate_intvars(rt.vm, 3000));
  make_window(rt, 1, 8, 8, 8, 0, 1);
  GraphicWindow& d = make_window(rt, 2, 8, 8, 8, 1);
  EXPECT_EQ(copy_rect(rt, 1, -1, false, 1, 0, 0, 8, 8, 2, 0, 0, true), 1);
  EXPECT_EQ(copy_rect(rt, 2, -1, false, 1, 0, 0, 4, 4, 2, 4, 4, true), 1);
  int ticks = 0;
  while (dissolve_copy_step(rt)) ++ticks;
  EXPECT_EQ(ticks + 1, 10);
  EXPECT_EQ(count_ink(d), 16);
  EXPECT_EQ(get8(d, 0, 0), 0);
  EXPECT_EQ(get8(d, 7, 7), 1);
}

}  // namespace
}  // namespace nuvra
