/*
 * Reads and writes whole files in binary mode and reports failure through the return value alone;
 * the bool read overload wraps the optional one and leaves its output untouched when that fails.
 */
#include "sdk/file_io.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace nuvra::sdk {

std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

bool write_file_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffered bytes, so a write error that shows up only then still reaches the
  // returned state.
  out.close();
  return bool(out);
}

}  // namespace nuvra::sdk
