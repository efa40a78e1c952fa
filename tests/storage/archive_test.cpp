// Archives end to end: the start-up modes, the appended archive, the disc
// prompt, the archive opcodes, member copies, the streaming handle and the
// merge.
#include "core/bytes.h"
#include "storage/archive.h"
#include "storage/file_layer.h"
#include "storage/lz.h"
#include "storage_fixture.h"
#include "vm/operands.h"

namespace nuvra {
namespace {

using namespace test;

// Answers from the overrides first and falls back to the built-in table, so a test replaces single
// strings by id and leaves the rest as the game has them.
class Table final : public StringTable {
 public:
  std::optional<std::string> load(int id) const override {
    auto it = overrides.find(id);
    if (it != overrides.end()) return it->second;
    return builtin_string_table().load(id);
  }
  std::map<int, std::string> overrides;
};

// Encodes the script as an LZ tool block, the form in which script_member stores it in an archive.
std::vector<uint8_t> script_bytes(const ImageBuilder& b) { return lz_encode_tool_block(b.bytes()); }
// A first script that shows a box (an undefined opcode) before it ends: tells
// a loose script from the archived one, which only ends.
const ImageBuilder kLooseScript = ImageBuilder().op(0x0FFE).end();
// Ends at once and shows no box. A run with this script only is told from one with kLooseScript by
// the missing undefined-opcode box.
const ImageBuilder kArchivedScript = ImageBuilder().end();

sdk::ZovMember script_member(const ImageBuilder& b) {
  return sdk::ZovMember{"INIT.SO4", script_bytes(b), TagEntry{0x20, 0, 0}};
}

// Builds an archive and appends it to some bytes that stand for a program. A failed step is
// recorded with EXPECT and does not stop the caller, which then goes on with whatever the output
// holds.
std::vector<uint8_t> exe_with(const std::vector<sdk::ZovMember>& members) {
  sdk::ZovArchive a;
  std::string error;
  EXPECT_TRUE(sdk::build_archive(members, a, error));
  std::vector<uint8_t> exe = bytes_of("MZ this is no real program"), out;
  EXPECT_TRUE(sdk::append_archive(exe, a, out, error)) << error;
  return out;
}

// Runs the game to its end; true when it ended by its end opcode.
bool run_to_end(StorageGame& g) {
  // A failed start returns before the message loop, so false covers both a game that did not start
  // and one that ended for another reason than its end opcode.
  if (!g.start()) return false;
  message_loop(*g.rt);
  return g.rt->shell.end_reason == EndReason::kEndOpcode;
}

// Compares only the start of each box text, so whatever follows the fixed words does not matter.
bool undefined_opcode_box(const StorageGame& g) {
  for (const auto& b : g.boxes())
    if (b.starts_with("未定義命令です")) return true;
  return false;
}

TEST(StartupArchive, TheGameRunsFromItsArchiveAndALooseScriptOverridesIt) {
  {
    StorageGame g;
    g.archive("game/VESKA", {script_member(kArchivedScript)});
    EXPECT_TRUE(run_to_end(g));
    EXPECT_TRUE(g.boxes().empty());
  }
  {
    StorageGame g;
    g.archive("game/VESKA", {script_member(kArchivedScript)});
    g.script("game/INIT.SO4", kLooseScript);
    EXPECT_TRUE(run_to_end(g));
    EXPECT_TRUE(undefined_opcode_box(g));
  }
}

// String 7 selects the mode, in either letter case. EXE needs the appended archive and fails
// without it even when a loose script is there; DEBUG goes on without one. Where both exist, the
// loose script wins, as in the second case.
TEST(StartupArchive, AppendedArchiveModes) {
  struct Case {
    const char* mode;
    bool appended;
    bool loose;
    bool starts;
    bool from_archive;
  } cases[] = {
      {"EXE", true, false, true, true},     {"exe", true, true, true, false},
      {"EXE", false, true, false, false},   {"DEBUG", false, true, true, false},
      {"Debug", true, false, true, true},
  };
  for (const auto& c : cases) {
    StorageGame g;
    Table t;
    t.overrides[7] = c.mode;
    g.runtime_options.strings = &t;
    if (c.appended) g.write("game/GAME.EXE", exe_with({script_member(kArchivedScript)}));
    if (c.loose) g.script("game/INIT.SO4", kLooseScript);
    bool ended = run_to_end(g);
    std::string what = std::string(c.mode) + (c.appended ? " appended" : "") + (c.loose ? " loose" : "");
    EXPECT_EQ(ended, c.starts) << what;
    if (!c.starts) {
      // Stops here when no box was shown, because the next lines index the first one. More boxes
      // may follow it; only the first is compared.
      ASSERT_GE(g.boxes().size(), 1u) << what;
      EXPECT_EQ(g.boxes()[0], "ファイルが壊れています。ファイルを確認してください。(InitZOVExe)") << what;
      EXPECT_EQ(g.host->box_requests()[0].caption_sjis, g.rt->config.entry(cfg::kTitle));
      EXPECT_EQ(g.host->box_requests()[0].style & host::mb::kIconMask, host::mb::kIconWarning);
    } else {
      // Only the loose script shows the box, so its absence proves that the archived script ran.
      EXPECT_EQ(undefined_opcode_box(g), !c.from_archive) << what;
    }
  }
}

// Each damaged copy starts from the same good file and breaks one thing, so each check of the
// trailer is exercised alone. The trailer fills the last 64 bytes, and its fields are addressed
// from the end of the file.
TEST(StartupArchive, ADamagedTrailerIsNoArchive) {
  std::vector<uint8_t> good = exe_with({script_member(kArchivedScript)});
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));  // cut short
  auto zero_word = good;
  zero_word[good.size() - 64 + 16] = 1;  // the word that must be 0
  bad.push_back(zero_word);
  auto outside = good;
  store_u32(outside.data() + outside.size() - 64 + 36, 0x7FFFFFFF);  // list size past the file
  bad.push_back(outside);
  auto signature = good;
  // Flipping one bit is certain to change the byte, whatever its value, while the file keeps its
  // length.
  signature[good.size() - 1] ^= 0x20;
  bad.push_back(signature);
  for (size_t i = 0; i < bad.size(); ++i) {
    StorageGame g;
    Table t;
    t.overrides[7] = "EXE";
    g.runtime_options.strings = &t;
    g.write("game/GAME.EXE", bad[i]);
    EXPECT_FALSE(run_to_end(g)) << i;
    ASSERT_FALSE(g.boxes().empty()) << i;
    EXPECT_EQ(g.boxes()[0], "ファイルが壊れています。ファイルを確認してください。(InitZOVExe)") << i;
  }
}

