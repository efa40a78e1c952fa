// load_compressed in its three modes, and what it does with damaged blocks.
#include "core/bytes.h"
#include "storage/load_compressed.h"
#include "storage/lz.h"
#include "storage_fixture.h"

namespace nuvra {
namespace {

using namespace test;

// Files and an archive member are loaded through load_compressed, and the result code, the slot's
// bytes and the message boxes are checked. Compressed mode decodes, stored mode returns the bytes
// as they are, and automatic mode decides from the block's header. A failed load empties the slot
// and reports either damage or a file that cannot be opened.
TEST(LoadCompressed, TheThreeModes) {
  StorageGame g;
  g.script("game/INIT.SO4", ImageBuilder().end());
  const std::string text = "a wave, a wave, a wave, a wave";
  std::vector<uint8_t> block = lz_encode_tool_block(bytes_of(text));
  g.write("game/BLOCK.BIN", block);
  g.write("game/PLAIN.BIN", text);
  // Word 0 of the runtime's own encoder counts the header: automatic mode
  // does not take such a block for one.
  std::vector<uint8_t> own(block.size() + 64);
  own.resize(lz_encode(bytes_of(text), own));
  g.write("game/OWN.BIN", own);
  g.archive("game/VESKA", {sdk::ZovMember{"MEMBER.BIN", block, TagEntry{}}});
  ASSERT_TRUE(g.start());
  Runtime& rt = *g.rt;
  struct Case {
    const char* name;
    int mode;
    std::vector<uint8_t> want;
  } cases[] = {
      {"BLOCK.BIN", kLoadCompressed, bytes_of(text)},  {"BLOCK.BIN", kLoadAutomatic, bytes_of(text)},
      {"BLOCK.BIN", kLoadStored, block},               {"PLAIN.BIN", kLoadAutomatic, bytes_of(text)},
      {"PLAIN.BIN", kLoadStored, bytes_of(text)},      {"MEMBER.BIN", kLoadCompressed, bytes_of(text)},
      {"OWN.BIN", kLoadAutomatic, own},                {"OWN.BIN", kLoadCompressed, bytes_of(text)},
  };
  for (const auto& c : cases) {
    // The old bytes must be replaced: a load that appended to the slot would fail the comparison.
    std::vector<uint8_t> slot = {9, 9, 9};
    ASSERT_EQ(load_compressed(rt, c.name, slot, c.mode), 1) << c.name << " " << c.mode;
    EXPECT_EQ(slot, c.want) << c.name << " " << c.mode;
    EXPECT_EQ(rt.storage.loaded_size, c.want.size());
  }
  EXPECT_TRUE(g.boxes().empty());
}

TEST(LoadCompressed, ADamagedBlockFailsTheLoad) {
  StorageGame g;
  g.script("game/INIT.SO4", ImageBuilder().end());
  std::vector<uint8_t> block = lz_encode_tool_block(bytes_of("some text that is long enough"));
  // Without its last 3 bytes the stream ends before the decoded size in the header is reached.
  std::vector<uint8_t> truncated(block.begin(), block.end() - 3);
  std::vector<uint8_t> huge = block;
  store_u32(huge.data() + 4, 0xFFFFFF00u);  // more than any stream of this size can give
  g.write("game/TRUNC.BIN", truncated);
  g.write("game/HUGE.BIN", huge);
  // Three bytes cannot hold the 8-byte block header.
  g.write("game/TINY.BIN", "abc");
  ASSERT_TRUE(g.start());
  for (const char* name : {"TRUNC.BIN", "HUGE.BIN", "TINY.BIN"}) {
    std::vector<uint8_t> slot = {1};
    EXPECT_EQ(load_compressed(*g.rt, name, slot, kLoadCompressed), 0) << name;
    EXPECT_TRUE(slot.empty()) << name;
  }
  // One box per file: damage is reported once for each load.
  ASSERT_EQ(g.boxes().size(), 3u);
  EXPECT_EQ(g.boxes()[0], "TRUNC.BIN が壊れています (INIT.SO4)");
  std::vector<uint8_t> slot;
  // Stored mode decodes nothing, so this failure comes from opening the file and has the other
  // message.
  EXPECT_EQ(load_compressed(*g.rt, "NONE.BIN", slot, kLoadStored), 0);
  EXPECT_EQ(g.boxes().back(), "NONE.BIN が open できません (INIT.SO4)");
}

TEST(LoadCompressed, ADamagedFirstScriptFailsStartUp) {
  StorageGame g;
  // The header promises 50 decoded bytes. The flag byte 0xFF announces eight literals, but only
  // 'a' follows, so decoding runs out of input after one byte.
  g.write("game/INIT.SO4", std::vector<uint8_t>{0, 0, 0, 0, 50, 0, 0, 0, 0xFF, 'a'});
  EXPECT_FALSE(g.start());
  ASSERT_EQ(g.boxes().size(), 2u);
  EXPECT_EQ(g.boxes()[0], "INIT.SO4 が壊れています (INIT.SO4)");
}

}  // namespace
}  // namespace nuvra
