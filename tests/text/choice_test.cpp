// The choice list, building a menu with Select, and choosing with the mouse
// and the keyboard.
#include "core/sjis.h"
#include "scenario/choice_harness.h"
#include "shell/input.h"
#include "shell/subsystem_hooks.h"
#include "text/choice_text.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ChoiceGame;
using test::Harness;
using test::kHighlight;
using test::kNormal;
using test::kPressed;

// Follows a choice menu from list to result. Scripts run by Harness, or test code on a ChoiceGame,
// fill the list; build_menu or Select then lays the items out, paints text items into windows 256
// to 258 and draws the menu on the screen, window 0. The input tests call the mouse and key
// handlers directly and watch the shared choice state: phase 1 is a shown menu, phase 2 follows a
// press or a key move, and phase 0 is the end. Mode 9 means the script still waits; mode 0 means
// the chosen value is in the result variable. Lists, keys and that variable must be set before the
// menu is shown.
constexpr int kVar = 50;  // the menus' result variable
constexpr int32_t kOx = 100, kOy = 100;

// --- The list ---------------------------------------------------------------

TEST(ChoiceList, TextItemsRingInListOrderPictureItemsLinkToThemselves) {
  Harness h;
  h.first(R"(
      _add_choice 10, "a$v[1]"
      _add_choice 20, "b"
      _add_choice 30, "c"
      _add_choice_image 40, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13
      @0x001
  )");
  h.run();
  const ChoiceList& l = h.rt().choice.list;
  ASSERT_EQ(l.count, 4);
  // For three text items the ring is up = (i + 2) % 3 and down = (i + 1) % 3, while left and right
  // stay on the item. The picture at index 3 is outside the ring, and the ring closes without it.
  struct Links {
    int32_t up, down, left, right;
  } expect[] = {{2, 1, 0, 0}, {0, 2, 1, 1}, {1, 0, 2, 2}, {3, 3, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ChoiceItem& it = l.items[size_t(i)];
    EXPECT_EQ(it.up, expect[i].up);
    EXPECT_EQ(it.down, expect[i].down);
    EXPECT_EQ(it.left, expect[i].left);
    EXPECT_EQ(it.right, expect[i].right);
    // -1 means that the item has no pointer position of its own.
    EXPECT_EQ(it.pointer_x, -1);
    EXPECT_EQ(it.pointer_y, -1);
  }
  EXPECT_EQ(l.items[0].text, "a$v[1]");  // expanded only when a menu is built
  EXPECT_EQ(l.items[0].kind, kChoiceText);
  const ChoiceItem& p = l.items[3];
  EXPECT_EQ(p.kind, kChoicePicture);
  EXPECT_EQ(p.value, 40);
  EXPECT_EQ(p.tab_order, 7);
  // The opcode's first two operands are the value and the tab order. The other thirteen fill these
  // fields in this order, so operands 1 to 13 show up any swapped pair.
  EXPECT_EQ((std::vector<int32_t>{p.x, p.y, p.w, p.h, p.normal_window, p.normal_x, p.normal_y, p.highlight_window,
                                  p.highlight_x, p.highlight_y, p.pressed_window, p.pressed_x, p.pressed_y}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST(ChoiceList, HoldsAtMost256ItemsAndClears) {
  Harness h;
  h.first(R"(
      _for v[1], 1, 300, 1
        _add_choice v[1], "x"
      _endfor 0, 0, 0, 0
      _set v[2], 0
      @0x001
  )");
  h.run();
  const ChoiceList& l = h.rt().choice.list;
  EXPECT_EQ(l.count, 256);
  // Values count from 1, so index 255 holds 256. The remaining 44 additions are dropped without
  // stopping the script or breaking the ring, which closes between items 255 and 0.
  EXPECT_EQ(l.items[255].value, 256);
  EXPECT_EQ(l.items[255].down, 0);
  EXPECT_EQ(l.items[0].up, 255);

  Harness c;
  c.first("_add_choice 1, \"a\"\n_add_choice 2, \"b\"\n_clear_choices\n_add_choice 3, \"c\"\n@0x001\n");
  c.run();
  EXPECT_EQ(c.rt().choice.list.count, 1);
  EXPECT_EQ(c.rt().choice.list.items[0].value, 3);
  // After clearing, the new item must link to itself at index 0 and not to either of the removed
  // ones.
  EXPECT_EQ(c.rt().choice.list.items[0].down, 0);
}

TEST(ChoiceList, KeyAndLinkOpcodes) {
  Harness h;
  h.first(R"(
      _add_choice 1, "a"
      _set_choice_links 0, 5, 6, 7, 8
      _set_choice_links 3, 1, 1, 1, 1      ; no item 3: nothing
      _set_choice_accept 11
      _set_choice_cancel 12
      _set_choice_key 14, 13               ; keypad 4
      _set_choice_key 35, 14               ; F16
      _set_choice_key 36, 15               ; no key
      _set_choice_key 2, 16                ; Enter again
      _set_choice_warp 1
      @0x001
  )");
  h.run();
  const ChoiceState& c = h.rt().choice;
  const ChoiceItem& it = c.list.items[0];
  EXPECT_EQ((std::vector<int32_t>{it.up, it.down, it.left, it.right}), (std::vector<int32_t>{5, 6, 7, 8}));
  std::vector<std::pair<int, int32_t>> enabled;
  for (int vk = 0; vk < kVirtualKeys; ++vk)
    if (c.keys.enabled[size_t(vk)]) enabled.push_back({vk, c.keys.value[size_t(vk)]});
  // The cancel key is stored under two codes, 2 and 27, both with 12. Kind 14 becomes code 100 and
  // kind 35 code 127, while kind 36 leaves no entry. Code 13 ends with 16 because the last call
  // for a code wins.
  EXPECT_EQ(enabled, (std::vector<std::pair<int, int32_t>>{{1, 11}, {2, 12}, {13, 16}, {27, 12}, {100, 13}, {127, 14}}));
  EXPECT_EQ(c.warp_to_choice, 1);

  Harness off;
  off.first(R"(
      _set_choice_accept 11
      _set_choice_cancel 12
      _set_choice_key 7, 3
      _clear_choice_accept
      _clear_choice_cancel
      _clear_choice_key 7
      @0x001
  )");
  off.run();
  for (int vk = 0; vk < kVirtualKeys; ++vk) {
    EXPECT_EQ(off.rt().choice.keys.enabled[size_t(vk)], 0) << vk;
    // Clearing resets the value as well as the flag, so no old value is left for a key enabled
    // later.
    EXPECT_EQ(off.rt().choice.keys.value[size_t(vk)], 0) << vk;
  }
}

TEST(ChoiceList, KeyKinds) {
  // Kinds 0 to 9 map one by one. The keypad run is checked at its ends, 10 to 96 and 19 to 105,
  // and so is the function key run, 20 to 112 and 35 to 127. Numbers outside the table, negative
  // ones included, give -1.
  const std::vector<std::pair<int32_t, int>> cases = {
      {0, 1},   {1, 2},   {2, 13},   {3, 27},   {4, 38},   {5, 40},  {6, 37},  {7, 39}, {8, 33},
      {9, 34},  {10, 96}, {19, 105}, {20, 112}, {35, 127}, {36, -1}, {-1, -1}, {1000, -1}};
  for (const auto& [kind, vk] : cases) EXPECT_EQ(key_kind_code(kind), vk) << kind;
}

// --- Building ------------------------------------------------------------------

// Three text items: a double-byte pair, three letters, one letter.
void add_texts(Runtime& rt) {
  ChoiceList& l = rt.choice.list;
  const std::string texts[] = {sjis::lit("あい"), "abc", "x"};
  for (int i = 0; i < 3; ++i) {
    ChoiceItem& it = l.items[size_t(i)];
    // Starting from a default item drops any rectangle or window a previous layout left behind.
    // The links are defaults too, as the rings made by _add_choice are bypassed here.
    it = ChoiceItem{};
    it.value = i + 1;
    it.text = texts[i];
  }
  l.count = 3;
}

TEST(SelectBuild, TextItemsStackInHorizontalWritingByTheSizeMode) {
  // The default decoration is bold and shadow: two pixels a character wider
  // and one pixel higher than the text.
  struct Case {
    // The mode sits in the flags from bit 4 up. Mode 0 gives the items the menu's width of 100,
    // mode 1 that of the widest text, and modes 2 and 3 give each text its own. A double-byte
    // character is 16 wide and a letter 8, so with decoration the texts take 2 * 18 = 36, 3 * 10 =
    // 30 and 10.
    int32_t mode;
    std::array<int32_t, 3> widths;
  } cases[] = {{0, {100, 100, 100}}, {1, {36, 36, 36}}, {2, {36, 30, 10}}, {3, {36, 30, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChoiceGame g;
    Runtime& rt = g.start_idle();
    add_texts(rt);
    ASSERT_EQ(build_menu(rt, kVar, 1 | c.mode << 4, 0, 20, 30, 100, 60), 1);
    const ChoiceList& l = rt.choice.list;
    for (int i = 0; i < 3; ++i) {
      const ChoiceItem& it = l.items[size_t(i)];
      EXPECT_EQ((std::vector<int32_t>{it.x, it.y, it.w, it.h}),
                (std::vector<int32_t>{0, 17 * i, c.widths[size_t(i)], 17}))
          << i;
      // An item has the same place in all three images: normal in 256, highlighted in 257, pressed
      // in 258. Changing its look is then a matter of copying the same rectangle from another
      // window.
      EXPECT_EQ((std::vector<int32_t>{it.normal_window, it.normal_x, it.normal_y, it.highlight_window,
                                      it.highlight_y, it.pressed_window, it.pressed_y}),
                (std::vector<int32_t>{256, 0, 17 * i, 257, 17 * i, 258, 17 * i}));
    }
    if (c.mode == 1) {
      // The hit area of the shortest text is as wide as the widest text.
      EXPECT_TRUE(choice_item_hit(rt, 2, 20 + 35, 30 + 34));
      // The right edge is exclusive: of 36 columns, 35 is the last inside and 36 the first
      // outside. Row 34 is the top row of the third item, 2 * 17.
      EXPECT_FALSE(choice_item_hit(rt, 2, 20 + 36, 30 + 34));
    }
  }
}

TEST(SelectBuild, VerticalWritingPutsItemsSideBySideFromRightToLeft) {
  ChoiceGame g;
  Runtime& rt = g.start_idle();
  rt.text.vertical = 1;
  add_texts(rt);
  // Columns: the widest character plus two for bold and shadow.
  ASSERT_EQ(build_menu(rt, kVar, 1 | 2 << 4, 0, 20, 30, 100, 60), 1);
  const ChoiceList& l = rt.choice.list;
  std::vector<std::vector<int32_t>> rects;
  for (int i = 0; i < 3; ++i) {
    const ChoiceItem& it = l.items[size_t(i)];
    rects.push_back({it.x, it.y, it.w, it.normal_x, it.normal_y});
  }
  // The columns are 18, 10 and 10 wide and packed from the left edge, so the last item starts at
  // 0, the second at 10 and the first at 20. The first item thus ends up rightmost, as vertical
  // writing reads.
  EXPECT_EQ(rects, (std::vector<std::vector<int32_t>>{{20, 0, 18, 20, 0}, {10, 0, 10, 10, 0}, {0, 0, 10, 0, 0}}));
  // Heights: the characters' heights plus one each for the shadow.
  EXPECT_EQ(l.items[0].h, 2 * 16 + 2);
  EXPECT_EQ(l.items[1].h, 3 * 16 + 3);
  // Ink in every column and none to the right of the first.
  std::array<int, 4> ink{};  // columns of items 2, 1, 0, and right of them
  const GraphicWindow& img = rt.gfx.windows[256];
  // 255 is the text colour of the normal image. The limits 10, 20 and 38 are the column edges
  // found above, 38 being 20 + 18, the right end of the first item.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x)
      if (img.row(y)[x] == 255) ++ink[size_t(x < 10 ? 0 : x < 20 ? 1 : x < 38 ? 2 : 3)];
  EXPECT_GT(ink[0], 10);
  EXPECT_GT(ink[1], 10);
  EXPECT_GT(ink[2], 10);
  EXPECT_EQ(ink[3], 0);
}

TEST(ChoiceList, TextItemsAddedInVerticalWritingRingLeftwards) {
  Harness h;
  h.first("_set_vertical 1\n_add_choice 1, \"a\"\n_add_choice 2, \"b\"\n_add_choice 3, \"c\"\n@0x001\n");
  h.run();
  const ChoiceList& l = h.rt().choice.list;
  ASSERT_EQ(l.count, 3);
  std::vector<std::vector<int32_t>> links;
  for (int i = 0; i < 3; ++i) {
    const ChoiceItem& it = l.items[size_t(i)];
    links.push_back({it.up, it.down, it.left, it.right});
  }
  // Compared with horizontal writing the axes swap: up and down stay on the item. Left leads to
  // the next item, since that one stands to the left, so item 0 has left 1 and right 2.
  EXPECT_EQ(links, (std::vector<std::vector<int32_t>>{{0, 0, 1, 2}, {1, 1, 2, 0}, {2, 2, 0, 1}}));
}

TEST(SelectBuild, ImagesGrowAndTakeTheScreenOrTheirBackground) {
  ChoiceGame g;
  Runtime& rt = g.start_idle();
  add_texts(rt);
  GraphicWindow& screen = rt.gfx.windows[0];
  // Fills the screen with a value that none of the colour sets checked below uses, so a copied
  // background can be told from a painted one.
  fill_pixels(screen, 0, 0, 320, 240, 7);
  // Records the width before building; without it the checks for 100 by 60 would not show that the
  // windows had to grow.
  ASSERT_EQ(rt.gfx.windows[256].width, 64);
  ASSERT_EQ(build_menu(rt, kVar, 1, 0, 20, 30, 100, 60), 1);
  for (int n = 256; n <= 258; ++n) {
    EXPECT_EQ(rt.gfx.windows[size_t(n)].width, 100) << n;
    EXPECT_EQ(rt.gfx.windows[size_t(n)].height, 60) << n;
    EXPECT_EQ(rt.gfx.windows[size_t(n)].type, 0) << n;
  }
  // The checks read column 90, far to the right of the widest text at 36 pixels, so they meet
  // background and no ink.
  auto px = [&](int n, int x, int y) { return rt.gfx.windows[size_t(n)].row(y)[x]; };
  // Beside the texts: the normal image took the screen, the others filled
  // themselves (decoration bit 2) with their background colours.
  EXPECT_EQ(px(256, 90, 5), 7);
  EXPECT_EQ(px(257, 90, 5), 251);
  EXPECT_EQ(px(258, 90, 5), 255);
  // Text and shadow in each image's colours inside the first item's cell.
  auto count = [&](int n, uint8_t colour) {
    int k = 0;
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 36; ++x) k += px(n, x, y) == colour;
    return k;
  };
  const struct {
    int n;
    uint8_t text, shadow;
  } sets[] = {{256, 255, 0}, {257, 252, 253}, {258, 252, 253}};
  for (const auto& c : sets) {
    EXPECT_GT(count(c.n, c.text), 20) << c.n;
    EXPECT_GT(count(c.n, c.shadow), 20) << c.n;
  }
  // 252 is the text colour of the other two images. Finding none here shows that the colour sets
  // do not leak into one another.
  EXPECT_EQ(count(256, 252), 0);
  // The colour and speed variables are back.
  for (int i = 1017; i <= 1020; ++i) EXPECT_EQ(rt.vm.vars.get(i), (std::array<int32_t, 4>{255, 0, 0, 3})[size_t(i - 1017)]);
}

TEST(SelectBuild, CurrentItemFromTheVariableThePointerOrNone) {
  // The order of precedence: bit 16 of the flags leaves no current item whatever else holds.
  // Otherwise the item under the pointer wins over the variable, unless the pointer is ignored.
  // Then the last item whose value equals the variable counts, and failing that item 0, or -1 for
  // an empty list.
  struct Case {
    const char* name;
    std::vector<int32_t> values;
    int32_t present;
    int32_t flags;
    bool pointer_over_second;
    int32_t ignore_pointer;
    int32_t current;
  } cases[] = {
      {"the later of two", {1, 2, 1}, 1, 0, false, 0, 2},
      {"none matches", {1, 2, 3}, 9, 0, false, 0, 0},
      {"flag 16", {1, 2, 3}, 1, 0x10000, true, 0, -1},
      {"pointed", {1, 2, 3}, 1, 0, true, 0, 1},
      {"pointer ignored", {1, 2, 3}, 1, 0, true, 1, 0},
      {"empty list", {}, 1, 0, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChoiceGame g;
    // With the menu at 100, 100, the point 125, 104 is 25, 4 inside it and falls on the second
    // picture, which starts at 20. The point 300, 200 hits none of them.
    g.h.input(c.pointer_over_second ? "0 move 125 104\n" : "0 move 300 200\n");
    Runtime& rt = g.start_idle();
    for (size_t i = 0; i < c.values.size(); ++i) g.add_picture(c.values[i], int32_t(20 * i), 0);
    rt.vm.vars.set(kVar, c.present);
    rt.choice.select_ignores_pointer = c.ignore_pointer;
    ASSERT_EQ(build_menu(rt, kVar, 1 | c.flags, 0, kOx, kOy, 0, 0), 1);
    EXPECT_EQ(g.menu().current, c.current);
    EXPECT_EQ(g.menu().phase, 1);
    EXPECT_EQ(g.menu().result_variable, kVar);
    // Choosing the current item by the pointer or the variable must not move the pointer, as
    // warping is off here.
    EXPECT_TRUE(g.host().cursor_moves().empty());
  }
}

TEST(SelectBuild, DrawsTheCurrentItemHighlightedUnlessSuppressed) {
  struct Case {
    // Bit 0x400 leaves out the current item and 0x2000 the others. The four bits combined in the
    // fourth case change nothing in what is drawn, and in vertical writing the first two lose
    // their effect as well.
    int32_t flags;
    int32_t vertical;
    std::array<uint8_t, 4> shown;  // items 0..3 on the screen; item 3 is never drawn
  } cases[] = {
      {0, 0, {kNormal, kHighlight, kNormal, 0}},
      {0x400, 0, {kNormal, 0, kNormal, 0}},
      {0x2000, 0, {0, kHighlight, 0, 0}},
      {0x100 | 0x200 | 0x1000 | 0x8000, 0, {kNormal, kHighlight, kNormal, 0}},
      {0x400 | 0x2000, 1, {kNormal, kHighlight, kNormal, 0}},  // no suppression in vertical writing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ChoiceGame g;
    Runtime& rt = g.start_idle();
    rt.text.vertical = c.vertical;
    for (int i = 0; i < 4; ++i) g.add_picture(i + 1, 20 * i, 0);
    // A normal image position of -1 keeps the item in the list but off the screen.
    rt.choice.list.items[3].normal_x = -1;
    rt.vm.vars.set(kVar, 2);
    ASSERT_EQ(build_menu(rt, kVar, 1 | c.flags, 0, kOx, kOy, 0, 0), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.screen(kOx + 20 * i + 15, kOy + 7), c.shown[size_t(i)]) << i;
    // The pictures are 16 wide and 20 apart, so column 16 falls into the gap after the first one.
    // It must keep the screen's own content.
    EXPECT_EQ(g.screen(kOx + 16, kOy), 0);  // only the items' rectangles
  }
}

TEST(SelectBuild, WarpMovesThePointerIntoTheCurrentItem) {
  struct Case {
    const char* name;
    // The small item gets the point 12, 4 inside it, the large one 170, 70, which is 30 short of
    // its far edges. An item's own point is taken as a client position: 5, 6 comes out as 5, 6,
    // with neither the menu origin nor the item position added. A display scale of 200 doubles the
    // result.
    int32_t w, h, pointer_x, pointer_y, scale;
    int32_t x, y;  // the expected client position
  } cases[] = {
      {"small", 16, 8, -1, 0, 100, kOx + 12, kOy + 4},
      {"large", 200, 100, -1, 0, 100, kOx + 170, kOy + 70},
      {"own point", 16, 8, 5, 6, 100, 5, 6},
      {"scaled", 16, 8, -1, 0, 200, 2 * (kOx + 12), 2 * (kOy + 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChoiceGame g;
    g.h.input("0 move 0 0\n");
    Runtime& rt = g.start_idle();
    if (c.scale != 100) {
      ASSERT_EQ(set_display_scale(rt, c.scale, c.scale), 1);
    }
    ChoiceItem& it = g.add_picture(1, 0, 0, c.w, c.h);
    it.pointer_x = c.pointer_x;
    it.pointer_y = c.pointer_y;
    rt.vm.vars.set(kVar, 1);
    rt.choice.warp_to_choice = 1;
    ASSERT_EQ(build_menu(rt, kVar, 1, 0, kOx, kOy, 0, 0), 1);
    int32_t mx = 0, my = 0;
    main_client_origin(rt, mx, my);
    ASSERT_EQ(g.host().cursor_moves().size(), 1u);
    // The host is moved in desktop coordinates, so the client area's origin is added to the
    // expected position.
    EXPECT_EQ(g.host().cursor_moves()[0].x, mx + c.x);
    EXPECT_EQ(g.host().cursor_moves()[0].y, my + c.y);
    EXPECT_EQ(g.menu().current, 0);
    // The pointer now lies on the item: a second menu does not move it.
    ASSERT_EQ(build_menu(rt, kVar, 1, 0, kOx, kOy, 0, 0), 1);
    // The item's own point 5, 6 lies outside its rectangle, which starts at 100, 100. After the
    // first warp the pointer is therefore still not on the item, and the second menu moves it
    // again, giving two moves instead of one.
    EXPECT_EQ(g.host().cursor_moves().size(), c.pointer_x == -1 ? 1u : 2u);
  }
}

TEST(SelectBuild, AnImageThatCannotBeMadeStopsTheRuntime) {
  Harness h;
  h.first("_add_choice 1, \"a\"\nSelect v[1], 3, 0, 0, 0, 100000, 10\n_set v[2], 1\n@0x001\n");
  h.run();
  // A width of 100000 makes the image creation fail. The window code reports first and Select
  // second, so the order of the boxes follows the calls outwards.
  EXPECT_EQ(h.boxes(), (std::vector<std::string>{"画面が確保できません(CreateDIB) (INIT.SO4)",
                                                 "初期化に失敗しました(Select) (INIT.SO4)"}));
  EXPECT_EQ(h.end(), EndReason::kShutdown);
  // The runtime ends inside Select, so the assignment after it never runs.
  EXPECT_EQ(h.v(2), 0);
}

TEST(SelectBuild, WithoutTheBuildFlagNothingIsDrawnAndWithoutTheWaitFlagTheScriptGoesOn) {
  Harness h;
  h.first(R"(
      _add_choice 1, "a"
      Select v[1], 0, 0, 0, 0, 0, 0
      _get_time v[2]
      Select v[1], 1, 0, 0, 0, 0, 0
      _get_time v[3]
      @0x001
  )");
  h.run();
  EXPECT_EQ(h.v(2), 55);
  // Both clock reads give the same time, so neither Select waited. Bit 0 asks for the build and
  // bit 1, absent in both calls, for the wait.
  EXPECT_EQ(h.v(3), 55);
  EXPECT_EQ(h.rt().choice.list.items[0].h, 17);  // the second one laid the item out
}

TEST(MeasureChoices, LargestWidthAndSummedHeightsInTheNormalColourSet) {
  Harness h;
  h.first(R"(
      _add_choice 1, "あい"
      _add_choice 2, "abc"
      _add_choice_image 3, 0, 0, 0, 500, 500, 5, 0, 0, 5, 0, 0, 5, 0, 0
      _add_choice 4, "x"
      _set v[1023], 5
      _set v[1020], 1
      _measure_choices v[1], v[2]
      _set v[1008], 0
      _measure_choices v[3], v[4]
      _set v[1008], 4                  ; bit 2 does not count
      _measure_choices v[5], v[6]
      _set v[7], v[1020]
      _set v[8], v[1023]
      @0x001
  )");
  h.run();
  // 36 is "あい" with bold and shadow, 2 * (16 + 2), and 51 is three text lines of 17. The script
  // has set v[1020] to 1, so these numbers show that the normal set's decoration is used instead.
  // The 500-pixel picture adds nothing to either figure.
  EXPECT_EQ(h.v(1), 36);
  EXPECT_EQ(h.v(2), 51);
  // With v[1008] at 0 the decoration is gone: 2 * 16 = 32 wide and 3 * 16 = 48 high.
  EXPECT_EQ(h.v(3), 32);
  EXPECT_EQ(h.v(4), 48);
  EXPECT_EQ(h.v(5), 32);
  EXPECT_EQ(h.v(6), 48);
  // Measuring has to borrow these text variables, so the script must find its own values in them
  // afterwards.
  EXPECT_EQ(h.v(7), 1);
  EXPECT_EQ(h.v(8), 5);
}

TEST(ChoiceText, MeasureAddsSpacingAndDecorationPerCharacter) {
  ChoiceGame g;
  Runtime& rt = g.start_idle();
  struct Case {
    // Plain "abc" is 3 * 8 = 24 by 16. Bit 0 adds one pixel of width per character (27), and bit 1
    // adds one per character and one to the height (27 by 17). Bit 3 cancels both. Extra spacing
    // of 2 and 3 gives 24 + 3 * 2 = 30 by 16 + 3 = 19.
    int32_t deco, ew, eh;
    int32_t w, h;
  } cases[] = {{0, 0, 0, 24, 16}, {1, 0, 0, 27, 16}, {2, 0, 0, 27, 17}, {3, 0, 0, 30, 17},
               {3 | 8, 0, 0, 24, 16}, {0, 2, 3, 30, 19}};
  for (const Case& c : cases) {
    rt.vm.vars.set(1020, c.deco);
    rt.vm.vars.set(1021, c.ew);
    rt.vm.vars.set(1022, c.eh);
    const TextSize s = measure_string(rt, "abc");
    EXPECT_EQ(s.w, c.w) << c.deco << " " << c.ew;
    EXPECT_EQ(s.h, c.h) << c.deco << " " << c.eh;
  }
}

// --- Choosing with the mouse -----------------------------------------------------

// Items A, B and C side by side at the menu origin, the first current.
struct Menu {
  ChoiceGame g;
  Runtime* rt;
  explicit Menu(const std::string& input = "0 move 300 200\n") {
    // The scripted input has to be in place before the game starts, so that the pointer or a held
    // key is already known when the menu opens. The default position is clear of all three items.
    g.h.input(input);
    rt = &g.start_idle();
    for (int i = 0; i < 3; ++i) g.add_picture(i + 1, 20 * i, 0);
    rt->vm.vars.set(kVar, 1);
  }
  // Kept apart from the constructor so that a test can change links, keys, flags or the result
  // variable first.
  void show(int32_t flags = 0) { g.select(kVar, flags, 0, kOx, kOy, 0, 0); }
  // What items A, B and C show.
  std::vector<uint8_t> shown() {
    // Samples one point inside each picture, 4 pixels from its corner; the pictures stand 20
    // pixels apart.
    return {g.screen(kOx + 4, kOy + 4), g.screen(kOx + 24, kOy + 4), g.screen(kOx + 44, kOy + 4)};
  }
  int32_t x(int item) { return kOx + 20 * item + 4; }
  static constexpr int32_t y = kOy + 4;
};

TEST(ChooseByMouse, MoveHighlightsPressPressesReleaseChooses) {
  Menu m;
  m.show();
  Runtime& rt = *m.rt;
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kHighlight, kNormal, kNormal}));
  mouse_moved(rt, 0, m.x(1), m.y);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kHighlight, kNormal}));
  EXPECT_EQ(m.g.menu().current, 1);
  left_pressed(rt, 0, m.x(1), m.y);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kPressed, kNormal}));
  // The press only arms the item. The mode stays at 9 and the variable is written on the release.
  EXPECT_EQ(m.g.menu().phase, 2);
  left_released(rt, 0, m.x(1), m.y);
  EXPECT_EQ(m.g.mode(), 0);
  EXPECT_EQ(m.g.var(kVar), 2);
  EXPECT_EQ(m.g.menu().phase, 0);
  EXPECT_EQ(m.g.menu().last_choice_input, 1);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kPressed, kNormal}));  // the menu stays
}

