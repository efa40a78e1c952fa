// Graphic windows on the headless host: creation and geometry, placement
// and stacking, showing and hiding, record fields, the display scale.
#include "graphics/palette.h"
#include "graphics/subwindow.h"
#include "graphics/window_ops.h"
#include "graphics/windows.h"
#include "graphics/gfx_fixture.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::create;
using test::create_z;
using test::GfxGame;
using test::ImageBuilder;
using test::r;
using test::v;
namespace opc = test::opc;

// The 320 x 240 main window: outer 326 x 284 centred in 1024 x 768, so its
// client area starts at (352, 283).
constexpr int32_t kMainClientX = 352, kMainClientY = 283;

// The script is empty and no step is run, so these values come from start-up alone. The outer size
// adds borders of 3, a caption of 19 and a menu bar of 19 to the client area: 320 + 6 = 326 and
// 240 + 3 + 19 + 19 + 3 = 284.
TEST(GraphicWindows, StartUpMakesScreenWorkAndKanjiWindows) {
  GfxGame t;
  Runtime& rt = t.start(ImageBuilder().end());
  const GraphicWindow& w0 = t.window(0);
  EXPECT_TRUE(w0.exists());
  EXPECT_EQ(w0.type, 1);
  EXPECT_EQ(w0.color, 8);
  EXPECT_EQ(w0.window, rt.shell.main_window);
  EXPECT_EQ(w0.frame_width, 326);
  EXPECT_EQ(w0.frame_height, 284);
  EXPECT_EQ(w0.drag_left, 0);  // window 0 has no drag bands
  EXPECT_EQ(rt.gfx.menu_height, 19);
  const host::Rect c = rt.host.client_rect(rt.shell.main_window);
  // Centring puts the outer window at ((1024 - 326) / 2, (768 - 284) / 2) = (349, 242); the left
  // border of 3 and the top frame of 41 then lead to the client corner.
  EXPECT_EQ(c.left, kMainClientX);
  EXPECT_EQ(c.top, kMainClientY);
  EXPECT_EQ(c.width(), 320);
  EXPECT_EQ(c.height(), 240);
  // The work windows have type 0, like off-screen windows, but their host handle is 0, whereas an
  // ordinary off-screen window carries the main window's handle.
  for (int n = 256; n <= 258; ++n) {
    EXPECT_EQ(t.window(n).type, 0);
    EXPECT_EQ(t.window(n).width, 64);
    EXPECT_EQ(t.window(n).color, 8);
    EXPECT_EQ(t.window(n).window, 0u) << "no host window is placed for the work windows";
  }
  EXPECT_FALSE(t.window(1).exists());
  // The kanji window: 50 rounded up to 64 pixels, 8 bytes a row.
  EXPECT_EQ(rt.gfx.kanji.width, 64);
  EXPECT_EQ(rt.gfx.kanji.height, 32);
  EXPECT_EQ(rt.gfx.kanji.row_bytes, 8);
  EXPECT_EQ(rt.gfx.kanji.row_skip, -6);
  EXPECT_EQ(rt.gfx.kanji.bits.size(), 8u * 32);
}

