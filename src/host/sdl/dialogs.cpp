#include "host/sdl/dialogs.h"

#include "core/sjis.h"
#include "host/sdl/menu_bar.h"

#include <SDL.h>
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

DialogSpec message_box_spec(const MessageBoxRequest& r) {
  DialogSpec s;
  s.title = sjis::to_utf8(r.caption_sjis);
  s.texts.push_back(sjis::to_utf8(r.text_sjis));
  switch (r.style & mb::kButtonMask) {
    case mb::kOkCancel: s.buttons = {{"OK", kIdOk}, {"キャンセル", kIdCancel}}; break;
    case mb::kAbortRetryIgnore:
      s.buttons = {{"中止(&A)", kIdAbort}, {"再試行(&R)", kIdRetry}, {"無視(&I)", kIdIgnore}};
      break;
    case mb::kYesNoCancel: s.buttons = {{"はい(&Y)", kIdYes}, {"いいえ(&N)", kIdNo}, {"キャンセル", kIdCancel}}; break;
    case mb::kYesNo: s.buttons = {{"はい(&Y)", kIdYes}, {"いいえ(&N)", kIdNo}}; break;
    case mb::kRetryCancel: s.buttons = {{"再試行(&R)", kIdRetry}, {"キャンセル", kIdCancel}}; break;
    default: s.buttons = {{"OK", kIdOk}}; break;
  }
  for (const DialogButton& b : s.buttons)
    if (b.id == kIdCancel) s.escape_id = kIdCancel;
  if (s.buttons.size() == 1) s.escape_id = kIdOk;
  return s;
}

ModalDialog::ModalDialog(DialogSpec spec) : spec_(std::move(spec)), edit_(kEditCapacity + 1, '\0') {
  // The dialog form: OK, and Cancel where asked; Escape cancels even
  // without a Cancel button, as in a dialog.
  if (spec_.buttons.empty()) {
    spec_.buttons.push_back({"OK", kIdOk});
    if (spec_.cancel) spec_.buttons.push_back({"キャンセル", kIdCancel});
    spec_.escape_id = kIdCancel;
  }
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

void ModalDialog::answer(int id) {
  answer_ = id;
  state_ = id == kIdCancel ? State::kCancel : State::kOk;
}

// The buttons side by side, centred under the texts.
void ModalDialog::buttons_row(float font, bool& answered) {
  const float button = font * 6, spacing = ImGui::GetStyle().ItemSpacing.x;
  const size_t n = spec_.buttons.size();
  const float row = button * float(n) + spacing * float(n - 1);
  const float avail = std::max(ImGui::GetContentRegionAvail().x, row);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - row) * 0.5f);
  int chosen = 0, focused = 0;
  for (size_t i = 0; i < n; ++i) {
    const DialogButton& b = spec_.buttons[i];
    const MenuLabel label = parse_menu_label(b.text);
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(int(i));
    if (ImGui::Button(label.text.c_str(), ImVec2(button, 0))) chosen = b.id;
    if (ImGui::IsItemFocused()) focused = b.id;
    ImGui::PopID();
    // A letter answers its button where no edit field takes the keys.
    if (!spec_.edit && label.mnemonic >= 'A' && label.mnemonic <= 'Z' &&
        ImGui::IsKeyPressed(SDL_SCANCODE_A + (label.mnemonic - 'A'), false))
      chosen = b.id;
  }
  const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  if (!chosen && enter) chosen = focused ? focused : spec_.buttons.front().id;
  if (!chosen && spec_.escape_id && key_pressed(ImGuiKey_Escape)) chosen = spec_.escape_id;
  if (answered && !chosen) chosen = spec_.buttons.front().id;  // Return in the edit field
  if (chosen) answer(chosen);
  answered = chosen != 0;
}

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
    if (state_ == State::kOpen) answer(kIdCancel);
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

  bool answered = false;
  if (spec_.edit) {
    if (focus_edit_) ImGui::SetKeyboardFocusHere();
    focus_edit_ = false;
    ImGui::SetNextItemWidth(wrap);
    answered = ImGui::InputText(edit_id_.c_str(), edit_.data(), edit_.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
  }
  buttons_row(font, answered);
  if (answered) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace nuvra::host::sdl
