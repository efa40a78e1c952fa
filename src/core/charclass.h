// Character classes of Shift-JIS (code page 932) bytes and characters.
//
// Single bytes are classed by fixed ranges. A double-byte character (lead
// byte L, trail byte T, code L * 256 + T) is classed by the Unicode
// properties of the character the two bytes encode, and folded to lower
// case by its Unicode lower-case form, converted back to code page 932.
#pragma once
#include <cstdint>

namespace nuvra::charclass {

// --- Single bytes -----------------------------------------------------------
inline bool is_upper(uint8_t b) { return b >= 0x41 && b <= 0x5A; }
inline bool is_lower(uint8_t b) { return b >= 0x61 && b <= 0x7A; }
inline bool is_digit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
inline bool is_alpha(uint8_t b) { return is_upper(b) || is_lower(b); }
inline bool is_alnum(uint8_t b) { return is_alpha(b) || is_digit(b); }
inline bool is_hex(uint8_t b) {
  return is_digit(b) || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66);
}
inline bool is_space(uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
inline bool is_punct(uint8_t b) {
  return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
         (b >= 0x7B && b <= 0x7E);
}
inline bool is_control(uint8_t b) { return b <= 0x1F || b == 0x7F; }
inline bool is_print(uint8_t b) { return b >= 0x20 && b <= 0x7E; }
inline bool is_graph(uint8_t b) { return b >= 0x21 && b <= 0x7E; }
// Half-width katakana letters and the half-width kana punctuation.
inline bool is_kana_letter(uint8_t b) { return b >= 0xA6 && b <= 0xDF; }
inline bool is_kana_punct(uint8_t b) { return b >= 0xA1 && b <= 0xA5; }
inline bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool is_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// ASCII letters folded to lower case; every other byte unchanged.
inline uint8_t fold_ascii(uint8_t b) { return is_upper(b) ? uint8_t(b + 0x20) : b; }

// --- Double-byte characters ---------------------------------------------------
// Class bits of a double-byte character.
constexpr uint8_t kAlpha = 0x01;
constexpr uint8_t kUpper = 0x02;
constexpr uint8_t kLower = 0x04;
constexpr uint8_t kDigit = 0x08;
constexpr uint8_t kSpace = 0x10;
constexpr uint8_t kPunct = 0x20;
constexpr uint8_t kBlank = 0x40;
// The two bytes form one character of the code page (set on every class
// result that is not 0).
constexpr uint8_t kCharacter = 0x80;

// The class bits of the code high * 256 + low; 0 when the two bytes do not
// form one character of code page 932 (codes of 0xFF or less give 0).
uint8_t double_byte_class(uint16_t code);

// The lower-case form of a double-byte character. A character whose Unicode
// lower-case form has no double-byte form in the code page (or that has no
// lower-case form) stays as it is. Returns false when the two bytes are not
// one character of the code page: such a character cannot be folded.
bool double_byte_lower(uint16_t code, uint16_t& lower);

}  // namespace nuvra::charclass