TEST(ChooseByMouse, DraggingOffLeavesThePressAndReleasingThereChoosesNothing) {
  Menu m;
  m.show();
  Runtime& rt = *m.rt;
  // No move comes first: the press itself makes the item under it current.
  left_pressed(rt, 0, m.x(2), m.y);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kNormal, kPressed}));
  // Within the pressed item on the screen window (whose drag band is not
  // -1) the press stays.
  mouse_moved(rt, 0, m.x(2) + 1, m.y);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kNormal, kPressed}));
  mouse_moved(rt, 0, 300, 200);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kNormal, kHighlight}));
  // Going back to phase 1 is what disarms the press, so a later release finds nothing to choose,
  // even over an item.
  EXPECT_EQ(m.g.menu().phase, 1);
  left_released(rt, 0, 300, 200);
  EXPECT_EQ(m.g.mode(), 9);
  // Released over an item after a press elsewhere: phase 1 chooses nothing.
  left_released(rt, 0, m.x(0), m.y);
  EXPECT_EQ(m.g.mode(), 9);
}

TEST(ChooseByMouse, OnAWindowDraggedWholeTheCurrentPressedItemShowsHighlighted) {
  Menu m;
  m.show();
  Runtime& rt = *m.rt;
  rt.gfx.windows[0].drag_left = -1;
  left_pressed(rt, 0, m.x(0), m.y);
  mouse_moved(rt, 0, m.x(0) + 1, m.y);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kHighlight, kNormal, kNormal}));
  // Only the look changes. The phase is still 2, so the release below chooses the item although it
  // no longer appears pressed.
  EXPECT_EQ(m.g.menu().phase, 2);
  left_released(rt, 0, m.x(0), m.y);
  EXPECT_EQ(m.g.var(kVar), 1);
}