// Stored offsets count from the start of the archive data, but the data lies behind the program's
// bytes in the executable. TEXT.TXT is the second member, so its own offset is not 0 either;
// without the rebasing the read would return other bytes.
TEST(StartupArchive, MemberOffsetsOfAnAppendedArchiveAreRebased) {
  StorageGame g;
  Table t;
  t.overrides[7] = "EXE";
  g.runtime_options.strings = &t;
  g.write("game/GAME.EXE", exe_with({script_member(kArchivedScript), member("TEXT.TXT", "appended text")}));
  ASSERT_TRUE(g.start());
  std::vector<uint8_t> out;
  // With both trailing arguments 0 the whole member is read, as the comparison below shows.
  ASSERT_EQ(read_file_part(*g.rt, "TEXT.TXT", out, 0, 0), 1);
  EXPECT_EQ(text_of(out), "appended text");
  EXPECT_EQ(g.rt->storage.slots[7].data_path, "G:\\GAME.EXE");
}

// The data file is left out in all three rounds. Without both the list and the tag file the
// archive is simply not used; once both are there, the absent data file becomes an error.
TEST(StartupArchive, MissingArchiveFilesAtStartUpAreNoError) {
  for (const char* present : {"", "LST", "LST+TAG"}) {
    StorageGame g;
    sdk::ZovArchive a;
    std::string err;
    ASSERT_TRUE(sdk::build_archive({member("X", "x")}, a, err));
    if (std::string(present).find("LST") != std::string::npos) g.write("game/VESKA.LST", a.list);
    if (std::string(present).find("TAG") != std::string::npos) g.write("game/VESKA.TAG", a.tag);
    g.script("game/INIT.SO4", kArchivedScript);
    if (std::string(present) == "LST+TAG") {
      // A missing data file is always reported; Cancel fails start-up.
      EXPECT_FALSE(g.start());
      EXPECT_EQ(g.boxes()[0], "VESKA.DAT が open できません ()");
      // Start-up failed as expected in this round, so the checks for a normal run below do not
      // apply.
      continue;
    }
    EXPECT_TRUE(run_to_end(g)) << present;
    EXPECT_TRUE(g.boxes().empty()) << present;
    // Holds for the round with a list file too: a list without its tag file is not kept.
    EXPECT_FALSE(g.rt->storage.slots[7].has_list);
  }
}

