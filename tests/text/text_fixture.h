// A small game for the text tests: a 320 x 240 screen and a 64 x 32 kanji
// window, a script in the script language, run tick by tick through the
// scheduler.
#pragma once
#include "graphics/gfx_fixture.h"
#include "host/headless/screenshot.h"
#include "scenario/golden.h"
#include "sdk/asm.h"
#include "text/message.h"
#include "text/wait_indicator.h"
#include "shell/input.h"
#include "shell/scheduler.h"
#include "vm/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nuvra::test {

constexpr int32_t kModeDeadline = 4, kModeTyping = 5, kModeClick = 6, kModeIdle = 7;

struct TextGame {
  SmallScreenTable table;
  TestGame g;
  int ticks = 0;

  TextGame() { g.runtime_options.strings = &table; }

  // Starts the game with the script; nothing of it has run yet.
  Runtime& start(std::string_view source) {
    sdk::AsmResult a = sdk::assemble(source, "test.src", nullptr);
    EXPECT_TRUE(a.ok) << a.error;
    g.write_script("INIT.SO4", a.image);
    Runtime& rt = g.make();
    EXPECT_TRUE(start_runtime(rt));
    return rt;
  }
  Runtime& rt() { return *g.rt; }
  host::HeadlessHost& host() { return *g.host; }
  int32_t mode() { return wait_mode(g.rt->shell); }
  int32_t var(int i) { return g.rt->vm.vars.get(i); }
  GraphicWindow& window(int n) { return g.rt->gfx.windows[size_t(n)]; }

  // Runs the instruction at the script position.
  void steps(int n) {
    Vm& vm = g.rt->vm;
    for (int i = 0; i < n && enter_instruction(vm, vm.pos); ++i) vm.opcodes[vm.opcode](*g.rt);
  }
  // Runs script slices while nothing waits.
  void run() {
    for (int i = 0; i < 100 && mode() == 0 && !g.rt->shell.quit; ++i) run_slice(*g.rt);
  }
  // One timer tick, 55 ms after the last one.
  void tick() {
    ++ticks;
    host().advance(kTickPeriodMs);
    on_tick(*g.rt);
  }
  void ticks_(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // Ticks until the script waits for a click or idles; the number of ticks.
  int tick_until_idle(int limit = 1000) {
    int n = 0;
    while (mode() != kModeClick && mode() != kModeIdle && !g.rt->shell.quit && n < limit) tick(), ++n;
    return n;
  }
  // A left click on the game screen (its release ends a click wait).
  void click() {
    ASSERT_EQ(mode(), kModeClick);
    left_released(*g.rt, 0, 10, 10);
  }

  host::PngImage screen() { return host::screen_picture(host().desktop()); }
  // Number of pixels of the screen picture in the rectangle with this colour.
  int count(uint32_t rgb, int32_t x0 = 0, int32_t y0 = 0, int32_t w = 320, int32_t h = 240) {
    const host::PngImage s = screen();
    int n = 0;
    for (int32_t y = y0; y < y0 + h && y < s.height; ++y)
      for (int32_t x = x0; x < x0 + w && x < s.width; ++x) n += pixel_rgb(s, x, y) == rgb;
    return n;
  }
};



// A script: the given lines after a prologue that clears the screen to
// palette entry 0; at its end the game idles (wait mode 7) with the
// picture kept.
inline std::string script(std::string_view body) {
  return std::string("    _cls 0, 0, 0, 0, 0, 320, 240\n") + std::string(body) + "\n    mes_lib _wait_input\n    @0x001\n";
}

}  // namespace nuvra::test
