/*
 * Turns the process arguments into strings and returns the runner's status.
 */
#include "app/runner.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  // Starts past argv[0], the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  return nuvra::run_nuvra(args);
}