// A step runs one script operation, so steps(4) makes the four windows and leaves the recolouring
// for the single step further down. The records are held by reference, so w5 shows the new values
// after that step without being fetched again.
TEST(GraphicWindows, GeometryOfNewWindows) {
  GfxGame t;
  ImageBuilder b;
  create(b, 5, 1, 10, 20, 13, 7);                  // pop-up, no frame
  create(b, 6, 1, 30, 40, 100, 50, 0x00C00000);     // caption
  create(b, 7, 1, 0, 0, 40, 30, 0x00C80000);        // caption and system menu
  create(b, 8, 0, -5, 9, 21, 3);                    // off-screen
  b.op(opc::kSetColor, test::cat({v(5), v(24)}));
  Runtime& rt = t.start(b.end());
  t.steps(4);
  const GraphicWindow& w5 = t.window(5);
  EXPECT_EQ(w5.style, 0x80000000u);
  // The width of 13 is rounded up to a row of 16 pixels, which is 16 bytes at 8 bits. The frame
  // size stays 13 x 7, since this style adds no border.
  EXPECT_EQ(w5.bitmap_width, 16);
  EXPECT_EQ(w5.row_bytes, 16);
  EXPECT_EQ(w5.frame_width, 13);
  EXPECT_EQ(w5.frame_height, 7);
  EXPECT_EQ(w5.drag_left, -1);
  EXPECT_EQ(w5.movable, 1);
  host::Rect o5 = rt.host.window_rect(w5.window);
  EXPECT_EQ(o5.left, kMainClientX + 10);
  EXPECT_EQ(o5.top, kMainClientY + 20);
  EXPECT_EQ(o5.width(), 13);
  // The host window's data word holds the record number; subwindow_number relies on it to get from
  // a handle back to the record.
  EXPECT_EQ(rt.host.window_data(w5.window), 5);

  // Client area at (30, 40) relative to the game screen: outer position
  // moved back by the dialog frame (3) and frame plus caption (22).
  const GraphicWindow& w6 = t.window(6);
  // 100 + 3 + 3 = 106 across, and 50 + 22 + 3 = 75 down.
  EXPECT_EQ(w6.frame_width, 106);
  EXPECT_EQ(w6.frame_height, 75);
  host::Rect o6 = rt.host.window_rect(w6.window);
  EXPECT_EQ(o6.left, kMainClientX + 30 - 3);
  EXPECT_EQ(o6.top, kMainClientY + 40 - 22);
  EXPECT_EQ(rt.host.client_rect(w6.window).left, kMainClientX + 30);

  // A system-menu style counts the menu bar in its top frame.
  EXPECT_EQ(t.window(7).frame_height, 30 + 3 + 19 + 19 + 3);

  const GraphicWindow& w8 = t.window(8);
  // An off-screen window borrows the main window's handle, so a handle alone does not prove that a
  // window is shown. The requested position is kept as given, even when negative.
  EXPECT_EQ(w8.window, rt.shell.main_window);
  EXPECT_EQ(w8.locate_x, -5);
  EXPECT_EQ(w8.locate_y, 9);

  // 13 pixels at 24 bits: rows of 16 pixels, 48 bytes; the size, the
  // position and the host window stay.
  ASSERT_EQ(t.step(), 0);
  EXPECT_EQ(w5.color, 24);
  EXPECT_EQ(w5.row_bytes, 48);
  EXPECT_EQ(w5.pixels.size(), 48u * 7);
  EXPECT_EQ(rt.host.window_rect(w5.window).left, o5.left);
}

// Recolouring rebuilds the record in place: the picture and the text area start afresh, while the
// clear settings, the stacking key and the position are carried over. Creating a number again
// replaces the old window altogether.
TEST(GraphicWindows, RecreatingAndRecolouringKeepWhatTheyShould) {
  GfxGame t;
  ImageBuilder b;
  create_z(b, 5, 0, 3, 11, 12, 20, 10);
  b.op(opc::kSetInfo, test::cat({v(5), v(22), v(4)}));   // clear_window
  b.op(opc::kSetInfo, test::cat({v(5), v(23), v(6)}));   // clear_x
  b.op(opc::kSetInfo, test::cat({v(5), v(11), v(9)}));   // text_x
  b.op(opc::kSetColor, test::cat({v(5), v(24)}));
  create(b, 9, 1, 0, 0, 8, 8);
  create(b, 9, 1, 50, 0, 8, 8);
  Runtime& rt = t.start(b.end());
  t.steps(4);
  GraphicWindow& w5 = t.window(5);
  // This marks the old picture, so that the zero read after the recolouring proves the pixels were
  // made anew.
  w5.pixels[0] = 0x55;
  ASSERT_EQ(t.step(), 0);
  EXPECT_EQ(w5.color, 24);
  EXPECT_EQ(w5.width, 20);
  EXPECT_EQ(w5.pixels[0], 0);
  // The script had set text_x to 9; the rebuild puts it back to 0 and makes the text area as wide
  // as the window again.
  EXPECT_EQ(w5.text_x, 0);
  EXPECT_EQ(w5.text_width, 20);
  EXPECT_EQ(w5.clear_window, 4);
  EXPECT_EQ(w5.clear_x, 6);
  EXPECT_EQ(w5.zorder, 3);
  EXPECT_EQ(w5.locate_x, 11);
  EXPECT_EQ(w5.locate_y, 12);

  t.step();
  // The handle has to be copied before the next step, because that step overwrites the record with
  // the second window 9.
  const host::WindowId first = t.window(9).window;
  t.window(9).pixels[3] = 7;
  t.step();
  EXPECT_EQ(rt.host.window_rect(first).width(), 0) << "the old shown window is destroyed";
  EXPECT_NE(t.window(9).window, first);
  EXPECT_EQ(t.window(9).pixels[3], 0);
  // One entry remains: the second window 9 took the first one's place, and the off-screen window 5
  // is not in the stacking list.
  EXPECT_EQ(t.host().desktop().stacking().size(), 1u);
}

