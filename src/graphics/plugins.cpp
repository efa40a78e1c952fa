/*
 * Keeps the table of loaded image plug-ins and turns an image file into a picture with whichever
 * reader accepts it. A read pads the file's first bytes into a fixed header, asks the loaded
 * modules, then falls back to the built-in decoders. Their output is repacked into the layout a
 * plug-in delivers, so callers handle one format.
 */
#include "graphics/plugins.h"

#include "graphics/decode/bmp.h"
#include "graphics/decode/png_jpeg.h"
#include "core/bytes.h"
#include "runtime.h"

#include <array>
#include <cstring>

namespace nuvra {
namespace {

// A built-in reader: the same two questions a plug-in answers.
struct BuiltinReader {
  bool (*supported)(std::span<const uint8_t> header);
  decode::Error (*decode)(std::span<const uint8_t> file, decode::Picture& out);
};

constexpr BuiltinReader kBuiltins[] = {
    {decode::is_png, decode::decode_png},
    {decode::is_jpeg, decode::decode_jpeg},
};

// A 24-bit picture as a plug-in would deliver it: a 40-byte information
// header and bottom-up rows padded to 4 bytes.
void to_plugin_picture(const decode::Picture& p, sys::PluginPicture& out) {
  // Rows are rounded up to a multiple of 4 bytes: width 5 gives 15 bytes and a stride of 16, width
  // 4 stays at 12.
  const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
  out.info.assign(decode::kBmpInfoHeaderSize, 0);
  uint8_t* h = out.info.data();
  store_u32(h, uint32_t(decode::kBmpInfoHeaderSize));
  store_u32(h + 4, uint32_t(p.width));
  store_u32(h + 8, uint32_t(p.height));
  store_u16(h + 12, 1);
  store_u16(h + 14, 24);
  store_u32(h + 20, uint32_t(stride * size_t(p.height)));
  out.bits.assign(stride * size_t(p.height), 0);
  // Row 0 goes into the last stride, since the output is bottom-up; the padding bytes keep the
  // zero from assign.
  for (int32_t y = 0; y < p.height; ++y)
    std::memcpy(out.bits.data() + stride * size_t(p.height - 1 - y), p.row(y), p.row_size());
}

}  // namespace

int load_plugins(Runtime& rt) {
  PluginTable& t = rt.gfx.images.plugins;
  t.modules.clear();
  for (const std::string& path : sys::find_plugin_files(rt.sys, rt.config.exe_dir))
    if (auto m = sys::PluginModule::open(path)) t.modules.push_back(std::move(m));
  return int(t.modules.size());
}

void release_plugins(Runtime& rt) { rt.gfx.images.plugins.modules.clear(); }

PluginRead read_with_plugins(const Runtime& rt, std::string_view name, std::span<const uint8_t> file,
                             sys::PluginPicture& out) {
  // Zero-filled, so a file shorter than the header is tested with trailing zeros.
  std::array<uint8_t, sys::kPluginHeaderSize> header{};
  if (!file.empty()) std::memcpy(header.data(), file.data(), std::min(file.size(), header.size()));
  for (const auto& m : rt.gfx.images.plugins.modules) {
    if (!m->is_supported(name, header)) continue;
    // The first module that accepts the file settles the result: if it fails, no later reader is
    // tried.
    return m->get_picture(file, out) == 0 ? PluginRead::kDone : PluginRead::kFailed;
  }
  for (const BuiltinReader& b : kBuiltins) {
    if (!b.supported(header)) continue;
    decode::Picture p;
    if (b.decode(file, p) != decode::Error::kNone) return PluginRead::kFailed;
    to_plugin_picture(p, out);
    return PluginRead::kDone;
  }
  return PluginRead::kNoReader;
}

int op_load_plugins(Runtime& rt) {
  load_plugins(rt);
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

}  // namespace nuvra
