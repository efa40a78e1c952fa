// The SDL host's menu bar and dialogs, driven through Dear ImGui without a
// display: synthetic input goes into ImGui's input state, frames are built
// and rendered into draw lists that nobody shows.
#include "core/sjis.h"
#include "host/sdl/dialogs.h"
#include "host/sdl/gui.h"
#include "host/sdl/layout.h"
#include "host/sdl/menu_bar.h"
#include "resources/menus.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

namespace nuvra::host::sdl {
namespace {

// Checks label parsing, window sizing, the menu bar and the modal dialogs, the last two by running
// whole ImGui frames. ImGuiHarness owns the context and calls its draw callback inside each frame;
// the two fixtures install a callback that draws their MenuBar and, for dialogs, the current
// ModalDialog. Menu keys are mostly handed straight to MenuBar::key_down, while dialog keys, text
// and pointer input go through ImGui's input state. Input mostly takes effect only while frames
// are built, so the tests run frames between an input and its expectation. Literals are UTF-8, and
// S turns them into the Shift-JIS that menus and requests carry.
std::string S(const char* utf8) { return sjis::from_utf8(utf8); }

// An ImGui context of a 800 x 600 client area under a 19-pixel bar, with
// the SDL backend's key map and the host's style.
class ImGuiHarness {
 public:
  ImGuiHarness() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no ini or log file name, ImGui neither loads nor saves window positions, so one run
    // cannot influence the next.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(800, 619);
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImFontConfig font;
    font.SizePixels = 13;
    io.Fonts->AddFontDefault(&font);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which ImGui requires before the first NewFrame.
    // The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // KeyMap tells ImGui which KeysDown slot stands for each of its named keys. As the slots are
    // SDL scancodes, key() can index KeysDown by scancode directly. Letters other than A have no
    // entry, but their slots can still be set.
    const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},          {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_Home, SDL_SCANCODE_HOME},        {ImGuiKey_End, SDL_SCANCODE_END},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_A, SDL_SCANCODE_A},
    };
    for (auto [k, sc] : keys) io.KeyMap[k] = sc;
    apply_classic_style(ImGui::GetStyle(), 19, 13);
  }
  ~ImGuiHarness() { ImGui::DestroyContext(context_); }

  // Builds one complete frame. ImGui needs a positive DeltaTime, and a fixed one keeps key repeat
  // and other timing the same on each run. Without a draw callback the frame is simply empty.
  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    if (draw) draw();
    ImGui::Render();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Holds the key for exactly one frame, so it counts as one press and cannot repeat. The two
  // frames after the release let the result settle, such as a pop-up leaving the stack.
  void key(SDL_Scancode sc) {
    ImGui::GetIO().KeysDown[sc] = true;
    frame();
    ImGui::GetIO().KeysDown[sc] = false;
    frames(2);
  }
  void move(float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    frames(2);
  }
  // Leaves the button down on return. A test can therefore let go somewhere else with release(),
  // which is how a button gets the focus without being chosen.
  void press(float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[0] = true;
    frames(2);
  }
  void release(float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[0] = false;
    frames(2);
  }
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }
  // The characters are queued for the next frame only, as ImGui empties the queue at the end of
  // each frame. A text field must already have the focus, or they are lost.
  void type(const char* utf8) {
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
    frames(2);
  }
  // The innermost open pop-up window.
  ImGuiWindow* top_popup() const {
    // Reads ImGui's internal stack. An entry's Window stays null until the pop-up has been drawn
    // once, so run frames after opening one and before using the result.
    const ImGuiContext& g = *GImGui;
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
  }
  // The flag makes ImGui ignore the name and the nesting level, so this can be asked between
  // frames, when no window is current.
  bool any_popup() const { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup); }

  std::function<void()> draw;

 private:
  ImGuiContext* context_ = nullptr;
};

