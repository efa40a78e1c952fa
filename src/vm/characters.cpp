/*
 * Answers script questions about characters by writing 1 or 0 into a variable, for ASCII bytes,
 * for Shift_JIS bytes with half-width kana, and for 16-bit codes. Four templates do the operand
 * work, taking the operand either as a value or from string memory, and the small predicates are
 * plugged in as template arguments. Each handler is therefore just a pairing of one template with
 * one test. Byte typing and the character walk at the end have their own code, since they depend
 * on the preceding byte or on a whole string.
 */
#include "vm/characters.h"

#include "core/charclass.h"
#include "runtime.h"
#include "vm/operands.h"
#include "vm/string_memory.h"

namespace nuvra {
namespace {

using namespace charclass;

// var v, value c: v := 1 when the byte c AND 0xFF passes the test.
template <bool (*Test)(uint8_t)>
int test_value_byte(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t c = read_value(vm);
  // Only the low 8 bits count, so 0x141 is tested as 0x41. If an operand was damaged, the variable
  // keeps its old value, but the position still moves to the instruction's end.
  if (!vm.damaged) vm.vars.set(v, Test(uint8_t(c)) ? 1 : 0);
  vm.pos = vm.insn_end;
  return 0;
}

// var v, value n, value off: the same for the byte at s(n) + off.
template <bool (*Test)(uint8_t)>
int test_string_byte(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  if (!vm.damaged) {
    // String memory is touched only after all three operands have been read intact, because the
    // address is worked out from n and off.
    StrMem mem(vm);
    vm.vars.set(v, Test(mem.get(mem.at(n, off))) ? 1 : 0);
  }
  vm.pos = vm.insn_end;
  return 0;
}

// var v, value c: the code c AND 0xFFFF.
template <bool (*Test)(uint16_t)>
int test_value_code(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t c = read_value(vm);
  // The cast keeps the low 16 bits: 0x182A0 is tested as 0x82A0, and -1 as 0xFFFF.
  if (!vm.damaged) vm.vars.set(v, Test(uint16_t(c)) ? 1 : 0);
  vm.pos = vm.insn_end;
  return 0;
}

// var v, value n, value off: the 16-bit little-endian word at s(n) + off
// (a character stored lead byte first is read with its bytes swapped).
template <bool (*Test)(uint16_t)>
int test_string_code(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  if (!vm.damaged) {
    StrMem mem(vm);
    // The byte at the lower address becomes the low half: 0xA0 followed by 0x82 gives 0x82A0,
    // while 0x82 followed by 0xA0 gives 0xA082.
    vm.vars.set(v, Test(uint16_t(mem.get_le(mem.at(n, off), 2))) ? 1 : 0);
  }
  vm.pos = vm.insn_end;
  return 0;
}

bool nonzero(uint8_t b) { return b != 0; }
bool ascii(uint8_t b) { return b < 0x80; }
// 0x5F is the underscore. A name may contain digits but, by name_start below, not begin with one.
bool name_char(uint8_t b) { return is_alnum(b) || b == 0x5F; }
bool name_start(uint8_t b) { return is_alpha(b) || b == 0x5F; }

// The tests from here to sj_print widen the ASCII classes by the half-width kana, so that a kana
// letter counts as a letter and kana punctuation as punctuation.
bool kana(uint8_t b) { return is_kana_letter(b) || is_kana_punct(b); }
bool sj_alnum(uint8_t b) { return is_alnum(b) || is_kana_letter(b); }
bool sj_alpha(uint8_t b) { return is_alpha(b) || is_kana_letter(b); }
bool sj_graph(uint8_t b) { return is_graph(b) || kana(b); }
bool sj_punct(uint8_t b) { return is_punct(b) || is_kana_punct(b); }
bool sj_print(uint8_t b) { return is_print(b) || kana(b); }

// Codes up to 0xFF are never legal here, even if they are valid single-byte characters. 0x82A0
// passes with lead 0x82 and trail 0xA0; 0x0041 fails at the first comparison.
bool legal(uint16_t c) { return c > 0xFF && is_lead(uint8_t(c >> 8)) && is_trail(uint8_t(c)); }
// One matching bit is enough, so a mask of several classes means "any of these".
bool has_class(uint16_t c, uint8_t bits) { return (double_byte_class(c) & bits) != 0; }

// Codes up to 0xFF go to the byte tests and larger ones to the double-byte class table. The other
// code tests with a c <= 0xFF branch divide the range in the same way.
bool code_alpha(uint16_t c) {
  return c <= 0xFF ? sj_alpha(uint8_t(c)) : has_class(c, kAlpha | kUpper | kLower);
}
bool code_digit(uint16_t c) { return c <= 0xFF ? is_digit(uint8_t(c)) : has_class(c, kDigit); }
bool code_hiragana(uint16_t c) { return c >= 0x829F && c <= 0x82F1; }
// 0x837F lies inside the range but is no character, since 0x7F is not a valid trail byte in
// Shift_JIS. code_symbol leaves out 0x817F for the same reason.
bool code_katakana(uint16_t c) { return c >= 0x8340 && c <= 0x8396 && c != 0x837F; }
// The three levels split the legal codes by range: below 0x889F, from there to 0x9872, and from
// 0x989F to 0xEAA4. Codes in the gap, such as 0x9873, and those above 0xEAA4 belong to none. The
// legal() call also removes codes inside a range whose trail byte is invalid.
bool code_level0(uint16_t c) { return legal(c) && c < 0x889F; }
bool code_level1(uint16_t c) { return legal(c) && c >= 0x889F && c <= 0x9872; }
bool code_level2(uint16_t c) { return legal(c) && c >= 0x989F && c <= 0xEAA4; }
bool code_lower(uint16_t c) { return c <= 0xFF ? is_lower(uint8_t(c)) : has_class(c, kLower); }
bool code_print(uint16_t c) {
  return c <= 0xFF ? sj_print(uint8_t(c))
                   : has_class(c, kAlpha | kUpper | kLower | kDigit | kPunct | kBlank);
}
bool code_space(uint16_t c) { return c <= 0xFF ? is_space(uint8_t(c)) : has_class(c, kSpace); }
bool code_symbol(uint16_t c) { return c >= 0x8141 && c <= 0x81AC && c != 0x817F; }
bool code_upper(uint16_t c) { return c <= 0xFF ? is_upper(uint8_t(c)) : has_class(c, kUpper); }

// The byte type of b after a byte of type previous: 2 a trail byte after a
// lead byte, 1 a lead byte, 0 a single-byte character, -1 anything else.
int32_t byte_type(uint8_t b, int32_t previous) {
  // Only a previous type of 1 changes the outcome; 0, 2 and -1 all mean that a new character
  // starts. For the bytes 0x83 0x5C the first gives 1 and the second, with previous 1, gives 2,
  // whereas 0x5C on its own gives 0. The lead test comes before the print test so that a lead byte
  // is reported as 1 in any case.
  if (previous == 1) return is_trail(b) ? 2 : -1;
  if (is_lead(b)) return 1;
  return sj_print(b) ? 0 : -1;
}

}  // namespace

// These use the plain character classes without the kana additions; the op_byte_ handlers further
// down use the widened ones where kana matter.
int op_char_is_alnum(Runtime& rt) { return test_value_byte<is_alnum>(rt); }
int op_char_is_alpha(Runtime& rt) { return test_value_byte<is_alpha>(rt); }
int op_char_is_ascii(Runtime& rt) { return test_value_byte<ascii>(rt); }
int op_char_is_control(Runtime& rt) { return test_value_byte<is_control>(rt); }
int op_char_is_name_char(Runtime& rt) { return test_value_byte<name_char>(rt); }
int op_char_is_name_start(Runtime& rt) { return test_value_byte<name_start>(rt); }
int op_char_is_digit(Runtime& rt) { return test_value_byte<is_digit>(rt); }
int op_char_is_print(Runtime& rt) { return test_value_byte<is_print>(rt); }
int op_char_is_graph(Runtime& rt) { return test_value_byte<is_graph>(rt); }
int op_char_is_punct(Runtime& rt) { return test_value_byte<is_punct>(rt); }
int op_char_is_space(Runtime& rt) { return test_value_byte<is_space>(rt); }
int op_char_is_lower(Runtime& rt) { return test_value_byte<is_lower>(rt); }
int op_char_is_upper(Runtime& rt) { return test_value_byte<is_upper>(rt); }
int op_char_is_hex(Runtime& rt) { return test_value_byte<is_hex>(rt); }
// Tells whether the string has a byte other than NUL at the offset.
int op_nonzero_at(Runtime& rt) { return test_string_byte<nonzero>(rt); }

int op_byte_is_alnum(Runtime& rt) { return test_value_byte<sj_alnum>(rt); }
int op_byte_is_alnum_at(Runtime& rt) { return test_string_byte<sj_alnum>(rt); }
int op_byte_is_alpha(Runtime& rt) { return test_value_byte<sj_alpha>(rt); }
int op_byte_is_alpha_at(Runtime& rt) { return test_string_byte<sj_alpha>(rt); }
int op_byte_is_graph(Runtime& rt) { return test_value_byte<sj_graph>(rt); }
int op_byte_is_graph_at(Runtime& rt) { return test_string_byte<sj_graph>(rt); }
int op_byte_is_kana(Runtime& rt) { return test_value_byte<kana>(rt); }
int op_byte_is_kana_at(Runtime& rt) { return test_string_byte<kana>(rt); }
int op_byte_is_kana_alnum(Runtime& rt) { return test_value_byte<is_kana_letter>(rt); }
int op_byte_is_kana_alnum_at(Runtime& rt) { return test_string_byte<is_kana_letter>(rt); }
int op_byte_is_kana_punct(Runtime& rt) { return test_value_byte<is_kana_punct>(rt); }
int op_byte_is_kana_punct_at(Runtime& rt) { return test_string_byte<is_kana_punct>(rt); }
int op_byte_is_lead(Runtime& rt) { return test_value_byte<is_lead>(rt); }
int op_byte_is_lead_at(Runtime& rt) { return test_string_byte<is_lead>(rt); }
int op_byte_is_punct(Runtime& rt) { return test_value_byte<sj_punct>(rt); }
int op_byte_is_punct_at(Runtime& rt) { return test_string_byte<sj_punct>(rt); }
int op_byte_is_print(Runtime& rt) { return test_value_byte<sj_print>(rt); }
int op_byte_is_print_at(Runtime& rt) { return test_string_byte<sj_print>(rt); }
int op_byte_is_trail(Runtime& rt) { return test_value_byte<is_trail>(rt); }
int op_byte_is_trail_at(Runtime& rt) { return test_string_byte<is_trail>(rt); }

// Each code test comes as a pair: the plain handler takes the code as a number, and the _at
// handler reads two bytes from string memory.
int op_code_is_alpha(Runtime& rt) { return test_value_code<code_alpha>(rt); }
int op_code_is_alpha_at(Runtime& rt) { return test_string_code<code_alpha>(rt); }
int op_code_is_digit(Runtime& rt) { return test_value_code<code_digit>(rt); }
int op_code_is_digit_at(Runtime& rt) { return test_string_code<code_digit>(rt); }
int op_code_is_hiragana(Runtime& rt) { return test_value_code<code_hiragana>(rt); }
int op_code_is_hiragana_at(Runtime& rt) { return test_string_code<code_hiragana>(rt); }
int op_code_is_katakana(Runtime& rt) { return test_value_code<code_katakana>(rt); }
int op_code_is_katakana_at(Runtime& rt) { return test_string_code<code_katakana>(rt); }
int op_code_is_level0(Runtime& rt) { return test_value_code<code_level0>(rt); }
int op_code_is_level0_at(Runtime& rt) { return test_string_code<code_level0>(rt); }
int op_code_is_level1(Runtime& rt) { return test_value_code<code_level1>(rt); }
int op_code_is_level1_at(Runtime& rt) { return test_string_code<code_level1>(rt); }
int op_code_is_level2(Runtime& rt) { return test_value_code<code_level2>(rt); }
int op_code_is_level2_at(Runtime& rt) { return test_string_code<code_level2>(rt); }
int op_code_is_lower(Runtime& rt) { return test_value_code<code_lower>(rt); }
int op_code_is_lower_at(Runtime& rt) { return test_string_code<code_lower>(rt); }
int op_code_is_legal(Runtime& rt) { return test_value_code<legal>(rt); }
int op_code_is_legal_at(Runtime& rt) { return test_string_code<legal>(rt); }
int op_code_is_print(Runtime& rt) { return test_value_code<code_print>(rt); }
int op_code_is_print_at(Runtime& rt) { return test_string_code<code_print>(rt); }
int op_code_is_space(Runtime& rt) { return test_value_code<code_space>(rt); }
int op_code_is_space_at(Runtime& rt) { return test_string_code<code_space>(rt); }
int op_code_is_symbol(Runtime& rt) { return test_value_code<code_symbol>(rt); }
int op_code_is_symbol_at(Runtime& rt) { return test_string_code<code_symbol>(rt); }
int op_code_is_upper(Runtime& rt) { return test_value_code<code_upper>(rt); }
int op_code_is_upper_at(Runtime& rt) { return test_string_code<code_upper>(rt); }

// var v, var t, value c: the previous type is t's variable number, not its
// value.
int op_byte_type(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t t = read_variable(vm);
  const int32_t c = read_value(vm);
  if (!vm.damaged) vm.vars.set(v, byte_type(uint8_t(c), t));
  vm.pos = vm.insn_end;
  return 0;
}

// Here t is an ordinary value, so a script can walk a string by passing in the type it got for the
// preceding byte, beginning with 0.
int op_byte_type_at(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  const int32_t t = read_value(vm);
  if (!vm.damaged) {
    StrMem mem(vm);
    vm.vars.set(v, byte_type(mem.get(mem.at(n, off)), t));
  }
  vm.pos = vm.insn_end;
  return 0;
}

// The bytes that the first count characters of s(n) + off occupy. The walk
// stops at the NUL (a lead byte before a NUL counts as the end); a negative
// count does not stop it sooner.
int op_mstr_byte_count(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t n = read_value(vm);
  const int32_t off = read_value(vm);
  const int32_t count = read_value(vm);
  if (!vm.damaged) {
    StrMem mem(vm);
    const int64_t a = mem.at(n, off);
    int64_t bytes = 0;
    // A positive count runs down to 0, a count of 0 gives 0 bytes at once, and a negative one
    // never changes, so only the NUL ends the walk. For the bytes 0x82 0xA0 0x41 0x00, a count of
    // 1 gives 2, a count of 2 gives 3, and -1 also gives 3.
    for (int64_t left = count; left != 0; left -= left > 0 ? 1 : 0) {
      const uint8_t b = mem.get(a + bytes);
      if (b == 0) break;
      if (is_lead(b)) {
        // Looking one byte ahead keeps the walk from stepping over the terminator. Any other byte
        // after a lead is accepted as its second half without a trail test.
        if (mem.get(a + bytes + 1) == 0) break;
        bytes += 2;
      } else {
        bytes += 1;
      }
    }
    vm.vars.set(v, int32_t(bytes));
  }
  vm.pos = vm.insn_end;
  return 0;
}

}  // namespace nuvra