TEST(SearchDirectories, AnInstallDirValueThatCannotBeReadStopsStartUp) {
  StorageGame g;
  auto k = sys::parse_key_string(kInstallKey);
  {
    sys::Registry r(g.options.registry_file);
    // The key string names a key, not a value: it "exists" but has no value.
    ASSERT_EQ(r.create_key(k->root, k->key_path + "\\Path"), sys::RegStatus::kOk);
  }
  // The first box is answered with retry, which reads the value again and fails the same way,
  // hence two equal boxes. Cancel on the second leads to the start-up failure box.
  g.host_options.answers = {"retry", "cancel"};
  g.script("game/INIT.SO4", kArchivedScript);
  EXPECT_FALSE(g.start());
  ASSERT_GE(g.boxes().size(), 3u);
  EXPECT_EQ(g.boxes()[0], "RegQueryValueExができません ()");
  EXPECT_EQ(g.boxes()[1], "RegQueryValueExができません ()");
  EXPECT_EQ(g.boxes()[2], "初期化に失敗しました(InitNext)");
}

// The same trick as for the install directory, a key in place of the value, but here the failed
// read does not stop the game.
TEST(SearchDirectories, ACdromDirThatCannotBeReadIsLeftEmpty) {
  StorageGame g;
  auto k = sys::parse_key_string(kCdromKey);
  {
    sys::Registry r(g.options.registry_file);
    ASSERT_EQ(r.create_key(k->root, k->key_path + "\\CDROM"), sys::RegStatus::kOk);
  }
  g.script("game/INIT.SO4", kArchivedScript);
  EXPECT_TRUE(run_to_end(g));
  EXPECT_EQ(g.rt->storage.cdrom_dir, "");
}

// The archive is on a disc that is not where the registry says.
struct DiscGame : StorageGame {
  // The answers are used up in order by the disc prompts. The registry names D:, while only E: is
  // mapped, to the folder that holds the archive, so the first look for it fails and the prompt
  // appears.
  explicit DiscGame(std::vector<std::string> answers) {
    host_options.answers = std::move(answers);
    fs::create_directories(dir.path() / "disc2");
    options.drives = {{'E', (dir.path() / "disc2").string()}};
    seed(kCdromKey, "D:\\");
    archive("disc2/VESKA", {script_member(kArchivedScript)});
  }
};

TEST(DiscPrompt, TheDirectoryEnteredIsUsedAndRemembered) {
  DiscGame g({"dir:E:\\"});
  EXPECT_TRUE(run_to_end(g));
  EXPECT_TRUE(g.boxes().empty());
  ASSERT_EQ(g.host->disc_prompts().size(), 1u);
  const auto& p = g.host->disc_prompts()[0];
  // The prompt offers the directory from the registry as its starting value.
  EXPECT_EQ(p.directory_sjis, "D:\\");
  EXPECT_EQ(p.title_sjis, g.rt->config.entry(cfg::kDiscPromptTitle));
  EXPECT_EQ(sjis::to_utf8(p.text_sjis), "ゲームのディスクをドライブに入れて、そのドライブを指定してください。");
  EXPECT_EQ(g.rt->storage.cdrom_dir, "E:\\");
  EXPECT_EQ(g.rt->storage.slots[7].data_path, "E:\\VESKA.DAT");
  sys::RegValue v;
  ASSERT_EQ(g.system->reg_read(kCdromKey, v), sys::RegStatus::kOk);
  // The registry gets the directory without its closing backslash and with a NUL, while cdrom_dir
  // in memory keeps the backslash.
  EXPECT_EQ(text_of(v.data), std::string("E:") + '\0');
}

