/*
 * Reads a UTF-8 file whole, drops a leading byte order mark, ends each line with CR LF and writes
 * the result as Shift-JIS. Bad usage returns 2, a failed read or write 1.
 */
#include "sdk/text_command.h"

#include "core/sjis.h"
#include "sdk/file_io.h"

#include <iostream>

namespace nuvra::sdk {

int sjis_command(std::span<const std::string> args) {
  if (args.size() != 2) {
    std::cerr << "usage: nuvra-sdk sjis IN OUT\n";
    return 2;
  }
  auto bytes = read_file_bytes(args[0]);
  if (!bytes) {
    std::cerr << args[0] << ": cannot read the file\n";
    return 1;
  }
  std::string text(bytes->begin(), bytes->end());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // Lines end with CR LF, as the game's Windows tools wrote them.
  std::string crlf;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is added only where none precedes the LF: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
    crlf += text[i];
  }
  std::string out_text = sjis::from_utf8(crlf);
  if (!write_file_bytes(args[1], std::vector<uint8_t>(out_text.begin(), out_text.end()))) {
    std::cerr << args[1] << ": cannot write the file\n";
    return 1;
  }
  return 0;
}

}  // namespace nuvra::sdk
