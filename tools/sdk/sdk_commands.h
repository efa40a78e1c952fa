// The nuvra-sdk command table.
#pragma once
#include <span>
#include <string>

namespace nuvra::sdk {

// Runs `nuvra-sdk COMMAND ARGS...` (args start with the command); returns
// the exit status.
int sdk_main(std::span<const std::string> args);

}  // namespace nuvra::sdk
