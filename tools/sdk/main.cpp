// nuvra-sdk: the game maker's tools.
#include "sdk/sdk_commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return nuvra::sdk::sdk_main(args);
}
