// The expression evaluator and the operand readers on bounded images.
#include "support/test_game.h"
#include "vm/operands.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::cat;
using test::k;
using test::var;

// A machine with a small IntVars and one instruction holding `operands`.
struct Machine {
  std::unique_ptr<Vm> vm = std::make_unique<Vm>();
  std::vector<uint8_t> image;

  explicit Machine(std::vector<uint8_t> operands, size_t vars = 100) {
    vm->vars.data.assign(vars, 0);
    test::ImageBuilder b;
    b.op(0x1234, operands);
    image = b.bytes();
    vm->code = image.data();
    vm->code_size = uint32_t(image.size());
    EXPECT_TRUE(enter_instruction(*vm, 0));
    skip_header(*vm);
  }
};

struct ExprCase {
  const char* name;
  std::vector<uint8_t> code;
  int32_t value;
  int32_t index;
};

TEST(Expression, ComputesValuesAndIndices) {
  const ExprCase cases[] = {
      {"constant", cat({k(7), {0}}), 7, -1},
      {"variable", cat({var(11), {0}}), 40, 11},
      {"variable number", cat({var(11), {0x86, 0}}), 11, -1},
      {"number of a constant", cat({k(5), {0x86, 0}}), -1, -1},
      {"drop variable-ness", cat({var(11), {0x82, 0}}), 40, -1},
      {"negate", cat({k(7), {0x83, 0}}), -7, -1},
      {"not", cat({k(0), {0x84, 0}}), -1, -1},
      {"logical not", cat({k(3), {0x85, 0}}), 0, -1},
      {"logical not zero", cat({k(0), {0x85, 0}}), 1, -1},
      {"multiply wraps", cat({k(0x10000), k(0x10000), {0x88, 0}}), 0, -1},
      {"divide toward zero", cat({k(-7), k(2), {0x89, 0}}), -3, -1},
      {"remainder sign of dividend", cat({k(-7), k(2), {0x8A, 0}}), -1, -1},
      {"divide by zero", cat({k(9), k(0), {0x89, 0}}), 0, -1},
      {"remainder by zero", cat({k(9), k(0), {0x8A, 0}}), 0, -1},
      {"min over -1", cat({k(INT32_MIN), k(-1), {0x89, 0}}), INT32_MIN, -1},
      {"min mod -1", cat({k(INT32_MIN), k(-1), {0x8A, 0}}), 0, -1},
      {"add wraps", cat({k(INT32_MAX), k(1), {0x8B, 0}}), INT32_MIN, -1},
      {"subtract", cat({k(3), k(5), {0x8C, 0}}), -2, -1},
      {"shift count modulo 32", cat({k(1), k(33), {0x8D, 0}}), 2, -1},
      {"arithmetic shift right", cat({k(-8), k(1), {0x8E, 0}}), -4, -1},
      {">=", cat({k(-1), k(-1), {0x8F, 0}}), 1, -1},
      {"> signed", cat({k(-1), k(1), {0x90, 0}}), 0, -1},
      {"<=", cat({k(2), k(1), {0x91, 0}}), 0, -1},
      {"<", cat({k(-5), k(1), {0x92, 0}}), 1, -1},
      {"==", cat({k(4), k(4), {0x93, 0}}), 1, -1},
      {"!=", cat({k(4), k(4), {0x94, 0}}), 0, -1},
      {"and", cat({k(12), k(10), {0x95, 0}}), 8, -1},
      {"xor", cat({k(12), k(10), {0x96, 0}}), 6, -1},
      {"or", cat({k(12), k(10), {0x97, 0}}), 14, -1},
      {"logical and", cat({k(5), k(2), {0x98, 0}}), 1, -1},
      {"logical or of zeros", cat({k(0), k(0), {0x99, 0}}), 0, -1},
      {"no-op codes", cat({k(6), {0x9A, 0x50, 0x03, 0x81, 0xFF, 0}}), 6, -1},
      {"indirection", cat({k(1), var(12), {0x8B, 0x87, 0}}), 40, 11},
      {"empty expression", {0}, 0, -1},
  };
  for (const auto& c : cases) {
    Machine m(c.code);
    m.vm->vars.data[11] = 40;
    m.vm->vars.data[12] = 10;
    EvalResult r = evaluate(*m.vm);
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.index, c.index) << c.name;
    EXPECT_FALSE(m.vm->damaged) << c.name;
    EXPECT_EQ(m.vm->pos, m.vm->insn_end) << c.name;
  }
}

TEST(Expression, AssignmentStoresAndYieldsTheValue) {
  // v[10] = v[11] + 5
  Machine m(cat({var(10), var(11), k(5), {0x8B, 0x9B, 0}}));
  m.vm->vars.data[11] = 37;
  EvalResult r = evaluate(*m.vm);
  EXPECT_EQ(r.value, 42);
  EXPECT_EQ(r.index, -1);
  EXPECT_EQ(m.vm->vars.data[10], 42);
}

TEST(Expression, IndirectAssignment) {
  // The element at 20 + v[5] as a variable, then assigned 3.
  Machine m(cat({k(20), var(5), {0x8B, 0x87}, k(3), {0x9B, 0}}));
  m.vm->vars.data[5] = 4;
  evaluate(*m.vm);
  EXPECT_EQ(m.vm->vars.data[24], 3);
}

