// The SDK's assembler and disassembler: expression byte code, labels,
// constants and data, includes, families, raw forms, errors, and the round
// trip assemble(disassemble(image)) == image.
#include "sdk/asm.h"
#include "sdk/asm_command.h"
#include "sdk/disasm.h"
#include "sdk/expr_compiler.h"
#include "storage/lz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdlib.h>

namespace nuvra::sdk {
namespace {

using Bytes = std::vector<uint8_t>;

// A table of our own, so that every operand shape is covered whatever the
// runtime's catalogue holds.
constexpr OpcodeInfo kOps[] = {
    {0x000, "_end", "", nullptr},
    {0x001, "_end", "", nullptr},
    {0x008, "_wait", "v", nullptr},
    {0x009, "_mes", "s", nullptr},
    {0x0af, "_get_table", "rl*v", nullptr},
    {0x0d1, "_copy_op", "w>", nullptr},
    {0x0e3, "_file_time_lib", "b>", nullptr},
    {0x200, "_set", "rv", nullptr},
    {0x20c, "_set_add", "rvv", nullptr},
    {0x21a, "_goto", "l", nullptr},
    {0x242, "_goto_table", "v*l", nullptr},
    {0x24b, "_fill_vars", "rv?vv", nullptr},
    {0x24e, "_goto_if", "lv", nullptr},
    {0x252, "_compare_list", "r*vv", nullptr},
    {0x300, "_bytes_words", "bw", nullptr},
    {0x301, "_with_data", "v?d", nullptr},
    {0x302, "_unusable", "vq", nullptr},
    {0x303, "odd name", "", nullptr},
};
// The repeated name _find_name checks that a name picks the lower number, 11, and that 12 must be
// written as a number. The member 0x10000 needs more than 16 bits, so it proves that a "w>" family
// stores its member number in four bytes.
constexpr SubOpcodeInfo kSubs[] = {
    {0x0e3, 3, "_find_first", "rs", nullptr},
    {0x0e3, 4, "_find_next", "r", nullptr},
    {0x0e3, 5, "_find_close", "", nullptr},
    {0x0e3, 11, "_find_name", "vv", nullptr},
    {0x0e3, 12, "_find_name", "vv", nullptr},
    {0x0d1, 0x10000, "_copy_big", "vv", nullptr},
};
const OpcodeSet kTestOps{kOps, kSubs};

using Files = std::map<std::string, std::string>;

// Include files come from the map instead of the disk, and a path that is not in it counts as
// unreadable. The source itself is always called main.src, the name that the expected error texts
// carry.
AsmResult asm_text(const std::string& src, const Files& files = {}) {
  return assemble(kTestOps, src, "main.src", [&](const std::string& p) -> std::optional<std::string> {
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return it->second;
  });
}

// The byte code of a constant is the code 01 and the value in four bytes, lowest first, so k(5) is
// 01 05 00 00 00. The conversion to unsigned gives negative values their two's complement bytes:
// k(-1) is 01 FF FF FF FF.
Bytes k(int32_t v) {
  uint32_t u = uint32_t(v);
  return {0x01, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
// A variable with a fixed index has the same layout as a constant, with the code 02 and the index
// in place of the value.
Bytes var(int32_t i) {
  Bytes b = k(i);
  b[0] = 0x02;
  return b;
}
Bytes u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The length field counts the four header bytes as well. A _goto with its 4-byte label is
// therefore 1A 02 08 00 followed by the position.
Bytes insn(uint16_t code, const Bytes& operands) {
  size_t len = 4 + operands.size();
  return cat({{uint8_t(code), uint8_t(code >> 8), uint8_t(len), uint8_t(len >> 8)}, operands});
}

// Images are compared as hex text so that a failure shows readable bytes. The buffer holds two
// digits, a space and the closing NUL.
std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

// The operand bytes of `_wait EXPR`.
Bytes value_code(const std::string& expr) {
  // _wait takes a single value operand, so everything after the 4-byte header is the compiled
  // expression with its closing 00. A failed assembly gives an empty result, which then differs
  // from the expected bytes without reading past a short image.
  AsmResult r = asm_text("_wait " + expr);
  EXPECT_TRUE(r.ok) << expr << ": " << r.error;
  if (!r.ok || r.image.size() < 4) return {};
  return Bytes(r.image.begin() + 4, r.image.end());
}

// The text is assembled with the same opcode set that printed it and without an include reader.
// The ASSERT macros leave only this helper, so a caller that loops has to ask HasFatalFailure
// itself.
void expect_round_trip(const OpcodeSet& ops, const Bytes& image) {
  std::string src = disassemble(ops, image);
  AsmResult r = assemble(ops, src, "disasm.src", nullptr);
  ASSERT_TRUE(r.ok) << r.error << "\n" << src;
  ASSERT_EQ(hex(r.image), hex(image)) << src;
}

// --- expressions -----------------------------------------------------------------

TEST(AsmExpr, CompilesToEvaluatorByteCode) {
  // Each expression ends with a 00 byte. Operands come before their operator: v[10] = v[11] + 5
  // pushes variable 10, variable 11 and 5, then adds with 8B and stores with 9B. A literal index
  // goes straight into the 02 form, while a computed one is left on the stack and turned into a
  // variable by 87. A minus before a literal belongs to the number, but before a bracket it
  // becomes the operator 83.
  const Bytes end{0x00};
  struct Case {
    const char* src;
    Bytes code;
  } cases[] = {
      // The evaluator's own examples.
      {"v[10] = v[11] + 5", cat({var(10), var(11), k(5), {0x8B, 0x9B}, end})},
      {"v[500 + v[7]]", cat({k(500), var(7), {0x8B, 0x87}, end})},
      {"7", cat({k(7), end})},
      {"&v[9]", cat({var(9), {0x86}, end})},
      {"v[9] = 3", cat({var(9), k(3), {0x9B}, end})},
      {"-7 / 2", cat({k(-7), k(2), {0x89}, end})},
      {"-7 % 2", cat({k(-7), k(2), {0x8A}, end})},
      {"1 << 33", cat({k(1), k(33), {0x8D}, end})},
      {"-8 >> 1", cat({k(-8), k(1), {0x8E}, end})},
      {"5 && 2", cat({k(5), k(2), {0x98}, end})},
      {"0 || 0", cat({k(0), k(0), {0x99}, end})},
      // Literals and unary operators.
      {"0xFFFFFFFF", cat({k(-1), end})},
      {"-2147483648", cat({k(INT32_MIN), end})},
      {"-(5)", cat({k(5), {0x83}, end})},
      {"- 5", cat({k(-5), end})},
      {"'A'", cat({k(65), end})},
      {"'\\n'", cat({k(10), end})},
      {"'あ'", cat({k(0x82A0), end})},
      {"~v[1]", cat({var(1), {0x84}, end})},
      {"!v[1]", cat({var(1), {0x85}, end})},
      {"-v[1]", cat({var(1), {0x83}, end})},
      {"val(v[3])", cat({var(3), {0x82}, end})},
      {"*5", cat({k(5), {0x87}, end})},
      {"v[v[2]]", cat({var(2), {0x87}, end})},
      {"v[-1]", cat({var(-1), end})},
      {"v[(4)]", cat({var(4), end})},
      {"v[2 + 3]", cat({k(2), k(3), {0x8B, 0x87}, end})},  // no folding: what is written is compiled
      // Precedence and associativity as in C.
      {"1 + 2 * 3", cat({k(1), k(2), k(3), {0x88, 0x8B}, end})},
      {"(1 + 2) * 3", cat({k(1), k(2), {0x8B}, k(3), {0x88}, end})},
      {"1 - 2 - 3", cat({k(1), k(2), {0x8C}, k(3), {0x8C}, end})},
      {"1 - (2 - 3)", cat({k(1), k(2), k(3), {0x8C, 0x8C}, end})},
      {"v[1] = v[2] = 4", cat({var(1), var(2), k(4), {0x9B, 0x9B}, end})},
      {"1 < 2 == 3 >= 4", cat({k(1), k(2), {0x92}, k(3), k(4), {0x8F, 0x93}, end})},
      {"1 > 2 != 3 <= 4", cat({k(1), k(2), {0x90}, k(3), k(4), {0x91, 0x94}, end})},
      {"1 | 2 ^ 3 & 4", cat({k(1), k(2), k(3), k(4), {0x95, 0x96, 0x97}, end})},
      {"1 || 2 && 3", cat({k(1), k(2), k(3), {0x98, 0x99}, end})},
      {"1 << 2 + 3", cat({k(1), k(2), k(3), {0x8B, 0x8D}, end})},
      {"-v[1] * 2", cat({var(1), {0x83}, k(2), {0x88}, end})},
      {"v[1] - -2", cat({var(1), k(-2), {0x8C}, end})},
      {"v[1] & &v[2]", cat({var(1), var(2), {0x86, 0x95}, end})},
  };
  // The comparison includes the closing 00, so missing and extra bytes both show up.
  for (const Case& c : cases) EXPECT_EQ(hex(value_code(c.src)), hex(c.code)) << c.src;
}

TEST(AsmExpr, VariableOperandMustEndWithAVariable) {
  // The computed index is accepted because its code ends with 87, which makes a variable of the
  // sum. Each operand carries its own closing 00, so the value 1 starts right after the first one.
  AsmResult ok = asm_text("_set v[500 + v[7]], 1");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(hex(ok.image), hex(insn(0x200, cat({k(500), var(7), {0x8B, 0x87, 0x00}, k(1), {0x00}}))));
  // An assignment, an address, val() and a negation all contain a variable but end in a plain
  // value, so none of them can name the place to store into.
  for (const char* bad : {"_set 7, 1", "_set v[1] = 2, 1", "_set &v[1], 1", "_set val(v[1]), 1", "_set -v[1], 1"}) {
    AsmResult r = asm_text(bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.error, "main.src:1: a variable operand must end with a variable, such as v[5]") << bad;
  }
}

TEST(AsmExpr, RejectsMalformedExpressions) {
  // The source is a std::string because the two deep cases are built at run time. They check that
  // a thousand brackets or minus signs end in an error message and not in an exhausted stack.
  struct Case {
    std::string src;
    const char* error;
  } cases[] = {
      {"_wait (1", "')' expected"},
      {"_wait 1 +", "a value is missing"},
      {"_wait 5 = 3", "the left side of '=' must be a variable"},
      {"_wait 0x100000000", "the number is larger than 32 bits"},
      {"_wait 12ab", "bad number '12ab'"},
      {"_wait 'ab'", "a character constant holds one character"},
      {"_wait v 1", "'v' must be followed by [index]"},
      {"_wait 1 2", "unexpected '2'"},
      {"_wait &&v[1]", "a value was expected, not '&&v[1]'"},
      {"_wait " + std::string(1000, '(') + "1" + std::string(1000, ')'), "the expression is nested too deeply"},
      {"_wait " + std::string(1000, '-') + "v[1]", "the expression is nested too deeply"},
  };
  // A chain of 300 additions has no brackets, yet each one takes the whole chain before it as its
  // left side, so it counts as nesting too.
  std::string chain = "_wait 1";
  for (int i = 0; i < 300; ++i) chain += " + 1";
  for (const Case& c : cases) {
    AsmResult r = asm_text(c.src);
    // Only the first 40 characters of the source are printed on a failure, since two of the cases
    // are about two thousand characters long.
    EXPECT_EQ(r.error, std::string("main.src:1: ") + c.error) << c.src.substr(0, 40);
  }
  EXPECT_EQ(asm_text(chain).error, "main.src:1: the expression is nested too deeply");
}

// Every expression that compiles prints back as text compiling to the same
// bytes; byte code with no infix form prints raw.
TEST(AsmExpr, PrintsByteCodeBackAsInfix) {
  // The brackets in "-(5)" are needed: written as "-5" the text would compile to the constant -5
  // and lose the operator byte 83. The brackets in "1 - (2 - 3)" keep the right-hand grouping,
  // which would otherwise be read from the left.
  struct Case {
    Bytes code;
    const char* text;
  } cases[] = {
      {cat({var(10), var(11), k(5), {0x8B, 0x9B, 0x00}}), "v[10] = v[11] + 5"},
      {cat({k(500), var(7), {0x8B, 0x87, 0x00}}), "v[500 + v[7]]"},
      {cat({k(5), {0x83, 0x00}}), "-(5)"},
      {cat({k(-5), {0x83, 0x00}}), "-(-5)"},
      {cat({k(-5), {0x87, 0x00}}), "*(-5)"},
      {cat({k(1), k(2), k(3), {0x8C, 0x8C, 0x00}}), "1 - (2 - 3)"},
      {cat({k(1), k(2), {0x8B}, k(3), {0x88, 0x00}}), "(1 + 2) * 3"},
      {cat({var(1), {0x83, 0x83, 0x00}}), "-(-v[1])"},
      {cat({var(1), {0x86, 0x86, 0x00}}), "&(&v[1])"},
      {cat({var(1), var(2), k(3), {0x9B, 0x9B, 0x00}}), "v[1] = v[2] = 3"},
      {cat({var(1), {0x82, 0x00}}), "val(v[1])"},
      {cat({k(7), {0x00}}), "7"},
      // No infix: a no-op code, an empty stack, two results, a store into a
      // constant.
      {cat({k(5), {0x50, 0x00}}), "{01 05 00 00 00 50 00}"},
      {Bytes{0x00}, "{00}"},
      {cat({k(1), k(2), {0x00}}), "{01 01 00 00 00 01 02 00 00 00 00}"},
      {cat({k(1), {0x8B, 0x00}}), "{01 01 00 00 00 8B 00}"},
      {cat({k(1), k(2), {0x9B, 0x00}}), "{01 01 00 00 00 01 02 00 00 00 9B 00}"},
  };
  for (const Case& c : cases) {
    // The second argument tells whether the bytes stand in a variable operand. Here they are value
    // operands, matching the _wait that value_code uses to compile the text again.
    std::string text = expr_source(c.code, false);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(hex(value_code(text)), hex(c.code)) << text;
  }
  // The same constant 7 that prints as "7" for a value has to print raw for a variable operand,
  // because the assembler refuses a plain number there.
  EXPECT_EQ(expr_source(cat({k(7), {0x00}}), true), "{01 07 00 00 00 00}");
  // Written as infix, 300 nested operators would exceed the depth that the assembler accepts. The
  // printer therefore falls back to raw bytes, and these still compile to the same code.
  Bytes deep = var(1);
  for (int i = 0; i < 300; ++i) deep.push_back(0x84);
  deep.push_back(0x00);
  EXPECT_EQ(expr_source(deep, false)[0], '{');
  EXPECT_EQ(hex(value_code(expr_source(deep, false))), hex(deep));
}

// --- constants, data, labels ---------------------------------------------------

TEST(Asm, ConstantsAndDataDirectives) {
  // LATE is used two lines before it is defined, so the value of a .dword can only be filled in
  // once the whole source has been read.
  AsmResult r = asm_text(
      ".const BASE = 7000\n"
      ".const NEXT = BASE + 64 * 2   ; constants may use constants\n"
      "_set v[NEXT], BASE\n"
      ".byte 1, 0xFF, -1, 'A'\n"
      ".word -2, 0xFFFFFFFF\n"
      ".dword LATE\n"
      ".string \"あ\\n\"\n"
      ".const LATE = 3 << 4\n");
  ASSERT_TRUE(r.ok) << r.error;
  // NEXT is 7000 + 64 * 2 = 7128, and as a constant index it goes into the 02 form directly. In
  // .byte both 0xFF and -1 give FF. Both .word and .dword write four bytes, LATE is 3 << 4 = 48,
  // and .string adds a closing NUL.
  EXPECT_EQ(hex(r.image), hex(cat({insn(0x200, cat({var(7128), {0x00}, k(7000), {0x00}})),
                                   {0x01, 0xFF, 0xFF, 0x41},
                                   u32(uint32_t(-2)),
                                   u32(0xFFFFFFFF),
                                   u32(48),
                                   {0x82, 0xA0, 0x0A, 0x00}})));
}

TEST(Asm, LabelsResolveForwardAndBackward) {
  // A label is a byte position in the image and can be used like a number: done - top gives 62 in
  // the table, and _wait done compiles it as the constant 62. Data lines take part in the
  // positions, so the table of two words moves everything after it by 8.
  AsmResult r = asm_text(
      "top:\n"
      "    _goto_if done, v[1]\n"
      "    _goto_table v[2], top, done, table\n"
      "again: _goto top\n"
      "table: .word done - top, again\n"
      "    _wait done\n"
      "done:\n");
  ASSERT_TRUE(r.ok) << r.error;
  // top = 0, _goto_if is 4+4+6 = 14 bytes, _goto_table 4+6+12 = 22, so again =
  // 36, table = 44, _wait at 52 (10 bytes), done = 62.
  EXPECT_EQ(hex(r.image), hex(cat({insn(0x24e, cat({u32(62), var(1), {0x00}})),
                                   insn(0x242, cat({var(2), {0x00}, u32(0), u32(62), u32(44)})),
                                   insn(0x21a, u32(0)),
                                   u32(62), u32(36),
                                   insn(0x008, cat({k(62), {0x00}}))})));
}

TEST(Asm, StringsConvertToShiftJis) {
  // The last character, 表, is 95 5C in Shift-JIS, and 5C is also the backslash. Escapes therefore
  // have to be resolved before the conversion, or this second byte would start one. A \x81 goes
  // into the image as the single byte it names.
  AsmResult r = asm_text("_mes \"こんにちは\\\"\\\\\\n\\x81\\t表\"");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(hex(r.image), hex(insn(0x009, {0x82, 0xB1, 0x82, 0xF1, 0x82, 0xC9, 0x82, 0xBF, 0x82, 0xCD, '"', '\\',
                                          '\n', 0x81, '\t', 0x95, 0x5C, 0x00})));
  // A string operand ends at its first NUL, so a 00 in the middle would cut the text and shift the
  // operands after it.
  EXPECT_EQ(asm_text("_mes \"a\\x00b\"").error, "main.src:1: a string operand cannot hold the byte 00");
  EXPECT_EQ(asm_text("_mes \"\xF0\x9F\x98\x80\"").error, "main.src:1: the character U+1F600 has no Shift-JIS form");
  EXPECT_EQ(asm_text("_mes \"abc").error, "main.src:1: the string has no closing quote");
  EXPECT_EQ(asm_text("_mes \"\\q\"").error, "main.src:1: unknown escape \\q");
  EXPECT_EQ(asm_text("_mes \"\\x4\"").error, "main.src:1: \\x needs two hex digits");
  // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte.
  EXPECT_EQ(asm_text("_mes \"\xC3\x28\"").error, "main.src:1: the text is not valid UTF-8");
  // Comment markers inside strings are text.
  AsmResult c = asm_text("_mes \"a;b//c\" ; comment");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(hex(c.image), hex(insn(0x009, {'a', ';', 'b', '/', '/', 'c', 0x00})));
}

TEST(Asm, OptionalAndRepeatedOperands) {
  // After "?" in a signature the operands may stop at any point, so _fill_vars takes two, three or
  // four. After "*" the remaining letters repeat as a group, any number of times including none:
  // _compare_list takes its variable and then pairs, and _get_table may end after its label.
  struct Case {
    const char* src;
    Bytes image;
  } cases[] = {
      {"_fill_vars v[1], 5", insn(0x24b, cat({var(1), {0}, k(5), {0}}))},
      {"_fill_vars v[1], 5, 9", insn(0x24b, cat({var(1), {0}, k(5), {0}, k(9), {0}}))},
      {"_fill_vars v[1], 5, 9, 2", insn(0x24b, cat({var(1), {0}, k(5), {0}, k(9), {0}, k(2), {0}}))},
      {"_compare_list v[1]", insn(0x252, cat({var(1), {0}}))},
      {"_compare_list v[1], 1, 2, 3, 4", insn(0x252, cat({var(1), {0}, k(1), {0}, k(2), {0}, k(3), {0}, k(4), {0}}))},
      {"_get_table v[1], 0", insn(0x0af, cat({var(1), {0}, u32(0)}))},
      {"_bytes_words 255, -1", insn(0x300, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"_with_data 1", insn(0x301, cat({k(1), {0}}))},
      {"_with_data 1, bytes 0a FF 3", insn(0x301, cat({k(1), {0, 0x0A, 0xFF, 0x03}}))},
  };
  for (const Case& c : cases) {
    AsmResult r = asm_text(c.src);
    ASSERT_TRUE(r.ok) << c.src << ": " << r.error;
    EXPECT_EQ(hex(r.image), hex(c.image)) << c.src;
  }
  // Three values after the variable of _compare_list leave its second pair incomplete. Bytes and
  // words accept the signed and the unsigned range, so -128 and 255 both fit a byte, while a label
  // has to be zero or more.
  struct Bad {
    const char* src;
    const char* error;
  } bad[] = {
      {"_fill_vars v[1]", "'_fill_vars' needs more operands: a value is missing"},
      {"_fill_vars v[1], 5, 9, 2, 1", "'_fill_vars' has no more operands"},
      {"_compare_list v[1], 1, 2, 3", "'_compare_list' repeats its operands in groups of 2: a value is missing"},
      {"_set v[1] 2", "',' expected, not '2'"},
      {"_bytes_words 256, 0", "256 does not fit in a byte (-128 to 255)"},
      {"_bytes_words 0, 0x100000000", "the number is larger than 32 bits"},
      {"_bytes_words 0, -2147483649", "-2147483649 does not fit in a word (-2147483648 to 4294967295)"},
      {"_goto -1", "-1 does not fit in a label (0 to 4294967295)"},
      {"_with_data 1, 2", "data operands are written as: bytes 01 02 ..."},
      {"_with_data 1, bytes 123", "a hex byte is one or two hex digits"},
      {"_unusable 1", "the catalogue gives '_unusable' operands that the assembler cannot read; use the raw form @0x302"},
      {"_nope 1", "unknown opcode '_nope'"},
  };
  for (const Bad& b : bad) EXPECT_EQ(asm_text(b.src).error, std::string("main.src:1: ") + b.error) << b.src;
}

TEST(Asm, FamilyMembersByNameOrNumber) {
  // The member number is the first operand of a family and decides how the rest is read. It takes
  // one byte for "b>" and four for "w>". A name, a number or a constant may stand there, and the
  // shared name _find_name gives the lower number, 11. A number without an entry is accepted as
  // long as no operands follow.
  struct Case {
    const char* src;
    Bytes image;
  } cases[] = {
      {"_file_time_lib _find_first, v[2], \"*.txt\"", insn(0x0e3, cat({{3}, var(2), {0, '*', '.', 't', 'x', 't', 0}}))},
      {"_file_time_lib 4, v[3]", insn(0x0e3, cat({{4}, var(3), {0}}))},
      {"_file_time_lib _find_close", insn(0x0e3, {5})},
      {"_file_time_lib _find_name, 1, 2", insn(0x0e3, cat({{11}, k(1), {0}, k(2), {0}}))},
      {"_file_time_lib 12, 1, 2", insn(0x0e3, cat({{12}, k(1), {0}, k(2), {0}}))},
      {"_file_time_lib 99", insn(0x0e3, {99})},
      {".const FIND = 3\n_file_time_lib FIND, v[1], \"a\"", insn(0x0e3, cat({{3}, var(1), {0, 'a', 0}}))},
      {"_copy_op _copy_big, 1, 2", insn(0x0d1, cat({u32(0x10000), k(1), {0}, k(2), {0}}))},
      {"_copy_op 7", insn(0x0d1, u32(7))},
  };
  for (const Case& c : cases) {
    AsmResult r = asm_text(c.src);
    ASSERT_TRUE(r.ok) << c.src << ": " << r.error;
    EXPECT_EQ(hex(r.image), hex(c.image)) << c.src;
  }
  EXPECT_EQ(asm_text("_file_time_lib _nothing, 1").error, "main.src:1: '_file_time_lib' has no member '_nothing'");
  EXPECT_EQ(asm_text("_file_time_lib").error, "main.src:1: '_file_time_lib' needs a member name or number");
  EXPECT_EQ(asm_text("_file_time_lib 256").error, "main.src:1: 256 is not a member number of '_file_time_lib'");
  // Without an entry for member 99 there is no signature to compile the operand with, so the
  // message points to the raw form, in which each operand names its own kind.
  EXPECT_EQ(asm_text("_file_time_lib 99, 1").error,
            "main.src:1: '_file_time_lib' has no member 99, so its operands are unknown; write the instruction in "
            "the raw form (@0x0E3 b 99, ...)");
  EXPECT_EQ(asm_text("_file_time_lib _find_next").error,
            "main.src:1: '_file_time_lib' needs more operands: a variable is missing");
}

TEST(Asm, RawForms) {
  // In the raw form each operand is preceded by its kind letter and no signature is consulted.
  // With len= only the length field changes, not the bytes that follow. In the l/b/w case the
  // instruction is 4 + 4 + 1 + 4 + 1 = 14 bytes long, so the label here is 14. Bytes in braces are
  // taken as they are, even without a closing 00, as {50} shows.
  struct Case {
    const char* src;
    Bytes image;
  } cases[] = {
      {"@0x026 bytes 01 02 03", insn(0x026, {1, 2, 3})},
      {"@0x026", insn(0x026, {})},
      {"@0x1000 v 5, s \"x\"", insn(0x1000, cat({k(5), {0, 'x', 0}}))},
      {"@0x001", insn(0x001, {})},
      {"@0x200 len=12 r v[1]", cat({{0x00, 0x02, 12, 0}, var(1), {0}})},
      {"@0x200 len=2", {0x00, 0x02, 2, 0}},
      {"@0x21a l here, b 1, w -1, bytes 09\nhere:", insn(0x21a, {14, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 9})},
      {"@0x200 r {01 05 00 00 00 00}, v {50}", insn(0x200, cat({k(5), {0, 0x50}}))},
      {"_set v[1], {01 05 00 00 00 50 00}", insn(0x200, cat({var(1), {0}, k(5), {0x50, 0}}))},
  };
  for (const Case& c : cases) {
    AsmResult r = asm_text(c.src);
    ASSERT_TRUE(r.ok) << c.src << ": " << r.error;
    EXPECT_EQ(hex(r.image), hex(c.image)) << c.src;
  }
  EXPECT_EQ(asm_text("@0x10000").error, "main.src:1: opcode numbers are 0 to 65535");
  EXPECT_EQ(asm_text("@0x200 len=70000").error, "main.src:1: 70000 does not fit in a length (0 to 65535)");
  EXPECT_EQ(asm_text("@0x200 q 1").error,
            "main.src:1: an operand kind (v, r, s, l, b, w or bytes) was expected, not 'q'");
  // 70000 letters, the closing NUL and the 4-byte header make 70005, more than the 16-bit length
  // field can hold.
  EXPECT_EQ(asm_text("_mes \"" + std::string(70000, 'a') + "\"").error,
            "main.src:1: the instruction is 70005 bytes long; at most 65535 fit");
}

TEST(Asm, IncludesResolveAgainstTheIncludingFile) {
  // The line in sub/a.inc says only "b.inc", and the map holds it as "sub/b.inc", so the directory
  // of the including file has to be put in front. The bad line stands second in its file to show
  // that lines are counted per file.
  Files files = {
      {"sub/a.inc", ".include \"b.inc\"\nfrom_a: _wait 1\n"},
      {"sub/b.inc", ".const B = 2\n"},
      {"sub/bad.inc", "\n_set 1, 2\n"},
      {"loop.inc", ".include \"loop.inc\"\n"},
  };
  // The included code comes first, so from_a is position 0. The constant B, defined two levels
  // down, is visible in the main source.
  AsmResult r = asm_text(".include \"sub/a.inc\"\n_goto from_a\n_wait B\n", files);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(hex(r.image), hex(cat({insn(0x008, cat({k(1), {0}})), insn(0x21a, u32(0)), insn(0x008, cat({k(2), {0}}))})));
  EXPECT_EQ(asm_text("\n.include \"sub/bad.inc\"\n", files).error,
            "sub/bad.inc:2: a variable operand must end with a variable, such as v[5]");
  EXPECT_EQ(asm_text("_wait 1\n.include \"none.inc\"\n", files).error, "main.src:2: cannot read 'none.inc'");
  // A file that includes itself is stopped by a limit on the depth, so the error names the line
  // inside loop.inc and not the one in main.src.
  EXPECT_EQ(asm_text(".include \"loop.inc\"\n", files).error,
            "loop.inc:1: includes are nested too deeply (does a file include itself?)");
}

TEST(Asm, ErrorsNameFileAndLine) {
  struct Case {
    const char* src;
    const char* error;
  } cases[] = {
      {"_wait 1\n\n  bogus 2\n", "main.src:3: unknown opcode 'bogus'"},
      {"x:\n_wait 1\nx:\n", "main.src:3: 'x' is already defined at main.src:1"},
      {"_wait 1\n_goto nowhere\n", "main.src:2: 'nowhere' is not defined"},
      {".const A = B\n.const B = A + 1\n", "main.src:1: 'B' is defined in terms of itself"},
      {"_wait 1\n.const A = 1 / 0\n", "main.src:2: division by zero"},
      {".const C = UNDEFINED\n_wait C\n", "main.src:1: 'UNDEFINED' is not defined"},
      {".const v = 1\n", "main.src:1: 'v' is a reserved word"},
      {".const C = v[1]\n", "main.src:1: a variable is not a constant"},
      {".bogus 1\n", "main.src:1: unknown directive '.bogus'"},
      {"_wait 1\n.byte later\nlater:\n.byte 300\n", "main.src:4: 300 does not fit in a byte (-128 to 255)"},
      {".byte 1\n.byte late\n.const late = 1000\n", "main.src:2: 1000 does not fit in a byte (-128 to 255)"},
      {"%%%\n", "main.src:1: an instruction was expected, not '%%%'"},
  };
  for (const Case& c : cases) EXPECT_EQ(asm_text(c.src).error, c.error) << c.src;
  // The first line is good and would give ten bytes, but a failed assembly must not hand out a
  // partial image.
  AsmResult r = asm_text("_wait 1\n_set 1, 1\n");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.image.empty());
}

// --- disassembly -------------------------------------------------------------------

TEST(Disasm, PrintsLabelsNamesAndRawForms) {
  // The offsets beside the entries are where each instruction starts. The jumps to 0 and 122 can
  // be printed as labels, because an instruction starts at 0 and 122 is the end of the image. The
  // jump to 5 lands inside the first instruction, where no label can stand, so its number is
  // printed.
  Bytes image = cat({
      insn(0x200, cat({var(10), {0}, var(11), k(5), {0x8B, 0}})),  // 0
      insn(0x24e, cat({u32(0), k(1), {0}})),                       // 22: to an instruction
      insn(0x21a, u32(5)),                                         // 36: into the middle of one
      insn(0x0e3, cat({{12}, k(1), {0}, k(2), {0}})),              // 44: member by number
      insn(0x009, {0x82, 0xA0, 0x95, 0x5C, 0x80, '"', 0}),         // 61
      insn(0x001, {}),                                             // 72: name of the lower opcode
      insn(0x026, {1, 2}),                                         // 76: not in the table
      insn(0x200, cat({k(7), {0}, k(1), {0}})),                    // 82: not a variable
      insn(0x21a, u32(122)),                                       // 98: to the end
      {0x00, 0x02, 0x02, 0x00},                                    // 106: length too short
      insn(0x302, {1}),                                            // 110: unusable signature
      {0x0c, 0x02, 0xFF, 0x00, 0x01, 0x02, 0x03},                  // 115: length past the end
  });
  // The jump to the end is written as 122 by hand, so a change to any entry that alters the size
  // has to be caught before the text is compared.
  ASSERT_EQ(image.size(), 122u);
  std::string src = disassemble(kTestOps, image);
  // _end would assemble to its lower opcode 0x000, so 0x001 is printed by number. Where the length
  // field does not match the bytes, len= keeps the stored value: after len=2 the next instruction
  // is read 4 bytes further on, and with len=255 the bytes up to the end are listed.
  EXPECT_EQ(src,
            "; nuvra-sdk disasm: 122 bytes\n"
            "L_000000:\n"
            "    _set v[10], v[11] + 5\n"
            "    _goto_if L_000000, 1\n"
            "    _goto 0x5\n"
            "    _file_time_lib 12, 1, 2\n"
            "    _mes \"あ表\\x80\\\"\"\n"
            "    @0x001\n"
            "    @0x026 bytes 01 02\n"
            "    _set {01 07 00 00 00 00}, 1\n"
            "    _goto L_00007A\n"
            "    @0x200 len=2\n"
            "    @0x302 bytes 01\n"
            "    @0x20C len=255 bytes 01 02 03\n"
            "L_00007A:\n");
  expect_round_trip(kTestOps, image);
  // Fewer than four bytes left cannot be an instruction: they are data.
  EXPECT_EQ(disassemble(kTestOps, Bytes{0x01, 0x00, 0x04}), "; nuvra-sdk disasm: 3 bytes\n    .byte 0x01, 0x00, 0x04\n");
}

TEST(Disasm, NamesThatDoNotRoundTripUseTypedRawForms) {
  // The name of 0x303 contains a space and could not be read back as one word, so the number is
  // printed although the opcode is in the table.
  Bytes image = cat({insn(0x303, {}), insn(0x001, {})});
  EXPECT_EQ(disassemble(kTestOps, image), "; nuvra-sdk disasm: 8 bytes\n    @0x303\n    @0x001\n");
  // Both entries are called _op, and the name stands for the lower one, 0x100. Code 0x101 is
  // printed by number, but its signature "lsbwd" is still used to give each operand its kind.
  constexpr OpcodeInfo dup[] = {{0x100, "_op", "rv", nullptr}, {0x101, "_op", "lsbwd", nullptr}};
  const OpcodeSet ops{dup, {}};
  Bytes typed = cat({insn(0x101, cat({u32(0), {'h', 'i', 0, 7, 1, 0, 0, 0, 0xAA}})), insn(0x100, cat({var(1), {0}, k(2), {0}}))});
  EXPECT_EQ(disassemble(ops, typed),
            "; nuvra-sdk disasm: 33 bytes\n"
            "L_000000:\n"
            "    @0x101 l L_000000, s \"hi\", b 7, w 1, bytes AA\n"
            "    _op v[1], 2\n");
  expect_round_trip(ops, typed);
}

// --- round trips ---------------------------------------------------------------

const char* kScript = R"(; a small script with every kind of line
.const SCORE = 100
.const NAME = 7000 / 64
start:
    _set v[SCORE], 0
    _set_add v[SCORE], v[SCORE], v[500 + v[1] * 2] - -3
    _fill_vars v[1], 10, 0
    _compare_list v[2], v[3], 4, v[5], 6
loop:
    _goto_if done, v[SCORE] >= 10 && !(v[2] == 1)
    _mes "スコア：$v100\n"
    _file_time_lib _find_first, v[4], "save*.dat"
    _file_time_lib 12, NAME, 0
    _copy_op _copy_big, 1, 2
    _goto_table v[3] % 3, start, loop, done
    _get_table v[6], table, v[3], 1
    _with_data 1, bytes 00 01 02
    _bytes_words 'A', 0x12345678
    @0x026 bytes 01 02 03
    @0x1000 v 5, s "x"
    _goto loop
table:
    .word 10, 20, 30
    .string "データ"
done:
    @0x001
)";

TEST(RoundTrip, AssembledSources) {
  // The expected bytes are not written out here. The test relies on the image surviving the way
  // through text and back.
  AsmResult r = asm_text(kScript);
  ASSERT_TRUE(r.ok) << r.error;
  expect_round_trip(kTestOps, r.image);
  // Disassembly is stable: its own output disassembles to the same text.
  std::string once = disassemble(kTestOps, r.image);
  // The first text comes from the image of a hand-written source, the second from the image of
  // that printed text. Equal texts show that printing loses nothing which a second pass would
  // bring out.
  AsmResult again = assemble(kTestOps, once, "x", nullptr);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(disassemble(kTestOps, again.image), once);
}

// A random well-formed expression, sometimes with a variable at its end.
void random_expr(std::mt19937& rng, int depth, bool variable, Bytes& out) {
  // Each call appends code that leaves exactly one result on the stack, so an operator can join
  // the results of earlier calls. The depth falls by one at each level, and at 0 only a single
  // push is possible, which ends the recursion. The closing 00 is left to the caller.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto num = [&] {
    // Two out of three numbers come from this list of edge values, such as INT32_MIN, whose sign
    // cannot be split off as a 32-bit number. The rest are any 32 bits.
    static const int32_t special[] = {0, 1, -1, 5, -5, INT32_MIN, INT32_MAX, 1000, 7000};
    return pick(3) ? special[pick(9)] : int32_t(rng());
  };
  int choice = depth <= 0 ? pick(2) : pick(variable ? 4 : 7);
  // When a variable is required, even choices become a direct variable and odd ones an
  // indirection, so the code always ends with a 02 push or with 87. At depth 0 the indirection is
  // replaced by a direct variable further down.
  if (variable) choice = choice % 2 == 0 ? 1 : 3;  // a variable or an indirection
  // The layout comes from k(), and only the leading code is changed, to 01 for a constant or 02
  // for a variable.
  auto push = [&](uint8_t code, int32_t v) {
    Bytes b = k(v);
    b[0] = code;
    out.insert(out.end(), b.begin(), b.end());
  };
  switch (choice) {
    case 0: push(0x01, num()); break;
    case 1: push(0x02, num()); break;
    case 2:
      random_expr(rng, depth - 1, false, out);
      // One of the six unary codes 82 to 87.
      out.push_back(uint8_t(0x82 + pick(6)));
      break;
    case 3:
      if (depth <= 0) {
        push(0x02, num());
        break;
      }
      random_expr(rng, depth - 1, false, out);
      out.push_back(0x87);
      break;
    case 4:
      // An assignment into a variable.
      random_expr(rng, depth - 1, true, out);
      // The left side was asked to end with a variable, because a store into anything else has no
      // infix form and would print raw.
      random_expr(rng, depth - 1, false, out);
      out.push_back(0x9B);
      break;
    default:
      random_expr(rng, depth - 1, false, out);
      random_expr(rng, depth - 1, false, out);
      // One of the 18 binary codes 88 to 99. Choices 5 and 6 both lead here, so binary operators
      // come up more often than the other forms.
      out.push_back(uint8_t(0x88 + pick(18)));
      break;
  }
}

TEST(RoundTrip, RandomExpressionsPrintAsInfix) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    Bytes code;
    // Every fourth expression is built for a variable operand. It is compiled through _set, which
    // needs a second operand, and the others go through _wait.
    bool variable = i % 4 == 0;
    random_expr(rng, 1 + int(rng() % 7), variable, code);
    code.push_back(0x00);
    std::string text = expr_source(code, variable);
    // A raw form would round-trip trivially, so it must not appear for code that is well formed by
    // construction.
    ASSERT_NE(text[0], '{') << hex(code);
    AsmResult r = asm_text(std::string(variable ? "_set " : "_wait ") + text + (variable ? ", 0" : ""));
    ASSERT_TRUE(r.ok) << text << ": " << r.error;
    // The bytes are taken from behind the 4-byte header and only as many as were generated, since
    // the image of a _set also holds its second operand.
    Bytes got(r.image.begin() + 4, r.image.begin() + 4 + std::ptrdiff_t(code.size()));
    ASSERT_EQ(hex(got), hex(code)) << text;
  }
}