TEST(GraphicWindows, StackingFollowsZorderThenNumber) {
  GfxGame t;
  ImageBuilder b;
  create_z(b, 7, 1, 5, 0, 0, 8, 8);
  create_z(b, 8, 1, 0, 0, 0, 8, 8);
  create_z(b, 9, 1, 5, 0, 0, 8, 8);
  create_z(b, 10, 1, -1, 0, 0, 8, 8);
  create_z(b, 3, 1, 5, 0, 0, 8, 8);
  Runtime& rt = t.start(b.end());
  t.steps(5);
  auto id = [&](int n) { return t.window(n).window; };
  // The list runs from bottom to top. Keys -1 and 0 put 10 and 8 lowest; 3, 7 and 9 share key 5
  // and are ordered by number, although 3 was created last.
  EXPECT_EQ(t.host().desktop().stacking(), (std::vector<host::WindowId>{id(10), id(8), id(3), id(7), id(9)}));
  // Raising a key and restacking moves the window up.
  t.window(8).zorder = 6;
  // The changed key is applied by this call. Window 8 now has key 6, above the three windows with
  // 5, so it becomes the last entry.
  restack_windows(rt);
  EXPECT_EQ(t.host().desktop().stacking().back(), id(8));
  EXPECT_FALSE(rt.gfx.restacking);
}

// Showing and hiding replace the host window but keep the record's slot, so the reference w stays
// usable throughout while the handle in it changes.
TEST(GraphicWindows, ChangeWindowShowsAndHidesKeepingPictureAndPlace) {
  GfxGame t;
  ImageBuilder b;
  create(b, 12, 0, 50, 60, 20, 10);
  b.op(opc::kSetInfo, test::cat({v(12), v(27), v(0)}));  // not movable
  b.op(opc::kChange, test::cat({v(12), v(1)}));
  b.op(opc::kChange, test::cat({v(12), v(1)}));          // already shown
  b.op(opc::kChange, test::cat({v(12), v(0)}));
  b.op(opc::kChange, test::cat({v(12), v(0)}));          // already hidden
  b.op(opc::kChange, test::cat({v(12), v(1)}));
  b.op(opc::kChange, test::cat({v(40), v(1)}));          // no such window
  Runtime& rt = t.start(b.end());
  t.steps(2);
  GraphicWindow& w = t.window(12);
  // The values run from 0 to 19 + 20 * 9 = 199, so they fit a byte and no two pixels are alike; a
  // shifted or flipped copy would be noticed.
  auto pattern = [&](int x, int y) { return uint8_t(x + 20 * y); };
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) w.row(y)[x] = pattern(x, y);
  auto picture_intact = [&] {
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x)
        if (w.row(y)[x] != pattern(x, y)) return false;
    return true;
  };

  ASSERT_EQ(t.step(), 0);
  ASSERT_EQ(w.type, 1);
  EXPECT_EQ(rt.host.client_rect(w.window).left, kMainClientX + 50);
  EXPECT_EQ(rt.host.client_rect(w.window).top, kMainClientY + 60);
  EXPECT_TRUE(picture_intact());
  EXPECT_EQ(w.movable, 1) << "the rebuilt record is movable again";
  // The change must leave no record behind at 260, a number the script never used.
  EXPECT_FALSE(t.window(260).exists());
  const host::WindowId shown = w.window;
  // Showing a window that is already shown does nothing; a rebuild would have given it a new
  // handle.
  t.step();
  EXPECT_EQ(w.window, shown);

  // The player drags it 15 to the right and 5 down; hiding remembers that.
  const host::Rect o = rt.host.window_rect(shown);
  // The size is passed on unchanged, so the client area moves by the same 15 and 5 as the outer
  // window.
  rt.host.move_window(shown, o.left + 15, o.top + 5, o.width(), o.height());
  t.step();
  EXPECT_EQ(w.type, 0);
  // The position is read back from the screen relative to the main client area: 50 + 15 = 65 and
  // 60 + 5 = 65.
  EXPECT_EQ(w.locate_x, 65);
  EXPECT_EQ(w.locate_y, 65);
  EXPECT_EQ(w.window, rt.shell.main_window);
  EXPECT_TRUE(t.host().desktop().stacking().empty());
  // The first of these two steps hides a window already hidden; the second shows it again at the
  // remembered position.
  t.step();
  t.step();
  EXPECT_EQ(rt.host.client_rect(w.window).left, kMainClientX + 65);
  EXPECT_TRUE(picture_intact());
  EXPECT_EQ(t.step(), 0);
  EXPECT_FALSE(t.window(40).exists());
  EXPECT_TRUE(t.host().boxes().empty());
}

