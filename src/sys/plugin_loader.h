// Native image plug-ins: shared objects named "*.spi.so" that export the
// four functions of the classic 32-bit image plug-in interface with C
// linkage (docs/plugins.md). Loading one runs its code, so only files
// directly inside the game's own folder are considered, opened by their
// full path (no library search path is consulted).
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sys {

class System;

// The exported functions, as a native plug-in declares them.
extern "C" {
using PluginProgress = int32_t (*)(int32_t num, int32_t denom, intptr_t data);
using GetPluginInfoFn = int32_t (*)(int32_t infono, char* buf, int32_t buflen);
using IsSupportedFn = int32_t (*)(const char* filename, const void* header);
using GetPictureInfoFn = int32_t (*)(const void* buf, intptr_t len, uint32_t flag, void* info);
using GetPictureFn = int32_t (*)(const void* buf, intptr_t len, uint32_t flag, void** info, void** bits,
                                 PluginProgress progress, intptr_t data);
}

constexpr size_t kPluginHeaderSize = 2048;  // the file's start given to IsSupported
constexpr uint32_t kPluginFromMemory = 1;   // GetPicture's input is a buffer

// Results of GetPicture besides 0 (done), as the interface numbers them.
constexpr int32_t kPluginBrokenData = 3;

// A picture as a plug-in delivers it: a bitmap information header with its
// colour table, and the rows.
struct PluginPicture {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
};

class PluginModule {
 public:
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the shared object; nullptr when it does not load or lacks
  // IsSupported, GetPictureInfo or GetPicture.
  static std::unique_ptr<PluginModule> open(const std::string& host_path);

  const std::string& path() const { return path_; }
  // GetPluginInfo's text for `infono` (empty without that function).
  std::string info(int32_t infono) const;
  bool is_supported(std::string_view name_sjis, std::span<const uint8_t, kPluginHeaderSize> header) const;
  // Calls GetPicture on a file in memory and copies what it returns, the
  // sizes taken from the information header it delivers. Returns
  // GetPicture's result, kPluginBrokenData when the header is unusable.
  int32_t get_picture(std::span<const uint8_t> file, PluginPicture& out) const;

 private:
  PluginModule() = default;
  std::string path_;
  void* handle_ = nullptr;
  GetPluginInfoFn get_plugin_info_ = nullptr;
  IsSupportedFn is_supported_ = nullptr;
  GetPictureInfoFn get_picture_info_ = nullptr;
  GetPictureFn get_picture_ = nullptr;
};

// Host paths of the regular files in the folder whose names end with
// ".spi.so" (any case), sorted by name.
std::vector<std::string> find_plugin_files(const System& sys, std::string_view windows_dir);

}  // namespace nuvra::sys
