/*
 * Picks the tool named by the first command-line word and hands it the words after that. One table
 * drives both the lookup and the usage text, so adding a command takes one row. The handler's
 * return value is passed on as the result; a missing or unknown command prints the usage and gives
 * 2.
 */
#include "sdk/sdk_commands.h"

#include "sdk/asm_command.h"
#include "sdk/img_command.h"
#include "sdk/lz_command.h"
#include "sdk/text_command.h"
#include "sdk/zov_command.h"

#include <iostream>

namespace nuvra::sdk {
namespace {

struct Command {
  const char* name;
  const char* usage;
  // A row with a null run is skipped by both the usage text and the lookup.
  int (*run)(std::span<const std::string> args);
};

constexpr Command kCommands[] = {
    {"asm", "asm SOURCE -o OUT [--raw]     assemble a script source into an so4 file", asm_command},
    {"disasm", "disasm IN [--raw]             print the source of an so4 file", disasm_command},
    {"lz", "lz pack|unpack [--marked] IN OUT   LZ blocks and marked files", lz_command},
    {"img", "img FORMAT IN OUT [options]   convert pictures to and from the runtime's formats", img::img_main},
    {"zov", "zov create|list|extract|append|merge ...  game archives", zov_command},
    {"sjis", "sjis IN OUT                   convert a UTF-8 text file to Shift-JIS", sjis_command},
};

void print_usage() {
  std::cerr << "usage: nuvra-sdk COMMAND ...\ncommands:\n";
  for (const Command& c : kCommands)
    if (c.run) std::cerr << "  " << c.usage << "\n";
}

}  // namespace

int sdk_main(std::span<const std::string> args) {
  if (!args.empty()) {
    for (const Command& c : kCommands)
      if (c.run && args[0] == c.name) return c.run(args.subspan(1));
  }
  print_usage();
  return 2;
}

}  // namespace nuvra::sdk
