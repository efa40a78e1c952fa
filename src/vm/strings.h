// String operations on string variables (opcodes 0x45d-0x49a): append,
// copy, bounded forms, numbers, comparisons, lengths and inserting text
// around a run of strings, each byte-wise and character-wise (Shift-JIS).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra {

struct Runtime;

namespace strops {
// The comparisons, on strings that end at their NUL or their end. `count`
// bounds the number of bytes or characters compared; a negative count
// compares nothing (equal). True when the strings differ.
enum class Compare { kBytes, kBytesNocase, kChars, kCharsNocase, kCharsNocaseFixed };
bool differ(std::string_view a, std::string_view b, Compare how, int64_t count = -1, bool bounded = false);
// Characters before the NUL; a lead byte before the NUL ends the string.
int64_t char_length(std::string_view s);
// The number at the start of a text: blanks, an optional sign, decimal
// digits, in 32 bits without an overflow check.
int32_t text_to_num(std::string_view s);
// x in base radix (2 to 36); empty for another radix.
std::string num_to_text(int32_t x, int32_t radix);
}  // namespace strops

int op_str_append(Runtime& rt);
int op_str_append_var(Runtime& rt);
int op_mstr_append(Runtime& rt);
int op_mstr_append_var(Runtime& rt);
int op_str_append_n(Runtime& rt);
int op_str_append_n_var(Runtime& rt);
int op_mstr_append_n(Runtime& rt);
int op_mstr_append_n_var(Runtime& rt);
int op_str_copy(Runtime& rt);
int op_str_copy_var(Runtime& rt);
int op_mstr_copy(Runtime& rt);
int op_mstr_copy_var(Runtime& rt);
int op_str_copy_n(Runtime& rt);
int op_str_copy_n_var(Runtime& rt);
int op_mstr_copy_n(Runtime& rt);
int op_mstr_copy_n_var(Runtime& rt);
int op_text_to_num(Runtime& rt);
int op_text_to_num_var(Runtime& rt);
int op_num_to_text(Runtime& rt);
int op_str_compare(Runtime& rt);
int op_str_compare_var(Runtime& rt);
int op_str_compare_nocase(Runtime& rt);
int op_str_compare_nocase_var(Runtime& rt);
int op_str_compare_n(Runtime& rt);
int op_str_compare_n_var(Runtime& rt);
int op_str_compare_n_nocase(Runtime& rt);
int op_str_compare_n_nocase_var(Runtime& rt);
int op_mstr_compare(Runtime& rt);
int op_mstr_compare_var(Runtime& rt);
int op_mstr_compare_nocase(Runtime& rt);
int op_mstr_compare_nocase_var(Runtime& rt);
int op_mstr_compare_n(Runtime& rt);
int op_mstr_compare_n_var(Runtime& rt);
int op_mstr_compare_n_nocase(Runtime& rt);
int op_mstr_compare_n_nocase_var(Runtime& rt);
int op_str_length(Runtime& rt);
int op_str_length_var(Runtime& rt);
int op_mstr_length(Runtime& rt);
int op_mstr_length_var(Runtime& rt);
int op_str_append_raw(Runtime& rt);
int op_mstr_append_raw(Runtime& rt);
int op_str_append_n_raw(Runtime& rt);
int op_mstr_append_n_raw(Runtime& rt);
int op_str_copy_raw(Runtime& rt);
int op_mstr_copy_raw(Runtime& rt);
int op_str_copy_n_raw(Runtime& rt);
int op_mstr_copy_n_raw(Runtime& rt);
int op_text_to_num_raw(Runtime& rt);
int op_str_compare_raw(Runtime& rt);
int op_str_compare_nocase_raw(Runtime& rt);
int op_str_compare_n_raw(Runtime& rt);
int op_str_compare_n_nocase_raw(Runtime& rt);
int op_mstr_compare_raw(Runtime& rt);
int op_mstr_compare_nocase_raw(Runtime& rt);
int op_mstr_compare_n_raw(Runtime& rt);
int op_mstr_compare_n_nocase_raw(Runtime& rt);
int op_str_length_raw(Runtime& rt);
int op_mstr_length_raw(Runtime& rt);
int op_str_insert(Runtime& rt);
int op_str_insert_raw(Runtime& rt);
int op_rec_insert(Runtime& rt);
int op_rec_insert_raw(Runtime& rt);

}  // namespace nuvra
