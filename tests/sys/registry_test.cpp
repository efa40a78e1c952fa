// The registry store: key strings, the text file, letter case, sharing
// between instances and what a crash in the middle of a change leaves.
#include "core/sjis.h"
#include "support/test_game.h"
#include "sys/system.h"

#include <gtest/gtest.h>

namespace nuvra::sys {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Key strings and values are Shift-JIS in memory, while the literals in this source are UTF-8.
std::string S(const char* utf8) { return sjis::from_utf8(utf8); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a string value as the store holds it, with the terminating zero as part of the data: "1"
// becomes the two bytes '1' and 0.
RegValue text_value(const std::string& s) {
  RegValue v{kRegSz, std::vector<uint8_t>(s.begin(), s.end())};
  v.data.push_back(0);
  return v;
}

TEST(KeyString, SplitsRootKeyPathAndValueName) {
  // The digit before the colon is added to 0x80000000 to give the root. The last separator divides
  // path from value name. The character 表 is 0x95 0x5C in Shift-JIS, and 0x5C is also the
  // backslash, so a splitter that went byte by byte would cut it in half.
  struct Case {
    std::string in;
    bool skip_extra;
    uint32_t root;
    std::string path, name;
  } cases[] = {
      {"2:\\SOFTWARE\\A\\Path", false, 0x80000002, "SOFTWARE\\A", "Path"},
      {"1:\\Name", false, 0x80000001, "", "Name"},
      {"1:\\A\\B\\", false, 0x80000001, "A\\B", ""},  // the default value
      {"0:\\\\A\\V", false, 0x80000000, "A", "V"},     // a leading separator of the path goes
      {"1:\\\\A\\B", true, 0x80000001, "A", "B"},
      {"6:\\" + S("表") + "\\V", false, 0x80000006, S("表"), "V"},
      {"3:\\K\\" + S("表"), false, 0x80000003, "K", S("表")},
  };
  for (const auto& c : cases) {
    auto k = parse_key_string(c.in, c.skip_extra);
    ASSERT_TRUE(k) << c.in;
    EXPECT_EQ(k->root, c.root) << c.in;
    EXPECT_EQ(k->key_path, c.path) << c.in;
    EXPECT_EQ(k->value_name, c.name) << c.in;
  }
  // These probe the edges of the root digit: 7 is one above the highest root, and '/' is the
  // character just before '0'. The last string has no separator after the colon.
  EXPECT_FALSE(parse_key_string("7:\\A\\B"));
  EXPECT_FALSE(parse_key_string("/:\\A\\B"));
  EXPECT_FALSE(parse_key_string("1:"));
}

TEST(Registry, KeepsValuesInAReadableFileAcrossInstances) {
  TempDir dir;
  fs::path file = dir.path() / "config" / "nuvra" / "registry.reg";
  {
    // The scope ends the first instance before the second is created, so what the second one reads
    // must have come from the file.
    System sys(SystemOptions{(dir.path() / "GAME.EXE").string(), "", "", file.string()});
    EXPECT_FALSE(fs::exists(file.parent_path()));  // nothing is made by reading
    RegValue v;
    // A registry file that doesn't exist reads as an empty store, so the answer is a missing key
    // and not a failure.
    EXPECT_EQ(sys.reg_read("2:\\SOFTWARE\\X\\Path", v), RegStatus::kNoKey);
    ASSERT_EQ(sys.reg_write_string("2:\\SOFTWARE\\X\\Path", "G:\\GAME\\"), RegStatus::kOk);
    ASSERT_EQ(sys.reg_write_string("1:\\Software\\" + S("日本") + "\\Name", S("名前")), RegStatus::kOk);
  }
  std::string text = slurp(file);
  EXPECT_NE(text.find("REGEDIT4\n"), std::string::npos);
  // Backslashes are doubled inside quoted values but stay single in the key header.
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"Path\"=\"G:\\\\GAME\\\\\"\n"), std::string::npos) << text;
  // The file is UTF-8 although the values were passed in as Shift-JIS, which is what makes it
  // readable in an editor.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\日本]\n\"Name\"=\"名前\"\n"), std::string::npos) << text;

  System again(SystemOptions{(dir.path() / "GAME.EXE").string(), "", "", file.string()});
  RegValue v;
  ASSERT_EQ(again.reg_read("2:\\software\\x\\PATH", v), RegStatus::kOk);  // names ignore letter case
  EXPECT_EQ(v, text_value("G:\\GAME\\"));
  // The key exists here, so the status is kNoValue; the read before the first write gave kNoKey.
  EXPECT_EQ(again.reg_read("2:\\SOFTWARE\\X\\Other", v), RegStatus::kNoValue);
  EXPECT_TRUE(again.reg_exists("2:\\SOFTWARE\\X"));        // a key
  EXPECT_TRUE(again.reg_exists("2:\\SOFTWARE\\X\\path"));  // a value
  EXPECT_TRUE(again.reg_exists("2:\\\\SOFTWARE"));          // the extra separator is skipped
  EXPECT_FALSE(again.reg_exists("2:\\SOFTWARE\\Y"));
  EXPECT_FALSE(again.reg_exists("9:\\SOFTWARE"));
}

