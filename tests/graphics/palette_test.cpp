// The palette: the level effect, its fade, the palette opcodes with the
// apply check, and the palette viewer.
#include "graphics/palette.h"
#include "graphics/palette_ops.h"
#include "graphics/gfx_fixture.h"
#include "shell/main_window.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::cat;
using test::GfxGame;
using test::ImageBuilder;
using test::r;
using test::v;

// Follows a colour from the base palette, through the level in variable 1000, to the shown and
// logical palettes and on to each window's colour table. Every test starts its own game with a
// short script, then calls the palette functions directly or advances the script by instruction or
// by tick. Variables 1003 and 1004 hold the fade's target and step. Base entries change as soon as
// they are set, while a window's colour table waits for an apply, so many checks compare the two.
constexpr uint16_t kApply = 0x100, kSetRgb = 0x101, kSetColor = 0x102, kSetLevel = 0x103, kWaitFade = 0x110;
constexpr uint16_t kPutRgb = 0x111, kGetRgb = 0x113, kGetColor = 0x114, kSetFlag = 0x115, kGetFlag = 0x116;
// kWindowExists is no palette instruction: the scripts use it as the ordinary instruction that
// ends a palette run, and as a marker that writes variable 100.
constexpr uint16_t kSetColors = 0x117, kGetColors = 0x119, kWindowExists = 0x034;

// One scheduler tick: the tick work (the palette fade among it), then the
// script slice.
void tick(Runtime& rt) { on_tick(rt); }

TEST(PaletteLevel, Formula) {
  // The third number is the strength. At 0 the component is unchanged; at 255 it falls from 255 to
  // exactly 0, yet rises from 0 only to 254. Rounding is part of the rule: 200 towards 100 at 128
  // gives 149, not 150.
  struct Case {
    int32_t c, kc, a, want;
  } cases[] = {
      {100, 255, 128, 177}, {100, 255, 0, 100}, {0, 0, 255, 0}, {255, 0, 255, 0},
      {0, 255, 255, 254},   {128, 255, 255, 255}, {255, 255, 255, 255}, {200, 100, 128, 149},
  };
  for (const auto& c : cases)
    EXPECT_EQ(palette_level_component(c.c, c.kc, c.a), c.want) << c.c << " " << c.kc << " " << c.a;
}

TEST(PaletteLevel, LevelsMoveOnlyFlaggedEntries) {
  GfxGame t;
  Runtime& rt = t.start(ImageBuilder().end());
  set_palette_entry(rt, 20, 0x000080);   // blue 128
  set_palette_entry(rt, 21, 0x804020);
  set_palette_entry(rt, 5, 0x123456);    // a fixed entry, set by a script
  // Entry 21 lies in the range that normally follows the level, so clearing its flag shows that
  // the flag decides, not the index.
  rt.gfx.palette_flags[21] = 0;
  auto shown = [&](int i) {
    const PaletteEntry& e = rt.gfx.shown_palette[size_t(i)];
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
  };
  // Levels 255 and 256 both show the base colours, 0 gives black, and 511 is the brightest: 600
  // gives the same result. At 511 a component of 0 stops at 254 while 128 reaches 255, hence
  // 0xFEFEFF for entry 20.
  struct Case {
    int32_t level;
    uint32_t entry20, entry10;
  } cases[] = {
      {256, 0x000080, 0x000000}, {255, 0x000080, 0x000000}, {0, 0x000000, 0x000000},
      {511, 0xFEFEFF, 0xFEFEFE}, {600, 0xFEFEFF, 0xFEFEFE},
  };
  for (const auto& c : cases) {
    rt.vm.vars.set(1000, c.level);
    compute_shown_palette(rt);
    EXPECT_EQ(shown(20), c.entry20) << c.level;
    EXPECT_EQ(shown(10), c.entry10) << c.level;
    EXPECT_EQ(shown(21), 0x804020u) << "flag 0 keeps its base colour";
    EXPECT_EQ(shown(5), 0x123456u);
    EXPECT_EQ(shown(255), 0xFFFFFFu);
    EXPECT_EQ(rt.gfx.base_palette[20].blue, 0x80) << "BasePalette never fades";
  }
  // set_palette_entry uses the level in force; logical entries follow.
  rt.vm.vars.set(1000, 0);
  set_palette_entry(rt, 30, 0xFFFFFF);
  EXPECT_EQ(shown(30), 0u);
  EXPECT_EQ(rt.gfx.logical_palette[30].red, 0);
  // Entries that follow the level are marked reserved in the logical palette; the fixed ones, such
  // as 250, carry no flag.
  EXPECT_EQ(rt.gfx.logical_palette[30].flags, kPaletteReserved);
  EXPECT_EQ(rt.gfx.logical_palette[250].flags, 0);
}