// The first answer names a directory without the archive. The prompt comes back with that
// directory filled in and a backslash added, "ok" keeps it and fails again, and the third answer
// succeeds. "e:" becomes "e:\\" with its letter case kept.
TEST(DiscPrompt, AskingAgainUntilTheFileIsThere) {
  DiscGame g({"dir:E:\\NOWHERE", "ok", "dir:e:"});
  EXPECT_TRUE(run_to_end(g));
  ASSERT_EQ(g.host->disc_prompts().size(), 3u);
  EXPECT_EQ(g.host->disc_prompts()[1].directory_sjis, "E:\\NOWHERE\\");
  EXPECT_EQ(g.rt->storage.cdrom_dir, "e:\\");
}

TEST(DiscPrompt, CancelRunsFromLooseFiles) {
  DiscGame g({"cancel"});
  g.script("game/INIT.SO4", kLooseScript);
  EXPECT_TRUE(run_to_end(g));
  EXPECT_EQ(g.host->disc_prompts().size(), 1u);
  EXPECT_TRUE(undefined_opcode_box(g));
  // Cancel leaves the directory from the registry as it was.
  EXPECT_EQ(g.rt->storage.cdrom_dir, "D:\\");
}

// Runs one instruction through its handler on a started runtime.
int run_op(Runtime& rt, std::vector<uint8_t>& image, int (*handler)(Runtime&)) {
  rt.vm.code = image.data();
  rt.vm.code_size = uint32_t(image.size());
  EXPECT_TRUE(enter_instruction(rt.vm, 0));
  return handler(rt);
}

// Lays out string operands one after another, each closed by a NUL: {"A", "B"} gives the four
// bytes 'A', 0, 'B', 0.
std::vector<uint8_t> strings(std::initializer_list<std::string> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) {
    out.insert(out.end(), p.begin(), p.end());
    out.push_back(0);
  }
  return out;
}

TEST(ArchiveOpcodes, OpenAndCloseTheMainArchive) {
  StorageGame g;
  g.script("game/INIT.SO4", kArchivedScript);
  g.archive("game/SUB/B", {member("B.TXT", "from b")});
  ASSERT_TRUE(g.start());
  Runtime& rt = *g.rt;
  auto image = ImageBuilder().op(0x048, strings({"SUB\\B.DAT", "SUB\\B.LST", "SUB\\B.TAG"})).bytes();
  EXPECT_EQ(run_op(rt, image, op_open_zov), 0);
  // The handler must consume all its operands, or the next instruction would be read from the
  // middle of this one.
  EXPECT_EQ(rt.vm.pos, image.size());
  EXPECT_TRUE(rt.storage.slots[7].has_tag);
  std::vector<uint8_t> out;
  ASSERT_EQ(read_file_part(rt, "b.txt", out, 0, 0), 1);
  EXPECT_EQ(text_of(out), "from b");

  image = ImageBuilder().op(0x048, strings({"SUB\\B.DAT", "SUB\\B.LST"})).bytes();  // no tag file
  EXPECT_EQ(run_op(rt, image, op_open_zov), 0);
  // The second open replaces the first completely: the tag table of the earlier archive must not
  // stay behind.
  EXPECT_FALSE(rt.storage.slots[7].has_tag);

  image = ImageBuilder().op(0x049).bytes();
  EXPECT_EQ(run_op(rt, image, op_close_zov), 0);
  EXPECT_FALSE(rt.storage.slots[7].in_use());
  // There is no loose B.TXT, so the name can be found only while the archive is open.
  EXPECT_EQ(file_exists(rt, "B.TXT"), 0);
  EXPECT_TRUE(g.boxes().empty());
}

// One retry is queued, so the first box repeats the attempt; the second finds no answer left and
// is taken as cancel. The handler then returns -1 in place of 0 and the game shuts down.
TEST(ArchiveOpcodes, AMissingListFileShutsDownOnCancel) {
  StorageGame g;
  g.script("game/INIT.SO4", kArchivedScript);
  g.host_options.answers = {"retry"};
  ASSERT_TRUE(g.start());
  auto image = ImageBuilder().op(0x048, strings({"NO.DAT", "NO.LST"})).bytes();
  EXPECT_EQ(run_op(*g.rt, image, op_open_zov), -1);
  ASSERT_EQ(g.boxes().size(), 2u);
  EXPECT_EQ(g.boxes()[0], "NO.LST が open できません (INIT.SO4)");
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kShutdown);
}

