// Assignment, arithmetic and random numbers: every opcode of the family on
// its edge values, run as one script.
#include "scenario/script_builder.h"
#include "vm/arithmetic.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::N;
using test::V;

// The number of entries in the operand list picks the call form in the test below, so a
// one-operand opcode needs exactly one entry; with two, a comes before b.
struct Case {
  uint16_t op;
  std::vector<int32_t> in;  // two operands: v := op(a, b); one: v := op(a)
  int32_t want;
};

// v := op(a[, b]) into variables 100 on.
const Case kSetCases[] = {
    {0x200, {5}, 5},
    {0x201, {0}, -1},
    {0x202, {5}, -5},
    {0x202, {INT32_MIN}, INT32_MIN},
    {0x203, {1, 33}, 2},
    {0x271, {1, 4}, 16},
    {0x204, {-8, 1}, 0x7FFFFFFC},
    {0x273, {-8, 1}, -4},
    {0x205, {int32_t(0x80000001), 1}, 3},
    {0x205, {7, 32}, 7},
    {0x206, {3, 1}, int32_t(0x80000001)},
    {0x206, {3, 0}, 3},
    {0x207, {12, 10}, 8},
    {0x208, {12, 10}, 14},
    {0x209, {12, 10}, 6},
    {0x20a, {0, 33}, 2},
    {0x20b, {-1, 31}, 0x7FFFFFFF},
    {0x20c, {INT32_MAX, 1}, INT32_MIN},
    {0x20d, {INT32_MIN, 1}, INT32_MAX},
    {0x20e, {0x10000, 0x10001}, 0x10000},
    {0x20f, {-3, 7}, -21},
    {0x210, {-1, 2}, 0x7FFFFFFF},
    {0x210, {0, 2}, 0},
    {0x211, {-7, 2}, -3},
    {0x211, {0, 5}, 0},
    {0x211, {5, 0}, 0},
    {0x211, {INT32_MIN, -1}, INT32_MIN},
    {0x212, {-1, 10}, 5},
    {0x212, {9, 0}, 0},
    {0x213, {-7, 2}, -1},
    {0x213, {INT32_MIN, -1}, 0},
    {0x213, {7, 0}, 0},
};

// v := start; op(v[, a]) into variables 300 on.
struct UpdateCase {
  uint16_t op;
  int32_t start;
  // Empty for opcodes that work on v alone; otherwise just the first entry is passed.
  std::vector<int32_t> in;
  int32_t want;
};
// 0x260 takes its count modulo 32, so 1 shifted by 35 is 1 << 3 = 8. 0x261 shifts zeros in and
// leaves 15 of -1 after 28 places, while 0x274 copies the sign and takes -16 by 2 to -4.
const UpdateCase kUpdateCases[] = {
    {0x25c, INT32_MAX, {}, INT32_MIN},
    {0x25d, 0, {}, -1},
    {0x25e, 5, {}, -6},
    {0x25f, 5, {}, -5},
    {0x260, 1, {35}, 8},
    {0x272, 3, {1}, 6},
    {0x261, -1, {28}, 15},
    {0x274, -16, {2}, -4},
    {0x262, int32_t(0xF0000000), {4}, 15},
    {0x263, 1, {1}, INT32_MIN},
    {0x264, 6, {3}, 2},
    {0x265, 6, {3}, 7},
    {0x266, 6, {3}, 5},
    {0x267, 0, {31}, INT32_MIN},
    {0x268, 7, {1}, 5},
    {0x269, 5, {-7}, -2},
    {0x26a, 5, {7}, -2},
    {0x26b, 6, {7}, 42},
    {0x26c, 6, {-7}, -42},
    {0x26d, -2, {2}, 0x7FFFFFFF},
    {0x26e, -9, {2}, -4},
    {0x26e, -9, {0}, 0},
    {0x26e, INT32_MIN, {-1}, INT32_MIN},
    {0x26f, 10, {4}, 2},
    {0x270, -9, {4}, -1},
    {0x270, 0, {4}, 0},
};