TEST(PaletteLevel, StartsWithTheStaticColours) {
  GfxGame t;
  Runtime& rt = t.start(ImageBuilder().end());
  const Graphics& g = rt.gfx;
  EXPECT_EQ(g.base_palette[7].red, 0xC0);
  EXPECT_EQ(g.base_palette[249].red, 0xFF);
  EXPECT_EQ(g.base_palette[249].green, 0);
  EXPECT_EQ(g.base_palette[128].red, 0);
  // The four flag checks pin both edges of the range that follows the level: 10 to 245 inside, 9
  // and 246 outside.
  EXPECT_EQ(g.palette_flags[9], 0);
  EXPECT_EQ(g.palette_flags[10], 1);
  EXPECT_EQ(g.palette_flags[245], 1);
  EXPECT_EQ(g.palette_flags[246], 0);
  EXPECT_EQ(t.window(0).color_table[255].blue, 0xFF);
}

TEST(PaletteFade, StepsOncePerTickAndReleasesTheWait) {
  GfxGame t;
  ImageBuilder b;
  b.op(kWaitFade);
  b.op(kWindowExists, cat({r(100), v(0)}));
  Runtime& rt = t.start(b.end());
  set_palette_entry(rt, 40, 0xFF0000);
  // Only the target is set, so the default step applies: the level falls from 256 to 248 in the
  // first tick, a step of 8.
  rt.vm.vars.set(1003, 0);
  tick(rt);
  EXPECT_EQ(t.var_(1000), 248);
  EXPECT_EQ(rt.vm.pos, 0u) << "the wait repeats while the fade runs";
  // Below 255 the strength towards black is 255 minus the level, here 255 - 248 = 7.
  EXPECT_EQ(t.window(0).color_table[40].red, palette_level_component(255, 0, 7));
  // 256 / 8 = 32 ticks in all; one has already run, so 31 remain.
  for (int i = 1; i < 32; ++i) tick(rt);
  EXPECT_EQ(t.var_(1000), 0);
  EXPECT_EQ(t.window(0).color_table[40].red, 0);
  // The level has arrived, but the instruction after the wait runs only in the next tick.
  EXPECT_EQ(t.var_(100), 0);
  tick(rt);
  ASSERT_GT(t.host().final_vars().size(), 100u);
  // The script ends in that tick, so its result is read from the variables the host kept.
  EXPECT_EQ(t.host().final_vars()[100], 1) << "the script went on once the fade was done";
}

TEST(PaletteFade, StepZeroIsDoneAtOnceAndNegativeStepsStillArrive) {
  GfxGame t;
  Runtime& rt = t.start(ImageBuilder().end());
  rt.vm.vars.set(1003, 100);
  rt.vm.vars.set(1004, 0);
  // With step 0 the fade counts as done although the level, 256, is not at the target, so a script
  // waiting on it cannot hang.
  EXPECT_EQ(palette_fade_done(rt), 1);
  palette_tick(rt);
  EXPECT_EQ(t.var_(1000), 256);
  rt.vm.vars.set(1004, -50);
  palette_tick(rt);
  EXPECT_EQ(t.var_(1000), 206);
  // Only the step's size counts, and the last step is cut short at the target: 206, 156, 106, 100,
  // then no further change.
  for (int i = 0; i < 4; ++i) palette_tick(rt);
  EXPECT_EQ(t.var_(1000), 100);
  EXPECT_EQ(palette_fade_done(rt), 1);
}