TEST(ChooseByMouse, AnItemThatCannotBeChosenIgnoresPresses) {
  Menu m;
  m.rt->choice.list.items[1].pressed_x = kChoiceNotChoosable;
  m.show();
  Runtime& rt = *m.rt;
  left_pressed(rt, 0, m.x(1), m.y);
  // The refused press does not even make the item current; the highlight stays on the first one.
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kHighlight, kNormal, kNormal}));
  left_released(rt, 0, m.x(1), m.y);
  EXPECT_EQ(m.g.mode(), 9);
  // Another window's presses do nothing either.
  left_pressed(rt, 3, m.x(2), m.y);
  EXPECT_EQ(m.g.menu().phase, 1);
}

TEST(ChooseByMouse, ButtonChoiceKeysEndOnTheRelease) {
  {
    Menu m;
    m.rt->choice.keys.enabled[1] = 1;
    m.rt->choice.keys.value[1] = 77;
    m.show();
    left_pressed(*m.rt, 0, m.x(1), m.y);
    // An enabled key for button 1 takes the press away from the items: item B under the pointer is
    // neither highlighted nor pressed.
    EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kHighlight, kNormal, kNormal}));
    // The release is far from the items, yet the menu ends with the key's value, since the
    // position plays no part here.
    left_released(*m.rt, 0, 300, 200);
    EXPECT_EQ(m.g.mode(), 0);
    EXPECT_EQ(m.g.var(kVar), 77);
  }
  for (int button : {2, 4}) {
    SCOPED_TRACE(button);
    Menu m;
    m.show();
    auto release = button == 2 ? right_released : middle_released;
    release(*m.rt, 0, 300, 200);
    EXPECT_EQ(m.g.mode(), 9);
    // The button is recorded even when no key is enabled for it and the menu goes on.
    EXPECT_EQ(m.g.menu().last_choice_input, button);
    m.rt->choice.keys.enabled[size_t(button)] = 1;
    // -1 is a value like any other; the enabled flag alone decides whether the key counts.
    m.rt->choice.keys.value[size_t(button)] = -1;
    release(*m.rt, 0, 300, 200);
    EXPECT_EQ(m.g.mode(), 0);
    EXPECT_EQ(m.g.var(kVar), -1);
  }
}