// Random images: instructions built to their signatures, damaged ones, and
// plain noise. Every one must come back byte for byte.
Bytes random_image(std::mt19937& rng, const OpcodeSet& ops) {
  // The result is 0 to n - 1, so n must not be 0.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  Bytes image;
  int count = 1 + pick(12);
  for (int n = 0; n < count; ++n) {
    Bytes operands;
    uint16_t code;
    // Kinds 0 to 5 follow a signature, 6 and 7 use a code below 0x600 and 8 and 9 any 16-bit code.
    // With an empty table all kinds take the second path.
    int kind = pick(10);
    if (kind < 6 && !ops.opcodes.empty()) {
      const OpcodeInfo& op = ops.opcodes[size_t(pick(int(ops.opcodes.size())))];
      code = op.code;
      std::string sig = op.operands;
      // A family signature holds only the width of the member number. For "w>" the third byte is 0
      // or 1, so numbers from 0x10000 on occur and can hit _copy_big. The operands are chosen
      // without looking at the member, so they often do not fit it.
      if (sig.size() == 2 && sig[1] == '>') {
        operands.push_back(uint8_t(pick(16)));
        if (sig[0] == 'w') operands.insert(operands.end(), {0, uint8_t(pick(2)), 0});
        sig = pick(2) ? "vv" : "rs";
      }
      for (char c : sig) {
        // At a "?" or "*" the operands stop in half of the cases. Otherwise the letters after it
        // are each written once, so a repeated group appears at most one time.
        if (c == '?' || c == '*') {
          if (pick(2)) break;
          continue;
        }
        switch (c) {
          case 'v':
          case 'r': random_expr(rng, pick(5), c == 'r', operands); operands.push_back(0); break;
          case 's':
            // The bytes run from 1 to 255, so the only NUL is the closing one. Many of these
            // strings are not valid Shift-JIS and have to come back through escapes.
            for (int i = pick(6); i > 0; --i) operands.push_back(uint8_t(1 + pick(255)));
            operands.push_back(0);
            break;
          case 'l': {
            // The operands are collected apart from the image, so image.size() is the start of
            // this very instruction and a target that can be a label. The other half may point
            // into the middle of an instruction or past the end.
            uint32_t t = pick(2) ? uint32_t(image.size()) : uint32_t(pick(200));
            operands.insert(operands.end(), {uint8_t(t), uint8_t(t >> 8), 0, 0});
            break;
          }
          case 'b': operands.push_back(uint8_t(rng())); break;
          case 'w':
            for (int i = 0; i < 4; ++i) operands.push_back(uint8_t(rng()));
            break;
          default:
            for (int i = pick(4); i > 0; --i) operands.push_back(uint8_t(rng()));
            break;
        }
      }
    } else {
      code = kind < 8 ? uint16_t(pick(0x600)) : uint16_t(rng());
      // Kind 9 is plain noise. The others mix 0, 1 and 2 with codes from 80 to 9D, which resemble
      // expression code often enough to reach the less common paths of the printer.
      for (int i = pick(12); i > 0; --i) operands.push_back(uint8_t(kind == 9 ? rng() : (pick(3) ? pick(3) : 0x80 + pick(30))));
    }
    // Now and then damage an operand byte or the length.
    if (!operands.empty() && pick(8) == 0) operands[size_t(pick(int(operands.size())))] = uint8_t(rng());
    size_t len = 4 + operands.size();
    // One length in sixteen becomes 0 to 7 whatever the operands are, which gives lengths shorter
    // than the header or ending in the middle of the operands.
    if (pick(16) == 0) len = size_t(pick(8));
    image.insert(image.end(), {uint8_t(code), uint8_t(code >> 8), uint8_t(len), uint8_t(len >> 8)});
    image.insert(image.end(), operands.begin(), operands.end());
  }
  // Up to five bytes are cut off the end, so the last instruction may lose operands or part of its
  // header. At least one instruction was written, so the range given to pick is never 0.
  if (pick(4) == 0) image.resize(image.size() - size_t(pick(int(std::min<size_t>(image.size(), 6)))));
  if (pick(8) == 0)
    for (int i = pick(40); i > 0; --i) image.push_back(uint8_t(rng()));
  return image;
}