// One record passes through the table from top to bottom, so the order of the cases matters: a
// stored value becomes the starting point of the next one. Setting 41 to 6 fails while the height
// is 7 and succeeds once fields 3 and 5 are both 5.
TEST(GraphicWindows, SizeFieldsNeverLeaveTheBitmap) {
  GfxGame t;
  ImageBuilder b;
  create(b, 5, 0, 0, 0, 13, 7);
  Runtime& rt = t.start(b.end());
  t.step();
  GraphicWindow& w = t.window(5);
  struct Case {
    int32_t selector, value;
    bool stored;
  } cases[] = {
      {2, 16, true},    // width up to the row of 16
      {2, 17, false},   // past the row
      {40, 8, false},   // rows shorter than the width
      {39, 24, false},  // three bytes a pixel do not fit 16-byte rows
      {41, 6, false},   // fewer rows than the height
      {3, 5, true},
      {5, 5, true},
      {41, 6, true},    // now both heights fit
      {2, -1, false},
      {4, 16, true},
      {35, 1234, false}, {36, 1, false}, {37, 1, false},  // handles
      {0, 99, true}, {8, -3, true},                        // plain fields
      {42, 1, false},
  };
  for (const auto& c : cases) {
    // The zero stands in when the getter does not know the selector; the comparison below is
    // skipped in that case.
    int32_t before = 0;
    get_window_field(w, c.selector, before);
    EXPECT_EQ(set_window_field(w, c.selector, c.value), c.stored) << c.selector << "=" << c.value;
    int32_t after = 0;
    if (get_window_field(w, c.selector, after)) {
      EXPECT_EQ(after, c.stored ? c.value : before) << c.selector;
    }
    // The record has to stay consistent after a refused value as well as after a stored one.
    EXPECT_TRUE(window_geometry_safe(w));
  }
  // This field keeps 16 bits: 0x12345 loses its top digit, and -1 comes back as 65535 instead of a
  // negative number.
  set_window_field(w, 38, 0x12345);
  int32_t ic = 0;
  get_window_field(w, 38, ic);
  EXPECT_EQ(ic, 0x2345);
  set_window_field(w, 38, -1);
  get_window_field(w, 38, ic);
  EXPECT_EQ(ic, 0xFFFF) << "read zero-extended";
  EXPECT_NE(rt.gfx.windows[5].bitmap, 0u);
}

// The script makes thirteen operations, all run before the first check; results come back through
// script variables 100 to 134.
TEST(GraphicWindows, InfoRectColourAndExistenceOpcodes) {
  GfxGame t;
  ImageBuilder b;
  create(b, 6, 1, 30, 40, 100, 50, 0x00C00000);
  b.op(opc::kGetInfo, test::cat({r(100), v(6), v(4)}));
  b.op(opc::kGetInfo, test::cat({r(101), v(6), v(34)}));
  b.op(opc::kGetInfo, test::cat({r(102), v(6), v(99)}));  // unknown selector: untouched
  b.op(opc::kGetRect, test::cat({v(0), v(6), r(110), r(111), r(112), r(113)}));
  b.op(opc::kGetRect, test::cat({v(1), v(6), r(114), r(115), r(116), r(117)}));
  b.op(opc::kGetRect, test::cat({v(0), v(256), r(118), r(119), r(120), r(121)}));
  b.op(opc::kGetColor, test::cat({r(130), v(6)}));
  b.op(opc::kGetColor, test::cat({r(131), v(77)}));
  b.op(opc::kExists, test::cat({r(132), v(6)}));
  b.op(opc::kExists, test::cat({r(133), v(300)}));
  b.op(opc::kGetInfo, test::cat({r(134), v(-4), v(2)}));
  b.op(opc::kDragArea, test::cat({v(6), v(1), v(2), v(3), v(4)}));
  Runtime& rt = t.start(b.end());
  // These starting values tell "left alone" from "set to 0": 102 must keep its 77, while 133 and
  // 134 must lose their 5.
  rt.vm.vars.set(102, 77);
  rt.vm.vars.set(133, 5);
  rt.vm.vars.set(134, 5);
  t.steps(13);
  // Selector 4 gives the row width in pixels, not the window width: 100 becomes 104, the next
  // multiple of 8, just as 13 becomes 16 elsewhere.
  EXPECT_EQ(t.var_(100), 104);
  // The pop-up bit 0x80000000 is joined to the caption style from the script. The cast is needed
  // because the variable is signed and the result would read as negative.
  EXPECT_EQ(uint32_t(t.var_(101)), 0x80C00000u);
  EXPECT_EQ(t.var_(102), 77);
  EXPECT_EQ(t.var_(110), 30);
  EXPECT_EQ(t.var_(111), 40);
  EXPECT_EQ(t.var_(112), 100);
  EXPECT_EQ(t.var_(113), 50);
  // A first argument of 1 asks for screen coordinates; 0, as above, gives the position relative to
  // the main client area.
  EXPECT_EQ(t.var_(114), kMainClientX + 30);
  EXPECT_EQ(t.var_(115), kMainClientY + 40);
  // A work window has no host window: reported at its remembered position.
  EXPECT_EQ(t.var_(118), 0);
  EXPECT_EQ(t.var_(119), 0);
  EXPECT_EQ(t.var_(120), 64);
  EXPECT_EQ(t.var_(130), 8);
  EXPECT_EQ(t.var_(131), 0);
  EXPECT_EQ(t.var_(132), 1);
  EXPECT_EQ(t.var_(133), 0);
  // A window number outside the table yields 0, unlike an unknown selector on an existing window,
  // which leaves the variable untouched.
  EXPECT_EQ(t.var_(134), 0);
  EXPECT_EQ(t.window(6).drag_left, 1);
  EXPECT_EQ(t.window(6).drag_bottom, 4);
}

