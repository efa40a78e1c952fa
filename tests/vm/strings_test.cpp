// Character tests and string operations on Shift-JIS text: the classes of
// bytes and double-byte characters, and the exact bytes every string
// operation leaves in the string variables.
#include "core/charclass.h"
#include "scenario/script_builder.h"
#include "vm/strings.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::N;
using test::V;

// Each row names class bits the code must have and bits it must not have; bits in neither mask are
// not checked. ０ (0x824F), for instance, must have kDigit and lack kAlpha, while its other bits
// are left open.
TEST(CharClass, DoubleByteCharactersByTheirUnicodeProperties) {
  using namespace charclass;
  struct Case {
    uint16_t code;
    uint8_t has, lacks;
  } cases[] = {
      {0x8260, kAlpha | kUpper, kLower | kDigit},  // Ａ
      {0x8281, kAlpha | kLower, kUpper},           // ａ
      {0x824F, kDigit, kAlpha},                    // ０
      {0x8140, kSpace | kBlank, kAlpha | kPunct},  // ideographic space
      {0x82A0, kAlpha, kUpper | kLower | kPunct},  // あ
      {0x8340, kAlpha, kPunct},                    // ァ
      {0x889F, kAlpha, kPunct},                    // 亜
      {0x8141, kPunct, kAlpha},                    // 、
      {0x817B, kPunct, kAlpha},                    // ＋ (a symbol)
      {0x839F, kAlpha | kUpper, kLower},           // Α
      {0x8470, kAlpha | kLower, kUpper},           // а
  };
  for (const auto& c : cases) {
    const uint8_t got = double_byte_class(c.code);
    EXPECT_EQ(got & c.has, c.has) << std::hex << c.code;
    EXPECT_EQ(got & c.lacks, 0) << std::hex << c.code;
    // kCharacter is required in every row on top of the listed bits. That lets a result of 0 mean
    // that a code is no character at all, which the next loop relies on.
    EXPECT_TRUE(got & kCharacter) << std::hex << c.code;
  }
  // Not one character of the code page.
  for (uint16_t code : {0x817F, 0x4142, 0x0041, 0x85FF, 0x8120}) EXPECT_EQ(double_byte_class(code), 0) << code;

  // The distance from capital to small letter differs by alphabet: 0x21 for Ａ to ａ, 0x20 for Greek
  // and 0x30 for Cyrillic, so no single offset would pass. A character with no other case, or one
  // already small, must come back unchanged and still count as a success.
  struct Fold {
    uint16_t code, lower;
  } folds[] = {{0x8260, 0x8281}, {0x8279, 0x829A}, {0x839F, 0x83BF}, {0x8440, 0x8470},
               {0x82A0, 0x82A0}, {0x8281, 0x8281}};
  for (const auto& f : folds) {
    uint16_t got = 0;
    EXPECT_TRUE(double_byte_lower(f.code, got)) << std::hex << f.code;
    EXPECT_EQ(got, f.lower) << std::hex << f.code;
  }
  // Only the return value is checked for a code that cannot be folded; nothing is expected of the
  // output argument.
  uint16_t ignored;
  EXPECT_FALSE(double_byte_lower(0x817F, ignored));
}