TEST(RoundTrip, RandomImages) {
  std::mt19937 rng(77);
  for (int i = 0; i < 1500; ++i) {
    Bytes image = random_image(rng, kTestOps);
    expect_round_trip(kTestOps, image);
    // A fatal failure inside the helper does not stop this loop. Without the check, each later
    // image would run on and bury the first report.
    if (HasFatalFailure()) return;
  }
  // The same over the runtime's catalogue, whatever it holds.
  for (int i = 0; i < 500; ++i) {
    // The generator goes on from where the first loop left it, so these images change whenever the
    // count of that loop does.
    Bytes image = random_image(rng, runtime_opcodes());
    expect_round_trip(runtime_opcodes(), image);
    if (HasFatalFailure()) return;
  }
}

// --- the runtime catalogue and the commands --------------------------------------

TEST(Asm, UsesTheRuntimeCatalogue) {
  // Without an opcode set the assembler uses the runtime's own catalogue. There too _end stands
  // for 0x000, and 0x001 has to be written and printed by number.
  AsmResult r = assemble("_set v[10], v[11] + 5\n_set_add v[1], v[1], 2\n_end\n@0x001\n", "game.src", nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(hex(r.image), hex(cat({insn(0x200, cat({var(10), {0}, var(11), k(5), {0x8B, 0}})),
                                   insn(0x20c, cat({var(1), {0}, var(1), {0}, k(2), {0}})),
                                   insn(0x000, {}), insn(0x001, {})})));
  EXPECT_EQ(disassemble(r.image),
            "; nuvra-sdk disasm: 52 bytes\n"
            "    _set v[10], v[11] + 5\n"
            "    _set_add v[1], v[1], 2\n"
            "    _end\n"
            "    @0x001\n");
}

// The commands read and write real files, so each test gets a temporary directory of its own,
// removed with its content at the end.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-asm-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path must be a writable string, and dir_
    // is set only once the directory exists.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    // Names such as inc/defs.inc need their directory first, as opening a stream does not create
    // it.
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }
  Bytes read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int run(int (*cmd)(std::span<const std::string>), std::vector<std::string> args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both streams are captured around the call and stored afresh on each run, so out_ and err_
    // belong to the latest command only. The result is 0 on success, 1 for a failed job and 2 for
    // wrong usage.
    int rc = cmd(args);
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  std::filesystem::path dir_;
  std::string out_, err_;
};

