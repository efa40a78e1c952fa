// String expansion of script operands: escapes, numbers, inserted string
// variables, the two modes and the limits.
#include "core/sjis.h"
#include "storage/expand.h"
#include "vm/vm_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace nuvra {
namespace {

struct Store {
  std::unique_ptr<Vm> vm = std::make_unique<Vm>();
  Store() {
    vm->vars.data.assign(2000 + 22000 + 30096, 0);
    reset_string_map(*vm);
  }
  void str(int n, std::string_view s) { set_string_variable(*vm, n, s); }
  std::string x(std::string_view in, int mode = kExpandNames, size_t cap = kExpandBufferSize) {
    return expand_script_string(*vm, in, mode, cap);
  }
};

TEST(Expand, EscapesInBothModes) {
  Store s;
  s.vm->vars.set(3, -12);
  s.vm->vars.set(5, 7);
  s.vm->vars.set(7, 12);
  s.vm->vars.set(9, 0x41);
  s.str(7, "seven");
  s.str(12, "A$A5");
  struct Case {
    const char* in;
    std::string names;     // mode 0
    std::string messages;  // mode 1
  } cases[] = {
      {"plain", "plain", "plain"},
      {"$S12", "A5", "A5"},           // inserted text is expanded in turn
      {"x`12y", "xA5y", "xA5y"},      // backtick inserts like $S
      {"$N-12", "-12", "-12"},        // a sign is not part of a number
      {"$NR3", "\x81\x5C\x82\x50\x82\x51", "\x81\x5C\x82\x50\x82\x51"},
      {"$AR3", "-12", "$-12"},        // a message shows '-' through "$-"
      {"$a42!", "42!", "42!"},        // letters in either case
      {"$D65", "A", "A"},
      {"$DR9", "A", "A"},
      {"$D41089", "\x81\xA0", "\x81\xA0"},  // 0xA081: lead byte low, written first
      {"$SR5", "seven", "seven"},     // string variable IntVars[5]
      {"$SVR5", "A5", "A5"},          // string variable IntVars[IntVars[5]]
      {"$svr5", "A5", "A5"},
      {"$.", "", "$."},
      {"a$?b", "a?b", "a$?b"},
      {"$W100", "$W100", "$W100"},    // not an expansion escape: '$' stays
      {"$", "$", "$"},
      {"$A", "", ""},                 // nothing after the letter
      {"$Ax", "x", "x"},              // no number: nothing written
      {"$AR", "", ""},                // prefix consumed, no digits
      {"$ARx", "x", "x"},
      {"`", "", ""},
      {"`x", "x", "x"},
      {"$P7.2", "ven", "ven"},        // from byte 2 of string variable 7
      {"$P7", "seven", "seven"},
      {"$P7.x", "x", "x"},            // a failed second number inserts nothing
      {"$A4294967297", "1", "1"},     // 32-bit accumulation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.x(c.in, kExpandNames), c.names) << c.in;
    EXPECT_EQ(s.x(c.in, kExpandMessages), c.messages) << c.in;
  }
}

TEST(Expand, DoubleByteCharactersAreNeverTakenForEscapes) {
  Store s;
  // 0x81 0x60 ("～") has a backtick as its trail byte; 0x82 0x24 would too
  // for '$' in a damaged text.
  const std::string tilde = "\x81\x60";
  EXPECT_EQ(s.x(tilde + "$A1"), tilde + "1");
  EXPECT_EQ(s.x("\x82\x24" "A1"), "\x82\x24" "A1");
  // A number never starts with a lead byte.
  EXPECT_EQ(s.x("$A\x82\xA0"), "\x82\xA0");
  // A lead byte at the very end stands alone.
  EXPECT_EQ(s.x("ab\x82"), "ab\x82");
}

TEST(Expand, RecursionIsBoundedAndTextFitsItsBuffer) {
  Store s;
  s.str(0, "x$S0");  // inserts itself: 60 levels deep, then no further
  EXPECT_EQ(s.x("$S0"), std::string(60, 'x'));
  s.str(1, "$S1$S1");  // doubles at every level and writes nothing: bounded work
  EXPECT_EQ(s.x("a$S1b"), "ab");

  // Output longer than the buffer is cut to capacity - 1 bytes, never in the
  // middle of a double-byte character.
  EXPECT_EQ(s.x("abcdef", kExpandNames, 4), "abc");
  EXPECT_EQ(s.x("ab\x82\xA0", kExpandNames, 4), "ab");
  s.str(2, std::string(200, 'y'));
  EXPECT_EQ(s.x("$S2$S2", kExpandNames, 260).size(), 259u);
  EXPECT_EQ(s.x("$S2$S2").size(), 400u);

  // A character code of 0 ends the text.
  EXPECT_EQ(s.x("ab$D0cd"), "ab");
}

TEST(Expand, UnknownOrDamagedStringVariablesInsertNothingOutsideIntVars) {
  Store s;
  EXPECT_EQ(s.x("<$S5000>"), "<>");
  s.vm->string_map[3] = -10;
  EXPECT_EQ(s.x("<$S3>"), "<>");
  // A string variable at the very end of IntVars without a NUL ends there.
  s.vm->string_map[4] = int32_t(s.vm->vars.size()) - 1;
  std::memcpy(s.vm->vars.bytes() + s.vm->vars.byte_size() - 4, "WXYZ", 4);
  EXPECT_EQ(s.x("<$S4>"), "<WXYZ>");
  EXPECT_EQ(s.x("<$P4.2>"), "<YZ>");
  EXPECT_EQ(s.x("<$P4.4>"), "<>");  // past the end of IntVars
}

}  // namespace
}  // namespace nuvra
