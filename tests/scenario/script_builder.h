// Script images written instruction by instruction with the catalogue's
// opcode names, with labels resolved when the image is taken, and a runner
// that plays the image as a game's first script on the headless host.
#pragma once
#include "sdk/asm.h"
#include "support/test_game.h"
#include "vm/catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nuvra::test {

using Bytes = std::vector<uint8_t>;

// Operands.
inline Bytes V(int32_t i) { return cat({var(i), {0}}); }       // variable i
inline Bytes N(int32_t v) { return cat({k(v), {0}}); }         // constant value
inline Bytes X(Bytes code) { return cat({code, {0}}); }         // any expression
inline Bytes W(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }
inline Bytes B(uint8_t b) { return {b}; }
inline Bytes S(std::string_view text) {  // string operand, NUL included
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

class Script {
 public:
  // An instruction by name (the lowest opcode of that name) or number.
  Script& op(std::string_view name, std::initializer_list<Bytes> operands = {}) {
    const OpcodeInfo* info = find_opcode(name);
    EXPECT_NE(info, nullptr) << name;
    return op(info ? info->code : 0xFFFF, operands);
  }
  Script& op(uint16_t code, std::initializer_list<Bytes> operands = {}) {
    Bytes body;
    for (const auto& o : operands) body.insert(body.end(), o.begin(), o.end());
    push16(code);
    push16(uint16_t(4 + body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  // An instruction whose operands are `before`, the 4-byte position of
  // `label`, then `after`.
  Script& op_to(std::string_view name, const std::string& label, std::initializer_list<Bytes> after = {},
                Bytes before = {}) {
    Bytes tail;
    for (const auto& o : after) tail.insert(tail.end(), o.begin(), o.end());
    return op_labels(name, before, {label}, tail);
  }
  // An instruction whose operands are `before`, the positions of the labels
  // (4 bytes each), then `after`.
  Script& op_labels(std::string_view name, const Bytes& before, std::initializer_list<std::string> labels,
                    const Bytes& after = {}) {
    const OpcodeInfo* info = find_opcode(name);
    EXPECT_NE(info, nullptr) << name;
    const size_t start = bytes_.size();
    push16(info ? info->code : 0xFFFF);
    push16(uint16_t(4 + before.size() + 4 * labels.size() + after.size()));
    bytes_.insert(bytes_.end(), before.begin(), before.end());
    size_t at = start + 4 + before.size();
    for (const auto& l : labels) {
      fixups_.push_back({at, l});
      bytes_.insert(bytes_.end(), 4, 0);
      at += 4;
    }
    bytes_.insert(bytes_.end(), after.begin(), after.end());
    return *this;
  }
  Script& label(const std::string& name) {
    labels_[name] = uint32_t(bytes_.size());
    return *this;
  }
  uint32_t here() const { return uint32_t(bytes_.size()); }
  uint32_t at(const std::string& name) const { return labels_.at(name); }
  Script& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }

  // The image, ended with the final instruction.
  Bytes image() const {
    Bytes out = bytes_;
    for (const auto& f : fixups_) {
      const uint32_t pos = labels_.at(f.label);
      for (int i = 0; i < 4; ++i) out[f.at + size_t(i)] = uint8_t(pos >> (8 * i));
    }
    out.insert(out.end(), {0x01, 0x00, 0x04, 0x00});
    return out;
  }

 private:
  void push16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  struct Fixup {
    size_t at;
    std::string label;
  };
  Bytes bytes_;
  std::vector<Fixup> fixups_;
  std::map<std::string, uint32_t> labels_;
};

// The end statements carry room for the fields their start statements
// write into them.
inline Script& endwhile(Script& s) { return s.op("_endwhile", {W(0)}); }
inline Script& loop(Script& s, Bytes cond) { return s.op("_loop", {W(0), cond}); }
inline Script& endfor(Script& s) { return s.op("_endfor", {W(0), W(0), W(0), W(0)}); }
inline Script& endswitch(Script& s) { return s.op("_endswitch", {W(0), B(0)}); }

// A game whose first script is the image, run to its end.
struct Played {
  std::unique_ptr<TestGame> game = std::make_unique<TestGame>();
  int32_t var(size_t i) const {
    const auto& v = game->host->final_vars();
    return i < v.size() ? v[i] : INT32_MIN;
  }
  const std::vector<std::string>& boxes() const { return game->host->boxes(); }
  // The bytes of string variable n (shipped map: 256 bytes from 7000 + 64 n).
  std::string string_bytes(int n, size_t count) const {
    const auto& v = game->host->final_vars();
    std::string out;
    const size_t start = (7000 + 64 * size_t(n)) * 4;
    for (size_t i = 0; i < count; ++i) {
      const size_t b = start + i;
      out.push_back(char(uint8_t(uint32_t(v[b / 4]) >> (8 * (b % 4)))));
    }
    return out;
  }
  std::string string_var(int n) const {
    std::string s = string_bytes(n, 256);
    return s.substr(0, s.find('\0'));
  }
};

inline Played play(const Script& s) {
  Played p;
  p.game->write_script("INIT.SO4", s.image());
  p.game->run();
  return p;
}

// Assembles a source in the script language and plays it; `setup` runs
// after start-up, before the first instruction.
inline Played play_source(std::string_view source, const std::function<void(Runtime&)>& setup = {}) {
  sdk::AsmResult r = sdk::assemble(source, "test.src", [](const std::string&) { return std::nullopt; });
  EXPECT_TRUE(r.ok) << r.error;
  Played p;
  p.game->write_script("INIT.SO4", r.image);
  if (!setup) {
    p.game->run();
    return p;
  }
  Runtime& rt = p.game->make();
  if (!start_runtime(rt)) {
    ADD_FAILURE() << "start-up failed";
    return p;
  }
  setup(rt);
  message_loop(rt);
  return p;
}

}  // namespace nuvra::test