TEST(MemberCopies, TimeAndOneAttributeComeFromTheTag) {
  StorageGame g;
  g.script("game/INIT.SO4", kArchivedScript);
  // DOS packing: the date holds the year since 1980, the month and the day in 7, 4 and 5 bits. The
  // time counts seconds in steps of two, so 29 means second 58 of 23:59.
  const uint16_t date = (19 << 9) | (12 << 5) | 24, time = (23 << 11) | (59 << 5) | 29;
  std::string text = "text text text text text text";
  g.archive("game/VESKA",
            {member("RO.TXT", "read-only and archive", 0x21, date, time), member("HID.TXT", "h", 0x06, date, time),
             member("PLAIN.TXT", "p", 0x00, date, time),
             sdk::ZovMember{"PACKED.TXT", lz_encode_tool_block(bytes_of(text)), TagEntry{0x20, date, time}},
             sdk::ZovMember{"BROKEN.TXT", {1, 0, 0, 0, 100, 0, 0, 0, 0xFF}, TagEntry{}}});
  ASSERT_TRUE(g.start());
  Runtime& rt = *g.rt;
  struct Case {
    const char* member;
    bool lz;
    const char* dest;
    std::string want;
  } cases[] = {
      {"ro.txt", false, "G:\\OUT1", "read-only and archive"},
      {"HID.TXT", false, "G:\\OUT2", "h"},
      {"PLAIN.TXT", false, "G:\\OUT3", "p"},
      {"PACKED.TXT", true, "G:\\OUT4", text},
      {"PLAIN.TXT", true, "G:\\OUT5", "p"},  // not a block: copied as it is
      {"PACKED.TXT", false, "G:\\OUT6", text_of(lz_encode_tool_block(bytes_of(text)))},
  };
  // The plain copy writes the stored bytes, so PACKED.TXT comes out still encoded; the LZ copy
  // decodes it.
  for (const auto& c : cases) {
    int ok = c.lz ? copy_member_to_file_lz(rt, c.member, c.dest) : copy_member_to_file(rt, c.member, c.dest);
    ASSERT_EQ(ok, 1) << c.dest;
    std::vector<uint8_t> out;
    ASSERT_TRUE(rt.sys.read_file(c.dest, out));
    EXPECT_EQ(text_of(out), c.want) << c.dest;
    auto info = rt.sys.file_info(c.dest);
    EXPECT_EQ(info->write_time, (sys::DosDateTime{date, time})) << c.dest;
    EXPECT_EQ(info->attributes & sys::kAttrReadOnly, 0u) << c.dest;
  }
  // The member has 0x21, archive and read-only. Archive comes first in the order of choice, so it
  // alone is set.
  EXPECT_EQ(rt.sys.file_info("G:\\OUT1")->attributes, sys::kAttrArchive);
  // Exactly the first of archive, directory, system, hidden, read-only: the
  // system bit of 0x06 (where the file system keeps more than read-only; a
  // file without a stored attribute reads as archive).
  uint32_t hid = rt.sys.file_info("G:\\OUT2")->attributes;
  EXPECT_TRUE(hid == sys::kAttrSystem || hid == sys::kAttrArchive) << hid;
  uint32_t none = rt.sys.file_info("G:\\OUT3")->attributes;
  EXPECT_TRUE(none == 0 || none == sys::kAttrArchive) << none;

  // Each failure returns 0 without a box, and a missing member or a damaged block leaves no
  // destination file behind.
  EXPECT_EQ(copy_member_to_file(rt, "NONE", "G:\\OUT7"), 0);
  EXPECT_FALSE(rt.sys.file_exists("G:\\OUT7"));
  EXPECT_EQ(copy_member_to_file_lz(rt, "BROKEN.TXT", "G:\\OUT8"), 0);  // a damaged block
  EXPECT_FALSE(rt.sys.file_exists("G:\\OUT8"));
  EXPECT_EQ(copy_member_to_file(rt, "PLAIN.TXT", "G:\\NODIR\\OUT9"), 0);
  EXPECT_TRUE(g.boxes().empty());
}

