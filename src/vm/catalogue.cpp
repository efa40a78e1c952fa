/*
 * Expands one opcode list into two constant tables, for plain opcodes and for family members, and
 * searches them. The list is included twice, each time with one of its two macros defined as
 * empty. Lookups scan from the front and give nullptr when nothing matches; the pointers they
 * return stay valid for the whole run.
 */
#include "vm/catalogue.h"

#include "vm/handlers.h"

#include <algorithm>

namespace nuvra {
namespace {

#define OP(code, name, operands, handler) OpcodeInfo{code, name, operands, handler},
#define SUB(family, sub, name, operands, handler)
// The end mark keeps the array from being empty even if the list has no entry of this kind.
constexpr OpcodeInfo kOpcodes[] = {
#include "vm/catalogue.inc"
    OpcodeInfo{0, nullptr, nullptr, nullptr},  // end mark
};
#undef OP
#undef SUB

#define OP(code, name, operands, handler)
#define SUB(family, sub, name, operands, handler) SubOpcodeInfo{family, sub, name, operands, handler},
constexpr SubOpcodeInfo kSubOpcodes[] = {
#include "vm/catalogue.inc"
    SubOpcodeInfo{0, 0, nullptr, nullptr, nullptr},  // end mark
};
#undef OP
#undef SUB

}  // namespace

// Leaving out the end mark keeps its null name away from the string comparisons below.
std::span<const OpcodeInfo> opcode_catalogue() { return {kOpcodes, std::size(kOpcodes) - 1}; }
std::span<const SubOpcodeInfo> sub_opcode_catalogue() {
  return {kSubOpcodes, std::size(kSubOpcodes) - 1};
}

const OpcodeInfo* find_opcode(uint16_t code) {
  for (const auto& op : opcode_catalogue())
    if (op.code == code) return &op;
  return nullptr;
}

const OpcodeInfo* find_opcode(std::string_view name) {
  const OpcodeInfo* best = nullptr;
  // The scan cannot stop at the first match, because names may repeat and the list need not be
  // sorted by number.
  for (const auto& op : opcode_catalogue())
    if (name == op.name && (!best || op.code < best->code)) best = &op;
  return best;
}

const SubOpcodeInfo* find_sub_opcode(uint16_t family, uint32_t sub) {
  for (const auto& op : sub_opcode_catalogue())
    if (op.family == family && op.sub == sub) return &op;
  return nullptr;
}

const SubOpcodeInfo* find_sub_opcode(uint16_t family, std::string_view name) {
  for (const auto& op : sub_opcode_catalogue())
    if (op.family == family && name == op.name) return &op;
  return nullptr;
}

}  // namespace nuvra