// --- Choosing with the keyboard -------------------------------------------------

void press(Runtime& rt, int vk) { keyboard_key_pressed(rt, 0, vk, 1); }
// In the Win32 key message format the top two bits mark a key that was down and is now going up,
// and the low part is the repeat count, 1. A first press carries just that count.
void release(Runtime& rt, int vk) { keyboard_key_released(rt, 0, vk, 0xC0000001u); }

TEST(ChooseByKeys, ArrowsFollowTheLinksAndEnterChooses) {
  Menu m;
  Runtime& rt = *m.rt;
  rt.choice.list.items[0].down = 2;
  rt.choice.list.items[2].up = 2;  // a link to itself
  m.show();
  press(rt, 0x26);  // Up: item 0 links to itself
  // A link to the item itself is no move, so the phase does not advance to 2.
  EXPECT_EQ(m.g.menu().phase, 1);
  press(rt, 0x28);  // Down
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kNormal, kHighlight}));
  EXPECT_EQ(m.g.menu().phase, 2);
  press(rt, 0x26);
  EXPECT_EQ(m.g.menu().current, 2);
  press(rt, 0x0D);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kNormal, kPressed}));
  // Enter works like the mouse button: going down shows the pressed image and the release ends the
  // menu.
  EXPECT_EQ(m.g.mode(), 9);
  EXPECT_EQ(m.g.menu().last_choice_input, 0x0D);
  release(rt, 0x0D);
  EXPECT_EQ(m.g.mode(), 0);
  EXPECT_EQ(m.g.var(kVar), 3);
}

