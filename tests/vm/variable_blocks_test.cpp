// Arrays and tables, ranges of variables, list comparison, the data stack,
// the bytes of string variables and the snapshot block copies.
#include "scenario/script_builder.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::play_source;
using test::Played;

// Builds the full expected text of a message box, since boxes() returns the message with this
// suffix attached.
std::string box(const char* utf8) { return std::string(utf8) + " (INIT.SO4)"; }

TEST(VariableBlocks, ArraysAndTables) {
  // The _goto jumps over the three .word entries, so the table is not run as instructions. Array
  // operands add up: 10 + 4 + 6 reads v[20], and 30 + 2 writes v[32].
  Played p = play_source(R"(
    _set v[0], 5
    _set_array                  ; no operands: v[0] := 0
    _set v[20], 77
    _get_array v[1], 10, 4, 6   ; v[20]
    _set_array 30, 2, 9         ; v[32] := 9
    _set_array 33               ; v[0] := 33
    _get_table v[2], prices, 2
    _get_table v[3], prices, -1000000   ; outside the image: 0
    _goto done
    prices: .word 100, 250, -1000
    done:
    @0x001
  )");
  EXPECT_EQ(p.var(1), 77);
  EXPECT_EQ(p.var(32), 9);
  EXPECT_EQ(p.var(0), 33);
  // Index 2 is the third entry, and its sign survives the 32-bit read.
  EXPECT_EQ(p.var(2), -1000);
  EXPECT_EQ(p.var(3), 0);
}

TEST(VariableBlocks, ClearFillAndCopyRanges) {
  // _fill_range takes a first index, a count, a value and a step, while _clear_range takes a first
  // and a last index. The huge counts must not stall the run, and 2147483600 + 2000000000 does not
  // fit in 32 signed bits.
  Played p = play_source(R"(
    _fill_range 10, 6, 7        ; v[10..15] := 7
    _clear_vars v[14], v[12]    ; either order
    _fill_vars v[20], 3         ; x = 0 by default
    _fill_range 30, 4, 1, 2     ; v[30], v[32], v[34], v[36] := 1
    _fill_range 49, 3, 5, -1    ; v[49], v[48], v[47] := 5
    _fill_range 60, 2000000000, 9, 0       ; a step of 0: one variable
    _fill_range 2147483600, 2000000000, 3, 1   ; outside IntVars: nothing
    _set v[0], 4
    _set v[5], 6
    _clear_range -2147483000, 3 ; clamped to IntVars: v[0..3]
    @0x001
  )");
  EXPECT_EQ(p.var(10), 7);
  EXPECT_EQ(p.var(11), 7);
  // The clear covers both ends, v[12] to v[14], so 7 remains only in v[10], v[11] and v[15].
  EXPECT_EQ(p.var(12), 0);
  EXPECT_EQ(p.var(14), 0);
  EXPECT_EQ(p.var(15), 7);
  EXPECT_EQ(p.var(30), 1);
  EXPECT_EQ(p.var(31), 0);
  EXPECT_EQ(p.var(36), 1);
  // Three steps of -1 from 49 end at v[47]; this is the first variable past them.
  EXPECT_EQ(p.var(46), 0);
  EXPECT_EQ(p.var(47), 5);
  EXPECT_EQ(p.var(49), 5);
  EXPECT_EQ(p.var(60), 9);
  EXPECT_EQ(p.var(61), 0);
  EXPECT_EQ(p.var(0), 0);
  // Clearing stops at the last index, 3, so the 6 stored here is still in place.
  EXPECT_EQ(p.var(5), 6);
}