// Different first pixels mark the three pictures. Only 20 and 21 agree in size; 22 is wider and 23
// does not exist, so the last two swaps must change nothing.
TEST(GraphicWindows, SwapExchangesOnlyBitmapsOfTheSameShape) {
  GfxGame t;
  ImageBuilder b;
  create(b, 20, 0, 0, 0, 10, 4);
  create(b, 21, 0, 0, 0, 10, 4);
  create(b, 22, 0, 0, 0, 12, 4);
  b.op(opc::kSwap, test::cat({v(20), v(21)}));
  b.op(opc::kSwap, test::cat({v(20), v(22)}));
  b.op(opc::kSwap, test::cat({v(20), v(23)}));
  t.start(b.end());
  t.steps(3);
  t.window(20).pixels[0] = 1;
  t.window(21).pixels[0] = 2;
  t.window(22).pixels[0] = 3;
  // The handles are copied before the swap; comparing them crosswise afterwards shows that handle
  // and pixels move together.
  const uint32_t b20 = t.window(20).bitmap, b21 = t.window(21).bitmap;
  t.steps(3);
  EXPECT_EQ(t.window(20).pixels[0], 2);
  EXPECT_EQ(t.window(21).pixels[0], 1);
  EXPECT_EQ(t.window(22).pixels[0], 3);
  EXPECT_EQ(t.window(20).bitmap, b21);
  EXPECT_EQ(t.window(21).bitmap, b20);
  EXPECT_FALSE(t.window(23).exists());
}

// 261 and -1 lie just past the two ends of the table. Window 0 is inside it, but the script may
// not create, destroy or change it.
TEST(GraphicWindows, NumbersOutsideTheTableAndWindowZeroAreRefusedQuietly) {
  GfxGame t;
  ImageBuilder b;
  create(b, 261, 1, 0, 0, 8, 8);
  create(b, -1, 1, 0, 0, 8, 8);
  create(b, 0, 1, 0, 0, 8, 8);
  b.op(opc::kDestroy, v(0));
  b.op(opc::kDestroy, v(1000));
  b.op(opc::kChange, test::cat({v(0), v(0)}));
  b.op(opc::kChange, test::cat({v(-7), v(1)}));
  b.op(opc::kUpdate, test::cat({v(999), v(0), v(0), v(8), v(8)}));
  b.op(opc::kSetColor, test::cat({v(261), v(24)}));
  b.op(opc::kSetInfo, test::cat({v(400), v(2), v(5)}));
  b.op(opc::kSwap, test::cat({v(0), v(500)}));
  b.op(opc::kDragArea, test::cat({v(-2), v(1), v(1), v(1), v(1)}));
  Runtime& rt = t.start(b.end());
  const uint32_t screen_bitmap = t.window(0).bitmap;
  t.g.run();
  (void)rt;
  // Reaching the end opcode shows that the refused operations let the script go on, and the empty
  // box list that none of them raised a message.
  EXPECT_EQ(t.g.rt->shell.end_reason, EndReason::kEndOpcode);
  EXPECT_TRUE(t.host().boxes().empty());
  EXPECT_NE(screen_bitmap, 0u);
}

// Each block uses a game of its own, since the run is played to its end. Options for the host are
// set before run(), as the window is created during it.
TEST(GraphicWindows, FailuresAreReportedAndEndTheRun) {
  {
    GfxGame t;
    ImageBuilder b;
    create(b, 5, 0, 0, 0, 0, 10);
    t.g.set_first_script(b.end());
    t.g.run();
    // A width of 0 fails at the bitmap; create_window then reports its own failure, so two boxes
    // appear in this order before the run shuts down.
    EXPECT_EQ(t.host().boxes(), (std::vector<std::string>{"画面が確保できません(CreateDIB) (INIT.SO4)",
                                                          "初期化に失敗しました(create_window) (INIT.SO4)"}));
    EXPECT_EQ(t.g.rt->shell.end_reason, EndReason::kShutdown);
  }
  {
    // A shown window that the system refuses once: Retry makes it.
    GfxGame t;
    t.g.host_options.fail_sub_windows = 1;
    t.g.host_options.answers = {"retry"};
    ImageBuilder b;
    create(b, 5, 1, 0, 0, 8, 8);
    t.g.set_first_script(b.end());
    t.g.run();
    // One box only: the retry succeeds, so the second message never comes and the script reaches
    // its normal end.
    EXPECT_EQ(t.host().boxes(), (std::vector<std::string>{"画面が作成できません(CreateWin) (INIT.SO4)"}));
    EXPECT_EQ(t.g.rt->shell.end_reason, EndReason::kEndOpcode);
  }
  {
    // A depth other than 8 or 24 makes no bitmap.
    GfxGame t;
    ImageBuilder b;
    create(b, 5, 0, 0, 0, 8, 8);
    b.op(opc::kSetColor, test::cat({v(5), v(16)}));
    t.g.set_first_script(b.end());
    t.g.run();
    // The 8-bit window is created without trouble, so both boxes come from the recolouring. The
    // count is asserted first because the next line indexes the list.
    ASSERT_EQ(t.host().boxes().size(), 2u);
    EXPECT_EQ(t.host().boxes()[1], "初期化に失敗しました(create_window) (INIT.SO4)");
  }
}

