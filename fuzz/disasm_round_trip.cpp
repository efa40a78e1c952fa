// Any image disassembles to a source that assembles back to the same bytes.
#include "sdk/asm.h"
#include "sdk/disasm.h"

#include <cstdlib>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  std::string source = nuvra::sdk::disassemble(image);
  auto back = nuvra::sdk::assemble(source, "fuzz.src", [](const std::string&) {
    return std::optional<std::string>();
  });
  if (!back.ok || back.image != image) {
    std::fprintf(stderr, "round trip failed: %s\n%s\n", back.error.c_str(), source.c_str());
    std::abort();
  }
  return 0;
}
