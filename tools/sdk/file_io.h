// Whole-file reads and writes for the SDK's commands.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nuvra::sdk {

// The bytes of a regular file; nullopt when it is missing, not a regular
// file or unreadable.
std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path);
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out);
bool write_file_bytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace nuvra::sdk
