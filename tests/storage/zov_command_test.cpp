// nuvra-sdk zov: create, list, extract, append and merge, and the inputs
// it refuses.
#include "core/bytes.h"
#include "storage/lz.h"
#include "storage_fixture.h"
#include "sys/dos_file.h"

namespace nuvra {
namespace {

using namespace test;

// Runs the command inside the test process and returns its exit code: the tests expect 0 for
// success, 1 for refused input and 2 for wrong usage.
int zov(std::vector<std::string> args) { return sdk::zov_command(args); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// DOS packing: the year counts from 1980 and seconds are in steps of two, so 17, 3, 9 and 8, 30, 4
// mean 1997-03-09 08:30:08. An odd second could not survive the round trip.
const sys::DosDateTime kStamp{uint16_t((17 << 9) | (3 << 5) | 9), uint16_t((8 << 11) | (30 << 5) | 4)};

// Three inputs that cover a plain name, a name outside ASCII and a file with no data. dir must
// stay declared before in, whose initializer uses it.
struct Files {
  TempDir dir;
  fs::path in = dir.path() / "in";
  Files() {
    dir.write_text("in/A.TXT", "alpha");
    dir.write_text("in/日本.BIN", "nihon");
    dir.write_text("in/EMPTY", "");
    for (const char* f : {"A.TXT", "日本.BIN", "EMPTY"}) sys::set_host_write_time((in / f).string(), kStamp);
    sys::set_host_dos_attributes((in / "EMPTY").string(), sys::kAttrReadOnly | sys::kAttrArchive);
  }
  // The order is fixed because the tests rely on it: A.TXT is entry 0, 日本.BIN entry 1 and EMPTY
  // entry 2.
  std::vector<std::string> inputs() const {
    return {(in / "A.TXT").string(), (in / "日本.BIN").string(), (in / "EMPTY").string()};
  }
  std::string base(const char* name) const { return (dir.path() / name).string(); }
};

TEST(ZovCommand, CreateListExtractAndCreateAgainGiveTheSameArchive) {
  Files f;
  std::vector<std::string> args = {"create", f.base("ONE")};
  for (const auto& i : f.inputs()) args.push_back(i);
  ASSERT_EQ(zov(args), 0);
  sdk::ZovArchive a;
  std::string err;
  ASSERT_TRUE(sdk::read_archive(f.base("ONE"), a, err)) << err;
  ASSERT_EQ(list_entry_count(a.list), 3u);
  // Names are held in Shift-JIS inside the archive, so the UTF-8 literal is converted before the
  // comparison. The listing further down prints the same name in UTF-8.
  EXPECT_EQ(list_entry(a.list, 1).name, S("日本.BIN"));
  // Members are packed without padding: "alpha" takes bytes 0 to 4, so the second member starts at
  // 5. EMPTY adds an entry but no data.
  EXPECT_EQ(list_entry(a.list, 1).offset, 5u);
  EXPECT_EQ(text_of(a.data), "alphanihon");
  EXPECT_EQ(tag_entry(a.tag, 0)->date, kStamp.date);
  EXPECT_EQ(tag_entry(a.tag, 0)->time, kStamp.time);
  // 0x21 is read-only (0x01) plus archive (0x20). The mask lets other attribute bits differ.
  EXPECT_EQ(tag_entry(a.tag, 2)->attributes & 0x21, 0x21);

  testing::internal::CaptureStdout();
  ASSERT_EQ(zov({"list", f.base("ONE")}), 0);
  std::string listing = testing::internal::GetCapturedStdout();
  EXPECT_NE(listing.find("         5          5 0x20 1997-03-09 08:30:08  日本.BIN\n"), std::string::npos)
      << listing;

  fs::path out = f.dir.path() / "out";
  ASSERT_EQ(zov({"extract", f.base("ONE"), "-C", out.string()}), 0);
  EXPECT_EQ(slurp(out / "日本.BIN"), "nihon");
  EXPECT_EQ(*sys::host_write_time((out / "A.TXT").string()), kStamp);
  EXPECT_TRUE(*sys::host_dos_attributes((out / "EMPTY").string()) & sys::kAttrReadOnly);
  // The second archive is built from the extracted files. It can match the first byte for byte
  // only if extraction restored the names, contents, times and attributes, since the .TAG files
  // are compared too.
  ASSERT_EQ(zov({"create", f.base("TWO"), (out / "A.TXT").string(), (out / "日本.BIN").string(),
                 (out / "EMPTY").string()}),
            0);
  for (const char* ext : {".LST", ".TAG", ".DAT"})
    EXPECT_EQ(slurp(f.base("ONE") + ext), slurp(f.base("TWO") + ext)) << ext;

  fs::path some = f.dir.path() / "some";
  // A member is found whatever the letter case of the request, but the file is written under its
  // stored name. Only the named member is extracted.
  ASSERT_EQ(zov({"extract", f.base("ONE"), "a.txt", "-C", some.string()}), 0);
  EXPECT_TRUE(fs::exists(some / "A.TXT"));
  EXPECT_FALSE(fs::exists(some / "EMPTY"));
  EXPECT_EQ(zov({"extract", f.base("ONE"), "NOPE", "-C", some.string()}), 1);
}

TEST(ZovCommand, LzMembersAreToolBlocks) {
  Files f;
  std::string text(3000, 'x');
  f.dir.write_text("in/BIG.TXT", text);
  ASSERT_EQ(zov({"create", f.base("LZ"), (f.in / "BIG.TXT").string(), "--lz"}), 0);
  sdk::ZovArchive a;
  std::string err;
  ASSERT_TRUE(sdk::read_archive(f.base("LZ"), a, err));
  ListEntry e = list_entry(a.list, 0);
  std::vector<uint8_t> member(a.data.begin() + e.offset, a.data.begin() + e.offset + e.size);
  // The member is 8 bytes longer than its first word says. The sum is done in 64 bits so that a
  // bad length near the 32-bit limit can't wrap round and match by accident.
  EXPECT_EQ(uint64_t(load_u32(member.data())) + 8, member.size());  // word 0: the stream's length
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(lz_decode_all(member, decoded));
  EXPECT_EQ(text_of(decoded), text);
}

TEST(ZovCommand, RefusedInputsWriteNothing) {
  Files f;
  f.dir.write_text("in/FOURTEEN.LONGS", "x");  // 14 bytes
  // This collides with in/A.TXT although folder and letter case differ, because members are
  // compared by bare file name without regard to case.
  f.dir.write_text("other/a.txt", "dup");
  struct Case {
    const char* what;
    std::vector<std::string> files;
  } cases[] = {
      {"long name", {(f.in / "FOURTEEN.LONGS").string()}},
      {"duplicate", {(f.in / "A.TXT").string(), (f.dir.path() / "other/a.txt").string()}},
      {"unreadable", {(f.in / "A.TXT").string(), (f.in / "MISSING").string()}},
      {"folder", {f.in.string()}},
  };
  // In the duplicate and unreadable cases the first file is fine and the fault comes with the
  // second. The command must therefore leave no output behind even after accepting some input, and
  // that includes its temporary files.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"create", f.base("BAD")};
    args.insert(args.end(), c.files.begin(), c.files.end());
    testing::internal::CaptureStderr();
    EXPECT_EQ(zov(args), 1) << c.what;
    EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.what;
    for (const char* ext : {".LST", ".TAG", ".DAT", ".LST.tmp", ".DAT.tmp"})
      EXPECT_FALSE(fs::exists(f.base("BAD") + ext)) << c.what << ext;
  }
  // Wrong argument counts give 2 instead of 1: no subcommand, create without input files, and
  // merge without an output name.
  testing::internal::CaptureStderr();
  EXPECT_EQ(zov({}), 2);
  EXPECT_EQ(zov({"create", f.base("X")}), 2);
  EXPECT_EQ(zov({"merge", "A", "B"}), 2);
  testing::internal::GetCapturedStderr();
}

TEST(ZovCommand, ExtractRefusesNamesThatAreNoFileNames) {
  Files f;
  sdk::ZovArchive a;
  std::string err;
  // The archive is built through the library because files with such names can't be passed to
  // create. The names hold a parent folder, a backslash and a slash, each of which could lead out
  // of the target folder or into another one.
  ASSERT_TRUE(sdk::build_archive({member("..", "up"), member("SUB\\X", "x"), member("A/B", "y")}, a, err));
  ASSERT_TRUE(sdk::write_archive(f.base("EVIL"), a, err));
  fs::path out = f.dir.path() / "out";
  testing::internal::CaptureStderr();
  for (const char* m : {"..", "SUB\\X", "A/B"}) EXPECT_EQ(zov({"extract", f.base("EVIL"), m, "-C", out.string()}), 1) << m;
  // Extracting everything must fail as well, not just asking for a bad member by name.
  EXPECT_EQ(zov({"extract", f.base("EVIL"), "-C", out.string()}), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(f.dir.path() / "up"));
  // The output folder may have been created before the refusal, but nothing may be in it.
  EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
}

TEST(ZovCommand, AppendToAnExecutableOnceAndListIt) {
  Files f;
  std::vector<std::string> args = {"create", f.base("ONE")};
  for (const auto& i : f.inputs()) args.push_back(i);
  ASSERT_EQ(zov(args), 0);
  // Exactly 16 bytes, which the offsets checked below depend on.
  f.dir.write_text("GAME.EXE", "MZ program bytes");
  fs::permissions(f.dir.path() / "GAME.EXE", fs::perms::owner_all);
  std::string exe = (f.dir.path() / "GAME.EXE").string();
  ASSERT_EQ(zov({"append", exe, f.base("ONE")}), 0);
  // Appending must keep the file's mode, or the game could no longer be started.
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  std::string bytes = slurp(exe);
  EXPECT_EQ(bytes.substr(0, 16), "MZ program bytes");
  // The last 64 bytes form a trailer that opens with the marker in capitals and closes with it in
  // lower case, 16 bytes each.
  EXPECT_EQ(bytes.substr(bytes.size() - 64, 16), "ZOV SYSTEM Q-VEX");
  EXPECT_EQ(bytes.substr(bytes.size() - 16), "zov system q-vex");
  sdk::ZovArchive a;
  std::string err;
  ASSERT_TRUE(sdk::read_archive(exe, a, err)) << err;
  ListEntry e = list_entry(a.list, 1);
  EXPECT_EQ(e.offset, 16u + 5u);  // rebased onto the executable
  // For an executable, a.data is indexed with offsets from the start of the program file, so 16 +
  // 5 = 21 reaches "nihon" directly.
  EXPECT_EQ(std::string(a.data.begin() + e.offset, a.data.begin() + e.offset + e.size), "nihon");
  testing::internal::CaptureStderr();
  EXPECT_EQ(zov({"append", exe, f.base("ONE")}), 1);  // one archive only
  testing::internal::GetCapturedStderr();
  // The refused second append must leave the executable exactly as it was.
  EXPECT_EQ(slurp(exe), bytes);
  fs::path out = f.dir.path() / "fromexe";
  ASSERT_EQ(zov({"extract", exe, "-C", out.string()}), 0);
  EXPECT_EQ(slurp(out / "A.TXT"), "alpha");
}

TEST(ZovCommand, MergeKeepsTheLaterMember) {
  Files f;
  f.dir.write_text("new/A.TXT", "ALPHA2");
  f.dir.write_text("new/Z.TXT", "zed");
  sys::DosDateTime later = kStamp;
  // One unit of DOS time is two seconds, so the new A.TXT carries a stamp of 08:30:10 against
  // 08:30:08 for the old one.
  later.time += 1;
  sys::set_host_write_time((f.dir.path() / "new/A.TXT").string(), later);
  std::vector<std::string> args = {"create", f.base("OLD")};
  for (const auto& i : f.inputs()) args.push_back(i);
  ASSERT_EQ(zov(args), 0);
  // Z.TXT is passed before A.TXT, so the order in the merged archive can't simply come from the
  // order in NEW.
  ASSERT_EQ(zov({"create", f.base("NEW"), (f.dir.path() / "new/Z.TXT").string(), (f.dir.path() / "new/A.TXT").string()}), 0);
  ASSERT_EQ(zov({"merge", f.base("OLD"), f.base("NEW"), f.base("ALL")}), 0);
  sdk::ZovArchive a;
  std::string err;
  ASSERT_TRUE(sdk::read_archive(f.base("ALL"), a, err));
  ASSERT_EQ(list_entry_count(a.list), 4u);
  EXPECT_EQ(list_entry(a.list, 0).name, "A.TXT");
  EXPECT_EQ(list_entry(a.list, 3).name, "Z.TXT");
  // The replacement takes the old member's place at the front, the untouched members follow, and
  // the new name goes last. The data of the replaced "alpha" is dropped, not left as a gap.
  EXPECT_EQ(text_of(a.data), "ALPHA2nihonzed");
}

}  // namespace
}  // namespace nuvra
