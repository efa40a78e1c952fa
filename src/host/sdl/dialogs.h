// The runtime's modal dialogs drawn with Dear ImGui inside the main window:
// the version box and the disc prompt. A dialog is drawn once in every
// ImGui frame until the player answers it.
#pragma once
#include "host/host.h"

#include <string>
#include <vector>

namespace nuvra::host::sdl {

// A button of a message box: its text (an ampersand marks its mnemonic
// letter) and the answer it gives.
struct DialogButton {
  std::string text;
  int id = 0;
};

// What a dialog shows, in UTF-8.
struct DialogSpec {
  std::string title;
  std::vector<std::string> texts;  // paragraphs
  bool edit = false;               // a one-line edit field under the texts
  std::string edit_text;           // its starting text
  bool cancel = false;             // a Cancel button beside OK
  // A message box's buttons in place of OK (and Cancel). Return answers the
  // focused button or else the first, a button's mnemonic letter answers
  // it, and Escape answers `escape_id` (nothing when it is 0).
  std::vector<DialogButton> buttons = {};
  int escape_id = 0;
};

// The dialog of the runtime's own resources: the item texts as
// paragraphs and an OK button.
DialogSpec dialog_spec(const DialogRequest& request);
// The disc prompt: its text, the directory in the edit field, OK and Cancel.
DialogSpec disc_prompt_spec(const DiscPromptRequest& request);
// A message box: its caption, text and the buttons of its style, Escape as
// the system's boxes take it (Cancel where there is one, OK when it is the
// only button, else nothing).
DialogSpec message_box_spec(const MessageBoxRequest& request);

// The longest edit text taken, in bytes of UTF-8.
constexpr size_t kEditCapacity = 1024;

class ModalDialog {
 public:
  enum class State { kOpen, kOk, kCancel };

  explicit ModalDialog(DialogSpec spec);

  // Draws the dialog centred on (centre_x, centre_y) and takes the
  // player's answer: OK or Return gives kOk (Return on a focused Cancel
  // button gives kCancel), Cancel or Escape gives kCancel (also without a
  // Cancel button, as a dialog's Escape does).
  void frame(float centre_x, float centre_y);
  State state() const { return state_; }
  // The answer of the button that ended the dialog (kIdOk or kIdCancel for
  // the OK and Cancel form); 0 while it is open.
  int answer() const { return answer_; }
  // Ends the dialog as if Cancel was pressed (the program is stopping).
  void cancel() { answer(kIdCancel); }
  // The edit field's text as the player left it.
  std::string edit_text() const;

 private:
  void answer(int id);
  void buttons_row(float font, bool& answered);

  DialogSpec spec_;
  State state_ = State::kOpen;
  int answer_ = 0;
  bool opened_ = false;
  bool focus_edit_ = true;
  std::vector<char> edit_;  // NUL-terminated, kEditCapacity + 1 bytes
  std::string id_, edit_id_;
};

}  // namespace nuvra::host::sdl