// Changing the depth rebuilds the three work windows at once: rows of 64 pixels now take 64 * 3 =
// 192 bytes.
TEST(GraphicWindows, WorkWindowDepth) {
  GfxGame t;
  ImageBuilder b;
  b.op(opc::kWorkColor, v(24));
  t.start(b.end());
  ASSERT_EQ(t.step(), 0);
  for (int n = 256; n <= 258; ++n) {
    EXPECT_EQ(t.window(n).color, 24);
    EXPECT_EQ(t.window(n).row_bytes, 64 * 3);
  }
  EXPECT_EQ(t.rt().gfx.work_window_depth, 24);
}

TEST(GraphicWindows, ClampKeepsAQuarterReachable) {
  // The expected numbers fit a quarter of the frame plus 8 staying in reach: 400 / 4 + 8 = 108 and
  // 300 / 4 + 8 = 83. The lower limits are therefore 108 - 400 = -308 and 83 - 300 = -233.
  GraphicWindow w;
  w.scaled_frame_width = 400;
  w.scaled_frame_height = 300;
  struct Case {
    int32_t left, top, aw, ah, want_left, want_top;
  } cases[] = {
      {10, 20, 1024, 768, 10, 20},
      {2000, 2000, 1024, 768, 1024 - 108, 768 - 83},
      {-1000, -1000, 1024, 768, -308, -233},
      {0, 0, -1000, -1000, -308, -233},  // conflicting limits: the lower one wins
  };
  for (const auto& c : cases) {
    // The clamp changes its first two arguments in place, so the table values are copied first.
    int32_t l = c.left, tp = c.top;
    clamp_window_position(l, tp, w, c.aw, c.ah);
    EXPECT_EQ(l, c.want_left);
    EXPECT_EQ(tp, c.want_top);
  }
}

// Only client areas are scaled; borders and captions keep their size. The main client area becomes
// 320 * 1.5 = 480 by 240 * 2 = 480.
TEST(GraphicWindows, DisplayScaleResizesShownWindows) {
  GfxGame t;
  ImageBuilder b;
  create(b, 5, 1, 10, 20, 100, 40, 0x00C00000);
  create(b, 6, 0, 0, 0, 30, 30);
  Runtime& rt = t.start(b.end());
  t.steps(2);
  const host::Rect before = rt.host.window_rect(t.window(5).window);
  ASSERT_EQ(set_display_scale(rt, 150, 200), 1);
  EXPECT_EQ(rt.host.client_rect(rt.shell.main_window).width(), 480);
  EXPECT_EQ(rt.host.client_rect(rt.shell.main_window).height(), 480);
  const GraphicWindow& w5 = t.window(5);
  EXPECT_EQ(w5.scaled_width, 150);
  EXPECT_EQ(w5.scaled_height, 80);
  // 150 + 6 = 156 and 80 + 25 = 105: the same frame of 6 and 25 as at full size.
  EXPECT_EQ(w5.scaled_frame_width, 156);
  EXPECT_EQ(w5.scaled_frame_height, 105);
  const host::Rect after = rt.host.window_rect(w5.window);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.width(), 156);
  EXPECT_EQ(t.window(6).scaled_width, 0) << "off-screen windows are not relocated";
  // 150 percent is 3/2, not a whole multiple, and is handled in mode 2 with a period of 2; 200
  // percent is a plain factor of 2 with period 1.
  EXPECT_EQ(rt.gfx.scale_axis_x.mode, 2);
  EXPECT_EQ(rt.gfx.scale_axis_x.period, 2);
  EXPECT_EQ(rt.gfx.scale_axis_y.mode, 1);
  EXPECT_EQ(rt.gfx.scale_axis_y.factor, 2);
  EXPECT_EQ(rt.gfx.scale_axis_y.period, 1);

  // The player resizes the main window: the scale follows the client size.
  ASSERT_EQ(main_window_resized(rt, 640, 360), 1);
  // The scale is worked back from the client size: 640 / 320 gives 200 percent and 360 / 240 gives
  // 150.
  EXPECT_EQ(rt.gfx.scale_x, 200);
  EXPECT_EQ(rt.gfx.scale_y, 150);
  // Resizing only raises the request; the palette work is done when the request is served, which
  // also clears the flag.
  EXPECT_TRUE(rt.gfx.palette_apply_requested);
  serve_palette_apply_request(rt);
  EXPECT_FALSE(rt.gfx.palette_apply_requested);

  // The horizontal scale is tested first, so a refused 99 leaves the old 200 in place.
  EXPECT_EQ(set_display_scale(rt, 99, 300), 0);
  EXPECT_EQ(rt.gfx.scale_x, 200);
  EXPECT_EQ(set_display_scale(rt, 125, 99), 0);
  EXPECT_EQ(rt.gfx.scale_x, 125) << "the horizontal scale is stored before the vertical one is tested";
  EXPECT_EQ(rt.gfx.scale_y, 150);
}

