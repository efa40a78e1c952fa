// The assembler: script source (UTF-8, one instruction per line, opcode names
// from the catalogue) to a script image. docs/script-language.md describes the
// language.
#pragma once
#include "vm/catalogue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sdk {

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;
  std::string error;  // "file:line: message"
};

using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

// Assembles source_utf8. Includes are read through read_file with the name as
// written, taken relative to the directory of the including file.
AsmResult assemble(std::string_view source_utf8, std::string_view source_name, const ReadFile& read_file);

// Assembles a file of the real file system.
AsmResult assemble_file(const std::string& path);

// The opcodes the assembler and disassembler know: the runtime's catalogue, or
// a table of a test's own.
struct OpcodeSet {
  std::span<const OpcodeInfo> opcodes;
  std::span<const SubOpcodeInfo> subs;
};
OpcodeSet runtime_opcodes();

AsmResult assemble(const OpcodeSet& ops, std::string_view source_utf8, std::string_view source_name,
                   const ReadFile& read_file);

// An operand signature of the catalogue taken apart: fixed operands, then
// optional ones (after '?'), then a group repeated to the instruction's end
// (after '*'). A family opcode ("b>" or "w>") has only its selector.
struct OperandSignature {
  bool valid = false;
  std::string fixed;
  std::string optional;
  std::string repeated;
  char selector = 0;  // 'b' or 'w' for a family
};
OperandSignature parse_signature(std::string_view operands);

// Lookups over an OpcodeSet.
const OpcodeInfo* find_op(const OpcodeSet& ops, uint16_t code);
const OpcodeInfo* find_op(const OpcodeSet& ops, std::string_view name);  // lowest number of that name
const SubOpcodeInfo* find_sub(const OpcodeSet& ops, uint16_t family, uint32_t sub);
const SubOpcodeInfo* find_sub(const OpcodeSet& ops, uint16_t family, std::string_view name);  // lowest selector

}  // namespace nuvra::sdk
