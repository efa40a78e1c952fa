// The command-line runner: `nuvra [options] EXE_PATH [GAME_ARGUMENTS...]`.
#pragma once
#include <span>
#include <string>

namespace nuvra {

// Runs a game as the command line asks; returns the process's exit status
// (0 after an orderly end, 2 for unusable arguments).
int run_nuvra(std::span<const std::string> args);

}  // namespace nuvra