// Positions must be saved before the main window moves; restoring then places the sub-window
// relative to the new main client area.
TEST(GraphicWindows, PositionsSurviveADisplayModeChange) {
  GfxGame t;
  ImageBuilder b;
  create(b, 5, 1, 10, 20, 40, 40);
  Runtime& rt = t.start(b.end());
  t.step();
  save_window_positions(rt);
  // The main window moves (as a display-mode change would move it).
  const host::Rect m = rt.host.window_rect(rt.shell.main_window);
  rt.host.move_window(rt.shell.main_window, 0, 0, m.width(), m.height());
  ASSERT_EQ(restore_window_positions(rt), 1);
  // With its outer corner at (0, 0), the main window's client area starts at (3, 41), and the
  // saved offset of (10, 20) is added to that.
  EXPECT_EQ(rt.host.client_rect(t.window(5).window).left, 3 + 10);
  EXPECT_EQ(rt.host.client_rect(t.window(5).window).top, 41 + 20);
}

// What the sub-window procedure delivered: "press 5 50 40" and the like.
std::vector<std::string> g_delivered;
void record(const char* what, int32_t w, int32_t x, int32_t y) {
  g_delivered.push_back(std::string(what) + " " + std::to_string(w) + " " + std::to_string(x) + " " +
                        std::to_string(y));
}

// Each test gets a game with one shown, frameless window 5 of 100 x 80. The pointer and the handle
// are valid once SetUp has run, and the mouse callbacks are replaced by recorders.
struct SubWindowProcedure : ::testing::Test {
  GfxGame t;
  Runtime* rt = nullptr;
  host::WindowId id = 0;

  void SetUp() override {
    // The list is global because the callbacks capture nothing, so entries from an earlier test
    // have to be dropped here.
    g_delivered.clear();
    ImageBuilder b;
    create(b, 5, 1, 10, 10, 100, 80);
    rt = &t.start(b.end());
    t.step();
    id = t.window(5).window;
    MouseDelivery& d = rt->gfx.pointer.deliver;
    d.left_pressed = [](Runtime&, int32_t w, int32_t x, int32_t y) { record("press", w, x, y); };
    d.left_released = [](Runtime&, int32_t w, int32_t x, int32_t y) { record("release", w, x, y); };
    d.right_pressed = [](Runtime&, int32_t w, int32_t x, int32_t y) { record("rpress", w, x, y); };
    d.right_released = [](Runtime&, int32_t w, int32_t x, int32_t y) { record("rrelease", w, x, y); };
    d.moved = [](Runtime&, int32_t w, int32_t x, int32_t y) { record("move", w, x, y); };
  }
  // The buttons are passed as a state, not as an event: a press or release is recognised by
  // comparing with the call before. Tests therefore need a call with the button up before the next
  // press.
  HitResult hit(int32_t x, int32_t y, bool primary, bool secondary = false) {
    return subwindow_hit_test(*rt, id, x, y, ButtonState{primary, secondary, false});
  }
  void bands(int32_t l, int32_t tp, int32_t r_, int32_t b) {
    GraphicWindow& w = t.window(5);
    w.drag_left = l, w.drag_top = tp, w.drag_right = r_, w.drag_bottom = b;
  }
};

TEST_F(SubWindowProcedure, FindsItsRecordByTheDataWord) {
  EXPECT_EQ(subwindow_number(*rt, id), 5);
  EXPECT_EQ(subwindow_number(*rt, rt->shell.main_window), 0) << "the main window shows window 0";
  EXPECT_EQ(subwindow_number(*rt, 999), -1);
  subwindow_destroyed(*rt, id);
  EXPECT_EQ(t.window(5).window, 0u);
}

