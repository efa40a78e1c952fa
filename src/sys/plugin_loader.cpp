/*
 * Finds image plug-ins in a folder, loads them with dlopen and calls their C functions. A
 * PluginModule owns the library handle and holds the function pointers looked up in open(), so
 * they stay valid as long as the module lives. get_picture() hands over a file in memory, receives
 * two malloc blocks, works out their sizes from the information header, copies them into vectors
 * and frees them.
 */
#include "sys/plugin_loader.h"

#include "core/bytes.h"
#include "sys/system.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nuvra::sys {
namespace {

constexpr std::string_view kSuffix = ".spi.so";

bool has_suffix(std::string_view name) {
  // A file named just ".spi.so" is refused as well.
  if (name.size() <= kSuffix.size()) return false;
  std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kSuffix[i]) return false;
  return true;
}

template <typename Fn>
Fn symbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

// Largest information block and bit count sizes accepted from a plug-in:
// the header plus a full colour table; rows of at most 16384 x 16384
// pixels of 32 bits.
constexpr uint32_t kMaxInfoHeader = 1024;
constexpr uint64_t kMaxSide = 16384;

}  // namespace

PluginModule::~PluginModule() {
  if (handle_) ::dlclose(handle_);
}

std::unique_ptr<PluginModule> PluginModule::open(const std::string& host_path) {
  // RTLD_NOW makes a plug-in with unresolved functions fail here and not at a later call;
  // RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded later.
  void* h = ::dlopen(host_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return nullptr;
  std::unique_ptr<PluginModule> m(new PluginModule());
  m->path_ = host_path;
  // From here on the destructor closes the library, also on the early return below.
  m->handle_ = h;
  m->get_plugin_info_ = symbol<GetPluginInfoFn>(h, "GetPluginInfo");
  m->is_supported_ = symbol<IsSupportedFn>(h, "IsSupported");
  m->get_picture_info_ = symbol<GetPictureInfoFn>(h, "GetPictureInfo");
  m->get_picture_ = symbol<GetPictureFn>(h, "GetPicture");
  if (!m->is_supported_ || !m->get_picture_info_ || !m->get_picture_) return nullptr;  // unloads
  return m;
}

std::string PluginModule::info(int32_t infono) const {
  if (!get_plugin_info_) return {};
  char buf[256] = {};
  int32_t n = get_plugin_info_(infono, buf, int32_t(sizeof buf));
  if (n <= 0) return {};
  // The text ends at the first NUL, or after n bytes, with n cut to the buffer size.
  return std::string(buf, strnlen(buf, std::min<size_t>(size_t(n), sizeof buf)));
}

bool PluginModule::is_supported(std::string_view name, std::span<const uint8_t, kPluginHeaderSize> header) const {
  std::string z(name);  // NUL-terminated
  return is_supported_(z.c_str(), header.data()) != 0;
}

int32_t PluginModule::get_picture(std::span<const uint8_t> file, PluginPicture& out) const {
  void* info = nullptr;
  void* bits = nullptr;
  int32_t r = get_picture_(file.data(), intptr_t(file.size()), kPluginFromMemory, &info, &bits, nullptr, 0);
  if (r == 0 && (!info || !bits)) r = kPluginBrokenData;
  if (r == 0) {
    // The blocks' sizes follow from the information header they hold.
    const auto* p = static_cast<const uint8_t*>(info);
    const uint32_t header = load_u32(p);
    const int32_t width = load_i32(p + 4), height = load_i32(p + 8);
    const uint16_t bit_count = load_u16(p + 14);
    const uint32_t used = load_u32(p + 32);
    // A negative height marks rows stored top to bottom; widening first lets even -2^31 be
    // negated.
    const uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    if (header < 40 || header > kMaxInfoHeader || width < 0 || uint64_t(width) > kMaxSide || rows > kMaxSide ||
        bit_count == 0 || bit_count > 32) {
      r = kPluginBrokenData;
    } else {
      uint32_t colours = 0;
      // Above 8 bits no table is copied. At 8 bits, used 16 gives 16 entries, while used 0 or 300
      // gives 256.
      if (bit_count <= 8) colours = used > 0 && used < (1u << bit_count) ? used : (1u << bit_count);
      out.info.assign(p, p + header + 4 * colours);
      // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which round up to 16
      // bytes.
      const uint64_t stride = ((uint64_t(width) * bit_count + 31) / 32) * 4;
      const auto* b = static_cast<const uint8_t*>(bits);
      out.bits.assign(b, b + stride * rows);
    }
  }
  // Both blocks were allocated with malloc by the plug-in.
  std::free(info);
  std::free(bits);
  return r;
}

std::vector<std::string> find_plugin_files(const System& sys, std::string_view windows_dir) {
  std::vector<std::string> out;
  auto dir = sys.host_path(windows_dir);
  if (!dir) return out;
  std::string base = *dir;
  if (!base.empty() && base.back() != '/') base += '/';
  DIR* d = ::opendir(base.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (!has_suffix(e->d_name)) continue;
    std::string path = base + e->d_name;
    struct stat st;
    // stat follows links, so a link to a regular file counts.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(path);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace nuvra::sys