TEST_F(Commands, AsmWritesAnLzBlockAndDisasmReadsIt) {
  write("inc/defs.inc", ".const X = 5\n");
  write("main.src", ".include \"inc/defs.inc\"\n_set v[1], X\n@0x001\n");
  Bytes image = cat({insn(0x200, cat({var(1), {0}, k(5), {0}})), insn(0x001, {})});

  ASSERT_EQ(run(asm_command, {path("main.src"), "-o", path("main.so4")}), 0) << err_;
  Bytes block = read("main.so4");
  ASSERT_GE(block.size(), 8u);
  // The first four bytes of the block, lowest first, give the number of bytes after the 8-byte
  // header. The size check above keeps these reads inside the file.
  EXPECT_EQ(uint32_t(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24), block.size() - 8);
  Bytes decoded;
  ASSERT_TRUE(lz_decode_all(block, decoded));
  EXPECT_EQ(hex(decoded), hex(image));

  // The options may stand before the source. With --raw the file holds the image itself and no LZ
  // block, so it is compared without decoding.
  ASSERT_EQ(run(asm_command, {"--raw", "-o", path("main.bin"), path("main.src")}), 0) << err_;
  EXPECT_EQ(hex(read("main.bin")), hex(image));

  ASSERT_EQ(run(disasm_command, {path("main.so4")}), 0) << err_;
  // The constant X comes back as 5, because names exist only in the source and not in the image.
  EXPECT_EQ(out_, "; nuvra-sdk disasm: 20 bytes\n    _set v[1], 5\n    @0x001\n");
  ASSERT_EQ(run(disasm_command, {path("main.bin"), "--raw"}), 0) << err_;
  EXPECT_EQ(out_, "; nuvra-sdk disasm: 20 bytes\n    _set v[1], 5\n    @0x001\n");
}

