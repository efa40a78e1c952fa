// `nuvra-sdk sjis IN OUT`: converts a UTF-8 text file (an override file, a
// version file) into the Shift-JIS the runtime reads.
#pragma once
#include <span>
#include <string>

namespace nuvra::sdk {

int sjis_command(std::span<const std::string> args);

}  // namespace nuvra::sdk
