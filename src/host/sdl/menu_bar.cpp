/*
 * Builds a tree of nodes from the host's menu model and draws it as ImGui menus. Key presses
 * arrive between frames, so key_down mostly leaves pending values that the next frame acts on and
 * clears. Chosen items queue their commands until take_command hands them out. The depth reached
 * while drawing one frame decides whether the next key belongs to a menu, and to which level.
 */
#include "host/sdl/menu_bar.h"

#include "core/sjis.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace nuvra::host::sdl {

// One pass with a target that the first tab switches from text to shortcut: "E&xit\tAlt+F4" gives
// text "Exit", shortcut "Alt+F4" and mnemonic 'X'.
MenuLabel parse_menu_label(std::string_view s) {
  MenuLabel out;
  std::string* text = &out.text;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\t' && text == &out.text) {
      text = &out.shortcut;
      continue;
    }
    if (c != '&') {
      text->push_back(c);
      continue;
    }
    if (i + 1 >= s.size()) break;  // a trailing ampersand shows nothing
    const char next = s[++i];
    if (next == '&') {
      text->push_back('&');
      continue;
    }
    // The marked character is shown as it is; only the first one counts.
    if (out.mnemonic == 0 && text == &out.text) {
      if (next >= 'a' && next <= 'z') out.mnemonic = next - 'a' + 'A';
      else if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9')) out.mnemonic = next;
    }
    // Stepping back also lets a tab after an ampersand still start the shortcut.
    --i;  // the character itself is copied by the next round
  }
  return out;
}

float menu_bar_padding(int32_t bar_height, float font_height) {
  // A 19-pixel bar with a 13-pixel font gets (19 - 13) / 2 = 3 pixels on each side.
  return std::max((float(bar_height) - font_height) * 0.5f, 0.0f);
}

// The path holds the positions from the bar down: the third item of the first menu has path "0.2".
MenuBar::Node MenuBar::convert(const MenuItem& item, const std::string& path) {
  Node n;
  n.label = parse_menu_label(sjis::to_utf8(item.text_sjis));
  n.command = item.command;
  n.flags = item.flags;
  // ImGui tells items apart by their labels: the suffix keeps equal texts
  // apart and is not shown.
  n.id = n.label.text + "##" + path;
  for (size_t i = 0; i < item.items.size(); ++i)
    n.items.push_back(convert(item.items[i], path + "." + std::to_string(i)));
  return n;
}

void MenuBar::set_menu(const Menu& menu) {
  items_.clear();
  for (size_t i = 0; i < menu.items.size(); ++i) items_.push_back(convert(menu.items[i], std::to_string(i)));
  // Commands already queued survive a change of menu.
  close_ = true;
}

bool MenuBar::key_down(int vk, bool alt) {
  if (is_open()) {
    if (vk == 0x0D) pending_enter_ = true;
    else pending_key_ = vk;
    return true;
  }
  // Code 0 must stop here, because a label without a mnemonic also holds 0 and would match.
  if (!alt || vk == 0) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Node& n = items_[i];
    if (n.label.mnemonic != vk || (n.flags & (mf::kGrayed | mf::kDisabled | mf::kSeparator))) continue;
    if (n.flags & mf::kPopup) pending_open_ = int(i);
    else choose(n);
    return true;
  }
  return false;
}

std::optional<uint32_t> MenuBar::take_command() {
  if (commands_.empty()) return std::nullopt;
  const uint32_t c = commands_.front();
  commands_.pop_front();
  return c;
}

void MenuBar::choose(const Node& n) { commands_.push_back(n.command); }

void MenuBar::draw_items(const std::vector<Node>& items, int depth) {
  depth_now_ = std::max(depth_now_, depth);
  // Keys go to the innermost menu that was open when they were pressed.
  const bool keys_here = depth == open_depth_;
  for (const Node& n : items) {
    if (n.flags & mf::kSeparator) {
      ImGui::Separator();
      continue;
    }
    const bool enabled = !(n.flags & (mf::kGrayed | mf::kDisabled));
    const bool key_hit = keys_here && enabled && pending_key_ != 0 && n.label.mnemonic == pending_key_;
    if (n.flags & mf::kPopup) {
      // Opened just before BeginMenu, the submenu draws in this same frame, but one level deeper
      // than open_depth_, so the same key cannot also choose inside it.
      if (key_hit) ImGui::OpenPopup(n.id.c_str());
      if (ImGui::BeginMenu(n.id.c_str(), enabled)) {
        draw_items(n.items, depth + 1);
        ImGui::EndMenu();
      }
      continue;
    }
    bool chosen = ImGui::MenuItem(n.id.c_str(), n.label.shortcut.empty() ? nullptr : n.label.shortcut.c_str(),
                                  (n.flags & mf::kChecked) != 0, enabled);
    // Testing `chosen` first keeps an item that ImGui itself activated from being queued twice.
    if (!chosen && keys_here && enabled && (key_hit || (pending_enter_ && ImGui::IsItemFocused()))) {
      chosen = true;
      ImGui::CloseCurrentPopup();
    }
    if (chosen) choose(n);
  }
}

void MenuBar::frame(bool enabled) {
  depth_now_ = 0;
  // ClosePopupToLevel needs an open popup, hence the depth test.
  if (close_ && open_depth_ > 0) ImGui::ClosePopupToLevel(0, true);
  close_ = false;
  // The bar has no border: it meets the client area edge to edge.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const bool bar = ImGui::BeginMainMenuBar();
  ImGui::PopStyleVar();
  if (bar) {
    for (size_t i = 0; i < items_.size(); ++i) {
      const Node& n = items_[i];
      if (n.flags & mf::kSeparator) continue;
      const bool item_enabled = !(n.flags & (mf::kGrayed | mf::kDisabled));
      if (n.flags & mf::kPopup) {
        if (enabled && item_enabled && pending_open_ == int(i)) ImGui::OpenPopup(n.id.c_str());
        if (ImGui::BeginMenu(n.id.c_str(), item_enabled)) {
          // Without its items a menu adds no depth, so key_down does not treat it as open.
          if (enabled) draw_items(n.items, 1);
          ImGui::EndMenu();
        }
      } else if (ImGui::MenuItem(n.id.c_str(), nullptr, (n.flags & mf::kChecked) != 0, item_enabled) && enabled) {
        choose(n);
      }
    }
    ImGui::EndMainMenuBar();
  }
  // Cleared even when nothing matched: Gui::update runs several frames in a row, and one press
  // must not act twice.
  pending_open_ = -1;
  pending_key_ = 0;
  pending_enter_ = false;
  open_depth_ = depth_now_;
}

}  // namespace nuvra::host::sdl