TEST_F(Commands, ReportErrorsAndUsage) {
  write("bad.src", "_set v[1], 1\n_set 1, 1\n");
  EXPECT_EQ(run(asm_command, {path("bad.src"), "-o", path("bad.so4")}), 1);
  EXPECT_EQ(err_, path("bad.src") + ":2: a variable operand must end with a variable, such as v[5]\n");
  // The output must not be left behind, even as an empty file, when the source has an error.
  EXPECT_FALSE(std::filesystem::exists(path("bad.so4")));

  EXPECT_EQ(run(asm_command, {path("missing.src"), "-o", path("x.so4")}), 1);
  EXPECT_EQ(err_, path("missing.src") + ": cannot read the file\n");

  // The length is given explicitly because the bytes contain NULs. The header announces 16 bytes,
  // but only one follows it.
  write("noise.so4", std::string("\x10\x00\x00\x00\xFF\x00\x00\x00\x01", 9));
  EXPECT_EQ(run(disasm_command, {path("noise.so4")}), 1);
  EXPECT_NE(err_.find("not an so4 file"), std::string::npos) << err_;

  // In order: no arguments, no -o, -o without a name, two sources, and an unknown option. Usage is
  // checked before any file is opened, so names such as "a" need not exist.
  const std::vector<std::string> asm_usage[] = {{}, {path("bad.src")}, {path("bad.src"), "-o"},
                                                 {"a", "b", "-o", "c"}, {"a", "-o", "c", "--fast"}};
  for (const auto& args : asm_usage) {
    EXPECT_EQ(run(asm_command, args), 2);
    EXPECT_EQ(err_, "usage: nuvra-sdk asm SOURCE -o OUT [--raw]\n");
  }
  const std::vector<std::string> disasm_usage[] = {{}, {"a", "b"}, {"-x", "a"}};
  for (const auto& args : disasm_usage) {
    EXPECT_EQ(run(disasm_command, args), 2);
    EXPECT_EQ(err_, "usage: nuvra-sdk disasm IN [--raw]\n");
  }
}

}  // namespace
}  // namespace nuvra::sdk
