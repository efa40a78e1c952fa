// The menu bar that start-up hands the host with the main window: menu
// resource 104, whose one item opens the version box.
#include "core/sjis.h"
#include "resources/menus.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

using test::ImageBuilder;
using test::TestGame;

TEST(MainMenu, StartUpHandsTheHostMenu104) {
  TestGame g;
  g.set_first_script(ImageBuilder().end());
  g.run();
  const host::Menu& menu = g.host->main_window_spec().menu;
  ASSERT_EQ(menu.items.size(), 1u);
  const host::MenuItem& help = menu.items[0];
  // Half-width katakana: one byte each in Shift-JIS.
  EXPECT_EQ(help.text_sjis, "\xCD\xD9\xCC\xDF(&H)");
  EXPECT_EQ(help.flags, host::mf::kPopup);
  ASSERT_EQ(help.items.size(), 1u);
  const host::MenuItem& version = help.items[0];
  EXPECT_EQ(version.text_sjis, "\xCA\xDE\xB0\xBC\xDE\xAE\xDD" + sjis::lit("情報") + "(&A)");
  EXPECT_EQ(version.command, 65535u);
  EXPECT_EQ(version.flags, 0u);
  EXPECT_TRUE(version.items.empty());
  EXPECT_EQ(menu, builtin_menu(kMainMenuResource));
  EXPECT_TRUE(builtin_menu(105).items.empty());
}

TEST(MainMenu, ChoosingTheItemOpensTheVersionBox) {
  TestGame g;
  g.set_first_script(ImageBuilder().op(0x008, test::cat({test::k(100000), {0}})).end());  // _wait 100000
  const host::Menu menu = builtin_menu(kMainMenuResource);
  g.host_options.input.push_back({200, host::Event{host::EventKind::kCommand, int32_t(menu.items[0].items[0].command)}});
  g.host_options.max_ticks = 20;
  g.run();
  ASSERT_EQ(g.host->dialog_requests().size(), 1u);
  EXPECT_EQ(g.host->dialog_requests()[0].resource, 109);
}

}  // namespace
}  // namespace nuvra
