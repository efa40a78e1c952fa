// The slice loop: dispatch, skipping, the undefined and reserved handlers,
// the 55 ms bound and damaged images.
#include "core/sjis.h"
#include "support/test_game.h"
#include "vm/dispatch.h"
#include "vm/operands.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ImageBuilder;
using test::TestGame;

// Test opcodes installed in free slots of the table after start-up.
constexpr uint16_t kSpend10ms = 0x0ec;   // busy-waits 10 ms, records the tick
constexpr uint16_t kEndSlice = 0x0ed;    // returns 1
constexpr uint16_t kSpinHere = 0x0ee;    // jumps to itself forever
constexpr uint16_t kCount = 0x0ef;       // counts its executions

std::vector<uint64_t> g_spent_in_tick;
int g_count = 0;
host::HeadlessHost* g_host = nullptr;

int op_spend(Runtime& rt) {
  rt.host.busy_wait_until(rt.host.now_ms() + 10);
  g_spent_in_tick.push_back(g_host->ticks());
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}
int op_end_slice(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  ++g_count;
  return 1;
}
int op_spin(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_start;
  return 0;
}
int op_count(Runtime& rt) {
  ++g_count;
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

// Runs the game with the test opcodes installed.
void run_with_test_opcodes(TestGame& g) {
  g_spent_in_tick.clear();
  g_count = 0;
  Runtime& rt = g.make();
  g_host = g.host.get();
  ASSERT_TRUE(start_runtime(rt));
  rt.vm.opcodes[kSpend10ms] = op_spend;
  rt.vm.opcodes[kEndSlice] = op_end_slice;
  rt.vm.opcodes[kSpinHere] = op_spin;
  rt.vm.opcodes[kCount] = op_count;
  message_loop(rt);
}

TEST(Slice, AnImageStartingWithTheEndOpcodeEndsOnTheFirstSlice) {
  TestGame g;
  g.set_first_script(ImageBuilder().end().op(0x026));
  g.run();
  EXPECT_EQ(g.host->ticks(), 1u);
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kEndOpcode);
  EXPECT_TRUE(g.host->boxes().empty());
}

TEST(Slice, UndefinedReservedAndLibraryOpcodes) {
  TestGame g;
  ImageBuilder b;
  b.op(0x1000, {1, 2})      // stepped over silently (offset 0, length 6)
      .op(0xFFFF)           // so is any opcode of 4096 and above
      .op(0x026, {9, 9, 9}) // offset 10: the default handler
      .op(0x305)            // reserved
      .op(0x0e3, {0xFF})    // a library sub-code without a member
      .op(0x0e7, {0xFE, 1, 2, 3})
      .end();
  g.set_first_script(b);
  g.run();
  const auto& boxes = g.host->boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "未定義命令です(10) (INIT.SO4)");
  EXPECT_EQ(boxes[1], "未定義命令です (INIT.SO4)");
  EXPECT_EQ(boxes[2], "file/time lib:未定義命令です (INIT.SO4)");
  EXPECT_EQ(boxes[3], "mes lib:未定義命令です (INIT.SO4)");
  EXPECT_EQ(g.host->box_requests()[0].style, kWarnOk);
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kEndOpcode);
  EXPECT_EQ(g.host->ticks(), 1u);
}

TEST(Slice, AllOpcodesListedWithoutAHandlerGetTheDefault) {
  auto vm = std::make_unique<Vm>();
  fill_opcode_table(*vm);
  for (uint16_t op : {0x026, 0x04e, 0x090, 0x0a7, 0x0ec, 0x104, 0x27b, 0x320, 0x41c, 0x50c, 0xfff})
    EXPECT_EQ(vm->opcodes[op], &op_default) << op;
  for (uint16_t op = 0x303; op <= 0x31f; ++op) EXPECT_EQ(vm->opcodes[op], &op_reserved) << op;
  for (uint16_t op = 0x0e0; op <= 0x0e7; ++op) EXPECT_EQ(vm->opcodes[op], &op_library) << op;
  EXPECT_EQ(vm->opcodes[0x000], &op_end);
  EXPECT_EQ(vm->opcodes[0x001], &op_end);
}

