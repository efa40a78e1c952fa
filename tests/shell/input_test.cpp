// Mouse sampling and delivery, hot spots, the wheel, activation, the
// display scale and the version box, driven by timed input.
#include "core/sjis.h"
#include "scenario/calls_harness.h"
#include "shell/input.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::Harness;

// A game that records every key event (code x 10 + kind) and every menu
// command (1000 + id) at v[100] onward, counted by v[0], then waits; with
// hot spot 0 (command 77) at logical (10, 10, 20, 20) of window 0 when
// `hotspot` is set.
std::string recorder(const std::string& rules, bool hotspot = false, int32_t pressed_x = 0) {
  std::string s = rules;
  if (hotspot)
    s += "_set_hotspot 0, 77, 0, 10, 10, 20, 20, 1, 0, 0, 1, 20, 0, 1, " + std::to_string(pressed_x) + ", 0\n";
  return s + R"(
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

TEST(Mouse, PressOutsideTheGameAreaAndReleaseInsideDeliverNothing) {
  Harness h;
  h.first(recorder("_set_key_rule 1, 3\n"));
  h.input(
      "100 move -10 -10\n110 down left\n150 move 10 10\n200 up left\n"
      "300 down left\n400 up left\n");
  h.g.host_options.max_ticks = 12;
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{11, 12}));
}

TEST(Mouse, ButtonsAreSampledAtEachHitTestAndOwnedUntilReleased) {
  Harness h;
  h.first(recorder("_set_key_rule 1, 3\n_set_key_rule 4, 3\n"));
  // Moves while a button is held deliver no second press.
  h.input(
      "100 move 5 5\n110 down left\n200 move 6 6\n300 up left\n400 move 7 7\n"
      "600 down middle\n650 move 8 8\n700 up middle\n");
  h.g.host_options.max_ticks = 16;
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{11, 12, 41, 42}));
}

TEST(Mouse, NothingIsDeliveredWhileInactive) {
  Harness h;
  h.first(recorder("_set_key_rule 1, 1\n"));
  h.input("100 activate 0\n200 down left\n300 up left\n400 activate 1\n500 down left\n600 up left\n");
  h.g.host_options.max_ticks = 14;
  ASSERT_TRUE(h.start());
  const PointerState& p = h.rt().gfx.pointer;
  EXPECT_EQ(p.activation_counter, -1);
  h.step();  // the host activates the window it showed
  EXPECT_TRUE(p.application_active);
  EXPECT_EQ(p.activation_counter, 0);
  while (h.host().now_ms() < 150 && h.step()) {
  }
  EXPECT_FALSE(p.application_active);
  EXPECT_EQ(p.activation_counter, -1);
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{11}));
}

TEST(Mouse, PressAlsoReleasesDeliversBothAtThePressAndNothingAtTheRelease) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    Harness h;
    h.first(recorder("", true));
    h.input("100 move 15 15\n200 down left\n400 up left\n");
    h.g.host_options.max_ticks = 5;  // up to 275: the press only
    ASSERT_TRUE(h.start());
    h.rt().shell.press_also_releases = flag;
    h.run();
    // The hot spot sends its command at the release.
    EXPECT_EQ(h.record(), flag ? (std::vector<int32_t>{1077}) : std::vector<int32_t>{});
  }
}

TEST(HotSpots, HoverPressAndReleaseSendTheCommand) {
  Harness h;
  h.first(recorder("", true));
  h.input("100 move 15 15\n200 down left\n300 up left\n400 move 40 40\n");
  h.g.host_options.max_ticks = 9;
  ASSERT_TRUE(h.start());
  Shell& s = h.rt().shell;
  auto until = [&](uint32_t t) {
    while (h.host().now_ms() < t && h.step()) {
    }
  };
  until(150);
  EXPECT_EQ(s.current_hotspot, 0);
  EXPECT_EQ(s.hotspot_state, 1);
  until(250);
  EXPECT_EQ(s.hotspot_state, 2);
  until(350);
  EXPECT_EQ(s.hotspot_state, 1);  // after the command, a move at the same point
  until(450);
  EXPECT_EQ(s.hotspot_state, 0);
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{1077}));
}

TEST(HotSpots, AnInertHotSpotSwallowsClicksAndSendsNothing) {
  Harness h;
  // Key rule 3 for the left button is ignored while hot spots are off,
  // and takes the click before the hot spots when they are on.
  h.first(recorder("", true, -2));
  h.input("100 move 15 15\n200 down left\n300 up left\n");
  h.g.host_options.max_ticks = 8;
  h.run();
  EXPECT_TRUE(h.record().empty());
  EXPECT_EQ(h.rt().shell.hotspot_state, 0);
}

TEST(HotSpots, ClearedLayerIgnoresClicksUntilAnyHotSpotIsSetAgain) {
  Harness h;
  h.first(R"(
      _set_hotspot 0, 5, 0, 0, 0, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0
      _set_hotspot 3, 6, 0, 100, 0, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0
      _menu_event m
      _clear_hotspots
      _wait 300
      ; the layer comes back on: hot spot 3 takes part again, 0 stays cleared
      _set_hotspot 9, 7, 0, 300, 300, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0
      _wait 100000
      @0x001
  m:  _get_menu_id v[5]
      _set_array 100, v[0], v[5]
      _inc v[0]
      _event_return
  )");
  h.input(
      "100 move 110 10\n110 down left\n120 up left\n"
      "500 down left\n510 up left\n600 move 10 10\n700 down left\n710 up left\n");
  h.g.host_options.max_ticks = 16;
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{6}));
}