TEST(ChooseByKeys, KeypadArrowsAndSpaceDoTheSame) {
  Menu m;
  Runtime& rt = *m.rt;
  rt.choice.list.items[0].right = 1;
  m.show();
  press(rt, 0x66);  // keypad 6: right
  EXPECT_EQ(m.g.menu().current, 1);
  // Space takes the same path as Enter, with the choice falling on its release.
  press(rt, 0x20);
  release(rt, 0x20);
  EXPECT_EQ(m.g.var(kVar), 2);
}

TEST(ChooseByKeys, TabGoesByTabOrderAndShiftTabBack) {
  // Tab orders 5, 1, 5: from the 1 the next is the first 5; from the last
  // 5 it wraps to the 1. Backwards from the first 5 the 1, from the 1 the
  // largest, the first 5.
  struct Case {
    bool shift;
    int32_t from;
    int32_t to;
  } cases[] = {{false, 1, 0}, {false, 2, 1}, {false, 0, 1}, {true, 0, 1}, {true, 1, 0}, {true, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.from));
    // Shift is not pressed through the handler. It is held down by the input script from the
    // start, and the Tab handling reads that state.
    Menu m(c.shift ? "0 key 0x10 down\n" : "");
    Runtime& rt = *m.rt;
    const int32_t tabs[] = {5, 1, 5};
    for (int i = 0; i < 3; ++i) rt.choice.list.items[size_t(i)].tab_order = tabs[i];
    // Item values are the index plus one, so this makes the item at c.from current when the menu
    // opens.
    rt.vm.vars.set(kVar, c.from + 1);
    m.show();
    press(rt, 0x09);
    EXPECT_EQ(m.g.menu().current, c.to);
    EXPECT_EQ(m.g.menu().phase, 2);
  }
  // In phase 0 the search starts below every order (above 1 backwards).
  Menu m;
  Runtime& rt = *m.rt;
  const int32_t tabs[] = {3, 0, 2};
  for (int i = 0; i < 3; ++i) rt.choice.list.items[size_t(i)].tab_order = tabs[i];
  m.show();
  // Phase 0 is forced by hand, as a shown menu is in phase 1. Of the orders 3, 0 and 2 the search
  // then takes the smallest, and 0 has to count as a valid order.
  m.rt->choice.select.phase = 0;
  press(rt, 0x09);
  EXPECT_EQ(m.g.menu().current, 1);
}