TEST(StringOps, ComparisonsNumbersAndLengths) {
  using strops::Compare;
  // The count is in the units of the comparison: characters for the kChars forms, bytes for the
  // kBytes forms. Thus Ａ against ａ with count 1 is equal by characters, while count 2 by bytes
  // differs, because the trail bytes 0x60 and 0x81 are compared as they are.
  struct Case {
    const char* a;
    const char* b;
    Compare how;
    int64_t count;  // -1: unbounded
    bool differ;
  } cases[] = {
      {"ABC", "abc", Compare::kBytes, -1, true},
      {"ABC", "abc", Compare::kBytesNocase, -1, false},
      {"a\x82", "a", Compare::kChars, -1, false},  // a lead byte before the end ends the string
      {"a\x82", "a", Compare::kBytes, -1, true},
      {"abX", "abY", Compare::kBytes, 2, false},
      {"abX", "abY", Compare::kBytes, 0, false},
      {"x", "y", Compare::kChars, -5, false},      // a negative count compares nothing
      {"\x82\x60", "\x82\x81", Compare::kCharsNocaseFixed, 1, false},
      {"\x82\x60", "\x82\x81", Compare::kBytesNocase, 2, true},
      {"\x82\x60", "\x82\x81", Compare::kCharsNocase, -1, false},
      {"\x83\x9F", "\x83\xBF", Compare::kCharsNocase, -1, false},      // Greek capital and small alpha
      {"\x83\x9F", "\x83\xBF", Compare::kCharsNocaseFixed, 5, true},   // outside the fixed range
      {"\x85\x40", "\x85\x40", Compare::kCharsNocase, -1, true},       // cannot be folded: different
      {"\x85\x40", "\x85\x40", Compare::kChars, -1, false},
      {"A\x82\xA0", "a\x82\xA0", Compare::kCharsNocase, -1, false},
  };
  // The last argument says whether the count applies. It is false for -1 alone, so -5 goes in as a
  // real, negative limit rather than as unbounded.
  for (const auto& c : cases)
    EXPECT_EQ(strops::differ(c.a, c.b, c.how, c.count, c.count >= 0 || c.count < -1), c.differ)
        << c.a << " / " << c.b << " " << int(c.how);

  // The literal is split because a C++ hex escape takes every hex digit that follows; unsplit, the
  // a would become part of \xA0.
  EXPECT_EQ(strops::char_length("\x82\xA0" "a"), 2);
  // A lead byte with no trail byte ends the text, so it counts as no character.
  EXPECT_EQ(strops::char_length("\x82"), 0);
  EXPECT_EQ(strops::text_to_num(" -12a"), -12);
  EXPECT_EQ(strops::text_to_num("\t+7"), 7);
  EXPECT_EQ(strops::text_to_num("x1"), 0);
  // 4294967297 is 2^32 + 1, so the result wraps to 1 instead of stopping at the largest value.
  EXPECT_EQ(strops::text_to_num("4294967297"), 1);
  EXPECT_EQ(strops::num_to_text(-1, 10), "-1");
  // A minus sign appears in radix 10 only; in radix 16 the same -1 is written as its unsigned
  // 32-bit pattern.
  EXPECT_EQ(strops::num_to_text(-1, 16), "ffffffff");
  EXPECT_EQ(strops::num_to_text(255, 2), "11111111");
  EXPECT_EQ(strops::num_to_text(0, 36), "0");
  EXPECT_EQ(strops::num_to_text(INT32_MIN, 10), "-2147483648");
  EXPECT_EQ(strops::num_to_text(35, 36), "z");
  EXPECT_EQ(strops::num_to_text(5, 1), "");
  EXPECT_EQ(strops::num_to_text(5, 37), "");
}

// One test opcode on one input: v := op(c), or op(s(0) + off) after the
// bytes were written into string variable 0.
struct ClassCase {
  uint16_t op;
  int32_t c;  // the value, or for an _at form the offset into `bytes`
  int32_t want;
};

