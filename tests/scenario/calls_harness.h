// A game written in the script language that a test can run event by
// event on the headless host, with timed input: for the tests of calls,
// events, waits and input.
#pragma once
#include "host/headless/input_script.h"
#include "sdk/asm.h"
#include "shell/main_window.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra::test {

// A source in the script language, assembled.
inline std::vector<uint8_t> assemble_source(std::string_view source) {
  sdk::AsmResult r = sdk::assemble(source, "test.src", [](const std::string&) { return std::nullopt; });
  EXPECT_TRUE(r.ok) << r.error;
  return r.image;
}

// The click wait of the scenarios: _mes_wait stands in for the message
// code's click wait until that lands.
namespace standin {
// A click wait as the message code makes one: mode 6, the slice ends.
inline int click_wait(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  push_wait(rt.shell, 6);
  return 1;
}
}  // namespace standin

constexpr uint16_t kMesWait = 0x011;

// A game run on the headless host one event at a time.
struct Harness {
  TestGame g;

  Harness() { g.host_options.max_ticks = 400; }

  void script(const std::string& name, std::string_view source) { g.write_script(name, assemble_source(source)); }
  void first(std::string_view source) { script("INIT.SO4", source); }
  // Input in the input-script format.
  void input(const std::string& text) {
    std::string error;
    EXPECT_TRUE(host::parse_input_script(text, g.host_options.input, error)) << error;
  }

  Runtime& rt() { return *g.rt; }
  host::HeadlessHost& host() { return *g.host; }

  // Start-up, with the click-wait stand-in installed.
  bool start() {
    g.make();
    if (!start_runtime(*g.rt)) return false;
    g.rt->vm.opcodes[kMesWait] = standin::click_wait;
    return true;
  }
  // Dispatches one host event; false once the run has ended.
  bool step() {
    if (g.rt->shell.quit) return false;
    dispatch_event(*g.rt, g.host->next_event());
    return !g.rt->shell.quit;
  }
  // Runs until the next tick has been served.
  void tick() {
    const uint64_t t = g.host->ticks();
    while (g.host->ticks() == t && step()) {
    }
  }
  void run() {
    if (!g.rt && !start()) return;
    while (step()) {
    }
  }
  // A variable during the run, or as it stood when the run ended.
  int32_t v(int i) const {
    if (g.rt && !g.rt->shell.quit) return g.rt->vm.vars.get(i);
    const auto& f = g.host->final_vars();
    return size_t(i) < f.size() ? f[size_t(i)] : 0;
  }
  EndReason end() const { return g.rt->shell.end_reason; }
  const std::vector<std::string>& boxes() const { return g.host->boxes(); }
  // The values a scenario recorded: IntVars[100] onward, v[0] of them.
  std::vector<int32_t> record() const {
    std::vector<int32_t> out;
    for (int i = 0; i < v(0) && i < 100; ++i) out.push_back(v(100 + i));
    return out;
  }
};

}  // namespace nuvra::test
