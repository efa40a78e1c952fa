// Pointer events over a shown graphic window reach that window: the desktop
// hit test, clicks in its client area, drags by its bands or as a whole, and
// the drag tolerance that keeps a small slip a click.
#include "host/desktop.h"
#include "scenario/calls_harness.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::Harness;

constexpr uint32_t kWsCaption = 0x00C00000;

TEST(DesktopHitTest, FindsTheTopmostShownSubWindowAndThePartOfIt) {
  host::Desktop d;
  host::MainWindowSpec main;
  main.x = 20, main.y = 10, main.outer_width = 640, main.outer_height = 480;  // no frame
  d.create_main(main);
  host::SubWindowSpec spec;
  spec.owner = d.main_window();
  spec.x = 120, spec.y = 110, spec.outer_width = 200, spec.outer_height = 150, spec.style = kWsCaption;
  const host::WindowId lower = d.create_sub(spec);
  spec.x = 220, spec.y = 210, spec.style = 0;
  const host::WindowId upper = d.create_sub(spec);
  const host::WindowId hidden = d.create_sub(spec);
  d.show(lower, true);
  d.show(upper, true);
  (void)hidden;

  struct Case {
    int32_t x, y;
    host::WindowId window;
    int32_t cx, cy;
    host::WindowPart part;
  } cases[] = {
      {50, 50, 0, 0, 0, host::WindowPart::kClient},                 // the main window's
      {101, 101, lower, -2, -21, host::WindowPart::kFrame},         // the dialog frame, 3 wide
      {150, 110, lower, 47, -12, host::WindowPart::kCaption},       // below the top border
      {150, 130, lower, 47, 8, host::WindowPart::kClient},          // client origin (103, 122)
      {299, 150, lower, 196, 28, host::WindowPart::kFrame},         // the last column, right frame
      {300, 250, upper, 100, 50, host::WindowPart::kClient},        // overlap: the top one
      {201, 201, upper, 1, 1, host::WindowPart::kClient},
      {400, 400, 0, 0, 0, host::WindowPart::kClient},               // past both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const host::DesktopHit h = d.hit_test(c.x, c.y);
    EXPECT_EQ(h.window, c.window);
    if (c.window == 0) continue;
    EXPECT_EQ(h.x, c.cx);
    EXPECT_EQ(h.y, c.cy);
    EXPECT_EQ(h.part, c.part);
  }
  // Restacking puts the lower one on top.
  const host::WindowId order[] = {upper, lower};
  d.restack(order);
  EXPECT_EQ(d.hit_test(250, 240).window, lower);
}

// Window 5 shown at (100, 80) of the game screen, 200 x 120 without a frame;
// hot spot 0 (command 77) at (10, 10, 20, 20) of window 5, hot spot 1
// (command 78) at the same place of window 0. Key events of the left
// button (11 press, 12 release) and menu commands (1000 + id) are recorded.
std::string game(const std::string& setup) {
  return R"(
      create_window 5, 1, 100, 80, 200, 120, 0, 0
      _set_key_rule 1, 3
      _set_hotspot 0, 77, 5, 10, 10, 20, 20, 1, 0, 0, 1, 20, 0, 1, 0, 0
      _set_hotspot 1, 78, 0, 10, 10, 20, 20, 1, 0, 0, 1, 20, 0, 1, 0, 0
  )" + setup + R"(
      _key_event k
      _menu_event m
      _wait 100000
      @0x001
  k:  _get_key_event v[5], v[6]
      _set_array 100, v[0], v[5] * 10 + v[6]
      _inc v[0]
      _event_return
  m:  _get_menu_id v[5]
      _set_array 100, v[0], v[5] + 1000
      _inc v[0]
      _event_return
  )";
}

struct Routed {
  Harness h;
  host::Rect start;  // window 5's outer rectangle at start-up

  Routed(const std::string& setup, const std::string& input, bool key_rule = true) {
    std::string src = game(setup);
    if (!key_rule) src.replace(src.find("_set_key_rule 1, 3"), 18, "");
    h.first(src);
    h.input(input);
    h.g.host_options.max_ticks = 30;
    if (!h.start()) return;
    // Run the script up to its wait, before any input.
    while (h.host().now_ms() < 50 && h.step()) {
    }
    start = h.rt().host.window_rect(h.rt().gfx.windows[5].window);
  }
  host::Rect rect() { return h.rt().host.window_rect(h.rt().gfx.windows[5].window); }
  GraphicWindow& w5() { return h.rt().gfx.windows[5]; }
  // Runs until the clock reaches t.
  void until(uint32_t t) {
    while (h.host().now_ms() < t && h.step()) {
    }
  }
};

