// `nuvra-sdk lz`: packs files into LZ blocks (or marked files) and back.
#pragma once
#include <span>
#include <string>

namespace nuvra::sdk {

// args are the words after "lz":
//   pack [--marked] IN OUT     IN's bytes become an LZ block as the game's
//                              tools make it (word 0 = stream length), or with
//                              --marked a marked file (compressed, or stored
//                              when compression does not make it smaller)
//   unpack [--marked] IN OUT   the reverse
// --marked may stand anywhere among the words. Returns 0 on success, 2 after
// a one-line usage message, 1 when a file cannot be read or written or the
// input is not a valid block or marked file.
int lz_command(std::span<const std::string> args);

}  // namespace nuvra::sdk