// A press inside the bands answers kCaption, which lets the system drag the window; a press
// elsewhere is delivered as a click and answers kClient.
TEST_F(SubWindowProcedure, DragBandsDecideBetweenClickAndDrag) {
  bands(10, 10, 10, 10);
  EXPECT_EQ(hit(50, 40, true), HitResult::kClient);
  EXPECT_EQ(hit(52, 40, true), HitResult::kClient) << "a held button is not pressed again";
  EXPECT_EQ(hit(52, 41, false), HitResult::kClient);
  EXPECT_EQ(g_delivered, (std::vector<std::string>{"press 5 50 40", "release 5 52 41"}));
  EXPECT_FALSE(rt->gfx.pointer.dragging);

  g_delivered.clear();
  // One point for each band of 10 in a 100 x 80 window: left, right (from 90), top, and bottom
  // (from 70).
  for (auto [x, y] : {std::pair{5, 40}, {95, 40}, {50, 3}, {50, 75}}) {
    EXPECT_EQ(hit(x, y, true), HitResult::kCaption) << x << "," << y;
    hit(x, y, false);
  }
  EXPECT_TRUE(g_delivered.empty()) << "a press in a band starts a drag, not a click";
  // Letting the button go in the hit test does not end the drag; the flag stays up until a later
  // mouse move.
  EXPECT_TRUE(rt->gfx.pointer.dragging);

  // Bands wider than half the window shrink to a quarter each: x = 30 is
  // then outside the left band of 25.
  bands(60, 10, 60, 10);
  EXPECT_EQ(hit(30, 40, true), HitResult::kClient);
  hit(30, 40, false);
  EXPECT_EQ(hit(20, 40, true), HitResult::kCaption);
  hit(20, 40, false);

  // A window the player may not move takes the press in its bands too.
  g_delivered.clear();
  // The point (2, 2) still lies in the bands, so only the movable field makes the difference.
  t.window(5).movable = 0;
  EXPECT_EQ(hit(2, 2, true), HitResult::kClient);
  EXPECT_EQ(g_delivered, (std::vector<std::string>{"press 5 2 2"}));
}

// Bands of -1 make the whole window a drag area, yet the press is delivered at once, since it may
// still turn out to be a click.
TEST_F(SubWindowProcedure, WholeWindowDragIsNoClickOnceItMoved) {
  bands(-1, -1, -1, -1);
  EXPECT_EQ(hit(50, 40, true), HitResult::kCaption);
  EXPECT_EQ(g_delivered, (std::vector<std::string>{"press 5 50 40"}));
  const host::Rect o = rt->host.window_rect(id);
  subwindow_moved(*rt, id, o.left + 3, o.top - 3);  // within the tolerance
  EXPECT_NE(rt->gfx.pointer.owner[kLeftButton], 0);
  // The distance counts from the place where the press found the window, not from the last report:
  // 4 is too far although it is only 1 more than before. The button's owner is then cleared, which
  // suppresses the release.
  subwindow_moved(*rt, id, o.left + 4, o.top);
  EXPECT_EQ(rt->gfx.pointer.owner[kLeftButton], 0);
  hit(54, 40, false);
  EXPECT_EQ(g_delivered.size(), 1u) << "no release after a drag";
  // The drag ends with the first move after the button came up.
  subwindow_mouse_move(*rt, id, 10, 10, false);
  EXPECT_FALSE(rt->gfx.pointer.dragging);
  EXPECT_EQ(g_delivered.back(), "move 5 10 10");
}

TEST_F(SubWindowProcedure, LogicalCoordinatesActivationAndTheRightButton) {
  bands(0, 0, 0, 0);
  ASSERT_EQ(set_display_scale(*rt, 200, 200), 1);
  // At 200 percent the point is halved and the fraction dropped: (101, 61) becomes (50, 30). With
  // bands of 0 the whole window takes clicks.
  EXPECT_EQ(hit(101, 61, false, true), HitResult::kClient);
  EXPECT_EQ(hit(101, 61, false, false), HitResult::kClient);
  EXPECT_EQ(g_delivered, (std::vector<std::string>{"rpress 5 50 30", "rrelease 5 50 30"}));

  // While the application is inactive, the hit test leaves the answer to the system, even with a
  // button down.
  rt->gfx.pointer.application_active = false;
  EXPECT_EQ(hit(10, 10, true), HitResult::kDefault);
  rt->gfx.pointer.application_active = true;

  rt->host.activate_window(id);
  EXPECT_TRUE(subwindow_activated(*rt, id, true));
  EXPECT_EQ(rt->host.focus_window(), rt->shell.main_window) << "activation goes back to the main window";

  t.window(5).zorder = 2;
  // With the counter at 0 the window's place in the stack is held; a nonzero counter lets the
  // change through.
  rt->gfx.pointer.activation_counter = 0;
  EXPECT_TRUE(subwindow_keep_stacking(*rt, id));
  rt->gfx.pointer.activation_counter = 1;
  EXPECT_FALSE(subwindow_keep_stacking(*rt, id));
}

}  // namespace
}  // namespace nuvra
