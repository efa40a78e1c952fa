// The file search, the CurrentFile and its helpers, marked files and the
// existence tests, on a started runtime.
#include "core/bytes.h"
#include "storage/archive.h"
#include "storage/file_layer.h"
#include "storage/lz.h"
#include "storage_fixture.h"

namespace nuvra {
namespace {

using namespace test;

// Each test builds a game folder in a temporary directory, starts a runtime on it and checks which
// bytes a name leads to: a loose file, an archive member or a failure. Started writes the first
// script when it is constructed. The tests then put drives, seeded keys, files and archives in
// place, and go() starts the runtime on them. From there the calls share rt.storage, whose slots
// hold the open archives and whose current file serves the open, seek, read and close helpers.
// Message boxes are recorded, so silence can be checked as well as failure.
struct Started : StorageGame {
  Started() { script("game/INIT.SO4", ImageBuilder().end()); }
  Runtime& go() {
    // A failed start adds the first message box to the test output. ASSERT_TRUE cannot stand here
    // because it needs a function that returns void.
    EXPECT_TRUE(start()) << (host && !host->boxes().empty() ? host->boxes()[0] : "");
    return *rt;
  }
};

// A failed read becomes a text of its own, so it cannot pass for a successful read of no bytes. A
// limit of 0 means no limit.
std::string read_text(Runtime& rt, std::string_view name, uint32_t skip = 0, uint32_t limit = 0) {
  std::vector<uint8_t> out;
  if (!read_file_part(rt, name, out, skip, limit)) return "<failed>";
  return text_of(out);
}

TEST(FileSearch, ALooseFileAnywhereOnTheSearchPathBeatsTheMember) {
  struct Case {
    const char* where;
    std::string loose;  // the file written, relative to the test folder
  } cases[] = {
      {"CdromDir", "disc/DATA.BIN"},
      {"InstallDir", "c/INST/data.bin"},
      {"ExeDir", "game/Data.Bin"},
      {"current directory", "c/WORK/DATA.BIN"},
      {"nowhere", ""},
  };
  for (const auto& c : cases) {
    // Each case has its own game with at most one loose copy, so a "loose" result shows that this
    // one directory is searched.
    Started g;
    g.options.drives = {{'D', (g.dir.path() / "disc").string()}};
    fs::create_directories(g.dir.path() / "disc");
    fs::create_directories(g.dir.path() / "c/INST");
    fs::create_directories(g.dir.path() / "c/WORK");
    g.options.current_dir = "C:\\WORK";
    g.seed(kCdromKey, "D:\\");
    g.seed(kInstallKey, "C:\\INST");  // the separator is added
    g.archive("game/VESKA", {member("DATA.BIN", "member")});
    if (!c.loose.empty()) g.write(c.loose, "loose");
    Runtime& rt = g.go();
    EXPECT_EQ(rt.storage.cdrom_dir, "D:\\");
    EXPECT_EQ(rt.storage.install_dir, "C:\\INST\\");
    // The name asked for is in lower case while the files are DATA.BIN, data.bin and Data.Bin, so
    // the match on disk must ignore letter case too.
    EXPECT_EQ(read_text(rt, "data.bin"), c.loose.empty() ? "member" : "loose") << c.where;
    EXPECT_TRUE(g.boxes().empty()) << c.where;
  }
}

TEST(FileSearch, ANameWithASeparatorSkipsTheSearchDirectoriesButMatchesAMember) {
  Started g;
  fs::create_directories(g.dir.path() / "c/WORK");
  g.options.current_dir = "C:\\WORK";
  g.write("game/SUB/X.BIN", "in ExeDir");
  g.archive("game/VESKA", {member("SUB\\X.BIN", "member")});
  Runtime& rt = g.go();
  // The only loose copy lies under ExeDir, which is not tried for a name with a separator, so the
  // member answers. The full path on the next line reaches that copy.
  EXPECT_EQ(read_text(rt, "SUB\\X.BIN"), "member");
  EXPECT_EQ(read_text(rt, "G:\\SUB\\X.BIN"), "in ExeDir");
  // This test looks at the disk alone and gives 0; file_exists also counts archive members and
  // gives 1 for the same name.
  EXPECT_EQ(file_exists_on_disk(rt, "SUB\\X.BIN"), 0);
  EXPECT_EQ(file_exists(rt, "sub\\x.bin"), 1);
}

TEST(FileSearch, MembersMatchWithoutLetterCaseAndTheLowerSlotWins) {
  Started g;
  g.archive("game/VESKA", {member("CG01.BMP", "main"), member(S("画像.BMP"), "jp")});
  g.archive("game/THREE", {member("cg01.bmp", "three")});
  Runtime& rt = g.go();
  EXPECT_EQ(read_text(rt, "cg01.bmp"), "main");
  // VESKA sits in slot 7, so THREE in slot 3 is searched first. Closing slot 3 below makes the
  // member of slot 7 visible again.
  ASSERT_EQ(open_archive(rt, 3, "THREE.DAT", "THREE.LST", "THREE.TAG", true), 1);
  EXPECT_EQ(read_text(rt, "Cg01.Bmp"), "three");
  EXPECT_EQ(read_text(rt, S("画像.bmp")), "jp");
  // The size tells the two members apart: "three" has 5 bytes, "main" has 4. The "jp" member
  // starts at 4 because "main" fills bytes 0 to 3 of its data file.
  EXPECT_EQ(member_size(rt, "CG01.BMP"), 5);
  EXPECT_EQ(member_offset(rt, "CG01.BMP"), 0);
  EXPECT_EQ(member_offset(rt, S("画像.BMP")), 4);
  EXPECT_EQ(member_size(rt, "NONE"), -1);
  close_archive(rt, 3);
  EXPECT_EQ(read_text(rt, "cg01.bmp"), "main");
}

TEST(FileSearch, AMissingFileIsReportedWithRetryAndCancel) {
  Started g;
  // One answer is queued for two boxes: the first is retried, and the second, with no answer left,
  // ends the call with -1.
  g.host_options.answers = {"retry"};
  Runtime& rt = g.go();
  EXPECT_EQ(open_read(rt, "NOPE.BIN"), -1);
  ASSERT_EQ(g.boxes().size(), 2u);  // once, then again after Retry
  EXPECT_EQ(g.boxes()[0], "NOPE.BIN が open できません (INIT.SO4)");
  EXPECT_EQ(g.host->box_requests()[0].style, kWarnRetryCancel);
  EXPECT_EQ(file_exists(rt, "NOPE.BIN"), 0);
  EXPECT_EQ(g.boxes().size(), 2u);  // the existence test asks nothing
}

TEST(FileSearch, AListEntryOutsideTheDataFileIsNeverFound) {
  Started g;
  sdk::ZovArchive a = g.archive("game/VESKA", {member("GOOD", "0123"), member("BAD", "4567")});
  std::vector<uint8_t> list = a.list;
  // A list record has 22 bytes with the size at byte 18, so 22 + 18 is the size field of the
  // second record. 4 + 5 = 9 lies one byte past the end.
  store_u32(list.data() + 22 + 18, 5);  // BAD: offset 4, size 5 of an 8-byte data file
  // This must come after archive(), which writes the intact list, and before go(), which opens it.
  g.write("game/VESKA.LST", list);
  Runtime& rt = g.go();
  EXPECT_EQ(read_text(rt, "GOOD"), "0123");
  EXPECT_EQ(read_text(rt, "BAD"), "<failed>");
  EXPECT_EQ(file_exists(rt, "BAD"), 0);
}

TEST(FileSearch, AListWithAPartialRecordAndAShortTagTableStillOpens) {
  Started g;
  sdk::ZovArchive a = g.archive("game/VESKA", {member("A", "a"), member("B", "b")});
  std::vector<uint8_t> list = a.list;
  list.resize(list.size() + 7, 'Z');  // not a multiple of 22: the tail is ignored
  g.write("game/VESKA.LST", list);
  g.write("game/VESKA.TAG", std::vector<uint8_t>(a.tag.begin(), a.tag.begin() + 16));
  Runtime& rt = g.go();
  // The list is 2 * 22 + 7 = 51 bytes long, which holds two whole records.
  EXPECT_EQ(rt.storage.slots[7].entry_count(), 2u);
  EXPECT_EQ(read_text(rt, "B"), "b");
  EXPECT_EQ(copy_member_to_file(rt, "B", "C:\\B.OUT"), 1);  // no tag entry: no time, no attribute
}

TEST(ReadHelpers, SkipAndLimitOnFilesAndMembers) {
  Started g;
  g.write("game/DISK.BIN", "ABCDEFGH");
  g.archive("game/VESKA", {member("MEMBER.BIN", "ABCDEFGH"), member("NEXT", "tail")});
  Runtime& rt = g.go();
  // A loose file and a member must give the same results for the same skip and limit.
  for (const char* name : {"DISK.BIN", "MEMBER.BIN"}) {
    EXPECT_EQ(read_text(rt, name), "ABCDEFGH") << name;
    EXPECT_EQ(read_text(rt, name, 2, 3), "CDE") << name;
    EXPECT_EQ(read_text(rt, name, 6, 0), "GH") << name;
    EXPECT_EQ(read_text(rt, name, 0, 100), "ABCDEFGH") << name;
    EXPECT_EQ(read_text(rt, name, 10, 0), "") << name;  // past the end: nothing
  }
  // A member is never read past its end, into the next member.
  ASSERT_EQ(open_read(rt, "MEMBER.BIN"), 8);
  std::vector<uint8_t> buf(20);
  // Seeks are relative to the current position. From 0 this goes to 6, and the read takes the last
  // 2 of 8 bytes although 20 are asked for. From 8, a step of -9 is refused and leaves the
  // position alone, so -8 then lands exactly on 0.
  EXPECT_EQ(seek_current(rt, 6), 1);
  EXPECT_EQ(read_current(rt, buf), 2);
  EXPECT_EQ(seek_current(rt, -9), 0);  // before the member's start
  EXPECT_EQ(seek_current(rt, -8), 1);
  EXPECT_EQ(read_current(rt, std::span<uint8_t>(buf.data(), 3)), 3);
  EXPECT_EQ(text_of(std::vector<uint8_t>(buf.begin(), buf.begin() + 3)), "ABC");
  close_current(rt);
  EXPECT_TRUE(rt.storage.slots[7].in_use());  // the slot's handle stays open
  // With no current file the read gives -1, which differs from the 0 bytes of a read at the end.
  EXPECT_EQ(read_current(rt, buf), -1);
}

TEST(ReadHelpers, MarkedFiles) {
  Started g;
  std::string data = "marked data, marked data, marked data";
  std::vector<uint8_t> stored = {0x00, 0xFF, 0x80, 0x00};
  stored.insert(stored.end(), data.begin(), data.end());
  std::vector<uint8_t> packed = {0x00, 0xFF, 0x80, 0x01};
  // The buffer must be large enough before encoding, since lz_encode returns 0 when the block does
  // not fit. The returned size then trims it.
  std::vector<uint8_t> block(data.size() * 2 + 64);
  block.resize(lz_encode(bytes_of(data), block));
  packed.insert(packed.end(), block.begin(), block.end());
  g.write("game/STORED.DAT", stored);
  g.write("game/PACKED.DAT", packed);
  g.write("game/PLAIN.DAT", data);
  g.write("game/SHORT.DAT", std::vector<uint8_t>{0x00, 0xFF});
  std::vector<uint8_t> damaged = packed;
  // Twelve bytes keep the 4-byte marker and the 8-byte block header, so the header still promises
  // the full text but no stream follows.
  damaged.resize(12);
  g.write("game/DAMAGED.DAT", damaged);
  Runtime& rt = g.go();
  for (const char* name : {"STORED.DAT", "PACKED.DAT"}) {
    std::vector<uint8_t> out;
    ASSERT_EQ(read_marked_file(rt, name, out, 0, 0), 1) << name;
    EXPECT_EQ(text_of(out), data) << name;
    // Skip and limit count decoded bytes, also in the packed file: "marked " is 7 bytes long, so
    // the next 4 are "data".
    ASSERT_EQ(read_marked_file(rt, name, out, 7, 4), 1) << name;
    EXPECT_EQ(text_of(out), "data") << name;
    ASSERT_EQ(read_marked_file(rt, name, out, 0, 6), 1) << name;
    EXPECT_EQ(text_of(out), "marked") << name;
    ASSERT_EQ(read_marked_file(rt, name, out, 100, 0), 1) << name;
    EXPECT_TRUE(out.empty()) << name;
  }
  std::vector<uint8_t> out;
  for (const char* name : {"PLAIN.DAT", "SHORT.DAT", "DAMAGED.DAT"}) EXPECT_EQ(read_marked_file(rt, name, out, 0, 0), 0) << name;
  EXPECT_TRUE(g.boxes().empty());
  // The helper must leave no file open, after a success or after a failure.
  EXPECT_EQ(rt.storage.current.handle, kNoHandle);
}

TEST(WriteHelpers, BareNamesGoToInstallDirAndFailuresAskOnlyWhenTold) {
  Started g;
  fs::create_directories(g.dir.path() / "c/INST");
  g.seed(kInstallKey, "C:\\INST\\");
  g.host_options.answers = {"retry", "cancel"};
  Runtime& rt = g.go();
  const std::vector<uint8_t> data = bytes_of("save");
  ASSERT_EQ(write_whole_file(rt, "SAVE.DAT", data, true), 1);
  EXPECT_EQ(fs::file_size(g.dir.path() / "c/INST/SAVE.DAT"), 4u);
  ASSERT_EQ(write_marked_file(rt, "G:\\M.DAT", data, 0, true), 1);
  std::vector<uint8_t> back;
  ASSERT_EQ(read_marked_file(rt, "G:\\M.DAT", back, 0, 0), 1);
  EXPECT_EQ(back, data);

  // The folder NODIR does not exist, so the file cannot be created. With false the call fails
  // silently; with true the same failure asks, and the queued "retry" and "cancel" account for the
  // two boxes.
  EXPECT_EQ(write_whole_file(rt, "NODIR\\X.DAT", data, false), 0);
  EXPECT_TRUE(g.boxes().empty());
  EXPECT_EQ(write_whole_file(rt, "NODIR\\X.DAT", data, true), 0);
  ASSERT_EQ(g.boxes().size(), 2u);
  EXPECT_EQ(g.boxes()[0], "NODIR\\X.DAT が create できません (INIT.SO4)");
  EXPECT_EQ(write_whole_file(rt, std::string(300, 'n'), data, false), 0);  // too long a path
}

}  // namespace
}  // namespace nuvra
