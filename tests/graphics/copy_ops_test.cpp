// The copy and blend opcodes as scripts use them: fills and copies, the
// dissolve patterns, the 0x0d1 family, and lines with their clipping.
#include "graphics/copy_ops.h"
#include "graphics/lines.h"
#include "scenario/pixel_fixture.h"
#include "vm/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra {
namespace {

using test::cat;
using test::get24;
using test::get8;
using test::ImageBuilder;
using test::make_window;
using test::PixelGame;
using test::set24;
using test::set8;
using test::vals;
using test::variable;
using test::word;

TEST(CopyOps, EveryOpcodeAndMemberHasItsHandler) {
  for (uint16_t code : {0x006, 0x007, 0x06e, 0x0a2, 0x0a6, 0x0b2, 0x0b3, 0x0ca, 0x0cb, 0x0cc, 0x0cd, 0x0d1, 0x500,
                        0x501, 0x502, 0x503, 0x504, 0x505, 0x506, 0x507, 0x508, 0x509, 0x50a, 0x50b}) {
    const OpcodeInfo* op = find_opcode(code);
    // ASSERT leaves the test here, because the next line reads through op; EXPECT would go on with
    // a null pointer.
    ASSERT_NE(op, nullptr);
    EXPECT_NE(op->handler, nullptr) << op->name;
  }
  for (uint32_t sub = 0; sub < kBlitOperations; ++sub) {
    const SubOpcodeInfo* s = find_sub_opcode(0x0d1, sub);
    ASSERT_NE(s, nullptr) << sub;
    EXPECT_NE(s->handler, nullptr) << s->name;
  }
}

// Fills and copies from scripts, with a dissolve type where none can run:
// the picture changes at once and the script goes straight on.
TEST(CopyOps, FillsAndCopiesWithoutDissolves) {
  ImageBuilder b;
  b.op(0x006, vals({0, 0x105, 1, 1, 1, 3, 2}))                  // _cls: index 5
      .op(0x0a2, vals({0, 0x00112233, 2, 0, 0, 2, 1}))          // _cls_rgb
      .op(0x0cc, vals({0, 0x00445566, 2, 2, 0, 1, 1}))          // _cls_rgb_noupdate
      .op(0x007, vals({1, 5, 1, 0, 0, 6, 4, 3, 0, 0}))          // _copy, dissolve 1, off-screen: at once
      .op(0x0cb, vals({3, -1, 1, 0, 0, 6, 4, 4, 0, 0}))         // _copy_noupdate, dissolve 3, shown: at once
      .op(0x0a6, vals({0, 0x00112233, 2, 0, 0, 3, 1, 5, 0, 0})) // _copy_rgb: key as a colour
      .op(0x0ca, vals({0, 9, 6, 0, 0, 1, 1}));                  // _cls_noupdate
  PixelGame p(b);
  ASSERT_TRUE(p.started);
  Runtime& rt = *p.rt;
  // The windows must exist before tick(), which runs the script. Windows 3, 4 and 5 start with a
  // fill of 7 or 0x99, so a pixel skipped as transparent can be told from one copied as 0.
  GraphicWindow& w1 = make_window(rt, 1, 6, 4, 8);
  GraphicWindow& w2 = make_window(rt, 2, 3, 1, 24);
  GraphicWindow& w3 = make_window(rt, 3, 6, 4, 8, 0, 7);
  GraphicWindow& w4 = make_window(rt, 4, 6, 4, 8, 1, 7);
  GraphicWindow& w5 = make_window(rt, 5, 3, 1, 24, 0, 0x99);
  GraphicWindow& w6 = make_window(rt, 6, 1, 1, 8);
  p.tick();
  EXPECT_EQ(wait_mode(rt.shell), 0);
  // 0x105 is cut to its low byte, index 5, in an 8-bit window. The rectangle starts at (1,1) and
  // is 3 by 2, so (3,2) is its last pixel and (0,0) stays clear.
  EXPECT_EQ(get8(w1, 1, 1), 5);
  EXPECT_EQ(get8(w1, 3, 2), 5);
  EXPECT_EQ(get8(w1, 0, 0), 0);
  EXPECT_EQ(get24(w2, 1, 0), 0x112233u);
  EXPECT_EQ(get24(w2, 2, 0), 0x445566u);
  EXPECT_EQ(get8(w3, 1, 1), 7);  // index 5 is transparent
  EXPECT_EQ(get8(w3, 0, 0), 0);
  EXPECT_EQ(get8(w4, 1, 1), 5);
  // The key 0x112233 matches pixels 0 and 1 of window 2, so window 5 keeps its fill there; pixel 2
  // differs and is copied.
  EXPECT_EQ(get24(w5, 0, 0), 0x999999u);
  EXPECT_EQ(get24(w5, 2, 0), 0x445566u);
  EXPECT_EQ(get8(w6, 0, 0), 9);
  EXPECT_FALSE(rt.gfx.pix.dissolve_copy.running);
  EXPECT_TRUE(p.boxes().empty());
}

TEST(CopyOps, DissolvePatternsFromScriptsAndWindows) {
  std::vector<int32_t> values(16);
  // Word j holds the bytes 16j+1 to 16j+4, least significant first, so each of the 64 pattern
  // bytes is different and shows where it was stored. For j = 15 the sum is 0xF4F3F2F1, beyond
  // int32_t, hence the unsigned arithmetic before the cast.
  for (int j = 0; j < 16; ++j) values[size_t(j)] = int32_t(0x04030201u + uint32_t(j) * 0x10101010u);
  std::vector<uint8_t> ops;
  for (int32_t v : values) {
    auto e = vals({v});
    ops.insert(ops.end(), e.begin(), e.end());
  }
  ImageBuilder b;
  b.op(0x06e, ops)                       // _set_copy_pat
      .op(0x0b2, vals({1, 7, 5, 0, 0}))  // GetCopyPat: pattern 5 from window 1, key 7
      .op(0x0b3, vals({2, 40, 5, 0, 0})); // SetCopyPat: pattern 5 into window 2 with colour 40
  PixelGame p(b);
  ASSERT_TRUE(p.started);
  Runtime& rt = *p.rt;
  GraphicWindow& src = make_window(rt, 1, 64, 8, 8, 0, 7);
  for (int y = 0; y < 8; ++y)
    for (int x = 32; x < 64; ++x) set8(src, x, y, uint8_t((x + y) % 3 == 0 ? 7 : 1));
  GraphicWindow& dst = make_window(rt, 2, 64, 8, 8);
  p.tick();

  // Storage begins with pattern 2: copy_patterns[0] is pattern 2 and pattern 5 is at index 3. Two
  // words fill the eight bytes of a cell, so word 1 begins at [0][4] and word 15 ends at [7][7].
  const CopyPattern& two = rt.gfx.pix.copy_patterns[0];
  EXPECT_EQ(two[0][0], 0x01);
  EXPECT_EQ(two[0][3], 0x04);
  EXPECT_EQ(two[0][4], 0x11);
  EXPECT_EQ(two[7][7], 0xF4);
  EXPECT_EQ(rt.gfx.pix.copy_patterns[1], kBuiltinCopyPattern);

  // The left half equals the key: cells 0 to 3 have no bit set.
  const CopyPattern& five = rt.gfx.pix.copy_patterns[3];
  for (int j = 0; j < 4; ++j) EXPECT_EQ(five[size_t(j)], (std::array<uint8_t, 8>{})) << "cell " << j;
  // Cell j covers columns 8j to 8j+7, one byte a row with the leftmost pixel in bit 0x80, and a
  // bit is set where the pixel is not the key. Row 0 of cell 4 has the key in columns 33, 36 and
  // 39, which gives 0xB6.
  for (int j = 4; j < 8; ++j) {
    for (int r = 0; r < 8; ++r) {
      uint8_t bits = 0;
      for (int i = 0; i < 8; ++i)
        if ((8 * j + i + r) % 3 != 0) bits |= uint8_t(0x80 >> i);
      EXPECT_EQ(five[size_t(j)][size_t(r)], bits) << j << "," << r;
    }
  }
  // Drawn back on a cleared window: index 41 where a bit is set, 40 elsewhere.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) EXPECT_EQ(get8(dst, x, y), get8(src, x, y) == 7 ? 40 : 41) << x << "," << y;
  EXPECT_TRUE(p.boxes().empty());
}

TEST(CopyOps, PatternOpcodesFailOnMissingWindowsAndNumbers) {
  struct Case {
    uint16_t opcode;
    std::vector<int32_t> operands;
    const char* message;
  };
  // The first operand is the window and the third the pattern number. Patterns 18 and 1 fail
  // although window 1 exists; windows 9 and 300 fail because the loop below makes only window 1.
  const Case cases[] = {
      {0x0b2, {1, 0, 18, 0, 0}, "GetCopyPat に失敗しました"},
      {0x0b2, {9, 0, 2, 0, 0}, "GetCopyPat に失敗しました"},
      {0x0b3, {1, 0, 1, 0, 0}, "SetCopyPat に失敗しました"},
      {0x0b3, {300, 0, 17, 0, 0}, "SetCopyPat に失敗しました"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> ops;
    for (int32_t v : c.operands) {
      auto e = vals({v});
      ops.insert(ops.end(), e.begin(), e.end());
    }
    PixelGame p(ImageBuilder().op(c.opcode, ops));
    ASSERT_TRUE(p.started);
    make_window(*p.rt, 1, 64, 8, 8);
    p.tick();
    ASSERT_EQ(p.boxes().size(), 1u);
    EXPECT_EQ(p.boxes()[0].rfind(c.message, 0), 0u);
    // A failed pattern opcode is fatal: it shows one box and the run ends.
    EXPECT_EQ(p.rt->shell.end_reason, EndReason::kShutdown);
  }
}

// The 0x0d1 family: a raw sub-operation word, operands combined "as three",
// variable operands, and members that do nothing.
TEST(CopyOps, BlitFamily) {
  ImageBuilder b;
  b.op(0x0d1, cat({word(2), vals({0xFF, 0x80, 0x00, 1, 0, 0, 2, 1, 2, 0, 0})}))    // gradation_copy3
      .op(0x0d1, cat({word(21), vals({0, 0, 0xFF, 1, 0, 0, 3, 0, 0, 1, 1, 4, 0, 0})}))  // blend_copy3_noupdate
      .op(0x0d1, cat({word(37), vals({1, 0, 0, 2, 1}), variable(100)}))          // window_to_variables
      .op(0x0d1, cat({word(39), variable(100), vals({5, 1, 0, 2, 1})}))          // variables_to_window_noupdate
      .op(0x0d1, cat({word(42), vals({1, 2, 3})}))                               // no such member
      .op(0x0d1, cat({word(0xFFFFFFFF)}))
      .op(0x0d1, cat({word(36)}))                                                 // the image loader's
      .op(0x0d1, cat({word(40), vals({1, 0, 0, 2, 1, 6, 0, 0, 4, 2})}));       // stretch_copy
  // Order matters in this script: member 39 draws from the variables that member 37 filled from
  // window 1. The stretch_copy at the end also shows that the script gets past the members that do
  // nothing, operands included.
  PixelGame p(b);
  ASSERT_TRUE(p.started);
  Runtime& rt = *p.rt;
  GraphicWindow& a = make_window(rt, 1, 2, 1, 24);
  set24(a, 0, 0, 0x204060);
  set24(a, 1, 0, 0x00FF00);
  GraphicWindow& d = make_window(rt, 2, 2, 1, 24);
  GraphicWindow& bw = make_window(rt, 3, 2, 1, 24, 0, 0xFF);
  GraphicWindow& e = make_window(rt, 4, 1, 1, 24);
  GraphicWindow& f = make_window(rt, 5, 3, 1, 24, 0, 0xEE);
  GraphicWindow& s = make_window(rt, 6, 4, 2, 24);
  p.tick();
  EXPECT_EQ(wait_mode(rt.shell), 0);
  EXPECT_TRUE(p.boxes().empty());
  // Levels 0xFF (blue), 0x80 (green), 0x00 (red) as one value 0xFF8000.
  EXPECT_EQ(get24(d, 0, 0), 0xFF4000u);
  // Level 0x80 leaves a channel as it is, 0xFF drives it to full and 0 to none. Green 0x40 and
  // 0xFF therefore survive in the two pixels, while blue becomes 0xFF and red 0.
  EXPECT_EQ(get24(d, 1, 0), 0xFFFF00u);
  // Alphas blue 0, green 0, red 0xFF: red from B, the rest from A.
  EXPECT_EQ(get24(e, 0, 0), 0x2040FFu);
  // Bytes blue, green, red of each pixel, least significant first.
  EXPECT_EQ(rt.vm.vars.get(100), 0x00604020);
  // Pixels are packed three bytes apiece without padding, so the second one begins in the top byte
  // of variable 100. Its blue 0x00 goes there, and its green 0xFF and red 0x00 are the low bytes
  // of variable 101.
  EXPECT_EQ(rt.vm.vars.get(101), 0x000000FF);
  EXPECT_EQ(get24(f, 1, 0), 0x204060u);
  EXPECT_EQ(get24(f, 2, 0), 0x00FF00u);
  EXPECT_EQ(get24(f, 0, 0), 0xEEEEEEu);
  EXPECT_EQ(get24(s, 0, 0), 0x204060u);
  // Stretching 2 x 1 to 4 x 2 turns each source pixel into a 2 x 2 block: columns 0 and 1 show the
  // first, columns 2 and 3 the second.
  EXPECT_EQ(get24(s, 1, 1), 0x204060u);
  EXPECT_EQ(get24(s, 2, 1), 0x00FF00u);
  EXPECT_EQ(get24(s, 3, 0), 0x00FF00u);
  (void)bw;
}

// run_blit is what animation programs call: the operands of the member.
TEST(CopyOps, RunBlitWithOperandValues) {
  test::TestGame g;
  Runtime& rt = g.make();
  GraphicWindow& a = make_window(rt, 1, 2, 1, 24);
  set24(a, 0, 0, 0x10C020);
  GraphicWindow& d = make_window(rt, 2, 2, 1, 24, 0, 0xAA);
  const int32_t ops[] = {1, 1, 0, 0, 1, 1, 2, 2, 0, 0};  // channel_min_into: d red := min(d red, a green)
  EXPECT_EQ(run_blit(rt, 28, ops), 0);
  // Red is the low byte, and min(0xAA, 0xC0) leaves it at 0xAA. Starting from 0xFF below, the same
  // call gives 0xC0, so each side of the minimum wins once.
  EXPECT_EQ(get24(d, 0, 0), 0xAAAAAAu);
  set24(d, 0, 0, 0xAAAAFF);
  run_blit(rt, 28, ops);
  EXPECT_EQ(get24(d, 0, 0), 0xAAAAC0u);
  set24(d, 0, 0, 0);
  run_blit(rt, 28, std::span<const int32_t>(ops, 9));  // one operand short: nothing
  EXPECT_EQ(get24(d, 0, 0), 0u);
}

// ---- Lines ----------------------------------------------------------------------

TEST(CopyOps, Lines) {
  struct Case {
    const char* name;
    uint16_t opcode;
    std::vector<int32_t> operands;  // after window and colour
    int depth;
    std::vector<std::string> rows;  // 8 x 4 window
  };
  // Counted from the first end, the minor coordinate has moved by floor(steps * minor / major), so
  // direction matters: from (0,0) to (4,2) column 1 is on row 0, but the reverse line puts it on
  // row 1. Clipping keeps the steps of the full line: from (-8,-4) to (15,7), column 1 is 9 steps
  // in and 9 * 11 / 23 gives 4, hence row 0, while column 0 falls on row -1 and is not drawn.
  const Case cases[] = {
      {"(0,0) to (4,2)", 0x500, {0, 0, 4, 2}, 8, {"##......", "..##....", "....#...", "........"}},
      {"(4,2) to (0,0)", 0x501, {4, 2, 0, 0}, 8, {"#.......", ".##.....", "...##...", "........"}},
      {"steep, y is major when equal", 0x500, {1, 0, 3, 2}, 8, {".#......", "..#.....", "...#....", "........"}},
      {"steep", 0x500, {7, 0, 5, 3}, 8, {".......#", ".......#", "......#.", ".....#.."}},
      {"row from the left of the window", 0x502, {-10, 1, 3, 1}, 24, {"........", "####....", "........", "........"}},
      {"entirely left of the window", 0x502, {-5, -5, -1, 20}, 24, {"........", "........", "........", "........"}},
      {"column through the window", 0x500, {6, -9, 6, 99}, 8, {"......#.", "......#.", "......#.", "......#."}},
      {"across the whole window", 0x500, {-8, -4, 15, 7}, 8, {".##.....", "...##...", ".....##.", ".......#"}},
      {"off the corner", 0x500, {-4, 2, 2, -4}, 8, {"........", "........", "........", "........"}},
      {"polyline, a seventh value ignored", 0x504, {0, 0, 3, 0, 3, 3, 7}, 8,
       {"####....", "...#....", "...#....", "...#...."}},
      {"segments, a trailing group ignored", 0x508, {0, 3, 7, 3, 5, 0, 5, 1, 2, 2, 2}, 8,
       {".....#..", ".....#..", "........", "########"}},
      {"8-bit line in a 24-bit window: nothing", 0x500, {0, 0, 4, 0}, 24, {"........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 24-bit line gets 1 in all three channels, an 8-bit line the index 1. Opcode 0x500 keeps
    // the index even with a 24-bit window, the case that expects no drawing.
    std::vector<int32_t> all = {1, c.depth == 24 && c.opcode >= 0x502 ? 0x00010101 : 1};
    all.insert(all.end(), c.operands.begin(), c.operands.end());
    std::vector<uint8_t> ops;
    for (int32_t v : all) {
      auto e = vals({v});
      ops.insert(ops.end(), e.begin(), e.end());
    }
    PixelGame p(ImageBuilder().op(c.opcode, ops));
    ASSERT_TRUE(p.started);
    GraphicWindow& w = make_window(*p.rt, 1, 8, 4, c.depth, 1);
    p.tick();
    std::vector<std::string> rows;
    for (int y = 0; y < 4; ++y) {
      std::string r;
      for (int x = 0; x < 8; ++x) {
        const uint32_t v = c.depth == 8 ? get8(w, x, y) : get24(w, x, y);
        // A '?' marks a pixel of an unexpected colour, which keeps a wrong colour apart from a
        // wrong shape.
        r += v == 0 ? '.' : v == (c.depth == 8 ? 1u : 0x010101u) ? '#' : '?';
      }
      rows.push_back(r);
    }
    EXPECT_EQ(rows, c.rows);
    // Nothing beyond the width (the padding of a row of 8 is none; the
    // buffer holds exactly the rows).
    EXPECT_EQ(w.pixels.size(), size_t(w.row_bytes) * 4);
  }
}

TEST(CopyOps, LineColoursAndTheCoordinateList) {
  std::vector<int32_t> all = {1, 0x00A0B0C0};
  // These are 65 points, x before y: x cycles through 0 to 3 and y stays 0, so the polyline covers
  // row 0 of the 4-pixel-wide window.
  for (int i = 0; i < 130; ++i) all.push_back(i % 2 ? 0 : i / 2 % 4);
  std::vector<uint8_t> ops;
  for (int32_t v : all) {
    auto e = vals({v});
    ops.insert(ops.end(), e.begin(), e.end());
  }
  PixelGame p(ImageBuilder().op(0x507, ops).op(0x503, vals({1, 0x00010203, 0, 1, 0, 1})));
  ASSERT_TRUE(p.started);
  GraphicWindow& w = make_window(*p.rt, 1, 4, 2, 24);
  p.tick();
  EXPECT_EQ(w.row(0)[0], 0xA0);  // blue first
  EXPECT_EQ(get24(w, 3, 0), 0xA0B0C0u);
  EXPECT_EQ(get24(w, 0, 1), 0x010203u);
  EXPECT_EQ(get24(w, 1, 1), 0u);
  // The count stops at the capacity of the list, and the 0x503 line drawn afterwards does not
  // change it. Entry 126 is the x of point 63, and 63 % 4 is 3.
  EXPECT_EQ(p.rt->gfx.pix.line_count, kLineListCapacity);
  EXPECT_EQ(p.rt->gfx.pix.line_list[126], 3);
}

TEST(CopyOps, LineUpdateRectangleIsClamped) {
  test::TestGame g;
  Runtime& rt = g.make();
  GraphicWindow& w = make_window(rt, 1, 10, 6, 8);
  struct Case {
    int x1, y1, x2, y2;
    PixRect expect;
  };
  // Both ends are clamped into the 10 x 6 window, may come in either order and are both included:
  // 4 to 0 is five columns wide. (-5,3) to (20,-1) becomes columns 0 to 9 and rows 0 to 3. A line
  // wholly beyond the lower right corner yields that one corner pixel, not an empty rectangle.
  for (const Case c : {Case{4, 2, 0, 0, {0, 0, 5, 3}}, {-5, 3, 20, -1, {0, 0, 10, 4}}, {9, 5, 9, 5, {9, 5, 1, 1}},
                       {12, 8, 30, 9, {9, 5, 1, 1}}}) {
    const PixRect r = line_update_rect(w, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(r.x, c.expect.x);
    EXPECT_EQ(r.y, c.expect.y);
    EXPECT_EQ(r.w, c.expect.w);
    EXPECT_EQ(r.h, c.expect.h);
  }
}

}  // namespace
}  // namespace nuvra
