// Scripts with labels, and a game that a test can run event by event on the
// headless host, for the tests of calls, events, waits and input.
#pragma once
#include "host/headless/input_script.h"
#include "shell/main_window.h"
#include "support/test_game.h"
#include "vm/catalogue.h"
#include "vm/operands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace nuvra::test {

// Operand pieces: a value or variable expression, with its end byte.
inline std::vector<uint8_t> val(int32_t v) { return cat({k(v), {0}}); }
inline std::vector<uint8_t> vr(int32_t i) { return cat({var(i), {0}}); }
// Variable i plus constant d, as a value.
inline std::vector<uint8_t> vr_plus(int32_t i, int32_t d) { return cat({var(i), k(d), {0x8B, 0}}); }
inline std::vector<uint8_t> str(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// A label operand (a position, plus offset bytes), resolved when the image
// is made.
struct Lab {
  std::string name;
  uint32_t offset = 0;
};
// A label's position as a value operand.
struct LabVal {
  std::string name;
};

struct Piece {
  Piece(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  Piece(Lab l) : label(std::move(l.name)), offset(l.offset) {}
  Piece(LabVal l) : bytes{0x01}, label(std::move(l.name)), as_value(true) {}
  std::vector<uint8_t> bytes;
  std::string label;
  uint32_t offset = 0;
  bool as_value = false;
};

// A script image built instruction by instruction, with named positions.
class Script {
 public:
  Script& at(const std::string& name) {
    labels_[name] = uint32_t(bytes_.size());
    return *this;
  }
  Script& op(uint16_t code, std::initializer_list<Piece> pieces = {}) {
    const size_t start = bytes_.size();
    push16(code);
    push16(0);
    for (const Piece& p : pieces) {
      if (!p.label.empty()) {
        if (p.as_value) bytes_.push_back(0x01);
        fixups_.push_back({uint32_t(bytes_.size()), p.label, p.offset});
        bytes_.insert(bytes_.end(), 4, 0);
        if (p.as_value) bytes_.push_back(0x00);
      } else {
        bytes_.insert(bytes_.end(), p.bytes.begin(), p.bytes.end());
      }
    }
    const uint16_t len = uint16_t(bytes_.size() - start);
    bytes_[start + 2] = uint8_t(len);
    bytes_[start + 3] = uint8_t(len >> 8);
    return *this;
  }
  // A parameter call: _call with its embedded _call_end and the items
  // (tag 0 and a value, or tag 1 and a variable).
  Script& call(const std::string& target, int32_t sp_var, int32_t frame,
               const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& items) {
    const size_t start = bytes_.size();
    push16(0x0e8);
    push16(0);
    push16(0x0e9);
    push16(0);
    fixups_.push_back({uint32_t(bytes_.size()), target, 0});
    bytes_.insert(bytes_.end(), 4, 0);
    append(vr(sp_var));
    append(val(frame));
    for (const auto& [tag, e] : items) {
      bytes_.push_back(tag);
      append(e);
    }
    const uint16_t len = uint16_t(bytes_.size() - start);
    bytes_[start + 2] = uint8_t(len);
    bytes_[start + 3] = uint8_t(len >> 8);
    bytes_[start + 6] = uint8_t(len - 4);
    bytes_[start + 7] = uint8_t((len - 4) >> 8);
    return *this;
  }
  Script& end() { return op(0x001); }

  std::vector<uint8_t> image() const {
    std::vector<uint8_t> out = bytes_;
    for (const Fixup& f : fixups_) {
      auto it = labels_.find(f.name);
      EXPECT_NE(it, labels_.end()) << "no label " << f.name;
      const uint32_t v = (it == labels_.end() ? 0 : it->second) + f.offset;
      const uint32_t at = f.at;
      for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    return out;
  }
  uint32_t pos(const std::string& name) const { return labels_.at(name); }

 private:
  void push16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  void append(const std::vector<uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t> labels_;
  struct Fixup {
    uint32_t at;
    std::string name;
    uint32_t offset;
  };
  std::vector<Fixup> fixups_;
};

// Opcodes the scenarios use.
namespace opc {
constexpr uint16_t kEnd = 0x001;
constexpr uint16_t kWait = 0x008;
constexpr uint16_t kMesWait = 0x011;  // the scenarios' click wait
constexpr uint16_t kJumpFile = 0x017;
constexpr uint16_t kGosubText = 0x01d;
constexpr uint16_t kReturnText = 0x01e;
constexpr uint16_t kMenuEvent = 0x027;
constexpr uint16_t kMenuEventFile = 0x028;
constexpr uint16_t kMenuEventOff = 0x029;
constexpr uint16_t kGetMenuId = 0x02a;
constexpr uint16_t kEventReturn = 0x02b;
constexpr uint16_t kEventReturnText = 0x02c;
constexpr uint16_t kGetLocalTime = 0x032;
constexpr uint16_t kMessageBox = 0x033;
constexpr uint16_t kSetDragTolerance = 0x03c;
constexpr uint16_t kExitEvent = 0x04f;
constexpr uint16_t kGetZero = 0x052;
constexpr uint16_t kGetTime = 0x053;
constexpr uint16_t kWaitUntil = 0x054;
constexpr uint16_t kSpinUntil = 0x055;
constexpr uint16_t kTimerEvent = 0x091;
constexpr uint16_t kTimerEventFile = 0x092;
constexpr uint16_t kTimerEventOff = 0x093;
constexpr uint16_t kSetTimerInterval = 0x094;
constexpr uint16_t kSetHotspot = 0x09a;
constexpr uint16_t kRemoveHotspot = 0x09b;
constexpr uint16_t kClearHotspots = 0x09c;
constexpr uint16_t kKeyEvent = 0x0a8;
constexpr uint16_t kKeyEventFile = 0x0a9;
constexpr uint16_t kKeyEventSuspend = 0x0aa;
constexpr uint16_t kGetKeyEvent = 0x0ab;
constexpr uint16_t kSetKeyRule = 0x0ac;
constexpr uint16_t kGetKeyRule = 0x0ad;
constexpr uint16_t kGetPos = 0x0d2;
constexpr uint16_t kReturnTextWaits = 0x0d5;
constexpr uint16_t kEventReturnWaits = 0x0ea;
constexpr uint16_t kKeyEventResume = 0x0eb;
constexpr uint16_t kSet = 0x200;
constexpr uint16_t kSetArray = 0x215;
constexpr uint16_t kPush = 0x216;
constexpr uint16_t kGoto = 0x21a;
constexpr uint16_t kGosub = 0x21b;
constexpr uint16_t kReturn = 0x21c;
constexpr uint16_t kGosubPos = 0x241;
constexpr uint16_t kGosubTable = 0x243;
constexpr uint16_t kGosubTextTable = 0x244;
constexpr uint16_t kGosubLib = 0x247;
constexpr uint16_t kIsLib = 0x248;
constexpr uint16_t kLoadLib = 0x249;
constexpr uint16_t kFreeLib = 0x24a;
constexpr uint16_t kInc = 0x25c;
}  // namespace opc

namespace standin {
// A click wait as the message code makes one: mode 6, the slice ends.
inline int click_wait(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_end;
  push_wait(rt.shell, 6);
  return 1;
}
}  // namespace standin

// A game run on the headless host one event at a time.
struct Harness {
  TestGame g;

  Harness() { g.host_options.max_ticks = 400; }

  void script(const std::string& name, const Script& s) { g.write_script(name, s.image()); }
  void first(const Script& s) { script("INIT.SO4", s); }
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
    g.rt->vm.opcodes[opc::kMesWait] = standin::click_wait;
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
};

}  // namespace nuvra::test