TEST(VariableBlocks, CopiesRunInAscendingOrder) {
  // The first copy overlaps itself. Each step reads what the step before wrote, so the 1 in v[70]
  // spreads to v[71], v[72] and v[73] instead of shifting the values up.
  Played p = play_source(R"(
    _set v[70], 1
    _set v[71], 2
    _set v[72], 3
    _set v[73], 4
    _copy_vars v[70], v[71], 3
    _set v[80], 1
    _set v[82], 2
    _set v[84], 3
    _copy_range 80, 90, 3, 2
    _copy_range 80, 100, 3, 2, 1
    _copy_range 80, 110, 5, 1, 0    ; a fixed destination keeps the last value
    @0x001
  )");
  EXPECT_EQ(p.var(71), 1);
  EXPECT_EQ(p.var(72), 1);
  EXPECT_EQ(p.var(73), 1);
  EXPECT_EQ(p.var(90), 1);
  // With no destination step given, the source step of 2 serves both sides: v[82] goes to v[92].
  EXPECT_EQ(p.var(92), 2);
  EXPECT_EQ(p.var(94), 3);
  EXPECT_EQ(p.var(100), 1);
  EXPECT_EQ(p.var(101), 2);
  EXPECT_EQ(p.var(102), 3);
  // The source runs over v[80] to v[84], and v[84] = 3 is written last.
  EXPECT_EQ(p.var(110), 3);
}

TEST(VariableBlocks, CompareListStopsAtTheDecidingPair) {
  // Operands after the result form pairs. In the first list 1, 1 is a tie and 2 against 5 decides,
  // giving -1; in the second 7 against 2 gives 1.
  Played p = play_source(R"(
    _compare_list v[1], 1, 1, 2, 5
    _compare_list v[2], 3, 3, 7, 2, 0, v[9] = 1
    _compare_list v[3], 4, 4, 5, 5
    _set v[4], 8
    _compare_list v[4]
    @0x001
  )");
  EXPECT_EQ(p.var(1), -1);
  EXPECT_EQ(p.var(2), 1);
  EXPECT_EQ(p.var(9), 0);  // the pair after the deciding one was not evaluated
  EXPECT_EQ(p.var(3), 0);
  // With no pairs the result is still written, replacing the 8.
  EXPECT_EQ(p.var(4), 0);
}

TEST(DataStack, PushesAndPopsRangesInOrder) {
  // The 5 lies beneath the first range, so it only comes out after three values have been popped.
  // Every push is matched by a pop, which the final count of 0 confirms.
  Played p = play_source(R"(
    _set v[1], 10
    _set v[2], 20
    _set v[3], 30
    _push 5
    _push_range v[3], v[1]      ; lowest first
    _pop_range v[11], v[13]     ; highest first: undoes the push
    _pop v[14]
    _push_range v[1], v[3]
    _pop v[15]                  ; the last pushed: v[3]
    _pop v[16]
    _pop v[17]
    @0x001
  )");
  EXPECT_EQ(p.var(11), 10);
  EXPECT_EQ(p.var(12), 20);
  EXPECT_EQ(p.var(13), 30);
  EXPECT_EQ(p.var(14), 5);
  EXPECT_EQ(p.var(15), 30);
  EXPECT_EQ(p.var(16), 20);
  EXPECT_EQ(p.var(17), 10);
  EXPECT_EQ(p.game->rt->vm.soc.count, 0);
}

TEST(DataStack, OverflowAndUnderflowStopTheRuntime) {
  // Overflow in the first and third, underflow in the second and fourth. The third asks for 9001
  // entries, the fourth pops two after pushing one; both kinds show the same message.
  const char* sources[] = {
      "_while 1\n _push v[1]\n _inc v[1]\n _endwhile 0\n @0x001",
      "_pop v[1]\n _set v[2], 1\n @0x001",
      "_push_range v[0], v[9000]\n @0x001",
      "_push 1\n _pop_range v[1], v[2]\n @0x001",
  };
  for (const char* src : sources) {
    Played p = play_source(src);
    // This must be an ASSERT, because the next line indexes the first box.
    ASSERT_EQ(p.boxes().size(), 1u) << src;
    EXPECT_EQ(p.boxes()[0], box("SocStack が overflow しました")) << src;
    EXPECT_EQ(p.game->rt->shell.end_reason, EndReason::kShutdown) << src;
  }
  Played p = play_source(sources[0]);
  // The loop pushes before it increments, so v[1] counts the pushes that succeeded.
  EXPECT_EQ(p.var(1), 8192);  // every entry was used before the overflow
}

