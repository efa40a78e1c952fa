// Windows path syntax: drives, relative names, '..' at a root, refused
// forms, and the letter-case folding of names.
#include "core/sjis.h"
#include "sys/win_path.h"

#include <gtest/gtest.h>

namespace nuvra::sys {
namespace {

std::string S(const char* utf8) { return sjis::from_utf8(utf8); }

WinPath cwd_of(char drive, std::vector<std::string> names) { return WinPath{drive, std::move(names)}; }

TEST(WinPath, ParsesAndNormalises) {
  const WinPath g_sub = cwd_of('G', {"SUB"});
  const WinPath c_work = cwd_of('C', {"WORK"});
  const WinPath g_root = cwd_of('G', {});
  const std::optional<std::string> refused;
  struct Case {
    std::string in;
    WinPath cwd;
    std::optional<std::string> want;
  } cases[] = {
      {"C:\\A\\B", g_sub, "C:\\A\\B"},
      {"c:/a/./b/", g_sub, "C:\\a\\b"},
      {"x.bmp", g_sub, "G:\\SUB\\x.bmp"},
      {"\\x.bmp", g_sub, "G:\\x.bmp"},
      {"..\\..\\..\\X", g_sub, "G:\\X"},
      {"G:\\..\\..\\etc\\passwd", g_sub, "G:\\etc\\passwd"},
      {"C:name", c_work, "C:\\WORK\\name"},
      {"C:name", g_sub, "C:\\name"},
      {"G:", g_sub, "G:\\SUB"},
      {"A:\\", g_sub, "A:\\"},
      {"name.", g_sub, "G:\\SUB\\name"},
      {"name. . ", g_sub, "G:\\SUB\\name"},
      {"dir.\\f", g_sub, "G:\\SUB\\dir\\f"},
      {"...\\f", g_sub, "G:\\SUB\\...\\f"},
      {"a\\\\\\b", g_sub, "G:\\SUB\\a\\b"},
      // The trail byte of 表 is 0x5C, never a separator.
      {S("表\\x"), g_sub, "G:\\SUB\\" + S("表") + "\\x"},
      {std::string(256, 'a'), g_root, "G:\\" + std::string(256, 'a')},
      {std::string(257, 'a'), g_root, refused},  // "G:\" makes it 260 bytes
      {std::string(260, 'a'), g_sub, refused},
      {"", g_sub, refused},
      {"\\\\server\\share\\x", g_sub, refused},
      {"\\\\?\\C:\\x", g_sub, refused},
      {"//server/share", g_sub, refused},
      {"1:\\x", g_sub, refused},
      {"a<b", g_sub, refused},
      {"a|b", g_sub, refused},
      {"x*.txt", g_sub, refused},
      {"x?.txt", g_sub, refused},
      {"a\"b", g_sub, refused},
      {"C:\\a:stream", g_sub, refused},
      {"a\tb", g_sub, refused},
      {"\x95", g_sub, refused},  // a lead byte without its trail byte
  };
  for (const auto& c : cases) {
    auto p = parse_windows_path(c.in, c.cwd);
    ASSERT_EQ(p.has_value(), c.want.has_value()) << c.in;
    if (p) {
      EXPECT_EQ(format_windows_path(*p), *c.want) << c.in;
    }
  }
}

TEST(WinPath, FoldsLetterCaseAcrossScripts) {
  EXPECT_EQ(fold_name("Cg01.bmp"), fold_name("CG01.BMP"));
  EXPECT_EQ(fold_name("ａｂｃ"), fold_name("ＡＢＣ"));  // full-width letters
  EXPECT_EQ(fold_name("αβ"), fold_name("ΑΒ"));
  EXPECT_EQ(fold_name("ä"), fold_name("Ä"));
  EXPECT_NE(fold_name("ａ"), fold_name("a"));  // full width is not half width
  EXPECT_EQ(fold_name("日本語"), "日本語");
  EXPECT_EQ(fold_name("\xff\xfe"), "\xff\xfe");  // bytes that are not UTF-8 stay
}

TEST(WinPath, LastSeparatorStepsOverDoubleByteCharacters) {
  EXPECT_EQ(sjis_find_last_separator("a\\b\\c"), 3u);
  EXPECT_EQ(sjis_find_last_separator(S("表")), std::string::npos);
  EXPECT_EQ(sjis_find_last_separator(S("x\\表")), 1u);
}

}  // namespace
}  // namespace nuvra::sys