TEST(Arithmetic, EveryOpcodeOnItsEdgeValues) {
  // Both tables go into one script that is played once, so each case needs a variable of its own.
  // The first table has room for 200 entries before its variables would reach 300, where the
  // second table's begin.
  test::Script s;
  for (size_t i = 0; i < std::size(kSetCases); ++i) {
    const Case& c = kSetCases[i];
    if (c.in.size() == 1)
      s.op(c.op, {V(int32_t(100 + i)), N(c.in[0])});
    else
      s.op(c.op, {V(int32_t(100 + i)), N(c.in[0]), N(c.in[1])});
  }
  for (size_t i = 0; i < std::size(kUpdateCases); ++i) {
    const UpdateCase& c = kUpdateCases[i];
    // The opcode reads and overwrites this same variable, so the start value must be in place
    // before it.
    s.op("_set", {V(int32_t(300 + i)), N(c.start)});
    if (c.in.empty())
      s.op(c.op, {V(int32_t(300 + i))});
    else
      s.op(c.op, {V(int32_t(300 + i)), N(c.in[0])});
  }
  test::Played p = test::play(s);
  for (size_t i = 0; i < std::size(kSetCases); ++i)
    EXPECT_EQ(p.var(100 + i), kSetCases[i].want) << std::hex << kSetCases[i].op << " case " << std::dec << i;
  for (size_t i = 0; i < std::size(kUpdateCases); ++i)
    EXPECT_EQ(p.var(300 + i), kUpdateCases[i].want) << std::hex << kUpdateCases[i].op << " case " << std::dec << i;
}

TEST(Arithmetic, DivmodSwapAndTheOrderOfReading) {
  test::Played p = test::play_source(R"(
    _divmod v[1], v[2], -7, 2
    _divmod v[3], v[4], 0, 5
    _divmod v[5], v[6], -2147483648, -1
    _set v[7], 1
    _set v[8], 2
    _swap v[7], v[8]
    _set v[9], 10
    _add v[9], v[9] = 3         ; v is read after its operand: 3 + 3
    @0x001
  )");
  // The quotient is cut toward zero and the remainder takes the dividend's sign: -3 * 2 + -1 = -7.
  EXPECT_EQ(p.var(1), -3);
  EXPECT_EQ(p.var(2), -1);
  EXPECT_EQ(p.var(3), 0);
  EXPECT_EQ(p.var(4), 0);
  // The true quotient, 2147483648, does not fit in 32 bits; the result wraps to INT32_MIN with
  // remainder 0.
  EXPECT_EQ(p.var(5), INT32_MIN);
  EXPECT_EQ(p.var(6), 0);
  EXPECT_EQ(p.var(7), 2);
  EXPECT_EQ(p.var(8), 1);
  // Reading v[9] before its operand would give 10 + 3 = 13 instead.
  EXPECT_EQ(p.var(9), 6);
}

TEST(Random, TheGeneratorsSequenceAndRanges) {
  uint32_t state = 1;
  EXPECT_EQ(arith::draw(state), 41);
  EXPECT_EQ(arith::draw(state), 18467);
  EXPECT_EQ(arith::draw(state), 6334);

  // Each expected value gets its own state, because a draw advances the state it is given and the
  // script reseeds before the matching draws.
  uint32_t seeded = 7, full = 7, clock_seed = 946684800;  // 2000-01-01, the headless clock's date
  const int32_t want_seeded = arith::random_between(seeded, 100, 200);
  const int32_t want_full = arith::random_between(full, INT32_MIN, INT32_MAX);
  const int32_t want_clock = arith::random_between(clock_seed, 0, 32767);

  test::Played p = test::play_source(R"(
    _rand v[1], 10, 5           ; from seed 1: 41, 18467, 6334
    _rand v[2], 5, 10
    _rand v[3], 10, 5
    _rand v[4], 3, 3
    _srand 7
    _rand v[5], 200, 100
    _srand 7
    _rand v[6], -2147483648, 2147483647
    _rand v[7], 0, 0
    _srand -1
    _rand v[8], 0, 32767
    @0x001
  )");
  // Bounds may come in either order: 10, 5 means 5 to 10. The results fit 5 plus the draw modulo
  // 6: 41 gives 10, 18467 gives 10 and 6334 gives 9.
  EXPECT_EQ(p.var(1), 10);
  EXPECT_EQ(p.var(2), 10);
  EXPECT_EQ(p.var(3), 9);
  EXPECT_EQ(p.var(4), 3);
  EXPECT_EQ(p.var(5), want_seeded);
  // The script's second _srand 7 makes this independent of the draw for v[5]. The range spans 2^32
  // values, a count that itself overflows 32 bits.
  EXPECT_EQ(p.var(6), want_full);
  EXPECT_EQ(p.var(7), 0);
  EXPECT_EQ(p.var(8), want_clock);
}

}  // namespace
}  // namespace nuvra