// A doubled ampersand is a literal one, and the first single ampersand marks the character after
// it. In "&&&Save" the first two give "&" and the third marks S, hence the text "&Save" and the
// mnemonic 'S'. Mnemonics come back in upper case, as "e&xit" gives 'X', and 0 means there is
// none.
TEST(MenuLabel, AmpersandsMarkTheMnemonicAndTabsTheShortcut) {
  struct Case {
    const char* in;
    const char* text;
    const char* shortcut;
    int mnemonic;
  } cases[] = {
      {"ﾍﾙﾌﾟ(&H)", "ﾍﾙﾌﾟ(H)", "", 'H'},
      {"ﾊﾞｰｼﾞｮﾝ情報(&A)", "ﾊﾞｰｼﾞｮﾝ情報(A)", "", 'A'},
      {"e&xit", "exit", "", 'X'},
      {"&1 save", "1 save", "", '1'},
      {"A&&B", "A&B", "", 0},
      {"&&&Save", "&Save", "", 'S'},
      {"&a&b", "ab", "", 'A'},  // only the first counts
      {"end&", "end", "", 0},   // a trailing ampersand shows nothing
      {"&日本", "日本", "", 0},  // shown, but no key reaches it
      {"&Open\tCtrl+O", "Open", "Ctrl+O", 'O'},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const MenuLabel l = parse_menu_label(c.in);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.shortcut, c.shortcut);
    EXPECT_EQ(l.mnemonic, c.mnemonic);
  }
}

TEST(MainWindowLayout, TheBarSitsAboveTheScaledClientArea) {
  EXPECT_EQ(main_window_size({800, 600}, 100, 100, 19), (Size{800, 619}));
  // Only the client area is scaled, each axis by its own percentage; the bar keeps its height. 600
  // at 200 % is 1200, plus 19 makes 1219.
  EXPECT_EQ(main_window_size({800, 600}, 150, 200, 19), (Size{1200, 1219}));
  // Fractions are dropped: 640 * 133 / 100 = 851.2 gives 851, and 480 * 133 / 100 = 638.4 gives
  // 638, plus 19 makes 657.
  EXPECT_EQ(main_window_size({640, 480}, 133, 133, 19), (Size{851, 657}));
  // Sizing the window: whole percentages, never below 100 %, the bar off.
  EXPECT_EQ(snapped_client_size({800, 619}, 19, {800, 600}), (Size{800, 600}));
  // 1207 / 800 is 150.9 %, cut to 150 % and so 1200. The height without the bar is 919 - 19 = 900,
  // exactly 150 %.
  EXPECT_EQ(snapped_client_size({1207, 919}, 19, {800, 600}), (Size{1200, 900}));
  EXPECT_EQ(snapped_client_size({300, 200}, 19, {800, 600}), (Size{800, 600}));
  // The axes snap independently: 125 % across and 100 % down.
  EXPECT_EQ(snapped_client_size({1000, 619}, 19, {800, 600}), (Size{1000, 600}));

  EXPECT_FLOAT_EQ(menu_bar_padding(19, 13), 3);
  // The padding is half of what the font leaves of the bar, (19 - 12) / 2 = 3.5. A font taller
  // than the bar gives 0, not a negative padding.
  EXPECT_FLOAT_EQ(menu_bar_padding(19, 12), 3.5f);
  EXPECT_FLOAT_EQ(menu_bar_padding(19, 24), 0);
}

