// The drive mapping on real folders: case-insensitive lookup, Shift-JIS
// names, '..', unmapped drives, the sandbox drive C:, attributes and times.
#include "core/sjis.h"
#include "support/test_game.h"
#include "sys/system.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

namespace nuvra::sys {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Checks a System against real host folders: a Drives object writes a small game folder, a disc
// folder and one file outside both, then builds the System on them. The tests pass Windows-style
// Shift-JIS names in and compare the answers with what is on the host, read either through other
// System calls or straight from the file system. As a Drives object is made anew in the tests that
// use it, files created, renamed or locked in one test do not reach the next. Expected host names
// are UTF-8, so the helper here converts just the Windows side.
std::string S(const char* utf8) { return sjis::from_utf8(utf8); }

// dir comes first because the constructor derives the three folder paths from it, and members are
// initialised in declaration order. It also outlives sys, which is destroyed before it.
struct Drives {
  TempDir dir;
  fs::path game, disc, c;
  std::unique_ptr<System> sys;

  Drives() : game(dir.path() / "game"), disc(dir.path() / "disc"), c(dir.path() / "c") {
    dir.write_text("game/Data/Cg01.BMP", "cg");
    dir.write_text("game/日本語.txt", "jp");
    dir.write_text("game/README", "r");
    dir.write_text("disc/TRACK.DAT", "t");
    // This file lies beside the game folder, where a '..' climbing above the drive root would
    // reach it.
    dir.write_text("outside.txt", "secret");
    SystemOptions o;
    o.exe_host_path = (game / "GAME.EXE").string();
    o.runtime_dir = (dir.path() / "run").string();
    // Just the path is handed over. The folder itself is not created here, which the drive C test
    // depends on.
    o.drive_c_root = c.string();
    // The letter is given in lower case while the tests ask for "D:", so the mapping has to ignore
    // its case.
    o.drives = {{'d', disc.string()}};
    sys = std::make_unique<System>(o);
  }
};

TEST(Drives, ExePathIsOnTheGameDrive) {
  Drives d;
  // The folder holding the executable becomes the root of G:, so the host folder names above it do
  // not show in the Windows path.
  EXPECT_EQ(d.sys->exe_path(), "G:\\GAME.EXE");
  EXPECT_EQ(d.sys->current_directory(), "G:\\");
}

TEST(Drives, MapWindowsPathsOntoTheMappedFolders) {
  Drives d;
  const std::string g = d.game.string(), disc = d.disc.string();
  struct Case {
    std::string win;
    std::optional<std::string> host;
  } cases[] = {
      {"G:\\data\\CG01.bmp", g + "/Data/Cg01.BMP"},
      {"data\\cg01.BMP", g + "/Data/Cg01.BMP"},
      {"G:\\" + S("日本語.TXT"), g + "/日本語.txt"},
      {"g:/readme", g + "/README"},
      {"D:\\track.dat", disc + "/TRACK.DAT"},
      {"G:\\..\\..\\outside.txt", g + "/outside.txt"},  // '..' stops at the root
      {"G:\\Data\\..\\..\\README", g + "/README"},
      {"G:\\NEW\\File.txt", g + "/NEW/File.txt"},  // missing names as written
      {"Z:\\etc\\passwd", std::nullopt},             // no such drive
      {"\\\\host\\share\\x", std::nullopt},
      {"G:\\a*b", std::nullopt},
  };
  // Going through the cases, "G:\Data\..\..\README" enters Data, the first '..' returns to the
  // root and the second has nowhere to go, leaving README. A refused name must yield no value at
  // all, not an empty path.
  for (const auto& c : cases) EXPECT_EQ(d.sys->host_path(c.win), c.host) << c.win;
  // The file one level up does exist. The name resolves to outside.txt inside the game folder,
  // where there is none, so the answer is false.
  EXPECT_FALSE(d.sys->file_exists("G:\\..\\outside.txt"));
  EXPECT_TRUE(d.sys->file_exists("g:\\DATA\\cg01.bmp"));
  EXPECT_TRUE(d.sys->directory_exists("G:\\DATA"));
  EXPECT_FALSE(d.sys->file_exists("G:\\DATA"));

  EXPECT_EQ(d.sys->windows_path(g + "/Data/Cg01.BMP"), "G:\\Data\\Cg01.BMP");
  EXPECT_EQ(d.sys->windows_path(g + "/日本語.txt"), "G:\\" + S("日本語.txt"));
  EXPECT_EQ(d.sys->windows_path(g), "G:\\");
  // A host path that lies under no mapped folder has no Windows name, and the result is an empty
  // string.
  EXPECT_EQ(d.sys->windows_path(d.dir.path().string() + "/outside.txt"), "");
}

TEST(Drives, RelativeNamesFollowTheCurrentDirectory) {
  Drives d;
  EXPECT_TRUE(d.sys->set_current_directory("G:\\DATA"));
  // The directory is reported as it was passed in, "DATA", not in the "Data" spelling found on the
  // host.
  EXPECT_EQ(d.sys->current_directory(), "G:\\DATA");
  EXPECT_TRUE(d.sys->file_exists("CG01.BMP"));
  EXPECT_TRUE(d.sys->file_exists("..\\README"));
  EXPECT_FALSE(d.sys->set_current_directory("G:\\NOPE"));
  EXPECT_FALSE(d.sys->set_current_directory("Q:\\"));
  // The two failed changes, one to a missing folder and one to an unmapped drive, must leave the
  // previous directory in place.
  EXPECT_EQ(d.sys->current_directory(), "G:\\DATA");
}

TEST(Drives, AnExactNameWinsOverOneThatDiffersInCase) {
  Drives d;
  // Needs a host file system that tells letter case apart; otherwise the second write would land
  // in the first file.
  d.dir.write_text("game/ab", "lower");
  d.dir.write_text("game/AB", "upper");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(d.sys->read_file("G:\\ab", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "lower");
  // No exact match: the first name in byte order.
  ASSERT_TRUE(d.sys->read_file("G:\\Ab", bytes));
  // 'A' is 0x41 and 'a' is 0x61, so "AB" sorts before "ab".
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "upper");
}

TEST(Drives, ALongUnchangedFolderIsListedOnceAndChangesAreStillSeen) {
  Drives d;
  // Backdates the folder by an hour so that it looks long unchanged at the first lookup. Adding or
  // renaming an entry later moves its modification time to the present, which is what gives a
  // remembered listing away as stale.
  fs::last_write_time(d.game / "Data", fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_TRUE(d.sys->file_exists("G:\\DATA\\cg01.bmp"));
  // Asking for the missing name first matters: a remembered "not there" must not survive the
  // file's creation.
  EXPECT_FALSE(d.sys->file_exists("G:\\DATA\\new.bmp"));
  d.dir.write_text("game/Data/NEW.BMP", "n");
  EXPECT_TRUE(d.sys->file_exists("G:\\DATA\\new.bmp"));
  fs::rename(d.game / "Data/Cg01.BMP", d.game / "Data/Other.BMP");
  EXPECT_FALSE(d.sys->file_exists("G:\\DATA\\cg01.bmp"));
  EXPECT_TRUE(d.sys->file_exists("G:\\DATA\\OTHER.bmp"));
}

TEST(Drives, CreatingReusesTheExistingSpellingAndMakesDriveCOnDemand) {
  Drives d;
  int h = d.sys->create_file("G:\\readme");
  ASSERT_NE(h, kNoFile);
  const uint8_t x[] = {'x'};
  EXPECT_EQ(d.sys->write(h, x), 1);
  d.sys->close_file(h);
  EXPECT_FALSE(fs::exists(d.game / "readme"));
  // README started with one byte, "r". A size of 1 after writing one byte shows that creating
  // emptied the existing file; appending would have given 2.
  EXPECT_EQ(fs::file_size(d.game / "README"), 1u);

  EXPECT_FALSE(fs::exists(d.c));
  EXPECT_EQ(d.sys->create_file("C:\\NODIR\\X.DAT"), kNoFile);  // no folder is made on the way
  h = d.sys->create_file("C:\\SAVE.DAT");
  ASSERT_NE(h, kNoFile);
  d.sys->close_file(h);
  EXPECT_TRUE(fs::exists(d.c / "SAVE.DAT"));
  EXPECT_TRUE(d.sys->create_directory("C:\\SAVES"));
  EXPECT_TRUE(d.sys->directory_exists("c:\\saves"));
  // The target folder is found as "SAVES" although the call spells it "saves", so no second folder
  // appears.
  EXPECT_TRUE(d.sys->rename_file("C:\\SAVE.DAT", "C:\\saves\\ONE.DAT"));
  EXPECT_TRUE(fs::exists(d.c / "SAVES" / "ONE.DAT"));
  EXPECT_TRUE(d.sys->delete_file("C:\\SAVES\\one.dat"));
  EXPECT_FALSE(d.sys->file_exists("C:\\SAVES\\ONE.DAT"));
}

TEST(Drives, WithoutADriveCRootThereIsNoDriveC) {
  TempDir dir;
  System sys(SystemOptions{(dir.path() / "GAME.EXE").string(), ""});
  EXPECT_EQ(sys.create_file("C:\\X"), kNoFile);
  EXPECT_FALSE(sys.host_path("C:\\X"));
}

TEST(Drives, ReadOnlyIsHonouredWhateverTheProcessMayDo) {
  Drives d;
  ASSERT_TRUE(d.sys->set_attributes("G:\\README", kAttrReadOnly));
  // The attribute is kept as the missing write permission of the owner. A privileged process could
  // still write such a file, so the refusals below have to come from System's own check of the
  // attribute.
  EXPECT_EQ(fs::status(d.game / "README").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(d.sys->create_file("G:\\README"), kNoFile);
  EXPECT_EQ(d.sys->open_file("G:\\README", true), kNoFile);
  EXPECT_FALSE(d.sys->delete_file("G:\\README"));
  int h = d.sys->open_file("G:\\README", false);
  EXPECT_NE(h, kNoFile);
  d.sys->close_file(h);
  auto info = d.sys->file_info("G:\\README");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->attributes & kAttrReadOnly);

  // Setting attributes replaces the whole set. Leaving read-only out gives the write permission
  // back, and the delete that failed before succeeds.
  ASSERT_TRUE(d.sys->set_attributes("G:\\README", kAttrArchive));
  info = d.sys->file_info("G:\\README");
  EXPECT_EQ(info->attributes & (kAttrReadOnly | kAttrDirectory), 0u);
  EXPECT_TRUE(d.sys->delete_file("G:\\README"));
  EXPECT_EQ(d.sys->file_info("G:\\DATA")->attributes & kAttrDirectory, kAttrDirectory);
}

TEST(Drives, HiddenAndSystemLiveInTheExtendedAttribute) {
  Drives d;
  std::string host = (d.game / "README").string();
  // Tries a harmless attribute first, since some file systems take no user attributes; there the
  // test is skipped instead of failing.
  if (::setxattr(host.c_str(), "user.nuvra-probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user xattrs here";
  ASSERT_TRUE(d.sys->set_attributes("G:\\README", kAttrHidden | kAttrSystem | kAttrArchive));
  EXPECT_EQ(d.sys->file_info("G:\\README")->attributes, kAttrHidden | kAttrSystem | kAttrArchive);
  char buf[16] = {};
  ASSERT_GT(::getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 0);
  // The value is stored as hexadecimal text: hidden 0x02 + system 0x04 + archive 0x20 = 0x26.
  // Reading one byte less than the buffer holds keeps the zero at its end for this comparison.
  EXPECT_STREQ(buf, "0x26");
  // A file without the attribute reads as archive.
  EXPECT_EQ(d.sys->file_info("G:\\DATA\\CG01.BMP")->attributes, kAttrArchive);
}

TEST(Drives, WriteTimesAreLocalDosStamps) {
  Drives d;
  // A DOS date counts years from 1980, so 19 is 1999, and the time counts seconds in twos, so 10
  // is 20 seconds. An odd second could not survive the round trip.
  const DosDateTime when{uint16_t((19 << 9) | (7 << 5) | 14), uint16_t((13 << 11) | (45 << 5) | 10)};  // 1999-07-14 13:45:20
  ASSERT_TRUE(d.sys->set_write_time("G:\\README", when));
  EXPECT_EQ(d.sys->file_info("G:\\README")->write_time, when);
  EXPECT_FALSE(d.sys->set_write_time("G:\\README", DosDateTime{0, 0}));  // month 0, day 0
  EXPECT_FALSE(unix_from_dos(DosDateTime{uint16_t((20 << 9) | (2 << 5) | 30), 0}));  // 2000-02-30
  EXPECT_EQ(dos_from_unix(*unix_from_dos(when)), when);
}

TEST(Drives, FileHandlesReadWriteAndSeek) {
  Drives d;
  int h = d.sys->create_file("G:\\F.BIN");
  const uint8_t data[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(d.sys->write(h, data), 5);
  d.sys->close_file(h);
  h = d.sys->open_file("G:\\f.bin", false);
  EXPECT_EQ(d.sys->file_size(h), 5);
  uint8_t buf[8];
  // From offset 3 of a 5-byte file two bytes remain, so a buffer of 8 gives a short count, not an
  // error.
  EXPECT_EQ(d.sys->read_at(h, 3, buf), 2);
  EXPECT_EQ(buf[0], 4);
  ASSERT_TRUE(d.sys->seek(h, 1));
  EXPECT_EQ(d.sys->read(h, std::span<uint8_t>(buf, 2)), 2);
  EXPECT_EQ(buf[1], 3);
  // The seek is absolute: starting at 1 and reading 2 bytes ends at 3.
  EXPECT_EQ(d.sys->position(h), 3);
  d.sys->close_file(h);
  EXPECT_EQ(d.sys->open_file("G:\\DATA", false), kNoFile);  // a folder is no file
}

}  // namespace
}  // namespace nuvra::sys