TEST(StringBytes, MapAndLittleEndianBytes) {
  Played p = play_source(R"(
    _str_put32 0, 1, 0x44434241
    _str_get8 v[1], 0, 1
    _str_get16 v[2], 0, 1
    _str_get24 v[3], 0, 2
    _str_get32 v[4], 0, 0
    _str_put8 0, 5, 0x1FF       ; low 8 bits only
    _str_put16 0, 6, -1
    _str_put24 0, 8, 0x112233
    _str_get32 v[5], 0, 5
    _str_get24 v[6], 0, 8
    _set_str_map 3, v[200]      ; string 3 now starts at v[200]
    _get_str_map v[7], 3
    _get_str_map v[8], 1
    _str_put_text 3, 0, "ab$A42"
    _str_put_text_nul 3, 4, "Z"
    _str_put_text 3, 1, "Q"     ; no NUL: the rest stays
    _get_str_map v[9], 5000     ; outside the map: 0
    @0x001
  )");
  EXPECT_EQ(p.var(1), 0x41);
  EXPECT_EQ(p.var(2), 0x4241);
  EXPECT_EQ(p.var(3), 0x444342);
  // Offset 0 was never written, so the bytes are 00 41 42 43, with the lowest offset in the low
  // byte.
  EXPECT_EQ(p.var(4), 0x43424100);
  // Offsets 5 to 8 come from three writes: FF, then FF FF, then 33, the low byte of 0x112233.
  EXPECT_EQ(p.var(5), int32_t(0x33FFFFFF));
  EXPECT_EQ(p.var(6), 0x112233);
  EXPECT_EQ(p.var(7), 200);
  EXPECT_EQ(p.var(8), 7064);
  // The bytes are 61 51 34 32. Writing Q at offset 1 replaced one byte and left the "42" after it.
  EXPECT_EQ(p.var(200), 0x3234'5161);  // "aQ42"
  // A variable holds four bytes, so offset 4 of the string is the low byte of the next variable.
  EXPECT_EQ(p.var(201), 0x5A);         // "Z", NUL
  EXPECT_EQ(p.var(9), 0);
}

TEST(Snapshots, BlockCopiesBetweenVariablesAndSlots) {
  // Save images of the shipped size: 4000 + 4 * 22000 + 260 bytes.
  const size_t image = 4000 + 4 * 22000 + 260;
  Played p = play_source(
      R"(
    _set v[1], 11
    _set v[2], 22
    _set v[3], 33
    _snap_put v[1], v[1000], 3              ; slot 0, addresses 1000-1002
    _snap_get v[1001], v[10], 2             ; back from address 1001
    _snap_put_at 1, 2000, 2, 1, 5           ; addresses 2000 and 2005
    _snap_get_at 2005, 20, 1
    _snap_copy_at 1000, 1500, 3             ; within slot 0
    _snap_get_at 1500, 30, 3
    _snap_copy_n v[0], v[5], v[1000], v[1000], 3    ; slot 0 to slot 5
    _snap_get_n v[5], v[1001], v[40], 1
    _snap_get_n_at v[5], 1002, 41, 1
    _snap_put_n_at v[5], 3, 1200, 1
    _snap_get_n_at v[5], 1200, 42, 1
    _snap_get_n_at v[7], 1000, 43, 1        ; an empty slot reads 0
    _set v[44], 5
    _snap_get_at 999999, 44, 1              ; outside the image reads 0
    _snap_put_at 1, 4000000, 3              ; outside: dropped
    @0x001
  )",
      [&](Runtime& rt) {
        // Only slots 0 and 5 receive an image; slot 7 is left empty for the read that expects 0.
        // In the _n forms v[5] names slot 5 by its index, not by its contents.
        rt.persist.snapshots[0].assign(image, 0);
        rt.persist.snapshots[5].assign(image, 0);
      });
  EXPECT_EQ(p.var(10), 22);
  EXPECT_EQ(p.var(11), 33);
  // The put stepped by 5 through the addresses, so v[2] landed at 2005.
  EXPECT_EQ(p.var(20), 22);
  EXPECT_EQ(p.var(30), 11);
  EXPECT_EQ(p.var(32), 33);
  EXPECT_EQ(p.var(40), 22);
  EXPECT_EQ(p.var(41), 33);
  EXPECT_EQ(p.var(42), 33);
  EXPECT_EQ(p.var(43), 0);
  // The 5 set beforehand shows that a read outside the image stores 0 and does not leave the
  // variable alone.
  EXPECT_EQ(p.var(44), 0);
}

}  // namespace
}  // namespace nuvra
