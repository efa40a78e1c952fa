// The state of choice menus and of the input rules around messages: the
// choice list, the running menu, the keys that end a menu or a click wait,
// and the inputs that ended the last of each.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace nuvra {

constexpr int kChoiceCapacity = 256;
constexpr int kVirtualKeys = 256;

// ChoiceItem field values with a meaning of their own.
constexpr int32_t kChoiceNeverDrawn = -1;     // normal_x: an invisible hot area
constexpr int32_t kChoiceNotChoosable = -2;   // pressed_x: presses and Enter are ignored
constexpr int32_t kChoiceDrawingList = -3;    // x: a drawing-list item of the icon library
constexpr int32_t kChoicePointerDerived = -1; // pointer_x: the pointer goes to the rectangle

constexpr int32_t kChoiceText = 0;
constexpr int32_t kChoicePicture = 1;

// One choice. For a drawing-list item (x = -3) y is the icon-buffer index of
// its list of hit rectangles, and normal_x, highlight_x and pressed_x are
// the indices of its three drawing lists.
struct ChoiceItem {
  int32_t value = 0;
  std::string text;  // text items: the script's text as written, expanded when the menu is built
  int32_t kind = kChoiceText;
  int32_t x = 0, y = 0, w = 0, h = 0;  // relative to the menu origin
  int32_t normal_window = 0, normal_x = 0, normal_y = 0;
  int32_t highlight_window = 0, highlight_x = 0, highlight_y = 0;
  int32_t pressed_window = 0, pressed_x = 0, pressed_y = 0;
  int32_t pointer_x = kChoicePointerDerived, pointer_y = kChoicePointerDerived;
  int32_t tab_order = 0;
  int32_t up = 0, down = 0, left = 0, right = 0;  // item numbers the arrow keys reach
};

struct ChoiceList {
  std::array<ChoiceItem, kChoiceCapacity> items{};
  int32_t count = 0;
};

// The menu that Select built last.
struct SelectState {
  int32_t target = 0;              // the window the menu is drawn on
  int32_t origin_x = 0, origin_y = 0;
  int32_t result_variable = -1;    // IntVars index
  int32_t current = -1;            // -1: no current item
  int32_t phase = 0;               // 0 none, 1 current highlighted, 2 pressed or chosen by key
  int32_t last_choice_input = 0;   // 1, 2, 4: a button's release; else a virtual-key code
};

// Keys that end a running menu at once with their value; entries 1, 2 and
// 4 are the left, right and middle buttons.
struct ChoiceKeys {
  std::array<int32_t, kVirtualKeys> enabled{};
  std::array<int32_t, kVirtualKeys> value{};
};

struct ChoiceState {
  ChoiceList list;
  SelectState select;
  ChoiceKeys keys;
  // ClickKeys: entry 1 lets that key (1, 2, 4: the buttons) end a click wait.
  std::array<int32_t, kVirtualKeys> click_keys{};
  int32_t last_wait_input = 0;  // what ended the last click wait
  int32_t warp_to_choice = 0;   // Select moves the pointer onto the current item
  // The icon library's pointer switch: while not 0, Select does not look at
  // the pointer. Kept here until the icon library has state of its own.
  int32_t select_ignores_pointer = 0;
};

}  // namespace nuvra