TEST(CharacterOpcodes, ClassTestsOnValuesAndStringBytes) {
  // Bytes of string variable 0: 82 A0 A0 82 20 35 00 81 40 7F
  const uint8_t bytes[] = {0x82, 0xA0, 0xA0, 0x82, 0x20, 0x35, 0x00, 0x81, 0x40, 0x7F};
  // Many rows sit on both sides of a range's edge: 0x426 gives 0, 1, 1, 0 for 0xA0, 0xA1, 0xDF and
  // 0xE0, which fixes its range at 0xA1 to 0xDF. Keep such pairs together when changing rows.
  const ClassCase cases[] = {
      {0x402, 0x141, 1},  {0x404, 0x17F, 1},  {0x404, -1, 0},     {0x408, 0x5F, 1},   {0x408, 0x2D, 0},
      {0x40a, 0x31, 0},   {0x400, 0x39, 1},   {0x406, 0x7F, 1},   {0x40c, 0x3A, 0},   {0x40e, 0x20, 1},
      {0x410, 0x20, 0},   {0x412, 0x60, 1},   {0x414, 0x0B, 1},   {0x416, 0x61, 1},   {0x418, 0x61, 0},
      {0x41a, 0x66, 1},   {0x41a, 0x67, 0},
      // the fourteen odd opcodes: a byte that is not NUL
      {0x401, 4, 1},      {0x40d, 5, 1},      {0x41b, 6, 0},      {0x419, 0, 1},
      {0x426, 0xA0, 0},   {0x426, 0xA1, 1},   {0x426, 0xDF, 1},   {0x426, 0xE0, 0},   {0x428, 0xA5, 0},
      {0x428, 0xA6, 1},   {0x42a, 0xA5, 1},   {0x420, 0xB1, 1},   {0x422, 0x31, 0},   {0x424, 0xA1, 1},
      {0x42c, 0x9F, 1},   {0x42c, 0xA0, 0},   {0x42e, 0xA4, 1},   {0x430, 0xFF, 0},   {0x432, 0x7F, 0},
      {0x432, 0x80, 1},   {0x427, 2, 0},      {0x42d, 0, 1},      {0x433, 1, 1},
      {0x450, 0x8140, 1}, {0x450, 0x817F, 0}, {0x450, 0x41, 0},   {0x446, 0x837F, 0}, {0x446, 0x8380, 1},
      {0x445, 0, 0},      {0x445, 2, 1},      // 82 A0 reads as 0xA082; A0 82 as 0x82A0
      {0x444, 0x82F1, 1}, {0x444, 0x82F2, 0}, {0x448, 0x889E, 1}, {0x448, 0x889F, 0}, {0x44a, 0x889F, 1},
      {0x44a, 0x9873, 0}, {0x44c, 0xEAA4, 1}, {0x44c, 0x989E, 0}, {0x456, 0x81AC, 1}, {0x456, 0x817F, 0},
      {0x440, 0x82A0, 1}, {0x440, 0xB1, 1},   {0x442, 0x8250, 1}, {0x442, 0x35, 1},   {0x44e, 0x8281, 1},
      {0x44e, 0x8260, 0}, {0x458, 0x8260, 1}, {0x452, 0x8140, 1}, {0x452, 0x817F, 0}, {0x454, 0x8140, 1},
      {0x454, 0x82A0, 0}, {0x455, 7, 0},      // 81 40 reads as 0x4081: not one character
  };
  test::Script s;
  // The bytes are stored one at a time by offset because a NUL stands at offset 6, with bytes
  // after it that the later cases read.
  for (size_t i = 0; i < std::size(bytes); ++i) s.op("_str_put8", {N(0), N(int32_t(i)), N(bytes[i])});
  // Case i stores its result in variable 100 + i, clear of variables 10 to 17, which the byte type
  // checks below use.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Odd opcodes are the forms that read from a string, so they take a string number and an
    // offset; even ones take the value itself.
    if (c.op & 1 && c.op < 0x45a)
      s.op(c.op, {V(int32_t(100 + i)), N(0), N(c.c)});
    else
      s.op(c.op, {V(int32_t(100 + i)), N(c.c)});
  }
  // Byte types: after a lead byte, and otherwise; the t operand's variable
  // number is the previous type of _byte_type.
  s.op("_byte_type_at", {V(10), N(0), N(8), N(1)});  // 0x40 after a lead byte
  // The byte before offset 9 is 0x40, not a lead byte. The last operand, 1, is what says that a
  // lead byte came before.
  s.op("_byte_type_at", {V(11), N(0), N(9), N(1)});  // 0x7F after a lead byte
  s.op("_byte_type", {V(12), V(1), N(0x81)});         // previous type 1 (variable 1)
  // With previous type 0 the same 0x81 is a lead byte, type 1. The results below use 0 for a
  // single byte, 2 for a trail byte and -1 for a byte that fits neither place, the NUL included.
  s.op("_byte_type", {V(13), V(0), N(0x81)});
  s.op("_byte_type", {V(14), V(0), N(0x41)});
  s.op("_byte_type", {V(15), V(0), N(0xA1)});
  s.op("_byte_type", {V(16), V(0), N(0x80)});
  s.op("_byte_type", {V(17), V(0), N(0x00)});
  test::Played p = test::play(s);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(p.var(100 + i), cases[i].want) << std::hex << cases[i].op << " " << cases[i].c;
  EXPECT_EQ(p.var(10), 2);
  EXPECT_EQ(p.var(11), -1);
  EXPECT_EQ(p.var(12), 2);  // 0x81 is a trail byte as well
  EXPECT_EQ(p.var(13), 1);
  EXPECT_EQ(p.var(14), 0);
  EXPECT_EQ(p.var(15), 0);
  EXPECT_EQ(p.var(16), -1);
  EXPECT_EQ(p.var(17), -1);
}