class MenuBarTest : public ::testing::Test {
 protected:
  MenuBarTest() {
    h.draw = [this] { bar.frame(true); };
  }
  // The frames let the bar take in the new menu and close a pop-up left over from the previous
  // one.
  void set(const Menu& m) {
    bar.set_menu(m);
    h.frames(2);
  }
  // Drains the queue, so a later call reports only commands chosen since. An empty result
  // therefore proves that the steps in between chose nothing.
  std::vector<uint32_t> commands() {
    std::vector<uint32_t> out;
    while (auto c = bar.take_command()) out.push_back(*c);
    return out;
  }
  // A pop-up "Game" with New, a separator, a greyed Load and a submenu
  // holding Deep; then a command item on the bar.
  static Menu game_menu() {
    MenuItem game{S("&Game"), 0, mf::kPopup, {}};
    game.items.push_back({S("&New\tCtrl+N"), 1, 0, {}});
    game.items.push_back({"", 0, mf::kSeparator, {}});
    game.items.push_back({S("&Load"), 2, mf::kGrayed, {}});
    MenuItem sub{S("&Sub"), 0, mf::kPopup, {}};
    sub.items.push_back({S("&Deep"), 3, 0, {}});
    // push_back stores a copy, so the submenu has to be complete before it goes into its parent,
    // and the same holds for the parent and the bar.
    game.items.push_back(sub);
    Menu m;
    m.items.push_back(game);
    m.items.push_back({S("&Quit"), 9, 0, {}});
    return m;
  }

  ImGuiHarness h;
  // Declared after the harness, so it is destroyed while the ImGui context still exists.
  MenuBar bar;
};

TEST_F(MenuBarTest, TheBarIsTheMenuHeightTall) {
  set(builtin_menu(kMainMenuResource));
  const ImGuiWindow* w = ImGui::FindWindowByName("##MainMenuBar");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Pos.y, 0);
  EXPECT_EQ(w->Size.y, 19);
  EXPECT_EQ(w->Size.x, 800);
}

TEST_F(MenuBarTest, AltAndTheMnemonicOpenTheMenuAndItsLetterChoosesTheItem) {
  set(builtin_menu(kMainMenuResource));
  // Without Alt the key is the game's; an unknown mnemonic too.
  EXPECT_FALSE(bar.key_down('H', false));
  EXPECT_FALSE(bar.key_down('Q', true));
  h.frames(2);
  EXPECT_FALSE(bar.is_open());

  // key_down answers at once whether the menu takes the key, but the menu opens only in the frames
  // that follow.
  EXPECT_TRUE(bar.key_down('H', true));
  h.frames(2);
  EXPECT_TRUE(bar.is_open());
  // While it is open every key is the menu's.
  EXPECT_TRUE(bar.key_down('Z', false));
  h.frames(2);
  EXPECT_TRUE(bar.is_open());
  EXPECT_TRUE(bar.key_down('A', false));
  h.frames(2);
  EXPECT_EQ(commands(), (std::vector<uint32_t>{65535}));
  EXPECT_FALSE(bar.is_open());
  EXPECT_FALSE(h.any_popup());
}

TEST_F(MenuBarTest, PointerOpensTheMenuAndChoosesTheItem) {
  set(builtin_menu(kMainMenuResource));
  // The point lies inside the 19-pixel bar, over the first title.
  h.click(15, 9);
  ASSERT_TRUE(bar.is_open());
  const ImGuiWindow* popup = h.top_popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_GE(popup->Pos.y, 19);  // the menu opens under the bar
  EXPECT_TRUE(commands().empty());
  h.click(popup->Pos.x + 20, popup->Pos.y + popup->Size.y / 2);
  EXPECT_EQ(commands(), (std::vector<uint32_t>{65535}));
  EXPECT_FALSE(bar.is_open());

  // A click beside an open menu closes it and chooses nothing.
  h.click(15, 9);
  ASSERT_TRUE(bar.is_open());
  h.click(600, 400);
  EXPECT_FALSE(bar.is_open());
  EXPECT_TRUE(commands().empty());
}

