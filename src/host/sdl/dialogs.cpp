#include "host/sdl/dialogs.h"

#include "core/sjis.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace nuvra::host::sdl {
namespace {

// Cuts UTF-8 text to at most n bytes without splitting a character.
std::string_view utf8_prefix(std::string_view s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

}  // namespace

DialogSpec dialog_spec(const DialogRequest& r) {
  DialogSpec s;
  s.title = sjis::to_utf8(r.caption_sjis);
  for (const DialogItem& item : r.items)
    if (!item.text_sjis.empty()) s.texts.push_back(sjis::to_utf8(item.text_sjis));
  return s;
}

DialogSpec disc_prompt_spec(const DiscPromptRequest& r) {
  DialogSpec s;
  s.title = sjis::to_utf8(r.title_sjis);
  if (!r.text_sjis.empty()) s.texts.push_back(sjis::to_utf8(r.text_sjis));
  s.edit = true;
  s.edit_text = sjis::to_utf8(r.directory_sjis);
  s.cancel = true;
  return s;
}

ModalDialog::ModalDialog(DialogSpec spec) : spec_(std::move(spec)), edit_(kEditCapacity + 1, '\0') {
  const std::string_view start = utf8_prefix(spec_.edit_text, kEditCapacity);
  std::memcpy(edit_.data(), start.data(), start.size());
  // The title is shown, the part after ### names the window.
  id_ = spec_.title + "###nuvra_dialog";
  // ImGui keeps the cursor of an edit field it saw last; a new dialog's
  // field is a new one, whose text starts selected.
  static unsigned serial = 0;
  edit_id_ = "##edit" + std::to_string(++serial);
}

std::string ModalDialog::edit_text() const { return std::string(edit_.data()); }

void ModalDialog::frame(float centre_x, float centre_y) {
  if (!opened_) {
    if (state_ != State::kOpen) return;
    ImGui::OpenPopup(id_.c_str());
    opened_ = true;
  }
  ImGui::SetNextWindowPos(ImVec2(centre_x, centre_y), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The caption is white on the title bar; the rest keeps the text colour.
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  const bool shown = ImGui::BeginPopupModal(
      id_.c_str(), nullptr,
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleColor();
  if (!shown) {
    // Closed from outside (no frame of ours does that): an answer all the same.
    if (state_ == State::kOpen) state_ = State::kCancel;
    return;
  }
  if (state_ != State::kOpen) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }

  const float font = ImGui::GetFontSize();
  const float wrap = std::clamp(ImGui::GetMainViewport()->Size.x * 0.8f, font * 12, font * 32);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  for (const std::string& t : spec_.texts) {
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    ImGui::Spacing();
  }
  ImGui::PopTextWrapPos();

  bool ok = false, cancel = false;
  if (spec_.edit) {
    if (focus_edit_) ImGui::SetKeyboardFocusHere();
    focus_edit_ = false;
    ImGui::SetNextItemWidth(wrap);
    ok = ImGui::InputText(edit_id_.c_str(), edit_.data(), edit_.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
  }

  const float button = font * 6;
  const float row = spec_.cancel ? button * 2 + ImGui::GetStyle().ItemSpacing.x : button;
  const float avail = std::max(ImGui::GetContentRegionAvail().x, row);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - row) * 0.5f);
  ok = ImGui::Button("OK", ImVec2(button, 0)) || ok;
  bool cancel_focused = false;
  if (spec_.cancel) {
    ImGui::SameLine();
    cancel = ImGui::Button("キャンセル", ImVec2(button, 0));
    cancel_focused = ImGui::IsItemFocused();
  }

  const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  if (enter && cancel_focused) cancel = true;
  else if (enter) ok = true;
  if (key_pressed(ImGuiKey_Escape)) cancel = true;

  if (ok || cancel) {
    state_ = cancel ? State::kCancel : State::kOk;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace nuvra::host::sdl
