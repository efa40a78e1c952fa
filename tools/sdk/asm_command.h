// The `asm` and `disasm` commands of nuvra-sdk.
#pragma once
#include <span>
#include <string>

namespace nuvra::sdk {

// `asm SOURCE -o OUT [--raw]` (args after "asm"): writes an so4 file (the
// image as an LZ block), or with --raw the bare image. Returns 0, 1 for an
// assembly or file error, 2 for a usage error.
int asm_command(std::span<const std::string> args);

// `disasm IN [--raw]`: prints the source of an so4 file, or with --raw of a
// bare image. Returns 0, 1 for a file error, 2 for a usage error.
int disasm_command(std::span<const std::string> args);

}  // namespace nuvra::sdk