TEST_F(MenuBarTest, GreyedItemsSeparatorsAndSubmenus) {
  set(game_menu());
  ASSERT_TRUE(bar.key_down('G', true));
  h.frames(2);
  ASSERT_TRUE(bar.is_open());
  bar.key_down('L', false);  // greyed: nothing happens
  h.frames(2);
  EXPECT_TRUE(bar.is_open());
  EXPECT_TRUE(commands().empty());
  bar.key_down('S', false);  // the submenu opens
  h.frames(3);
  EXPECT_TRUE(bar.is_open());
  // One entry for Game and one for Sub. Letters are looked up in the innermost menu only, which is
  // why N below does not reach New.
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 2);
  bar.key_down('N', false);  // New is not in the innermost menu
  h.frames(2);
  EXPECT_TRUE(commands().empty());
  bar.key_down('D', false);
  h.frames(2);
  EXPECT_EQ(commands(), (std::vector<uint32_t>{3}));
  // Choosing an item in a submenu closes the whole chain, not just the innermost pop-up.
  EXPECT_FALSE(h.any_popup());

  // A command item on the bar is chosen at once.
  EXPECT_TRUE(bar.key_down('Q', true));
  h.frames(1);
  EXPECT_EQ(commands(), (std::vector<uint32_t>{9}));
}

TEST_F(MenuBarTest, ReturnChoosesTheHighlightedItemAndEscapeCloses) {
  set(game_menu());
  bar.key_down('G', true);
  h.frames(2);
  bar.key_down(0x0D, false);
  h.frames(2);
  EXPECT_EQ(commands(), (std::vector<uint32_t>{1}));  // opened from the keyboard: the first item is lit
  EXPECT_FALSE(bar.is_open());

  bar.key_down('G', true);
  h.frames(2);
  ASSERT_TRUE(bar.is_open());
  bar.key_down(0x1B, false);
  // Escape is given to the bar and to ImGui's own key state; Return above went to the bar alone.
  h.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(bar.is_open());
  EXPECT_TRUE(commands().empty());
}

TEST_F(MenuBarTest, ANewMenuClosesTheOpenOne) {
  set(game_menu());
  bar.key_down('G', true);
  h.frames(2);
  ASSERT_TRUE(bar.is_open());
  set(builtin_menu(kMainMenuResource));
  EXPECT_FALSE(bar.is_open());
  EXPECT_FALSE(h.any_popup());
  // Mnemonics follow the menu now set: G belonged to the old one and is no longer taken, while H
  // is.
  EXPECT_FALSE(bar.key_down('G', true));
  EXPECT_TRUE(bar.key_down('H', true));
}

TEST(DialogSpecs, TextsOfTheRequests) {
  DialogRequest version;
  version.resource = 109;
  version.caption_sjis = S("ﾊﾞｰｼﾞｮﾝ情報");
  version.items = {{1013, S("ゲーム 1.0")}, {1014, ""}, {1015, "x"}};
  const DialogSpec v = dialog_spec(version);
  EXPECT_EQ(v.title, "ﾊﾞｰｼﾞｮﾝ情報");
  // The item with an empty text yields no line, so three items give two texts.
  EXPECT_EQ(v.texts, (std::vector<std::string>{"ゲーム 1.0", "x"}));
  EXPECT_FALSE(v.edit);
  EXPECT_FALSE(v.cancel);

  DiscPromptRequest disc{S("題名"), S("ディスクを入れてください。"), S("R:\\表\\")};
  const DialogSpec d = disc_prompt_spec(disc);
  EXPECT_EQ(d.title, "題名");
  EXPECT_EQ(d.texts, (std::vector<std::string>{"ディスクを入れてください。"}));
  EXPECT_TRUE(d.edit);
  // The spec holds UTF-8, so it is converted back for comparison. The second byte of 表 in
  // Shift-JIS equals a backslash, so this path fails if it is handled byte by byte.
  EXPECT_EQ(sjis::from_utf8(d.edit_text), S("R:\\表\\"));
  EXPECT_TRUE(d.cancel);
}

