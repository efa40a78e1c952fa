// Which keys and buttons end the waits of messages, the click keys, the
// developer keys and the small input opcodes.
#include "scenario/choice_harness.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "text/input_rules.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ChoiceGame;
using test::Harness;

// Sends the press alone, without a release, so a test sees what the press itself does. The final 1
// is a repeat count, as in Windows key messages.
void press(Runtime& rt, int vk) { keyboard_key_pressed(rt, 0, vk, 1); }

// Enter and Space end a mode 6 wait with no click key set; the other keys tried need an entry in
// click_keys. A keypad key may also borrow the entry of its counterpart: 0x62 passes when 0x28 is
// set, but 0x28 does not pass when 0x62 is.
TEST(ClickWait, KeysThatEndIt) {
  struct Case {
    const char* name;
    std::vector<int> click_keys;  // entries set to 1
    int vk;
    bool ends;
  } cases[] = {
      {"Enter", {}, 0x0D, true},
      {"Space", {}, 0x20, true},
      {"Escape without its click key", {}, 0x1B, false},
      {"Escape", {0x1B}, 0x1B, true},
      {"keypad 0 by Escape", {0x1B}, 0x60, true},
      {"keypad 0 by itself", {0x60}, 0x60, true},
      {"keypad 2 by Down", {0x28}, 0x62, true},
      {"keypad 4 by Left", {0x25}, 0x64, true},
      {"keypad 8 by Up", {0x26}, 0x68, true},
      {"keypad 6 by Right", {0x27}, 0x66, true},
      {"keypad 2 not by Up", {0x26}, 0x62, false},
      {"Down does not lend to keypad 2 the other way", {0x62}, 0x28, false},
      {"a letter", {0x41}, 0x41, true},
      {"another letter", {0x41}, 0x42, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game per case keeps click keys and the last input of one case out of the next.
    ChoiceGame g;
    Runtime& rt = g.start_idle();
    for (int vk : c.click_keys) rt.choice.click_keys[size_t(vk)] = 1;
    push_wait(rt.shell, 6);
    press(rt, c.vk);
    EXPECT_EQ(g.mode(), c.ends ? 0 : 6);
    // The key pressed is recorded, not the entry that let it through: keypad 0 accepted through
    // Escape leaves 0x60, not 0x1B. A press that ends nothing leaves the initial 0.
    EXPECT_EQ(rt.choice.last_wait_input, c.ends ? c.vk : 0);
  }
}

// An entry counts as a click key when it holds exactly 1, so a test for nonzero would wrongly
// accept the 2 stored here.
TEST(ClickWait, AClickKeyEntryEndsItOnlyWhenItIsOne) {
  ChoiceGame g;
  Runtime& rt = g.start_idle();
  rt.choice.click_keys[0x41] = 2;
  push_wait(rt.shell, 6);
  press(rt, 0x41);
  EXPECT_EQ(g.mode(), 6);
  // The right button goes by entry 2, which is still 0; the value 2 under 0x41 must not be
  // confused with that index.
  right_released(rt, 0, 10, 10);
  EXPECT_EQ(g.mode(), 6);
}

// Buttons share the click_keys table with keys, under their virtual-key codes 1, 2 and 4. The left
// button needs no entry, while right and middle need their own: entry 2 does not help button 4.
TEST(ClickWait, ButtonsThatEndIt) {
  struct Case {
    int button;
    std::vector<int> click_keys;
    bool ends;
  } cases[] = {{1, {}, true}, {2, {}, false}, {2, {2}, true}, {4, {}, false}, {4, {4}, true}, {4, {2}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.button) + (c.click_keys.empty() ? "" : " with its key"));
    ChoiceGame g;
    Runtime& rt = g.start_idle();
    for (int vk : c.click_keys) rt.choice.click_keys[size_t(vk)] = 1;
    push_wait(rt.shell, 6);
    auto release = c.button == 1 ? left_released : c.button == 2 ? right_released : middle_released;
    release(rt, 0, 10, 10);
    EXPECT_EQ(g.mode(), c.ends ? 0 : 6);
    EXPECT_EQ(rt.choice.last_wait_input, c.ends ? c.button : 0);
  }
}

TEST(InputWaits, IdleAndMediaWaitsEndOnTheirKeys) {
  struct Case {
    int32_t mode;
    int vk;
    bool ends;
  } cases[] = {{7, 0x41, true},  {7, 0x1B, true},  {7, 0x09, false}, {8, 0x0D, true},  {8, 0x20, true},
               {8, 0x1B, true},  {8, 0x60, true},  {8, 0x41, false}, {16, 0x0D, true}, {16, 0x26, false},
               {5, 0x0D, false}, {0, 0x0D, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.vk));
    ChoiceGame g;
    Runtime& rt = g.start_idle();
    push_wait(rt.shell, c.mode);
    // Depth is taken after the push and compared instead of the mode, because a mode 0 wait on top
    // of the idle script would look the same before and after ending.
    const int depth = rt.shell.waits.top;
    press(rt, c.vk);
    // The release carries the Windows key-up bits 30 and 31 above a repeat count of 1. Sending
    // both halves covers waits that end on either.
    keyboard_key_released(rt, 0, c.vk, 0xC0000001u);
    EXPECT_EQ(rt.shell.waits.top, c.ends ? depth - 1 : depth);
  }
}

