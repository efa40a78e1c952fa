#include "core/charclass.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>

namespace nuvra::charclass {
namespace {

// Every double-byte code of the code page, classed and folded once. The
// table is built on first use and never changes afterwards.
struct Tables {
  std::array<uint8_t, 65536> cls{};
  std::array<uint16_t, 65536> lower{};
};

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

uint8_t classify(UChar32 c) {
  uint8_t bits = kCharacter;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) bits |= kAlpha;
  if (u_hasBinaryProperty(c, UCHAR_UPPERCASE)) bits |= kUpper;
  if (u_hasBinaryProperty(c, UCHAR_LOWERCASE)) bits |= kLower;
  if (u_isdigit(c)) bits |= kDigit;
  if (u_isUWhiteSpace(c)) bits |= kSpace;
  // The code page's punctuation class holds the symbols too, as it does
  // for ASCII ("+", "$", "^" ...).
  const int8_t cat = int8_t(u_charType(c));
  if (u_ispunct(c) || cat == U_MATH_SYMBOL || cat == U_CURRENCY_SYMBOL ||
      cat == U_MODIFIER_SYMBOL || cat == U_OTHER_SYMBOL)
    bits |= kPunct;
  if (u_isblank(c)) bits |= kBlank;
  return bits;
}

std::unique_ptr<UConverter, ConverterCloser> open_cp932() {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open("windows-31j", &err));
  if (U_FAILURE(err)) return nullptr;
  // Bytes or characters without a mapping are errors, never substitutes.
  err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  return cnv;
}

// The one character the two bytes encode, or -1.
UChar32 decode_pair(UConverter* cnv, uint8_t high, uint8_t low) {
  const char in[2] = {char(high), char(low)};
  UChar out[4];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetToUnicode(cnv);
  int32_t n = ucnv_toUChars(cnv, out, 4, in, 2, &err);
  if (U_FAILURE(err) || n < 1 || n > 2) return -1;
  UChar32 c;
  int32_t i = 0;
  U16_NEXT(out, i, n, c);
  return i == n ? c : -1;
}

// The double-byte code of c in the code page, or 0 when it has none.
uint16_t encode_double(UConverter* cnv, UChar32 c) {
  UChar in[2];
  int32_t len = 0;
  U16_APPEND_UNSAFE(in, len, c);
  char out[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetFromUnicode(cnv);
  int32_t n = ucnv_fromUChars(cnv, out, int32_t(sizeof out), in, len, &err);
  if (U_FAILURE(err) || n != 2) return 0;
  return uint16_t((uint8_t(out[0]) << 8) | uint8_t(out[1]));
}

Tables build() {
  Tables t;
  auto cnv = open_cp932();
  if (!cnv) return t;
  for (unsigned high = 0x81; high <= 0xFC; ++high) {
    if (!is_lead(uint8_t(high))) continue;
    for (unsigned low = 0; low <= 0xFF; ++low) {
      const uint16_t code = uint16_t(high << 8 | low);
      const UChar32 c = decode_pair(cnv.get(), uint8_t(high), uint8_t(low));
      if (c < 0) continue;
      t.cls[code] = classify(c);
      const UChar32 l = u_tolower(c);
      uint16_t lc = l == c ? code : encode_double(cnv.get(), l);
      t.lower[code] = lc ? lc : code;
    }
  }
  return t;
}

const Tables& tables() {
  static const Tables t = build();
  return t;
}

}  // namespace

uint8_t double_byte_class(uint16_t code) {
  if (code <= 0xFF) return 0;
  return tables().cls[code];
}

bool double_byte_lower(uint16_t code, uint16_t& lower) {
  if (code <= 0xFF) return false;
  const Tables& t = tables();
  if (!t.cls[code]) return false;
  lower = t.lower[code];
  return true;
}

}  // namespace nuvra::charclass