TEST(Registry, EveryValueKindSurvivesTheText) {
  Registry a("");
  const uint32_t hkcu = kRegRootBase + 1;
  std::vector<uint8_t> big(100);
  // The multiplication wraps at 256 (37 * 7 = 259 is stored as 3), which gives varied bytes, some
  // of them above 0x7F.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  // Besides ordinary values, the list holds data that the plain text forms can't carry unchanged,
  // such as a string without its terminating zero or a dword of two bytes. Type and bytes must
  // both come back exactly.
  RegValue values[] = {
      text_value("plain \"quoted\" \\ back"),
      RegValue{kRegDword, {0x78, 0x56, 0x34, 0x12}},
      RegValue{kRegBinary, big},
      RegValue{kRegBinary, {}},
      RegValue{kRegSz, {'a', 0x80, 0}},     // not Shift-JIS text: kept as bytes
      RegValue{kRegSz, {'a', '\n', 'b', 0}},  // a control byte
      RegValue{kRegSz, {'n', 'o', 'n', 'u', 'l'}},
      RegValue{kRegExpandSz, {'%', 'X', '%', 0}},
      RegValue{kRegDword, {1, 2}},  // a dword of the wrong size stays as it is
  };
  for (size_t i = 0; i < std::size(values); ++i)
    ASSERT_EQ(a.set_value(hkcu, "Software\\K", "v" + std::to_string(i), values[i]), RegStatus::kOk);
  // A value with an empty name is the key's default value, written as @ in the text.
  ASSERT_EQ(a.set_value(hkcu, "Software\\K", "", text_value("default")), RegStatus::kOk);
  // An empty key path puts the value directly on the root, so the header is the root name alone.
  ASSERT_EQ(a.set_value(hkcu, "", "AtRoot", text_value("r")), RegStatus::kOk);
  std::string text = a.to_text();
  EXPECT_NE(text.find("@=\"default\""), std::string::npos);
  // A dword is held low byte first: 78 56 34 12 is written as 12345678.
  EXPECT_NE(text.find("\"v1\"=dword:12345678"), std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER]\n\"AtRoot\"=\"r\""), std::string::npos) << text;

  Registry b("");
  b.parse_text(text);
  // Writing out what was parsed must give the same text, so loading and saving a file again
  // doesn't alter it.
  EXPECT_EQ(b.to_text(), text);
  for (size_t i = 0; i < std::size(values); ++i) {
    RegValue v;
    // The key and value names are asked for in a different letter case than they were stored in.
    ASSERT_EQ(b.get_value(hkcu, "SOFTWARE\\k", "V" + std::to_string(i), v), RegStatus::kOk) << i;
    EXPECT_EQ(v, values[i]) << i;
  }
  EXPECT_TRUE(b.key_exists(hkcu, "Software"));  // made with the key below it
}

TEST(Registry, UnreadableLinesAreSkipped) {
  Registry r("");
  // Bad lines stand before and between good ones: an unknown root, a dword that isn't hex, an
  // unclosed string and a byte with one digit. Each costs only itself, so the "ok" value after
  // them, which continues over a line break, still loads as 01 02.
  r.parse_text(
      "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_NOWHERE\\X]\r\n\"lost\"=\"x\"\r\n[HKEY_CURRENT_USER\\A]\r\n"
      "\"bad\"=dword:xyz\r\n\"open\"=\"no end\r\n\"hex\"=hex:01,0\r\n\"ok\"=hex:01,\\\r\n  02\r\n"
      "garbage\r\n[-HKEY_CURRENT_USER\\B]\r\n");
  RegValue v;
  EXPECT_EQ(r.get_value(kRegRootBase + 1, "A", "ok", v), RegStatus::kOk);
  EXPECT_EQ(v, (RegValue{kRegBinary, {1, 2}}));
  // kNoValue rather than kNoKey shows that key A itself was loaded.
  for (const char* name : {"bad", "open", "hex"}) EXPECT_EQ(r.get_value(kRegRootBase + 1, "A", name, v), RegStatus::kNoValue);
  // A header with a leading minus must not create the key it names.
  EXPECT_FALSE(r.key_exists(kRegRootBase + 1, "B"));
}

