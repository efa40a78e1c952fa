// A small game for the graphics tests: a 320 x 240 screen, 64 x 48 work
// windows and a 64 x 32 kanji window, run on the headless host one
// instruction at a time when a test wants to look in between.
#pragma once
#include "graphics/windows.h"
#include "resources/string_table.h"
#include "support/test_game.h"
#include "vm/operands.h"

#include <gtest/gtest.h>

#include <map>

namespace nuvra::test {

// Value and variable operands.
inline std::vector<uint8_t> v(int32_t x) { return cat({k(x), {0}}); }
inline std::vector<uint8_t> r(int32_t i) { return cat({var(i), {0}}); }

class SmallScreenTable final : public StringTable {
 public:
  std::optional<std::string> load(int id) const override {
    auto it = values.find(id);
    if (it != values.end()) return it->second;
    return builtin_string_table().load(id);
  }
  std::map<int, std::string> values{{2, "320"}, {3, "240"}, {4, "100"}, {5, "100"},
                                    {10, "50"}, {11, "32"}, {13, "64"}, {14, "48"}};
};

struct GfxGame {
  SmallScreenTable table;
  TestGame g;

  GfxGame() { g.runtime_options.strings = &table; }

  // Starts the game with this first script; the position is at its start.
  Runtime& start(const ImageBuilder& script) {
    g.set_first_script(script);
    Runtime& rt = g.make();
    EXPECT_TRUE(start_runtime(rt));
    return rt;
  }
  Runtime& rt() { return *g.rt; }
  host::HeadlessHost& host() { return *g.host; }

  // Runs the instruction at the script position; its handler's result.
  int step() {
    Vm& vm = g.rt->vm;
    if (!enter_instruction(vm, vm.pos)) return -2;
    return vm.opcodes[vm.opcode](*g.rt);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  GraphicWindow& window(int n) { return g.rt->gfx.windows[size_t(n)]; }
  int32_t var_(int i) { return g.rt->vm.vars.get(i); }
};

// Opcodes used by the tests.
namespace opc {
constexpr uint16_t kCreate = 0x002, kDestroy = 0x003, kGetRect = 0x018, kExists = 0x034;
constexpr uint16_t kSwap = 0x097, kUpdate = 0x098, kDragArea = 0x099, kGetInfo = 0x09d, kSetInfo = 0x09e;
constexpr uint16_t kCreateZ = 0x0a0, kSetColor = 0x0a4, kGetColor = 0x0a5, kChange = 0x0b1, kWorkColor = 0x0c9;
}  // namespace opc

inline ImageBuilder& create(ImageBuilder& b, int32_t n, int32_t type, int32_t x, int32_t y, int32_t w,
                            int32_t h, int32_t style = 0, int32_t ex = 0) {
  return b.op(opc::kCreate, cat({v(n), v(type), v(x), v(y), v(w), v(h), v(style), v(ex)}));
}
inline ImageBuilder& create_z(ImageBuilder& b, int32_t n, int32_t type, int32_t z, int32_t x, int32_t y,
                              int32_t w, int32_t h, int32_t style = 0, int32_t ex = 0) {
  return b.op(opc::kCreateZ, cat({v(n), v(type), v(z), v(x), v(y), v(w), v(h), v(style), v(ex)}));
}

}  // namespace nuvra::test
