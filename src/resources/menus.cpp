/*
 * Builds the main window's menu bar: one popup holding the version command. Any id but
 * kMainMenuResource returns the menu still empty.
 */
#include "resources/menus.h"

#include "core/sjis.h"

namespace nuvra {

host::Menu builtin_menu(int id) {
  host::Menu menu;
  if (id != kMainMenuResource) return menu;
  host::MenuItem help;
  help.text_sjis = sjis::lit("ﾍﾙﾌﾟ(&H)");
  help.flags = host::mf::kPopup;
  host::MenuItem version;
  version.text_sjis = sjis::lit("ﾊﾞｰｼﾞｮﾝ情報(&A)");
  version.command = kVersionInfoCommand;
  help.items.push_back(version);
  menu.items.push_back(help);
  return menu;
}

}  // namespace nuvra
