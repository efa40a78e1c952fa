// Windows with hand-made bitmaps, operand bytes, and a game whose ticks are
// served as the scheduler serves them, for the copy and blend tests.
#pragma once
#include "graphics/gradual.h"
#include "graphics/pixel_ops.h"
#include "support/test_game.h"
#include "vm/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace nuvra::test {

// A window as the windows module makes them: rows padded to 8 pixels, every
// byte `fill` (so writes outside the rectangle show up, padding included).
inline GraphicWindow& make_window(Runtime& rt, int n, int w, int h, int depth, int type = 0, uint8_t fill = 0) {
  GraphicWindow& win = rt.gfx.windows[size_t(n)];
  win = GraphicWindow{};
  win.width = w;
  win.height = h;
  win.bitmap_width = (w + 7) / 8 * 8;
  win.bitmap_height = win.rows = h;
  win.row_bytes = win.bitmap_width * (depth / 8);
  win.color = depth;
  win.type = type;
  win.window = type == 1 ? 1 : 0;  // shown ones present on host window 1 (a started game's main window)
  win.pixels.assign(size_t(win.row_bytes) * size_t(h), fill);
  return win;
}

inline uint32_t get24(const GraphicWindow& w, int x, int y) {
  const uint8_t* p = w.row(y) + 3 * x;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline void set24(GraphicWindow& w, int x, int y, uint32_t bbggrr) {
  uint8_t* p = w.row(y) + 3 * x;
  p[0] = uint8_t(bbggrr >> 16);
  p[1] = uint8_t(bbggrr >> 8);
  p[2] = uint8_t(bbggrr);
}
inline uint8_t get8(const GraphicWindow& w, int x, int y) { return w.row(y)[x]; }
inline void set8(GraphicWindow& w, int x, int y, uint8_t v) { w.row(y)[x] = v; }

// The picture of an 8-bit window as rows of characters: '.' for 0, '#' for
// `ink`, '?' for anything else.
inline std::vector<std::string> picture(const GraphicWindow& w, uint8_t ink = 1) {
  std::vector<std::string> rows;
  for (int y = 0; y < w.height; ++y) {
    std::string r;
    for (int x = 0; x < w.width; ++x) r += get8(w, x, y) == 0 ? '.' : get8(w, x, y) == ink ? '#' : '?';
    rows.push_back(r);
  }
  return rows;
}

// Deterministic pseudo-random bytes.
inline void scramble(std::vector<uint8_t>& bytes, uint32_t seed) {
  uint32_t s = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    b = uint8_t(s >> 7);
  }
}

// Operand bytes: value operands, a variable operand, a raw word.
inline std::vector<uint8_t> vals(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    auto e = k(v);
    out.insert(out.end(), e.begin(), e.end());
    out.push_back(0);
  }
  return out;
}
inline std::vector<uint8_t> variable(int32_t index) {
  auto e = var(index);
  e.push_back(0);
  return e;
}
inline std::vector<uint8_t> word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A test opcode in a free slot that stays where it is and ends the slice:
// a script ends in it, so that its windows can be looked at afterwards.
constexpr uint16_t kPark = 0x0ee;
inline int op_park(Runtime& rt) {
  rt.vm.pos = rt.vm.insn_start;
  return 1;
}

// A started game whose ticks are served as the scheduler does for wait
// modes 0, 2 and 3.
struct PixelGame {
  TestGame g;
  Runtime* rt = nullptr;
  int ticks = 0;

  explicit PixelGame(ImageBuilder script) {
    script.op(kPark);
    g.set_first_script(script);
    rt = &g.make();
    started = start_runtime(*rt);
    rt->vm.opcodes[kPark] = op_park;
  }
  bool started = false;

  void tick() {
    ++ticks;
    switch (wait_mode(rt->shell)) {
      case 0:
        run_slice(*rt);
        break;
      case kWaitDissolveFill:
        gradual_copy_step(*rt);
        break;
      case kWaitDissolveCopy:
        gradual_copy2_step(*rt);
        break;
      default:
        break;
    }
  }
  // Ticks until the wait mode is 0 again; returns the ticks that took.
  int ticks_until_running(int limit = 1000) {
    int n = 0;
    while (wait_mode(rt->shell) != 0 && n < limit) {
      tick();
      ++n;
    }
    return n;
  }
  GraphicWindow& window(int n) { return rt->gfx.windows[size_t(n)]; }
  const std::vector<std::string>& boxes() const { return g.host->boxes(); }
};

}  // namespace nuvra::test
