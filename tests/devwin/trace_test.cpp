// The trace opcodes reach the run's log.
#include "app/runner.h"
#include "devwin/trace.h"
#include "sdk/asm.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nuvra {
namespace {

// The text is the signed decimal value, then its 32-bit pattern in parentheses as eight upper-case
// digits. Zero keeps its eight digits but gets no 0X, just as the # flag of printf leaves zero
// without a prefix.
TEST(Trace, ValuesInDecimalAndHexadecimal) {
  EXPECT_EQ(trace_value_text(42), "42(0X0000002A)");
  EXPECT_EQ(trace_value_text(0), "0(00000000)");
  EXPECT_EQ(trace_value_text(-1), "-1(0XFFFFFFFF)");
}

TEST(Trace, LinesAreExpandedAndLogged) {
  test::TempDir dir;
  test::ScopedPlayerFolders folders(dir.path());
  auto r = sdk::assemble(
      "    _set v[5], 7\n"
      "    _trace \"見て $AR5\"\n"
      "    _trace_value \"v5=\", v[5] * 6\n"
      "    _end\n",
      "t.src", [](const std::string&) { return std::optional<std::string>(); });
  ASSERT_TRUE(r.ok) << r.error;
  dir.write("INIT.SO4", lz_encode_tool_block(r.image));
  const std::string log = (dir.path() / "log.txt").string();
  ASSERT_EQ(run_nuvra(std::vector<std::string>{"--headless", "--log", log, (dir.path() / "GAME.EXE").string()}), 0);
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  // The script stores 7 in v[5], so $AR5 expands to 7 and the value line logs 7 * 6 = 42 in both
  // bases.
  EXPECT_EQ(ss.str(), "trace: 見て 7\ntrace: v5=42(0X0000002A)\nend: end-opcode\n");
}

}  // namespace
}  // namespace nuvra
