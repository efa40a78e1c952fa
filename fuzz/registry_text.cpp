// Arbitrary bytes as the registry file: parsing skips what it cannot read,
// and what it kept is written out and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nuvra::sys::Registry a("");
  a.parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string once = a.to_text();
  nuvra::sys::Registry b("");
  b.parse_text(once);
  if (b.to_text() != once) __builtin_trap();
  (void)nuvra::sys::parse_key_string(std::string_view(reinterpret_cast<const char*>(data), size), size & 1);
  return 0;
}
