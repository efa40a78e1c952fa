// The disassembler: a script image back to script source that assembles to
// the same bytes, damaged images included.
#pragma once
#include "sdk/asm.h"

#include <cstdint>
#include <span>
#include <string>

namespace nuvra::sdk {

std::string disassemble(std::span<const uint8_t> image);
std::string disassemble(const OpcodeSet& ops, std::span<const uint8_t> image);

}  // namespace nuvra::sdk