TEST(MemberStreams, AnIndependentHandleAtTheMember) {
  StorageGame g;
  g.script("game/INIT.SO4", kArchivedScript);
  g.write("game/DISK.WAV", "disk wave");
  // VOICE.WAV lies behind the four bytes of FIRST, so a handle left at the start of the data file
  // would read "xxxx" first.
  g.archive("game/VESKA", {member("FIRST", "xxxx"), member("VOICE.WAV", "member wave")});
  ASSERT_TRUE(g.start());
  Runtime& rt = *g.rt;
  ASSERT_EQ(open_read(rt, "FIRST"), 4);  // the CurrentFile is left alone
  for (auto [name, want] : {std::pair{"VOICE.WAV", "member wave"}, std::pair{"disk.wav", "disk wave"}}) {
    uint64_t size = 0;
    int h = open_member_stream(rt, name, size);
    ASSERT_NE(h, kNoHandle) << name;
    // Sharing the archive's own handle would let the stream and other member reads move each
    // other's position.
    EXPECT_NE(h, rt.storage.slots[7].data);
    std::vector<uint8_t> buf(size);
    EXPECT_EQ(rt.sys.read(h, buf), int64_t(size));
    EXPECT_EQ(text_of(buf), want);
    // The caller owns the returned handle and must close it.
    rt.sys.close_file(h);
  }
  std::vector<uint8_t> four(4);
  // Still reads FIRST from its beginning, although two streams were opened and read in between.
  EXPECT_EQ(read_current(rt, four), 4);
  EXPECT_EQ(text_of(four), "xxxx");
  uint64_t size = 0;
  EXPECT_EQ(open_member_stream(rt, "NOPE", size), kNoHandle);
  EXPECT_EQ(g.boxes().size(), 1u);
}

// --- Merging -------------------------------------------------------------

constexpr uint16_t kDay = (18 << 9) | (6 << 5) | 1;

// All stamps share one day, so the time decides. X is later in B, W is later in A, Y is equal in
// both and Z exists only in B. Some names differ in letter case between the archives and must
// still match.
struct MergeGame : StorageGame {
  MergeGame() {
    script("game/INIT.SO4", kArchivedScript);
    archive("game/A", {member("X", "ax", 0x20, kDay, 1), member("Y", "ay", 0x20, kDay, 5), member("W", "aw", 0x20, kDay, 3)});
    archive("game/B", {member("Y", "by", 0x20, kDay, 5), member("x", "bx", 0x21, kDay, 2), member("Z", "bz", 0x20, kDay, 0),
                       member("w", "bw", 0x20, kDay, 1)});
  }
};

// Writes each entry as name@offset=bytes/attributes/time, so one comparison covers the list, tag
// and data files. The tag table must have an entry for each list entry.
std::vector<std::string> listing(const sdk::ZovArchive& a) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list_entry_count(a.list); ++i) {
    ListEntry e = list_entry(a.list, i);
    TagEntry t = *tag_entry(a.tag, i);
    out.push_back(e.name + "@" + std::to_string(e.offset) + "=" +
                  std::string(a.data.begin() + e.offset, a.data.begin() + e.offset + e.size) + "/" +
                  std::to_string(t.attributes) + "/" + std::to_string(t.time));
  }
  return out;
}

sdk::ZovArchive read_back(const fs::path& base) {
  sdk::ZovArchive a;
  std::string err;
  EXPECT_TRUE(sdk::read_archive(base.string(), a, err)) << err;
  return a;
}