class DialogTest : public ::testing::Test {
 protected:
  // Replaces an earlier dialog, even one still open, as some message box cases leave it. The two
  // frames bring the pop-up up and give it the focus before any input arrives.
  void open(DialogSpec spec) {
    dialog = std::make_unique<ModalDialog>(std::move(spec));
    h.draw = [this] {
      bar.frame(false);
      // The centre of the client area: 800 / 2 = 400 across, and 19 + 600 / 2 = 319 down.
      if (dialog) dialog->frame(400, 319);
    };
    h.frames(2);
  }
  static DialogSpec disc() {
    DialogSpec s;
    s.title = "Disc";
    s.texts = {"Insert the disc."};
    s.edit = true;
    s.edit_text = "R:\\";
    s.cancel = true;
    return s;
  }
  ImGuiWindow* dialog_window() { return ImGui::FindWindowByName("Disc###nuvra_dialog"); }
  // Recomputes the layout of a two-button row: each button is 13 * 6 = 78 wide and the row is
  // centred in the window. It must follow the dialog's own layout if that changes, and needs an
  // open dialog, as the pop-up is used without a null check.
  ImVec2 button_centre(int n) {
    // OK, then Cancel, side by side on the last row.
    ImGuiWindow* w = h.top_popup();
    const float font = 13, button = font * 6, spacing = ImGui::GetStyle().ItemSpacing.x;
    const float row = button * 2 + spacing;
    const float left = w->Pos.x + (w->Size.x - row) / 2;
    const float y = w->Pos.y + w->Size.y - ImGui::GetStyle().WindowPadding.y - 8;
    return ImVec2(left + button / 2 + float(n) * (button + spacing), y);
  }

  ImGuiHarness h;
  MenuBar bar;
  std::unique_ptr<ModalDialog> dialog;
};

TEST_F(DialogTest, ReturnAnswersOkAndEscapeCancel) {
  struct Case {
    bool edit;
    SDL_Scancode key;
    ModalDialog::State want;
  } cases[] = {
      {false, SDL_SCANCODE_RETURN, ModalDialog::State::kOk},
      {false, SDL_SCANCODE_KP_ENTER, ModalDialog::State::kOk},
      {false, SDL_SCANCODE_ESCAPE, ModalDialog::State::kCancel},
      {true, SDL_SCANCODE_RETURN, ModalDialog::State::kOk},
      {true, SDL_SCANCODE_ESCAPE, ModalDialog::State::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key) * 10 + c.edit);
    DialogSpec s = c.edit ? disc() : DialogSpec{"Version", {"v1.0"}, false, "", false};
    open(s);
    EXPECT_EQ(dialog->state(), ModalDialog::State::kOpen);
    EXPECT_TRUE(h.any_popup());
    h.key(c.key);
    EXPECT_EQ(dialog->state(), c.want);
    EXPECT_FALSE(h.any_popup());  // the dialog took itself off
    if (c.edit) {
      // An untouched field keeps its starting text, after Cancel as well as after OK.
      EXPECT_EQ(dialog->edit_text(), "R:\\");
    }
  }
}

TEST_F(DialogTest, TypedTextReplacesTheDirectoryOfEachNewPrompt) {
  for (const char* typed : {"Q:\\", "表\\ディスク"}) {
    SCOPED_TRACE(typed);
    open(disc());
    h.type(typed);
    h.key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(dialog->state(), ModalDialog::State::kOk);
    EXPECT_EQ(dialog->edit_text(), typed);
  }
  // Typing replaces the starting text as a whole, so the result is "ab" and not "R:\ab". It also
  // shows that nothing typed into the previous prompt carries over.
  open(disc());
  h.type("abc");
  h.key(SDL_SCANCODE_BACKSPACE);
  h.key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(dialog->edit_text(), "ab");
}

TEST_F(DialogTest, ButtonsByPointerAndReturnOnAFocusedCancel) {
  open(disc());
  ImVec2 ok = button_centre(0);
  h.click(ok.x, ok.y);
  EXPECT_EQ(dialog->state(), ModalDialog::State::kOk);

  open(disc());
  ImVec2 cancel = button_centre(1);
  h.click(cancel.x, cancel.y);
  EXPECT_EQ(dialog->state(), ModalDialog::State::kCancel);

  // Pressed on Cancel and let go beside it: Cancel has the focus, not the answer.
  open(disc());
  cancel = button_centre(1);
  h.press(cancel.x, cancel.y);
  h.release(10, 600);
  EXPECT_EQ(dialog->state(), ModalDialog::State::kOpen);
  // Return goes to the focused button before the default one, so it answers Cancel here although
  // OK is what it normally gives.
  h.key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(dialog->state(), ModalDialog::State::kCancel);
}