TEST(ChooseByKeys, ChoiceKeysEndTheMenuWithTheirValues) {
  // A keypad key looks for its own entry first and then for that of its counterpart: 96 falls back
  // to 27 for Escape and 100 to 37 for Left. Left itself uses 37 even when 100 is enabled too.
  // Space has no entry in these cases and takes the one for 13.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> keys;
    int vk;
    int32_t value;  // INT32_MIN: the menu goes on
  } cases[] = {
      {"keypad 0 by its own key", {{96, 5}, {27, 6}}, 0x60, 5},
      {"keypad 0 by Escape", {{27, 6}}, 0x60, 6},
      {"keypad 0 without keys", {}, 0x60, INT32_MIN},
      {"keypad 4 by its own key first", {{100, 7}, {37, 8}}, 0x64, 7},
      {"keypad 4 by Left", {{37, 8}}, 0x64, 8},
      {"Left", {{37, 8}, {100, 7}}, 0x25, 8},
      {"Escape", {{27, 9}}, 0x1B, 9},
      {"a letter", {{0x41, 10}}, 0x41, 10},
      {"a letter without a key", {}, 0x41, INT32_MIN},
      {"Enter by the accept key", {{13, 11}}, 0x0D, 11},
      {"Space by the accept key", {{13, 11}}, 0x20, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m;
    for (auto [vk, v] : c.keys) {
      m.rt->choice.keys.enabled[size_t(vk)] = 1;
      m.rt->choice.keys.value[size_t(vk)] = v;
    }
    m.rt->vm.vars.set(kVar, 3);
    m.show();
    // A choice key ends the menu on the press, with no release needed, unlike choosing an item
    // with Enter.
    press(*m.rt, c.vk);
    EXPECT_EQ(m.g.menu().last_choice_input, c.vk);
    if (c.value == INT32_MIN) {
      EXPECT_EQ(m.g.mode(), 9);
      // A key without an entry leaves the current item alone: the variable held 3, so it is still
      // the third.
      EXPECT_EQ(m.g.menu().current, 2);
    } else {
      EXPECT_EQ(m.g.mode(), 0);
      EXPECT_EQ(m.g.var(kVar), c.value);
    }
  }
}

