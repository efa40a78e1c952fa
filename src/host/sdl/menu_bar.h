// The main window's menu bar, drawn with Dear ImGui: the host's menu model
// shown as a bar with pop-up menus, chosen with the pointer or the keyboard
// (Alt and a mnemonic key opens a menu, a mnemonic key in an open menu
// chooses its item, arrows and Return move and choose, Escape closes).
#pragma once
#include "host/host.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::host::sdl {

// A menu text as shown: the ampersands taken out ("&&" shows one), the part
// after a tab as the item's shortcut text, and the mnemonic: the character
// after the first single "&", as its virtual-key code when it is an ASCII
// letter (upper-cased) or digit, else 0.
struct MenuLabel {
  std::string text;      // UTF-8
  std::string shortcut;  // UTF-8
  int mnemonic = 0;
};
MenuLabel parse_menu_label(std::string_view utf8);

// The padding above and below the text that makes a bar of `bar_height`
// pixels with a font of `font_height` pixels (never below 0).
float menu_bar_padding(int32_t bar_height, float font_height);

class MenuBar {
 public:
  // Takes a menu model (Shift-JIS texts); open menus close.
  void set_menu(const Menu& menu);

  // Draws the bar and the open menus; to be called once inside every ImGui
  // frame. With `enabled` false (a modal dialog is up) nothing opens.
  void frame(bool enabled);

  // A key press with its virtual-key code. While a menu is open every key
  // is the menu's, and a mnemonic key chooses the item of the innermost
  // open menu at the next frame. Otherwise the press with Alt down opens
  // the bar's menu with that mnemonic. Returns whether the menu took it.
  bool key_down(int vk, bool alt);

  // Whether a menu was open at the end of the last frame.
  bool is_open() const { return open_depth_ > 0; }
  // Closes every open menu at the next frame.
  void close() { close_ = true; }
  // The commands of the items chosen, oldest first.
  std::optional<uint32_t> take_command();

 private:
  struct Node {
    std::string id;  // the ImGui label: text and a unique suffix
    MenuLabel label;
    uint32_t command = 0;
    uint32_t flags = 0;
    std::vector<Node> items;
  };
  static Node convert(const MenuItem& item, const std::string& path);
  void draw_items(const std::vector<Node>& items, int depth);
  void choose(const Node& n);

  std::vector<Node> items_;
  std::deque<uint32_t> commands_;
  int open_depth_ = 0;    // menus open at the end of the last frame
  int depth_now_ = 0;     // menus open so far in this frame
  int pending_key_ = 0;   // a mnemonic for the innermost open menu
  bool pending_enter_ = false;
  int pending_open_ = -1;  // the bar item to open
  bool close_ = false;
};

}  // namespace nuvra::host::sdl
