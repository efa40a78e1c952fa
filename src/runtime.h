// The Runtime record: all state of one running game, composed of the
// subsystems' records. There are no mutable globals; a test makes a fresh
// Runtime on a headless host.
#pragma once
#include "graphics/graphics_state.h"
#include "host/host.h"
#include "persist/persist_state.h"
#include "resources/string_table.h"
#include "settings/settings_state.h"
#include "shell/config.h"
#include "shell/shell_state.h"
#include "storage/storage_state.h"
#include "sys/system.h"
#include "text/text_state.h"
#include "vm/vm_state.h"
#include "text/choice_state.h"

#include <string>

namespace nuvra {

struct RuntimeOptions {
  const StringTable* strings = nullptr;  // nullptr: the built-in table
  std::string command_line;              // the game's own command line (Shift-JIS)
};

struct Runtime {
  Runtime(host::Host& h, sys::System& s, RuntimeOptions o = {})
      : host(h), sys(s), options(std::move(o)) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  host::Host& host;  // the only way out to the platform
  sys::System& sys;  // paths, files, locks, processes
  RuntimeOptions options;

  Config config;
  Shell shell;
  Vm vm;
  Storage storage;
  Graphics gfx;
  Text text;
  Persist persist;
  Settings settings;
  ChoiceState choice;  // choice menus and the input rules of messages
};

}  // namespace nuvra
