// `nuvra-sdk lz pack|unpack [--marked] IN OUT`.
#include "sdk/file_io.h"
#include "sdk/lz_command.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "storage/lz.h"
#include "storage/marked_file.h"

namespace nuvra::sdk {
namespace {

constexpr const char* kUsage = "usage: nuvra-sdk lz pack|unpack [--marked] IN OUT";

}  // namespace

int lz_command(std::span<const std::string> args) {
  bool marked = false;
  std::vector<std::string> words;
  // Options are taken out wherever they stand, and the other words keep their order. A lone "-"
  // counts as a word, not as an option.
  for (const std::string& a : args) {
    if (a == "--marked") {
      marked = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "nuvra-sdk lz: unknown option " << a << "\n";
      return 2;
    } else {
      words.push_back(a);
    }
  }
  if (words.size() != 3 || (words[0] != "pack" && words[0] != "unpack")) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  const bool pack = words[0] == "pack";
  const std::string& in_path = words[1];
  const std::string& out_path = words[2];

  const auto input = read_file_bytes(in_path);
  if (!input) {
    std::cerr << "nuvra-sdk lz: cannot read " << in_path << "\n";
    return 1;
  }

  std::vector<uint8_t> output;
  if (pack) {
    if (marked) {
      output = encode_marked(*input, true);
    } else {
      output = lz_encode_tool_block(*input);
      // An empty result is the encoder's sign of failure, so it must not reach the output file.
      if (output.empty()) {
        std::cerr << "nuvra-sdk lz: " << in_path << " is too large for an LZ block\n";
        return 1;
      }
    }
  } else if (marked) {
    // The two failures return from inside the switch; only a decoded file goes on to the write
    // below.
    switch (decode_marked(*input, output)) {
      case MarkedStatus::ok:
        break;
      case MarkedStatus::not_marked:
        std::cerr << "nuvra-sdk lz: " << in_path << " is not a marked file\n";
        return 1;
      case MarkedStatus::damaged:
        std::cerr << "nuvra-sdk lz: " << in_path << " holds a damaged LZ block\n";
        return 1;
    }
  } else if (!lz_decode_all(*input, output)) {
    std::cerr << "nuvra-sdk lz: " << in_path << " is not a complete LZ block\n";
    return 1;
  }

  // Reached only after the conversion has succeeded, so bad input leaves an existing output file
  // untouched. The input is already in memory by now, so both paths may name the same file.
  if (!write_file_bytes(out_path, output)) {
    std::cerr << "nuvra-sdk lz: cannot write " << out_path << "\n";
    return 1;
  }
  return 0;
}

}  // namespace nuvra::sdk