TEST(PaletteOps, ConsecutivePaletteInstructionsApplyOnce) {
  GfxGame t;
  ImageBuilder b;
  b.op(kSetRgb, cat({v(3), v(0x10), v(0x20), v(0x30)}));
  b.op(kSetRgb, cat({v(4), v(1), v(2), v(3)}));
  b.op(kApply);
  b.op(kSetColor, cat({v(50), v(0x332211)}));
  b.op(kWindowExists, cat({r(100), v(0)}));
  b.op(kPutRgb, cat({v(51), v(9), v(9), v(9)}));
  b.op(kWindowExists, cat({r(100), v(0)}));
  b.op(kSetLevel, v(0));
  b.op(kWindowExists, cat({r(100), v(0)}));
  Runtime& rt = t.start(b.end());
  // Held by reference, so the later checks see each apply as it reaches window 0.
  const auto& table = t.window(0).color_table;
  const uint32_t handle = rt.gfx.palette_handle;
  t.step();
  EXPECT_EQ(rt.gfx.base_palette[3].green, 0x20);
  EXPECT_EQ(table[3].green, 0x80) << "no apply before a palette instruction";
  // The second kSetRgb is followed by kApply, itself a palette instruction, so it too leaves the
  // table and the handle alone.
  t.step();
  EXPECT_EQ(table[3].green, 0x80);
  EXPECT_EQ(rt.gfx.palette_handle, handle);
  t.step();
  EXPECT_EQ(table[3].green, 0x20);
  EXPECT_EQ(table[4].blue, 3);
  const uint32_t applied = rt.gfx.palette_handle;
  EXPECT_NE(applied, handle);
  t.step();
  EXPECT_EQ(table[50].red, 0x11) << "applied at once before another instruction";
  EXPECT_EQ(table[50].blue, 0x33);
  // Runs the marker, then kPutRgb. An ordinary instruction comes next, yet only the base palette
  // changes.
  t.steps(2);
  EXPECT_EQ(rt.gfx.base_palette[51].red, 9);
  EXPECT_EQ(table[51].red, 0) << "the put form never applies";
  t.steps(2);
  EXPECT_EQ(t.var_(1000), 0);
  EXPECT_EQ(t.var_(1003), 256) << "the fade target stays";
  EXPECT_EQ(table[50].red, 0);
  EXPECT_EQ(table[51].red, 0);
}

TEST(PaletteOps, ReadsAndRunsOfColours) {
  GfxGame t;
  ImageBuilder b;
  // 300 is 0x12C: 0x2C stays in red and the carry of 1 goes to the fourth byte, leaving green at
  // 2.
  b.op(kSetRgb, cat({v(60), v(300), v(2), v(3)}));          // red not masked
  b.op(kGetRgb, cat({r(100), r(101), r(102), v(60)}));
  b.op(kGetColor, cat({r(103), v(60)}));
  b.op(kSetFlag, cat({v(60), v(255)}));
  b.op(kGetFlag, cat({r(104), v(60)}));
  b.op(kSetColors, cat({v(254), v(110), v(4)}));             // entries 254, 255 only
  // Reads entries 253 to 256 into variables 120 to 123.
  b.op(kGetColors, cat({v(120), v(253), v(4)}));
  b.op(kSetColors, cat({v(70), v(110), v(0)}));              // nothing
  b.op(kGetColor, cat({r(105), v(-1)}));
  b.op(kGetColor, cat({r(106), v(256)}));
  b.op(kSetRgb, cat({v(-3), v(1), v(1), v(1)}));
  GfxGame& g = t;
  Runtime& rt = g.start(b.end());
  rt.vm.vars.set(110, 0x0000FF);  // red, as 0x00BBGGRR
  rt.vm.vars.set(111, 0xFF0000);  // blue
  // Preset to 7 so that the 0 expected later proves that reads at -1 and 256 do write a result.
  rt.vm.vars.set(105, 7);
  rt.vm.vars.set(106, 7);
  g.steps(11);
  EXPECT_EQ(g.var_(100), 300 & 0xFF);
  EXPECT_EQ(rt.gfx.base_palette[60].reserved, 1) << "bits 24..31 of the colour land in the fourth byte";
  EXPECT_EQ(g.var_(101), 2);
  EXPECT_EQ(g.var_(102), 3);
  EXPECT_EQ(g.var_(103), 0x03022C);
  // The flag is read back as a signed byte, so 255 returns -1.
  EXPECT_EQ(g.var_(104), -1);
  EXPECT_EQ(rt.gfx.base_palette[254].red, 0xFF);
  EXPECT_EQ(rt.gfx.base_palette[255].blue, 0xFF);
  EXPECT_EQ(rt.gfx.base_palette[255].red, 0);
  EXPECT_EQ(g.var_(121), 0x0000FF);
  EXPECT_EQ(g.var_(122), 0xFF0000);
  EXPECT_EQ(g.var_(123), 0) << "entries past 255 read 0";
  EXPECT_EQ(g.var_(105), 0);
  EXPECT_EQ(g.var_(106), 0);
  EXPECT_TRUE(g.host().boxes().empty());
}

