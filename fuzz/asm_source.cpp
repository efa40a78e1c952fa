// The assembler on arbitrary source text: an error or an image, never a crash.
#include "sdk/asm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  nuvra::sdk::assemble(source, "fuzz.src", [&](const std::string&) {
    // Every include reads the same text, so include cycles are exercised too.
    return std::optional<std::string>(std::string(source));
  });
  return 0;
}