TEST_F(DialogTest, TheMenuIsShutWhileADialogIsUp) {
  // No frames are needed here, as open() runs them. The click below is the one that opens this
  // menu in MenuBarTest; here the bar is drawn with false.
  bar.set_menu(builtin_menu(kMainMenuResource));
  open(DialogSpec{"Version", {"v1.0"}, false, "", false});
  h.click(15, 9);
  EXPECT_FALSE(bar.is_open());
  EXPECT_EQ(dialog->state(), ModalDialog::State::kOpen);
}

TEST_F(DialogTest, CancelFromOutsideClosesItAtTheNextFrame) {
  open(disc());
  dialog->cancel();
  // The state changes immediately, but the pop-up leaves ImGui's stack only when the dialog is
  // drawn again.
  EXPECT_EQ(dialog->state(), ModalDialog::State::kCancel);
  h.frame();
  EXPECT_FALSE(h.any_popup());
  // A long start text is cut at a character, not inside one.
  DialogSpec s = disc();
  // 表 takes three bytes in UTF-8 and does not fit behind kEditCapacity - 1 letters, so it is
  // dropped whole.
  s.edit_text = std::string(kEditCapacity - 1, 'a') + "表";
  open(s);
  EXPECT_EQ(dialog->edit_text(), std::string(kEditCapacity - 1, 'a'));
}

// Message boxes in the window: their buttons by style, and the keys as the
// system's boxes take them (Return the first button, a mnemonic letter its
// button, Escape Cancel or a lone OK and nothing otherwise).
TEST_F(DialogTest, MessageBoxesAnswerByStyleAndKey) {
  // answer() is 0 as long as no button has been chosen, so 0 stands for a box that is still open.
  constexpr int kOpen = 0;
  struct Case {
    uint32_t style;
    SDL_Scancode key;
    int want;
  } cases[] = {
      {mb::kOk, SDL_SCANCODE_RETURN, kIdOk},
      {mb::kOk, SDL_SCANCODE_ESCAPE, kIdOk},
      {mb::kOkCancel, SDL_SCANCODE_ESCAPE, kIdCancel},
      {mb::kYesNo, SDL_SCANCODE_RETURN, kIdYes},
      {mb::kYesNo, SDL_SCANCODE_N, kIdNo},
      {mb::kYesNo, SDL_SCANCODE_ESCAPE, kOpen},
      {mb::kYesNoCancel, SDL_SCANCODE_ESCAPE, kIdCancel},
      {mb::kAbortRetryIgnore, SDL_SCANCODE_I, kIdIgnore},
      {mb::kAbortRetryIgnore, SDL_SCANCODE_ESCAPE, kOpen},
      {mb::kRetryCancel, SDL_SCANCODE_R, kIdRetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " key " << int(c.key));
    MessageBoxRequest r;
    r.caption_sjis = S("題名");
    r.text_sjis = S("本文");
    // The icon bit is added to show that the buttons depend only on the button part of the style.
    r.style = c.style | mb::kIconWarning;
    open(message_box_spec(r));
    h.key(c.key);
    EXPECT_EQ(dialog->answer(), c.want);
    EXPECT_EQ(dialog->state() == ModalDialog::State::kOpen, c.want == kOpen);
  }
  MessageBoxRequest r;
  r.style = mb::kYesNo;
  const DialogSpec s = message_box_spec(r);
  ASSERT_EQ(s.buttons.size(), 2u);
  EXPECT_EQ(s.buttons[0].text, "はい(&Y)");
  // Yes/No has no button for Escape to stand for, and 0 says so; this is why Escape leaves that
  // box open above.
  EXPECT_EQ(s.escape_id, 0);
}

}  // namespace
}  // namespace nuvra::host::sdl
