// Character tests on Shift-JIS bytes and character codes: ASCII classes,
// single-byte kana classes, double-byte classes and ranges, byte types and
// character counts (opcodes 0x400-0x45c).
#pragma once

namespace nuvra {

struct Runtime;

int op_char_is_alnum(Runtime& rt);
int op_char_is_alpha(Runtime& rt);
int op_char_is_ascii(Runtime& rt);
int op_char_is_control(Runtime& rt);
int op_char_is_name_char(Runtime& rt);
int op_char_is_name_start(Runtime& rt);
int op_char_is_digit(Runtime& rt);
int op_char_is_print(Runtime& rt);
int op_char_is_graph(Runtime& rt);
int op_char_is_punct(Runtime& rt);
int op_char_is_space(Runtime& rt);
int op_char_is_lower(Runtime& rt);
int op_char_is_upper(Runtime& rt);
int op_char_is_hex(Runtime& rt);
int op_nonzero_at(Runtime& rt);

int op_byte_is_alnum(Runtime& rt);
int op_byte_is_alnum_at(Runtime& rt);
int op_byte_is_alpha(Runtime& rt);
int op_byte_is_alpha_at(Runtime& rt);
int op_byte_is_graph(Runtime& rt);
int op_byte_is_graph_at(Runtime& rt);
int op_byte_is_kana(Runtime& rt);
int op_byte_is_kana_at(Runtime& rt);
int op_byte_is_kana_alnum(Runtime& rt);
int op_byte_is_kana_alnum_at(Runtime& rt);
int op_byte_is_kana_punct(Runtime& rt);
int op_byte_is_kana_punct_at(Runtime& rt);
int op_byte_is_lead(Runtime& rt);
int op_byte_is_lead_at(Runtime& rt);
int op_byte_is_punct(Runtime& rt);
int op_byte_is_punct_at(Runtime& rt);
int op_byte_is_print(Runtime& rt);
int op_byte_is_print_at(Runtime& rt);
// Trail byte values overlap ASCII and the lead bytes: 0x41 alone is the letter A, but it can also
// be the second half of a double-byte character. The value by itself therefore doesn't settle a
// byte's role.
int op_byte_is_trail(Runtime& rt);
int op_byte_is_trail_at(Runtime& rt);

int op_code_is_alpha(Runtime& rt);
int op_code_is_alpha_at(Runtime& rt);
int op_code_is_digit(Runtime& rt);
int op_code_is_digit_at(Runtime& rt);
int op_code_is_hiragana(Runtime& rt);
int op_code_is_hiragana_at(Runtime& rt);
int op_code_is_katakana(Runtime& rt);
int op_code_is_katakana_at(Runtime& rt);
int op_code_is_level0(Runtime& rt);
int op_code_is_level0_at(Runtime& rt);
int op_code_is_level1(Runtime& rt);
int op_code_is_level1_at(Runtime& rt);
int op_code_is_level2(Runtime& rt);
int op_code_is_level2_at(Runtime& rt);
int op_code_is_lower(Runtime& rt);
int op_code_is_lower_at(Runtime& rt);
int op_code_is_legal(Runtime& rt);
int op_code_is_legal_at(Runtime& rt);
int op_code_is_print(Runtime& rt);
int op_code_is_print_at(Runtime& rt);
int op_code_is_space(Runtime& rt);
int op_code_is_space_at(Runtime& rt);
int op_code_is_symbol(Runtime& rt);
int op_code_is_symbol_at(Runtime& rt);
int op_code_is_upper(Runtime& rt);
int op_code_is_upper_at(Runtime& rt);

// Whether a byte such as 0x83 is a lead or a trail depends on the bytes before it, so its type in
// a string can only be told by counting from a known character boundary.
int op_byte_type(Runtime& rt);
int op_byte_type_at(Runtime& rt);
int op_mstr_byte_count(Runtime& rt);

}  // namespace nuvra