TEST(Merge, LaterStampsWinAndKeepTheFirstPosition) {
  MergeGame g;
  ASSERT_TRUE(g.start());
  ASSERT_EQ(merge_archives(*g.rt, "A", "B", "C"), 0);
  // B's x takes the first place, which A's X held, with B's spelling, bytes and attributes (0x21
  // is 33). Members are two bytes long, so the offsets run 0, 2, 4, 6.
  const std::vector<std::string> want = {"x@0=bx/33/2", "Y@2=ay/32/5", "W@4=aw/32/3", "Z@6=bz/32/0"};
  EXPECT_EQ(listing(read_back(g.game / "C")), want);
  for (const char* tmp : {"C.LST.tmp", "C.TAG.tmp", "C.DAT.tmp"}) EXPECT_FALSE(fs::exists(g.game / tmp));

  // The SDK merges to the same bytes.
  sdk::ZovArchive c;
  std::string err;
  ASSERT_TRUE(sdk::merge_archive(read_back(g.game / "A"), read_back(g.game / "B"), c, err));
  sdk::ZovArchive runtime_c = read_back(g.game / "C");
  EXPECT_EQ(c.list, runtime_c.list);
  EXPECT_EQ(c.tag, runtime_c.tag);
  EXPECT_EQ(c.data, runtime_c.data);
}

// The output has the name of an input, so the old files must be read in full before they are
// replaced. The result is the same as for a separate output.
TEST(Merge, IntoOneOfItsInputs) {
  MergeGame g;
  ASSERT_TRUE(g.start());
  ASSERT_EQ(merge_archives(*g.rt, "A", "B", "A"), 0);
  const std::vector<std::string> want = {"x@0=bx/33/2", "Y@2=ay/32/5", "W@4=aw/32/3", "Z@6=bz/32/0"};
  EXPECT_EQ(listing(read_back(g.game / "A")), want);
}

TEST(Merge, AFailureLeavesNoOutputAndTheOldArchiveIntact) {
  MergeGame g;
  g.write("game/C.LST", "old list");
  ASSERT_TRUE(g.start());
  EXPECT_EQ(merge_archives(*g.rt, "A", "NONE", "C"), 1);
  EXPECT_EQ(merge_archives(*g.rt, "NONE", "B", "D"), 1);
  // An entry that points past its data file fails the merge.
  auto b = read_back(g.game / "B");
  // List entries are 22 bytes long, so 2 * 22 skips Y and x. The value 1000 lies far beyond B's
  // eight data bytes. Z has no rival in A, so the merge cannot avoid copying it.
  store_u32(b.list.data() + 2 * 22 + 18, 1000);  // Z, which the output takes
  g.write("game/B.LST", b.list);
  EXPECT_EQ(merge_archives(*g.rt, "A", "B", "C"), 1);
  // The eight bytes are "old list": a failed merge does not touch an existing output file.
  EXPECT_EQ(fs::file_size(g.game / "C.LST"), 8u);
  for (const char* f : {"C.TAG", "C.DAT", "D.LST", "C.LST.tmp", "C.DAT.tmp"}) EXPECT_FALSE(fs::exists(g.game / f)) << f;
  EXPECT_TRUE(g.boxes().empty());
}

TEST(MergePlan, EqualStampsKeepTheFirstAndDuplicatesWithinOneArchiveMerge) {
  sdk::ZovArchive a, b;
  std::string err;
  ASSERT_TRUE(sdk::build_archive({member("P", "1", 0, kDay, 4), member("Q", "2", 0, kDay, 1)}, a, err));
  ASSERT_TRUE(sdk::build_archive({member("P", "3", 0, kDay, 4), member("R", "4", 0, kDay, 9)}, b, err));
  // A name given twice in one list: the later stamp replaces the earlier.
  std::vector<uint8_t> list = a.list, tag = a.tag;
  // Differs from Q only in letter case, so it counts as the same name. Its time 2 beats 1, and it
  // takes over Q's place in the plan.
  append_list_entry(list, "q", 1, 1);
  append_tag_entry(tag, TagEntry{0, kDay, 2});
  auto plan = plan_merge({list, tag}, {b.list, b.tag});
  // Five entries come in, but the two P and the Q and q fall together, which leaves P, q and R.
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].source, 0);
  EXPECT_EQ(plan[0].entry.name, "P");
  EXPECT_EQ(plan[1].entry.name, "q");
  EXPECT_EQ(plan[1].tag.time, 2);
  EXPECT_EQ(plan[2].source, 1);
  // A tag table shorter than its list counts as zeros.
  auto short_tag = plan_merge({a.list, {}}, {b.list, b.tag});
  EXPECT_EQ(short_tag[0].source, 1);  // b's P is later than a's untagged one
}

}  // namespace
}  // namespace nuvra