// The message is put into a half-shown state by hand. Finishing the page raises step_count to
// 10000 and clears step_wait, yet the mode 5 wait itself stays on the stack.
TEST(InputWaits, AnEnterOrSpaceReleaseFinishesThePageOnceTheGuardHasPassed) {
  struct Case {
    int32_t click_completes;
    int32_t guard_ahead;  // the guard deadline's distance from now
    int vk;
    bool finishes;
  } cases[] = {{1, 0, 0x0D, true},    {1, -5, 0x20, true}, {1, 10, 0x0D, false},
               {0, -5, 0x0D, false},  {1, -5, 0x41, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.click_completes) + " " + std::to_string(c.guard_ahead) + " " +
                 std::to_string(c.vk));
    ChoiceGame g;
    Runtime& rt = g.start_idle();
    MessageState& m = rt.text.message;
    m.step_count = 1;
    m.step_wait = 3;
    m.click_completes = c.click_completes;
    // The unsigned addition wraps, so -5 gives a deadline 5 ms in the past. A distance of 0
    // already counts as passed, while 10 still blocks the release.
    m.guard_deadline = rt.host.now_ms() + uint32_t(c.guard_ahead);
    push_wait(rt.shell, 5);
    press(rt, c.vk);
    EXPECT_EQ(m.step_count, 1);  // presses finish nothing
    keyboard_key_released(rt, 0, c.vk, 0xC0000001u);
    EXPECT_EQ(m.step_count, c.finishes ? 10000 : 1);
    EXPECT_EQ(m.step_wait, c.finishes ? 0 : 3);
    EXPECT_EQ(g.mode(), 5);
  }
}

// The getter reads 1 while either the right button or Escape is on, so it drops to 0 only after
// both are switched off, and the right button alone brings it back to 1.
TEST(InputWaits, EscapeClickSetsAndReadsBothEntries) {
  Harness h;
  h.first(R"(
      _get_escape_click v[1]
      _set_escape_click 1
      _get_escape_click v[2]
      _set_click_key 1, 0        ; the right button off: Escape still on
      _get_escape_click v[3]
      _set_click_key 3, 0
      _get_escape_click v[4]
      _set_click_key 1, 1
      _get_escape_click v[5]
      _set_click_key 14, 1       ; keypad 4
      _set_click_key 36, 1       ; no key
      @0x001
  )");
  h.run();
  EXPECT_EQ((std::vector<int32_t>{h.v(1), h.v(2), h.v(3), h.v(4), h.v(5)}),
            (std::vector<int32_t>{0, 1, 1, 0, 1}));
  std::vector<int> set;
  for (int vk = 0; vk < kVirtualKeys; ++vk)
    if (h.rt().choice.click_keys[size_t(vk)]) set.push_back(vk);
  // The operands of _set_click_key are list positions, not key codes: 1 reaches entry 2 and 14
  // reaches entry 100 (0x64). Position 36 must leave no entry behind.
  EXPECT_EQ(set, (std::vector<int>{2, 100}));
}

