// Whole-file reads and writes for the SDK's commands.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvra::sdk {

std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path);
bool write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace nuvra::sdk