TEST(SubWindowRouting, PressOnTheDragBandDragsTheWindowAndClicksNothing) {
  Routed r("_set_drag_area 5, 10, 10, 10, 10\n",
           "100 move 105 130\n110 down left\n200 move 120 140\n300 move 135 150\n400 up left\n"
           "500 move 140 160\n");
  r.until(250);
  EXPECT_TRUE(r.h.rt().gfx.pointer.dragging);
  EXPECT_EQ(r.h.host().focus_window(), r.w5().window) << "the dragged window stays active";
  EXPECT_EQ(r.rect().left, r.start.left + 15);
  r.until(450);
  EXPECT_EQ(r.rect().left, r.start.left + 30);
  EXPECT_EQ(r.rect().top, r.start.top + 20);
  EXPECT_EQ(r.rect().width(), r.start.width());
  EXPECT_EQ(r.w5().locate_x, 130);
  EXPECT_EQ(r.w5().locate_y, 100);
  // The release ended the drag: the next move is the window's own again.
  r.until(600);
  EXPECT_EQ(r.rect().left, r.start.left + 30);
  EXPECT_FALSE(r.h.rt().gfx.pointer.dragging);
  EXPECT_EQ(r.h.host().focus_window(), r.h.rt().shell.main_window);
  r.h.run();
  EXPECT_TRUE(r.h.record().empty()) << "a drag is no click";
}

TEST(SubWindowRouting, PressInTheClientAreaIsAClickOfThatWindow) {
  struct Case {
    const char* what;
    int32_t x, y;  // main-window client coordinates of the press and release
    std::vector<int32_t> record;
  } cases[] = {
      {"the hot spot of window 5", 115, 95, {11, 12}},
      {"outside the bands and hot spots", 200, 140, {11, 12}},
      {"the main window's hot spot", 15, 15, {11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xy = std::to_string(c.x) + " " + std::to_string(c.y);
    // With the key rule the press and release fire key events; without it
    // they reach the hot spots.
    for (bool key_rule : {true, false}) {
      Routed r("_set_drag_area 5, 10, 10, 10, 10\n",
               "100 move " + xy + "\n110 down left\n200 move " + xy + "\n300 up left\n", key_rule);
      r.until(350);
      EXPECT_EQ(r.rect().left, r.start.left) << "a click moves nothing";
      EXPECT_EQ(r.h.host().focus_window(), r.h.rt().shell.main_window) << "activation goes back";
      r.h.run();
      std::vector<int32_t> want = c.record;
      if (!key_rule) {
        want.clear();
        if (c.x == 115) want = {1077};
        if (c.x == 15) want = {1078};
      }
      EXPECT_EQ(r.h.record(), want) << "key rule " << key_rule;
    }
  }
}

TEST(SubWindowRouting, WholeWindowDragWithinTheToleranceIsStillAClick) {
  struct Case {
    int32_t dx, dy;
    std::vector<int32_t> record;
  } cases[] = {
      {0, 0, {11, 12}}, {3, -3, {11, 12}}, {-2, 3, {11, 12}}, {4, 0, {11}}, {0, -4, {11}}, {40, 25, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    const std::string to = std::to_string(200 + c.dx) + " " + std::to_string(140 + c.dy);
    // The window has no drag bands: it drags from anywhere, and the press
    // is delivered at once.
    Routed r("", "100 move 200 140\n110 down left\n200 move " + to + "\n300 up left\n400 move " + to + "\n");
    r.until(450);
    EXPECT_EQ(r.rect().left, r.start.left + c.dx);
    EXPECT_EQ(r.rect().top, r.start.top + c.dy);
    if (c.dx || c.dy) {
      EXPECT_EQ(r.w5().locate_x, 100 + c.dx);
      EXPECT_EQ(r.w5().locate_y, 80 + c.dy);
    }
    r.h.run();
    EXPECT_EQ(r.h.record(), c.record);
  }
}

}  // namespace
}  // namespace nuvra
