// A small game for the text tests: a 320 x 240 screen and a 64 x 32 kanji
// window, a script in the script language, and a tick loop that serves the
// typing, click and timed waits as the scheduler does.
#pragma once
#include "graphics/gfx_fixture.h"
#include "host/headless/screenshot.h"
#include "scenario/golden.h"
#include "sdk/asm.h"
#include "text/message.h"
#include "text/wait_indicator.h"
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
  // One timer tick: the waits of messages served, then the script while
  // nothing waits.
  void tick() {
    Runtime& r = *g.rt;
    ++ticks;
    host().advance(kTickPeriodMs);
    switch (mode()) {
      case kModeDeadline:
        if (int32_t(r.host.now_ms() - r.text.message.timed_wait_ms) >= 0) pop_wait(r.shell);
        break;
      case kModeTyping:
        switch (message_tick(r)) {
          case kMessageDone: pop_wait(r.shell); break;
          case kMessageClickWait:
            push_wait(r.shell, kModeClick);
            wait_indicator_start(r);
            break;
          case kMessageTimedWait:
            r.text.message.timed_wait_ms += r.host.now_ms();
            push_wait(r.shell, kModeDeadline);
            break;
          default: break;
        }
        break;
      case kModeClick:
        if (message_no_wait(r)) end_click_wait();
        message_guard_refresh(r);
        break;
      default: break;
    }
    if (mode() == 0) run();
  }
  void ticks_(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // Ticks until the message's waits are over; the number of ticks.
  int tick_until_idle(int limit = 1000) {
    int n = 0;
    while (mode() != 0 && mode() != kModeClick && mode() != kModeIdle && n < limit) tick(), ++n;
    return n;
  }
  // A click that ends a click wait.
  void end_click_wait() {
    Runtime& r = *g.rt;
    pop_wait(r.shell);
    wait_indicator_end(r);
    if (message_page_full(r)) message_new_page(r);
  }
  void click() {
    ASSERT_EQ(mode(), kModeClick);
    end_click_wait();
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