// Operands 1 and 3 wait for the release and 0 and 2 do not, so the low bit decides; leaving the
// operand out acts like setting it. The wait moves the next opcode from 110 to 220.
TEST(InputWaits, FlushInputWaitsForTheReleaseUnlessToldNot) {
  struct Case {
    const char* operand;
    int32_t resumed;
  } cases[] = {{"", 220}, {" 3", 220}, {" 1", 220}, {" 2", 110}, {" 0", 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    Harness h;
    h.first(std::string("_flush_input") + c.operand + "\n_get_time v[1]\n@0x001\n");
    h.run();
    EXPECT_EQ(h.v(1), c.resumed);
  }
  // The release wait also waits for held keys.
  Harness h;
  h.first("_flush_input\n_get_time v[1]\n@0x001\n");
  h.input("0 key 0x0D down\n300 key 0x0D up\n");
  h.run();
  EXPECT_EQ(h.v(1), 440);  // 330 sees it up, 385 ends the wait, 440 runs
}

TEST(InputWaits, FlushInputDiscardsPendingInput) {
  Harness h;
  // The key event rule records key 0x41; its press and release arrive
  // while the script busy-waits, and the flush discards them.
  h.first(R"(
      _set_key_rule 0x41, 3
      _key_event k
      _spin_until 80
      _flush_input 2
      _wait 1000
      @0x001
  k:  _inc v[1]
      _event_return
  )");
  h.input("60 key 0x41 down\n70 key 0x41 up\n600 key 0x41 down\n650 key 0x41 up\n");
  h.g.host_options.max_ticks = 30;
  h.run();
  // The later press and release run k once each. Had the early pair survived the flush, they would
  // have added to this count. The long _wait keeps the script alive until both later events
  // arrive.
  EXPECT_EQ(h.v(1), 2);  // only the later press and release
}

// With continuous run on, the opcode after _flush_input 0 still runs at 55. Once it is off, the
// same flush costs a tick again and the time reads 110.
TEST(InputWaits, ContinuousRunRunsSlicesBackToBack) {
  Harness h;
  h.first(R"(
      _continuous_on
      _flush_input 0
      _get_time v[1]
      _continuous_off
      _flush_input 0
      _get_time v[2]
      @0x001
  )");
  h.run();
  EXPECT_EQ(h.v(1), 55);
  EXPECT_EQ(h.v(2), 110);
}

TEST(InputWaits, ClickOnPressIsThePressAlsoReleasesFlag) {
  Harness h;
  h.first("_click_on_press_on\n_wait 100\n_click_on_press_off\n_wait 100\n@0x001\n");
  ASSERT_TRUE(h.start());
  // One tick runs the first opcode and stops in the _wait, so the flag can be seen on before the
  // later ticks reach the opcode that turns it off.
  h.tick();
  EXPECT_TRUE(h.rt().shell.press_also_releases);
  h.tick();
  h.tick();
  h.tick();
  EXPECT_FALSE(h.rt().shell.press_also_releases);
}

TEST(DeveloperKeys, ShiftPTogglesThePaletteViewerWhenItEndsNothing) {
  struct Case {
    int32_t mode;
    bool shift;
    bool p_is_a_key;  // a click key (mode 6) or a choice key (mode 9)
    bool opens;
  } cases[] = {{6, true, false, true},  {9, true, false, true}, {6, false, false, false},
               {6, true, true, false},  {9, true, true, false}, {0, true, false, false},
               {7, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.shift ? " shift" : "") + (c.p_is_a_key ? " key" : ""));
    ChoiceGame g;
    // Shift is scripted as held from time 0 and never released, so it is already down when P is
    // pressed.
    if (c.shift) g.h.input("0 key 0x10 down\n");
    Runtime& rt = g.start_idle();
    if (c.p_is_a_key) {
      // P goes into both tables, since mode 6 looks at the click keys and mode 9 at the choice
      // keys.
      rt.choice.click_keys['P'] = 1;
      rt.choice.keys.enabled['P'] = 1;
    }
    if (c.mode == 9) {
      g.add_picture(1, 0, 0);
      // Mode 9 is entered through a real selection with a picture to choose, where the other modes
      // are simply pushed.
      g.select(50, 0, 0, 0, 0, 0, 0);
    } else {
      push_wait(rt.shell, c.mode);
    }
    press(rt, 'P');
    EXPECT_EQ(rt.gfx.windows[kPaletteViewerWindow].exists(), c.opens);
    if (c.opens) {
      // The second press must close the viewer again, which also shows that the first one left the
      // wait in place.
      press(rt, 'P');
      EXPECT_FALSE(rt.gfx.windows[kPaletteViewerWindow].exists());
    }
  }
}

// Shift is held here too, so these letters are tried as developer keys; they must neither end the
// wait nor raise a message box.
TEST(DeveloperKeys, TheOtherLettersAreReservedAndEndNothing) {
  ChoiceGame g;
  g.h.input("0 key 0x10 down\n");
  Runtime& rt = g.start_idle();
  push_wait(rt.shell, 6);
  for (int vk : {'D', 'F', 'R', 'W'}) press(rt, vk);
  EXPECT_EQ(g.mode(), 6);
  EXPECT_TRUE(g.host().boxes().empty());
}

// Every field gets a nonzero value first, so that a cleared field can be told from one the reset
// left alone. Both the enabled flag and the value of a choice key have to survive.
TEST(InputState, TheRuntimeResetClearsClickKeysAndLastInputsButKeepsChoiceKeys) {
  ChoiceGame g;
  Runtime& rt = g.start_idle();
  ChoiceState& c = rt.choice;
  c.click_keys[2] = 1;
  c.last_wait_input = 13;
  c.select.last_choice_input = 2;
  c.select_ignores_pointer = 1;
  c.keys.enabled[27] = 1;
  c.keys.value[27] = 5;
  rt.shell.press_also_releases = true;
  reset_runtime_state(rt);
  EXPECT_EQ(c.click_keys[2], 0);
  EXPECT_EQ(c.last_wait_input, 0);
  EXPECT_EQ(c.select.last_choice_input, 0);
  EXPECT_EQ(c.select_ignores_pointer, 0);
  EXPECT_FALSE(rt.shell.press_also_releases);
  EXPECT_EQ(c.keys.enabled[27], 1);
  EXPECT_EQ(c.keys.value[27], 5);
}

}  // namespace
}  // namespace nuvra