TEST(Slice, AHandlerReturningOneEndsTheSlice) {
  TestGame g;
  g.set_first_script(ImageBuilder().op(kEndSlice).op(kEndSlice).op(kCount).end());
  run_with_test_opcodes(g);
  EXPECT_EQ(g_count, 3);
  EXPECT_EQ(g.host->ticks(), 3u);
}

TEST(Slice, ASliceStopsAfterTheInstructionThatPassesFiftyFiveMs) {
  TestGame g;
  ImageBuilder b;
  for (int i = 0; i < 20; ++i) b.op(kSpend10ms);
  g.set_first_script(b.end());
  run_with_test_opcodes(g);
  // Each slice runs until its clock has reached start + 55: six
  // instructions of 10 ms, the sixth finishing at 60 ms.
  std::map<uint64_t, int> per_tick;
  for (uint64_t t : g_spent_in_tick) ++per_tick[t];
  ASSERT_EQ(per_tick.size(), 4u);
  EXPECT_EQ(per_tick[1], 6);
  EXPECT_EQ(per_tick[2], 6);
  EXPECT_EQ(per_tick[3], 6);
  EXPECT_EQ(per_tick[4], 2);
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kEndOpcode);
}

TEST(Slice, AScriptThatNeverWaitsStillReachesTheTickLimit) {
  TestGame g;
  g.host_options.max_ticks = 3;
  g.set_first_script(ImageBuilder().op(kSpinHere).end());
  run_with_test_opcodes(g);
  EXPECT_EQ(g.rt->shell.end_reason, EndReason::kMaxTicks);
  EXPECT_EQ(g.host->ticks(), 3u);
  EXPECT_FALSE(g.host->final_vars().empty());  // dumped before release
}

TEST(Slice, DamagedImagesStopTheRuntimeWithABox) {
  struct Case {
    const char* name;
    ImageBuilder image;
    const char* box;
  };
  std::vector<Case> cases;
  cases.push_back({"length past the end", ImageBuilder().op(0x1000).op_len(0x026, 40, {1}),
                   "スクリプトが壊れています(4) (INIT.SO4)"});
  cases.push_back({"runs off the end", ImageBuilder().op(0x1000), "スクリプトが壊れています(4) (INIT.SO4)"});
  cases.push_back({"length below the header", ImageBuilder().op_len(0x1000, 2, {0, 0}),
                   "スクリプトが壊れています(0) (INIT.SO4)"});
  // A library opcode whose instruction ends before its sub-code.
  cases.push_back({"operand past the instruction", ImageBuilder().op(0x0e3).end(),
                   "スクリプトが壊れています(0) (INIT.SO4)"});
  for (auto& c : cases) {
    TestGame g;
    g.set_first_script(c.image);
    g.run();
    ASSERT_EQ(g.host->boxes().size(), 1u) << c.name;
    EXPECT_EQ(g.host->boxes()[0], c.box) << c.name;
    EXPECT_EQ(g.rt->shell.end_reason, EndReason::kShutdown) << c.name;
  }
}

TEST(WarningBox, AppendsTheScriptNameAndHaltsTheMachineWhileOpen) {
  TestGame g;
  g.set_first_script(ImageBuilder().end());
  Runtime& rt = g.make();
  ASSERT_TRUE(start_runtime(rt));
  push_wait(rt.shell, 4);
  EXPECT_EQ(warning_box_pair(rt, "A", "B", kWarnRetryCancel), host::kIdCancel);
  EXPECT_EQ(g.host->boxes().back(), "AB (INIT.SO4)");
  EXPECT_EQ(g.host->box_requests().back().style, kWarnRetryCancel);
  EXPECT_EQ(wait_mode(rt.shell), 4);  // the wait in progress resumes
  rt.vm.file_names[0] = std::string(40000, 'x');
  warning_box(rt, "long");
  EXPECT_EQ(g.host->boxes().back().size(), 32767u);
}

}  // namespace
}  // namespace nuvra