TEST(Expression, RefusesWhatCompiledScriptsNeverDo) {
  {  // No terminating 0x00 inside the instruction.
    Machine m(cat({k(7)}));
    EXPECT_EQ(evaluate(*m.vm).value, 0);
    EXPECT_TRUE(m.vm->damaged);
    EXPECT_EQ(m.vm->pos, m.vm->insn_end);
  }
  {  // A constant cut short by the instruction's end.
    Machine m({0x01, 0x05, 0x00});
    evaluate(*m.vm);
    EXPECT_TRUE(m.vm->damaged);
  }
  {  // Reads outside IntVars give 0; writes there are dropped.
    Machine m(cat({var(-1), var(1000000), {0x8B}, var(100), k(9), {0x9B}, k(-5), {0x87}, k(1),
                   {0x9B, 0}}));
    EvalResult r = evaluate(*m.vm);
    EXPECT_EQ(r.value, 1);
    EXPECT_FALSE(m.vm->damaged);
  }
  {  // Assignment to a value that is not a variable changes nothing.
    Machine m(cat({k(3), k(4), {0x9B, 0}}));
    EXPECT_EQ(evaluate(*m.vm).value, 4);
    for (int32_t v : m.vm->vars.data) EXPECT_EQ(v, 0);
  }
  {  // More pushes than the stacks hold, and more pops than pushes.
    std::vector<uint8_t> code;
    for (int i = 0; i < 3000; ++i) code.insert(code.end(), {0x01, 1, 0, 0, 0});
    for (int i = 0; i < 5000; ++i) code.push_back(0x8B);
    code.push_back(0);
    Machine m(code);
    evaluate(*m.vm);
    EXPECT_FALSE(m.vm->damaged);
    EXPECT_EQ(m.vm->pos, m.vm->insn_end);
  }
}

TEST(Operands, ReadersStayInsideTheInstruction) {
  {
    Machine m({'A', 'B', 0, 1, 2, 3, 4, 9});
    EXPECT_EQ(read_string(*m.vm), "AB");
    EXPECT_EQ(read_label(*m.vm), 0x04030201u);
    EXPECT_TRUE(has_operand(*m.vm));
    EXPECT_EQ(read_byte(*m.vm), 9);
    EXPECT_FALSE(has_operand(*m.vm));
    EXPECT_FALSE(m.vm->damaged);
    EXPECT_EQ(read_byte(*m.vm), 0);
    EXPECT_TRUE(m.vm->damaged);
  }
  {  // A string without its NUL.
    Machine m({'A', 'B'});
    EXPECT_EQ(read_string(*m.vm), "");
    EXPECT_TRUE(m.vm->damaged);
  }
  {  // A label cut short.
    Machine m({1, 2, 3});
    EXPECT_EQ(read_label(*m.vm), 0u);
    EXPECT_TRUE(m.vm->damaged);
  }
  {  // Writers patch in place and never pass the end.
    Machine m({0, 0, 0, 0, 0});
    write_label(*m.vm, 0xA1B2C3D4);
    write_byte(*m.vm, 0x77);
    EXPECT_EQ(m.image[4], 0xD4);
    EXPECT_EQ(m.image[7], 0xA1);
    EXPECT_EQ(m.image[8], 0x77);
    write_byte(*m.vm, 1);
    EXPECT_TRUE(m.vm->damaged);
    EXPECT_EQ(m.image.size(), 9u);
  }
}

TEST(Operands, EnterInstructionChecksHeaderAndLength) {
  auto vm = std::make_unique<Vm>();
  std::vector<uint8_t> img = {0x01, 0x00, 0x04, 0x00, 0x05, 0x00, 0x09, 0x00, 0xAA, 0xBB};
  vm->code = img.data();
  vm->code_size = uint32_t(img.size());
  EXPECT_TRUE(enter_instruction(*vm, 0));
  EXPECT_EQ(vm->insn_end, 4u);
  EXPECT_FALSE(enter_instruction(*vm, 4));   // length 9 passes the image's end
  EXPECT_FALSE(enter_instruction(*vm, 8));   // header cut short
  EXPECT_FALSE(enter_instruction(*vm, 10));  // at the end
  EXPECT_FALSE(enter_instruction(*vm, 0xFFFFFFF0u));
  img[2] = 3;                                // length below the header's 4
  EXPECT_FALSE(enter_instruction(*vm, 0));
}

TEST(StringVariables, LiveInsideIntVars) {
  auto vm = std::make_unique<Vm>();
  vm->vars.data.assign(2000 + 22000 + 30096, 0);
  reset_string_map(*vm);
  set_string_variable(*vm, 0, "ABC");
  EXPECT_EQ(vm->vars.data[7000], 'A' | ('B' << 8) | ('C' << 16));
  EXPECT_EQ(string_variable(*vm, 0), "ABC");
  EXPECT_EQ(string_variable(*vm, 1), "");

  // With the shipped map, string 734 lies wholly inside; 735 runs past the
  // end and is cut there, its NUL always inside the array.
  std::string long_text(300, 'x');
  set_string_variable(*vm, 735, long_text);
  EXPECT_EQ(string_variable(*vm, 735).size(), (54096u - 54040u) * 4 - 1);
  set_string_variable(*vm, 1023, "far");  // its map entry lies past the end
  EXPECT_EQ(string_variable(*vm, 1023), "");
  EXPECT_EQ(string_variable(*vm, -1), "");
  EXPECT_EQ(string_variable(*vm, 1024), "");
}

}  // namespace
}  // namespace nuvra