TEST(Registry, RefusesKeyPathsWithEmptyNames) {
  Registry r("");
  // The doubled separator leaves an empty name between A and B. No key is made for it and the
  // status is kNoKey.
  EXPECT_EQ(r.set_value(kRegRootBase, "A\\\\B", "v", text_value("x")), RegStatus::kNoKey);
  // Roots run from the base to base + 6, the same range the key strings accept.
  EXPECT_EQ(r.set_value(kRegRootBase + 7, "A", "v", text_value("x")), RegStatus::kNoKey);
}

TEST(Registry, InstancesSharingTheFileKeepEachOthersChanges) {
  TempDir dir;
  std::string file = (dir.path() / "registry.reg").string();
  // Both instances are opened before anything is written. If a kept using its first view of the
  // file, its second change would write back a store without y.
  Registry a(file), b(file);
  ASSERT_EQ(a.set_value(kRegRootBase + 1, "K", "x", text_value("1")), RegStatus::kOk);
  ASSERT_EQ(b.set_value(kRegRootBase + 1, "K", "y", text_value("2")), RegStatus::kOk);
  ASSERT_EQ(a.set_value(kRegRootBase + 1, "K", "z", text_value("3")), RegStatus::kOk);
  // A fresh instance has nothing in memory, so it shows what the file really holds.
  Registry c(file);
  RegValue v;
  for (const char* n : {"x", "y", "z"}) EXPECT_EQ(c.get_value(kRegRootBase + 1, "K", n, v), RegStatus::kOk) << n;
  ASSERT_EQ(b.delete_value(kRegRootBase + 1, "K", "x"), RegStatus::kOk);
  // Reads notice changes by others too: a stored x itself, yet must report it gone once b has
  // deleted it.
  EXPECT_EQ(a.get_value(kRegRootBase + 1, "K", "x", v), RegStatus::kNoValue);
  ASSERT_EQ(a.delete_key(kRegRootBase + 1, "K"), RegStatus::kOk);
  EXPECT_FALSE(b.key_exists(kRegRootBase + 1, "K"));
}

TEST(Registry, ACrashBeforeTheRenameLeavesTheOldContents) {
  TempDir dir;
  fs::path file = dir.path() / "registry.reg";
  Registry r(file.string());
  ASSERT_EQ(r.set_value(kRegRootBase + 2, "Soft", "Path", text_value("old")), RegStatus::kOk);
  std::string before = slurp(file);

  // The process "dies" after writing and flushing the new contents.
  r.set_commit_hook([] { return false; });
  // The hook returns false once the new contents are in the .tmp file, which stops the change
  // before the rename. The registry file therefore keeps its old bytes and the .tmp file stays
  // behind.
  EXPECT_EQ(r.set_value(kRegRootBase + 2, "Soft", "Path", text_value("new")), RegStatus::kFailed);
  EXPECT_EQ(slurp(file), before);
  EXPECT_TRUE(fs::exists(file.string() + ".tmp"));
  RegValue v;
  // The failed change is not kept in memory either.
  ASSERT_EQ(r.get_value(kRegRootBase + 2, "Soft", "Path", v), RegStatus::kOk);
  EXPECT_EQ(v, text_value("old"));

  // The next run reads the old contents and writes over the leftover.
  Registry next(file.string());
  ASSERT_EQ(next.get_value(kRegRootBase + 2, "Soft", "Path", v), RegStatus::kOk);
  EXPECT_EQ(v, text_value("old"));
  ASSERT_EQ(next.set_value(kRegRootBase + 2, "Soft", "Path", text_value("new")), RegStatus::kOk);
  // A successful change renames the .tmp file over the registry file, so the leftover is gone as
  // well.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  // Reads through yet another instance, so the new value is proved to be in the file and not just
  // in the memory of next.
  ASSERT_EQ(Registry(file.string()).get_value(kRegRootBase + 2, "Soft", "Path", v), RegStatus::kOk);
  EXPECT_EQ(v, text_value("new"));
}

TEST(Registry, AStoreThatCannotBeWrittenFailsTheChange) {
  TempDir dir;
  // A plain file in place of the parent folder makes creating the store fail for any user, whereas
  // a permission bit would not stop root.
  dir.write_text("blocker", "a file where the folder should be");
  Registry r((dir.path() / "blocker" / "registry.reg").string());
  EXPECT_EQ(r.set_value(kRegRootBase + 1, "K", "v", text_value("x")), RegStatus::kFailed);
  RegValue v;
  // The refused value must not linger in memory. Any status but kOk will do, since it doesn't
  // matter whether the key or only the value is missing.
  EXPECT_NE(r.get_value(kRegRootBase + 1, "K", "v", v), RegStatus::kOk);
}

}  // namespace
}  // namespace nuvra::sys