TEST(Display, ResizeSnapsToWholePercentagesAndSetsTheScale) {
  Harness h;
  h.first("_wait 100000\n@0x001\n");
  h.input("100 resize 1000 700\n200 resize 400 300\n300 resize 1600 1200\n");
  ASSERT_TRUE(h.start());
  Runtime& rt = h.rt();
  ASSERT_EQ(rt.gfx.windows[0].width, 800);
  ASSERT_EQ(rt.gfx.windows[0].height, 600);
  auto until = [&](uint32_t t) {
    while (h.host().now_ms() < t && h.step()) {
    }
  };
  until(150);
  EXPECT_EQ(rt.gfx.last_client_size.right, 1000);
  EXPECT_EQ(rt.gfx.last_client_size.bottom, 696);
  EXPECT_EQ(rt.gfx.scale_x, 125);
  EXPECT_EQ(rt.gfx.scale_y, 116);
  until(250);
  EXPECT_EQ(rt.gfx.last_client_size.right, 800);  // never below 100 %
  EXPECT_EQ(rt.gfx.scale_x, 100);
  EXPECT_EQ(rt.gfx.scale_y, 100);
  until(350);
  EXPECT_EQ(rt.gfx.scale_x, 200);
  EXPECT_EQ(rt.gfx.scale_y, 200);
}

TEST(Mouse, DeliveryIsInLogicalCoordinates) {
  Harness h;
  h.first(recorder("", true));
  // At 150 % the hot spot (10..30 logical) spans client 15..44.
  h.input("50 resize 1200 900\n100 move 44 44\n110 down left\n120 up left\n"
          "300 move 46 46\n310 down left\n320 up left\n");
  h.g.host_options.max_ticks = 10;
  h.run();
  EXPECT_EQ(h.record(), (std::vector<int32_t>{1077}));
}

TEST(Wheel, MappedTurnsPostTheirMessages) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Harness h;
    h.first(recorder("_set_key_rule 0x20, 1\n"));
    h.input("100 wheel 120\n300 wheel -120\n");
    h.g.host_options.max_ticks = 8;
    ASSERT_TRUE(h.start());
    Shell& s = h.rt().shell;
    s.wheel_mapping = on;
    s.wheel_away[2] = {wm::kCommand, 101, 0};
    s.wheel_toward[0] = {wm::kKeyDown, 0x20, 1};
    h.run();
    EXPECT_EQ(h.record(), on ? (std::vector<int32_t>{1101, 321}) : std::vector<int32_t>{});
  }
}

TEST(VersionBox, ShowsTheVersionFileThenWaitsForTheRelease) {
  Harness h;
  h.first("_wait 100000\n@0x001\n");
  h.g.dir.write_text("VESKA.VER", "Game \\nV1\r\n\r\nBuild 2\tignored\n");
  h.input("100 command 65535\n");
  ASSERT_TRUE(h.start());
  while (h.host().dialog_requests().empty() && h.step()) {
  }
  ASSERT_EQ(h.host().dialog_requests().size(), 1u);
  const host::DialogRequest& d = h.host().dialog_requests()[0];
  EXPECT_EQ(d.resource, 109);
  EXPECT_EQ(sjis::to_utf8(d.caption_sjis), "ﾊﾞｰｼﾞｮﾝ情報");
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].id, 1013);
  EXPECT_EQ(d.items[0].text_sjis, "Game \r\nV1");
  EXPECT_EQ(d.items[1].id, 1014);
  EXPECT_EQ(d.items[1].text_sjis, "Build 2");
  EXPECT_EQ(h.boxes().back(), "ﾊﾞｰｼﾞｮﾝ情報\nGame \r\nV1\nBuild 2");
  EXPECT_EQ(wait_mode(h.rt().shell), 13);
}

TEST(VersionBox, TextIsReadFromTheFirst512BytesByShiftJisCharacters) {
  std::string a, b;
  // 表 is 0x95 0x5C: its second byte is no backslash.
  parse_version_text(sjis::lit("表n\\n") + "\n" + "x", a, b);
  EXPECT_EQ(a, sjis::lit("表n") + "\r\n");
  EXPECT_EQ(b, "x");
  parse_version_text(std::string(600, 'y'), a, b);
  EXPECT_EQ(a, std::string(512, 'y'));
  EXPECT_EQ(b, "");
  parse_version_text("", a, b);
  EXPECT_EQ(a, "");
}

TEST(Input, MessageBoxDiscardsInputPendingWhenItCloses) {
  Harness h;
  h.first(R"(
      _set_key_rule 'A', 1
      _key_event k
      _wait 1
      _message_box v[3], 0, "x"
      _wait 100000
      @0x001
  k:  _inc v[1]
      _event_return
  )");
  // The box comes at 165 with the left button held until 300: the key
  // press at 200 is still queued when it closes, and is discarded; the one
  // at 500 arrives.
  h.input("100 down left\n200 key 0x41 down\n300 up left\n500 key 0x41 down\n");
  h.g.host_options.max_ticks = 14;
  h.run();
  EXPECT_EQ(h.v(1), 1);
}

}  // namespace
}  // namespace nuvra