TEST(StringOpcodes, ExactBytesOfEveryFamily) {
  // The raw literal hands the backslashes to the script compiler untouched. Its hex escapes take
  // two digits, so "\x82\xA0a" is three bytes there without splitting.
  test::Played p = test::play_source(R"(
    ; copy and append, text and string-variable sources
    _str_copy 1, 0, "ab"
    _str_append 1, "c$A7"           ; expanded: "abc7"
    _str_append_raw 1, "$A"         ; raw: "abc7$A"
    _str_copy_var 2, 0, 1, 1        ; "bc7$A"
    _str_append_var 2, 2, 0         ; onto itself: "bc7$Abc7$A"
    _str_copy 3, 0, "wxyz"
    _str_copy_n 3, 0, "abc", 2      ; "ab" and no NUL: "abyz"
    _str_copy 4, 0, "wxyz"
    _str_copy_n 4, 0, "a", 4        ; a and three NULs
    _str_copy 5, 0, "12"
    _str_append_n 5, "abc", 2       ; "12ab"
    _str_append_n 5, "abc", -3      ; nothing
    _str_copy 6, 0, "q"
    _mstr_append_n 6, "\x82\xA0\x82\xA2z", 1    ; one character: q あ
    _str_copy 7, 0, "wxyzwxyz"
    _mstr_copy_n 7, 0, "\x82\xA0", 3            ; あ, then NULs to three units
    _str_copy 8, 0, "wxyzwxyz"
    _mstr_copy_n 8, 0, "\x82\xA0\x82\xA2", 1    ; あ and no NUL
    _str_copy 9, 0, "w"
    _mstr_append_n 9, "a\x82", 5                ; a lead byte at the end: a, NUL
    ; numbers
    _text_to_num v[1], " -12a"
    _text_to_num v[2], "x"
    _str_copy 10, 0, "  +34"
    _text_to_num_var v[3], 10, 0
    _text_to_num_raw v[4], "$A5"                ; raw: no digits
    _num_to_text v[11], 0, -1, 10               ; string variable 11 (the variable's number)
    _num_to_text v[12], 0, -1, 16
    _num_to_text v[13], 1, 255, 2
    _str_copy 14, 0, "keep"
    _num_to_text v[14], 0, 5, 1                 ; radix outside 2-36: nothing
    ; comparisons and lengths
    _str_copy 15, 0, "ABC"
    _str_compare v[5], 15, 0, "abc"
    _str_compare_nocase v[6], 15, 0, "abc"
    _str_compare_n v[7], 15, 0, 0, "xyz"
    _str_compare_n_var v[8], 15, 0, 15, 1, 0
    _str_copy 16, 0, "a\x82"
    _mstr_compare v[9], 16, 0, "a"
    _str_compare v[10], 16, 0, "a"
    _str_copy 17, 0, "\x82\x60"
    _mstr_compare_n_nocase v[11], 17, 0, 1, "\x82\x81"
    _str_compare_n_nocase v[12], 17, 0, 2, "\x82\x81"
    _mstr_compare_nocase v[13], 17, 0, "\x82\x81"
    _str_length v[14], "\x82\xA0a"
    _mstr_length v[15], "\x82\xA0a"
    _mstr_length_raw v[16], "\x82"
    _str_length_var v[17], 16, 0
    _mstr_length_var v[18], 16, 0
    _mstr_byte_count v[19], 17, 0, 2
    _str_copy 18, 0, "\x82\xA0a"
    _mstr_byte_count v[20], 18, 0, 2
    _str_copy 19, 0, "a\x82"
    _mstr_byte_count v[21], 19, 0, 2
    _mstr_byte_count v[22], 18, 0, -1           ; a negative count walks to the NUL
    ; inserting around a run of strings
    _str_insert 20, 0, 0, "ab", "cd"
    _str_copy 21, 0, "xy"
    _str_insert 21, 0, 1, "ab", "cd"
    _rec_insert 22, 0, 0, 5, "ab", "cd"
    _str_copy 23, 0, "p"
    _str_insert_raw 23, 0, -4, "$A", "!"        ; count below 1: nothing stepped over
    @0x001
  )");
  EXPECT_EQ(p.string_var(1), "abc7$A");
  // The source ends where the append begins, so its length has to be settled before its NUL is
  // overwritten; otherwise the copy would chase its own output.
  EXPECT_EQ(p.string_var(2), "bc7$Abc7$A");
  // Expected bytes are built with an explicit length, since a string made from a plain literal
  // would stop at the first NUL and hide what follows.
  EXPECT_EQ(p.string_bytes(3, 5), std::string("abyz\0", 5));
  // The count of 4 covers the a and three NULs; the fifth byte is the NUL that already ended
  // "wxyz".
  EXPECT_EQ(p.string_bytes(4, 5), std::string("a\0\0\0\0", 5));
  EXPECT_EQ(p.string_var(5), "12ab");
  EXPECT_EQ(p.string_bytes(6, 4), std::string("q\x82\xA0\0", 4));
  // あ is one unit of two bytes and each filling NUL is one unit of one byte. Three units therefore
  // cover four bytes, and the old text shows again from its fifth byte, "wx".
  EXPECT_EQ(p.string_bytes(7, 6), std::string("\x82\xA0\0\0wx", 6));
  EXPECT_EQ(p.string_bytes(8, 4), std::string("\x82\xA0yz", 4));
  EXPECT_EQ(p.string_bytes(9, 4), std::string("wa\0\0", 4));
  EXPECT_EQ(p.var(1), -12);
  EXPECT_EQ(p.var(2), 0);
  EXPECT_EQ(p.var(3), 34);
  EXPECT_EQ(p.var(4), 0);
  // String variable 11 and number variable 11 are separate: this text came from _num_to_text,
  // while var(11) below holds a later comparison's result.
  EXPECT_EQ(p.string_var(11), "-1");
  EXPECT_EQ(p.string_var(12), "ffffffff");
  // The digits start at offset 1, so byte 0 stays NUL and string_var would read an empty text. The
  // literal is split because "\011" would be one octal escape.
  EXPECT_EQ(p.string_bytes(13, 10), std::string("\0" "11111111\0", 10));
  EXPECT_EQ(p.string_var(14), "keep");
  EXPECT_EQ(p.var(5), 1);
  EXPECT_EQ(p.var(6), 0);
  EXPECT_EQ(p.var(7), 0);
  EXPECT_EQ(p.var(8), 0);
  EXPECT_EQ(p.var(9), 0);
  EXPECT_EQ(p.var(10), 1);
  EXPECT_EQ(p.var(11), 0);
  EXPECT_EQ(p.var(12), 1);
  EXPECT_EQ(p.var(13), 0);
  EXPECT_EQ(p.var(14), 3);
  EXPECT_EQ(p.var(15), 2);
  EXPECT_EQ(p.var(16), 0);
  EXPECT_EQ(p.var(17), 2);
  EXPECT_EQ(p.var(18), 1);
  // Two characters are asked for but the string has one, so the count stops at the NUL with 2
  // bytes.
  EXPECT_EQ(p.var(19), 2);
  EXPECT_EQ(p.var(20), 3);
  // The lone lead byte is not counted, which leaves the one byte of a.
  EXPECT_EQ(p.var(21), 1);
  EXPECT_EQ(p.var(22), 3);
  EXPECT_EQ(p.string_bytes(20, 5), std::string("abcd\0", 5));
  // The run "xy" ends up two bytes further on, the length of "ab", and the NUL ending "ab" takes
  // the place of its x. "cd" follows the run's own NUL. With a count of 0, as in string 20, "cd"
  // joins "ab" directly.
  EXPECT_EQ(p.string_bytes(21, 8), std::string("ab\0y\0cd\0", 8));
  // The number 5 follows the joined text's NUL as four bytes, lowest first.
  EXPECT_EQ(p.string_bytes(22, 9), std::string("abcd\0\x05\0\0\0", 9));
  EXPECT_EQ(p.string_bytes(23, 4), std::string("$A!\0", 4));
}

}  // namespace
}  // namespace nuvra
