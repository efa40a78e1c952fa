// The SDL host's boxes and dialogs: message boxes and the quit question
// through SDL's message box (drawn in the main window where the desktop has
// none), the version box and the disc prompt drawn with Dear ImGui inside
// the main window.
#include "core/sjis.h"
#include "host/sdl/dialogs.h"
#include "host/sdl/gui.h"
#include "host/sdl/menu_bar.h"
#include "host/sdl/sdl_host.h"

#include <cstdio>
#include <string>
#include <vector>

namespace nuvra::host {

bool SdlHost::confirm_quit() {
  MessageBoxRequest r;
  r.caption_sjis = "nuvra";
  r.text_sjis = sjis::from_utf8("ゲームを終了しますか？");
  r.style = mb::kYesNo | mb::kIconQuestion;
  sdl::DialogSpec spec = sdl::message_box_spec(r);
  spec.escape_id = kIdNo;  // our own question: Escape keeps playing
  return show_box(spec, r.style) == kIdYes;
}

// SDL's message box; where the desktop cannot show one (no message
// system, no fonts for it), the same box drawn in the main window while it
// is shown; failing both, the answer Escape would give, and a line on the
// standard error so that the text is not lost.
int SdlHost::show_box(const sdl::DialogSpec& spec, uint32_t style) {
  std::vector<SDL_MessageBoxButtonData> data;
  std::vector<std::string> labels;
  for (const sdl::DialogButton& b : spec.buttons) labels.push_back(sdl::parse_menu_label(b.text).text);
  for (size_t i = 0; i < spec.buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (spec.buttons[i].id == spec.escape_id) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back({flags, spec.buttons[i].id, labels[i].c_str()});
  }
  std::string text;
  for (const std::string& t : spec.texts) text += (text.empty() ? "" : "\n\n") + t;
  SDL_MessageBoxData box{};
  const uint32_t icon = style & mb::kIconMask;
  box.flags = icon == mb::kIconError ? SDL_MESSAGEBOX_ERROR
              : icon == mb::kIconWarning ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
  box.window = main_;
  box.title = spec.title.c_str();
  box.message = text.c_str();
  box.numbuttons = int(data.size());
  box.buttons = data.data();
  const int fallback = spec.escape_id ? spec.escape_id : spec.buttons.back().id;
  int id = fallback;
  if (SDL_ShowMessageBox(&box, &id) == 0) return id < 0 ? fallback : id;
  if (gui_ && main_ && (SDL_GetWindowFlags(main_) & SDL_WINDOW_SHOWN)) {
    sdl::ModalDialog d(spec);
    run_dialog(d);
    return d.answer();
  }
  std::fprintf(stderr, "nuvra: a box could not be shown (%s): %s: %s\n", SDL_GetError(), spec.title.c_str(),
               text.c_str());
  return fallback;
}

int SdlHost::message_box(const MessageBoxRequest& r) {
  log_line("box: " + sjis::to_utf8(r.text_sjis));
  return show_box(sdl::message_box_spec(r), r.style);
}

void SdlHost::trace(std::string_view text_sjis) { log_line("trace: " + sjis::to_utf8(text_sjis)); }

// The runtime's own dialogs (the version box) inside the main window; a
// message box where there is none.
int SdlHost::dialog(const DialogRequest& r) {
  std::string logged = sjis::to_utf8(r.caption_sjis);
  for (const DialogItem& item : r.items) logged += "\n" + sjis::to_utf8(item.text_sjis);
  log_line("box: " + logged);
  if (!gui_) return dialog_as_message_box(r);
  sdl::ModalDialog d(sdl::dialog_spec(r));
  run_dialog(d);
  return d.state() == sdl::ModalDialog::State::kOk ? kIdOk : kIdCancel;
}

std::optional<std::string> SdlHost::disc_prompt(const DiscPromptRequest& r) {
  if (!gui_) return std::nullopt;
  sdl::ModalDialog d(sdl::disc_prompt_spec(r));
  run_dialog(d);
  if (d.state() != sdl::ModalDialog::State::kOk) return std::nullopt;
  return sjis::from_utf8(d.edit_text());
}

// A modal dialog: its own loop draws it and takes the player's input until
// the answer. The game gets none of that input and no ticks meanwhile;
// what happens to the window is queued for it.
void SdlHost::run_dialog(sdl::ModalDialog& d) {
  gui_->menu().close();
  gui_->set_dialog(&d);
  update_gui();
  bool stop = false;
  while (d.state() == sdl::ModalDialog::State::kOpen) {
    flush();
    SDL_Event e;
    // The caret of an edit field blinks: a frame now and then without input.
    if (SDL_WaitEventTimeout(&e, 100)) {
      do dialog_event(e, d, stop);
      while (d.state() == sdl::ModalDialog::State::kOpen && SDL_PollEvent(&e));
    }
    update_gui();
  }
  update_gui();  // the dialog takes itself off ImGui's popup stack
  gui_->set_dialog(nullptr);
  update_gui();
  flush();
  if (stop) pending_.push_back({EventKind::kHostStop});
}

void SdlHost::dialog_event(const SDL_Event& e, sdl::ModalDialog& d, bool& stop) {
  if (e.type == tick_event_) {
    tick_pending_ = false;
    return;
  }
  Event out;
  switch (e.type) {
    case SDL_QUIT:
      stop = true;
      d.cancel();
      return;
    case SDL_WINDOWEVENT:
      // The main window is disabled behind the dialog: its close box does nothing.
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
      if (translate(e, out)) pending_.push_back(out);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      const uint8_t bit = uint8_t(1u << b);
      gui_buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? uint8_t(gui_buttons_ | bit) : uint8_t(gui_buttons_ & ~bit);
      game_buttons_ = uint8_t(game_buttons_ & ~bit);
      gui_->feed(e);
      return;
    }
    case SDL_KEYDOWN:
      // The key that answers the dialog comes up after it: the game does
      // not get that release.
      swallowed_[e.key.keysym.scancode] = true;
      gui_->feed(e);
      return;
    case SDL_KEYUP:
      swallowed_[e.key.keysym.scancode] = false;
      gui_->feed(e);
      return;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT:
      gui_->feed(e);
      return;
    default:
      return;
  }
}

// The runtime's own dialogs where there is no main window: a box with OK.
int SdlHost::dialog_as_message_box(const DialogRequest& r) {
  sdl::DialogSpec spec = sdl::dialog_spec(r);
  spec.buttons = {{"OK", kIdOk}};
  spec.escape_id = kIdOk;
  show_box(spec, mb::kIconInformation);
  return kIdOk;
}

}  // namespace nuvra::host
