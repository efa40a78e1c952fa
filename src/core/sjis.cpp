/*
 * Converts text between code page 932 and UTF-8 through ICU. Both public functions return pure
 * ASCII as it is and pass anything else to one shared helper.
 */
#include "core/sjis.h"

#include <unicode/ucnv.h>

namespace nuvra::sjis {
namespace {

std::string convert(const char* to_name, const char* from_name, std::string_view in) {
  if (in.empty()) return {};
  UErrorCode err = U_ZERO_ERROR;
  std::string out(in.size() * 4 + 8, '\0');
  int32_t n = ucnv_convert(to_name, from_name, out.data(), int32_t(out.size()), in.data(),
                           int32_t(in.size()), &err);
  // On overflow ICU returns the full length needed, so a second pass with that size is enough.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.assign(size_t(n) + 1, '\0');
    n = ucnv_convert(to_name, from_name, out.data(), int32_t(out.size()), in.data(),
                     int32_t(in.size()), &err);
  }
  // A failed conversion hands back the input bytes unconverted.
  if (U_FAILURE(err)) return std::string(in);
  out.resize(size_t(n));
  return out;
}

}  // namespace

std::string to_utf8(std::string_view s) {
  // Plain ASCII needs no converter.
  bool ascii = true;
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and pass for
  // ASCII.
  for (unsigned char c : s) ascii &= c < 0x80;
  if (ascii) return std::string(s);
  return convert("UTF-8", "windows-31j", s);
}

std::string from_utf8(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) ascii &= c < 0x80;
  if (ascii) return std::string(s);
  return convert("windows-31j", "UTF-8", s);
}

}  // namespace nuvra::sjis