TEST(ChooseByKeys, EnterOnAnItemThatCannotBeChosenDoesNothing) {
  Menu m;
  m.rt->choice.list.items[0].pressed_x = kChoiceNotChoosable;
  m.show();
  press(*m.rt, 0x0D);
  // The item stays highlighted and is never shown as pressed, and so the release that follows has
  // nothing to complete.
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kHighlight, kNormal, kNormal}));
  release(*m.rt, 0x0D);
  EXPECT_EQ(m.g.mode(), 9);
}

TEST(ChooseByKeys, AnEnterReleaseFromBeforeTheMenuChoosesTheCurrentItem) {
  Menu m;
  m.rt->vm.vars.set(kVar, 2);
  m.show();
  // No press is sent in this test. The release alone is enough in phase 1, unlike with the mouse,
  // where a release needs phase 2.
  release(*m.rt, 0x0D);
  EXPECT_EQ(m.g.mode(), 0);
  EXPECT_EQ(m.g.var(kVar), 2);
}

TEST(ChooseByKeys, WithoutACurrentItemKeysChooseNothing) {
  Menu m;
  m.show(0x10000);
  Runtime& rt = *m.rt;
  // With no current item there are no links to follow and nothing for Enter to press, and the
  // handlers have to cope with an index of -1.
  for (int vk : {0x28, 0x26, 0x25, 0x27, 0x0D}) press(rt, vk);
  release(rt, 0x0D);
  EXPECT_EQ(m.g.mode(), 9);
  EXPECT_EQ(m.g.menu().current, -1);
  EXPECT_EQ(m.shown(), (std::vector<uint8_t>{kNormal, kNormal, kNormal}));
  // Tab still finds an item: the search starts as in phase 0.
  press(rt, 0x09);
  EXPECT_EQ(m.g.menu().current, 0);
}

TEST(ChooseByKeys, GetChoiceValueReadsTheCurrentItem) {
  Harness h;
  h.first(R"(
      _add_choice 4, "a"
      _add_choice 5, "b"
      _set v[1], 5
      _set v[2], -7
      _get_choice_value v[2]
      Select v[1], 1, 0, 0, 0, 0, 0
      _get_choice_value v[3]
      Select v[1], 0x10001, 0, 0, 0, 0, 0
      _set v[4], -7
      _get_choice_value v[4]
      @0x001
  )");
  h.run();
  EXPECT_EQ(h.v(2), -7);  // no menu yet
  // v[1] is 5, so the second item is current and its value is read back.
  EXPECT_EQ(h.v(3), 5);
  // Bit 16 of the flags leaves the second menu without a current item. The opcode then keeps its
  // operand as it was, so -7 survives, and a script can detect this case by presetting the
  // variable.
  EXPECT_EQ(h.v(4), -7);
}

}  // namespace
}  // namespace nuvra
