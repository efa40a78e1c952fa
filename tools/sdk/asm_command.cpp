/*
 * Runs the two commands around the assembler and the disassembler. Each reads its arguments in one
 * pass and refuses bad ones before it opens a file. The data then moves through memory as a whole:
 * source to image to LZ block to file, or file to image to text on standard output. Messages go to
 * standard error, so the printed source can be redirected.
 */
#include "sdk/file_io.h"
#include "sdk/asm_command.h"

#include "sdk/asm.h"
#include "sdk/disasm.h"
#include "storage/lz.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

namespace nuvra::sdk {
namespace {

constexpr const char* kAsmUsage = "usage: nuvra-sdk asm SOURCE -o OUT [--raw]";
constexpr const char* kDisasmUsage = "usage: nuvra-sdk disasm IN [--raw]";

int usage(const char* text) {
  std::cerr << text << "\n";
  return 2;
}

}  // namespace

int asm_command(std::span<const std::string> args) {
  std::optional<std::string> source, output;
  bool raw = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      // A second -o, or one with nothing after it, is a usage error. The word after -o is taken as
      // it stands, even if it begins with '-'.
      if (i + 1 >= args.size() || output) return usage(kAsmUsage);
      output = args[++i];
    } else if (a == "--raw") {
      raw = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not count as an option and is taken as a file name.
      return usage(kAsmUsage);
    } else {
      if (source) return usage(kAsmUsage);
      source = a;
    }
  }
  if (!source || !output) return usage(kAsmUsage);

  AsmResult r = assemble_file(*source);
  if (!r.ok) {
    std::cerr << r.error << "\n";
    return 1;
  }
  const std::vector<uint8_t> bytes = raw ? r.image : lz_encode_tool_block(r.image);
  if (!write_file_bytes(*output, bytes)) {
    std::cerr << *output << ": cannot write the file\n";
    return 1;
  }
  return 0;
}

int disasm_command(std::span<const std::string> args) {
  std::optional<std::string> input;
  bool raw = false;
  for (const std::string& a : args) {
    if (a == "--raw") {
      raw = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(kDisasmUsage);
    } else {
      if (input) return usage(kDisasmUsage);
      input = a;
    }
  }
  if (!input) return usage(kDisasmUsage);

  std::optional<std::vector<uint8_t>> bytes = read_file_bytes(*input);
  if (!bytes) {
    std::cerr << *input << ": cannot read the file\n";
    return 1;
  }
  std::vector<uint8_t> image;
  if (raw) {
    image = std::move(*bytes);
  } else if (!lz_decode_all(*bytes, image)) {
    std::cerr << *input << ": not an so4 file (the LZ block is damaged; use --raw for a bare image)\n";
    return 1;
  }
  std::cout << disassemble(image);
  // Flushing first makes a failed write show in the stream state, so that it gives exit code 1.
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace nuvra::sdk
