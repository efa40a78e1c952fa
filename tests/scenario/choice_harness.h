// A small game for the choice tests: a 320 x 240 screen, 64 x 48 choice
// images and a 256 x 32 kanji window. Picture items take their pictures
// from window 5, whose columns show which picture an item has on the
// screen: colour 10 normal, 11 highlight, 12 pressed.
#pragma once
#include "graphics/gfx_fixture.h"
#include "scenario/calls_harness.h"
#include "scenario/pixel_fixture.h"
#include "shell/scheduler.h"
#include "text/choice.h"

#include <gtest/gtest.h>

namespace nuvra::test {

constexpr int32_t kSourceWindow = 5;
constexpr uint8_t kNormal = 10, kHighlight = 11, kPressed = 12;

struct ChoiceGame {
  SmallScreenTable table;
  Harness h;

  ChoiceGame() {
    table.values[10] = "256";
    h.g.runtime_options.strings = &table;
  }

  Runtime& rt() { return h.rt(); }
  host::HeadlessHost& host() { return h.host(); }

  // A game that only waits: the test builds and drives menus itself.
  Runtime& start_idle() {
    h.first("_wait 1000000\n@0x001\n");
    EXPECT_TRUE(h.start());
    h.step();  // the host's activation
    make_sources();
    return rt();
  }

  void make_sources() {
    GraphicWindow& w = make_window(rt(), kSourceWindow, 48, 16, 8);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 48; ++x) w.row(y)[x] = uint8_t(kNormal + x / 16);
  }

  // A picture item of up to 16 x 16 with the pictures of window 5.
  ChoiceItem& add_picture(int32_t value, int32_t x, int32_t y, int32_t w = 16, int32_t h = 8,
                          int32_t tab = 0) {
    ChoiceList& l = rt().choice.list;
    const int32_t n = l.count++;
    ChoiceItem& it = l.items[size_t(n)];
    it = ChoiceItem{};
    it.value = value;
    it.kind = kChoicePicture;
    it.x = x, it.y = y, it.w = w, it.h = h;
    it.normal_window = it.highlight_window = it.pressed_window = kSourceWindow;
    it.normal_x = 0, it.highlight_x = 16, it.pressed_x = 32;
    it.tab_order = tab;
    it.up = it.down = it.left = it.right = n;
    return it;
  }

  // Select with flags bit 1: builds (bit 0 is added) and waits in mode 9.
  void select(int32_t variable, int32_t flags, int32_t window, int32_t x, int32_t y, int32_t w, int32_t h) {
    ASSERT_EQ(build_menu(rt(), variable, flags | 1, window, x, y, w, h), 1);
    push_wait(rt().shell, wait::kChoice);
  }

  // The screen's pixel, and what it tells about the picture shown there.
  uint8_t screen(int32_t x, int32_t y) { return rt().gfx.windows[0].row(y)[x]; }
  int32_t mode() { return wait_mode(rt().shell); }
  int32_t var(int i) { return rt().vm.vars.get(i); }
  const SelectState& menu() { return rt().choice.select; }
};

}  // namespace nuvra::test