TEST(PaletteOps, TwentyFourBitWindowsKeepTheirColours) {
  GfxGame t;
  ImageBuilder b;
  test::create(b, 5, 1, 0, 0, 4, 4);
  b.op(0x0a4, cat({v(5), v(24)}));
  Runtime& rt = t.start(b.end());
  t.steps(2);
  GraphicWindow& w = t.window(5);
  w.row(0)[0] = 0x10, w.row(0)[1] = 0x20, w.row(0)[2] = 0x30;
  update_window(rt, 5);
  // Level 0 blackens the whole moving part of the palette, so a picture that went through it would
  // lose this colour.
  rt.vm.vars.set(1000, 0);
  compute_shown_palette(rt);
  apply_palette(rt);
  const host::DesktopWindow* dw = t.host().desktop().find(w.window);
  ASSERT_NE(dw, nullptr);
  EXPECT_EQ(dw->picture.row(0)[0], 0x302010u);  // red 0x30, green 0x20, blue 0x10
}

TEST(PaletteViewer, OpensInWindow259AndRemembersWhereItWas) {
  GfxGame t;
  Runtime& rt = t.start(ImageBuilder().end());
  ASSERT_EQ(toggle_palette_viewer(rt), 1);
  const GraphicWindow& w = t.window(259);
  ASSERT_TRUE(w.exists());
  EXPECT_EQ(w.type, 1);
  EXPECT_EQ(w.width, 160);
  EXPECT_EQ(w.style, 0x80c00000u);
  EXPECT_EQ(w.row(0)[0], 0);
  // The viewer is a 16 x 16 grid of 10-pixel cells: row 25, column 15 is cell row 2, column 1, so
  // index 2 * 16 + 1 = 33.
  EXPECT_EQ(w.row(25)[15], 33);
  EXPECT_EQ(w.row(159)[159], 255);
  EXPECT_EQ(rt.gfx.palette_viewer.shown, 1);
  int32_t cx, cy, mx, my;
  ASSERT_TRUE(window_client_origin(rt, 259, cx, cy));
  main_client_origin(rt, mx, my);
  EXPECT_EQ(cx - mx, 240);
  EXPECT_EQ(cy - my, 400);

  const host::Rect o = rt.host.window_rect(w.window);
  // Moving the frame shifts the client area equally, so the offset from the main window goes from
  // 240, 400 to 140, 100. Closing the viewer stores it.
  rt.host.move_window(w.window, o.left - 100, o.top - 300, o.width(), o.height());
  ASSERT_EQ(toggle_palette_viewer(rt), 1);
  EXPECT_FALSE(w.exists());
  EXPECT_EQ(rt.gfx.palette_viewer.shown, 0);
  EXPECT_EQ(rt.gfx.palette_viewer.x, 140);
  EXPECT_EQ(rt.gfx.palette_viewer.y, 100);
  ASSERT_EQ(toggle_palette_viewer(rt), 1);
  ASSERT_TRUE(window_client_origin(rt, 259, cx, cy));
  EXPECT_EQ(cx - mx, 140);
}

TEST(PaletteViewer, OpensAtStartUpWhenTheLayoutSaysSo) {
  GfxGame t;
  t.g.set_first_script(ImageBuilder().end());
  Runtime& rt = t.g.make();
  // The layout must be filled in between make and start_runtime, since the viewer is opened during
  // start-up.
  rt.gfx.palette_viewer.shown = 1;
  rt.gfx.palette_viewer.x = 10;
  ASSERT_TRUE(start_runtime(rt));
  EXPECT_TRUE(t.window(259).exists());
}

TEST(PaletteMessages, QueryNewPaletteMarksTheRealisingWindow) {
  GfxGame t;
  Runtime& rt = t.start(ImageBuilder().end());
  // The main window has the focus: window 0's record is found.
  EXPECT_EQ(query_new_palette(rt, 0), 1);
  EXPECT_EQ(t.window(0).palette_active, 1);
  // The record is already marked active, so a second query has nothing to do and returns 0.
  EXPECT_EQ(query_new_palette(rt, 0), 0);
}

}  // namespace
}  // namespace nuvra
