#include "graphics/decode/bmp.h"

#include "core/bytes.h"

#include <algorithm>
#include <cstring>

namespace nuvra::decode {
namespace {

struct InfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;  // as stored: negative means top-down
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
};

bool read_info(std::span<const uint8_t> info, InfoHeader& h) {
  if (info.size() < kBmpInfoHeaderSize) return false;
  const uint8_t* p = info.data();
  h.size = load_u32(p);
  h.width = load_i32(p + 4);
  h.height = load_i32(p + 8);
  h.planes = load_u16(p + 12);
  h.bit_count = load_u16(p + 14);
  h.compression = load_u32(p + 16);
  h.colours_used = load_u32(p + 32);
  // Older core headers lay their fields out differently; headers larger
  // than 40 bytes (versions 4 and 5) begin with the same fields.
  return h.size >= kBmpInfoHeaderSize && h.size <= info.size();
}

// Reads `count` 4-byte entries from `from` into the picture's table; entries
// the span does not hold stay black and are not present.
void read_colour_table(std::span<const uint8_t> from, uint32_t count, Picture& out) {
  uint32_t have = uint32_t(std::min<size_t>(count, from.size() / 4));
  for (uint32_t k = 0; k < have; ++k) {
    const uint8_t* e = from.data() + 4 * k;
    out.palette[k] = PaletteEntry{e[0], e[1], e[2], e[3]};
    out.present[k] = true;
  }
  out.palette_count = int32_t(have);
}

// Copies the rows of an uncompressed bitmap, turning bottom-up files into
// the picture's top-down order. Bit counts 1, 4 and 8 become one index per
// byte (high nibble and most significant bit first); 24 is copied.
uint64_t row_stride(int64_t width, int bit_count) { return ((uint64_t(width) * uint64_t(bit_count) + 31) / 32) * 4; }

// True when the rows lie inside `bits`; the last row needs only its pixels,
// not its padding. Checked before the picture is allocated.
bool rows_present(std::span<const uint8_t> bits, int64_t width, int64_t rows, int bit_count) {
  if (!size_allowed(width, rows)) return false;
  if (width == 0 || rows == 0) return true;
  const uint64_t used = (uint64_t(width) * uint64_t(bit_count) + 7) / 8;
  return bits.size() >= row_stride(width, bit_count) * uint64_t(rows - 1) + used;
}

void read_rows(std::span<const uint8_t> bits, const InfoHeader& h, Picture& out) {
  const int32_t w = out.width, rows = out.height;
  if (w == 0 || rows == 0) return;
  const uint64_t used = (uint64_t(w) * h.bit_count + 7) / 8;
  const uint64_t stride = row_stride(w, h.bit_count);
  const bool top_down = h.height < 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = bits.data() + stride * uint64_t(top_down ? y : rows - 1 - y);
    uint8_t* dst = out.row(y);
    switch (h.bit_count) {
      case 24:
      case 8:
        std::memcpy(dst, src, size_t(used));
        break;
      case 4:
        for (int32_t x = 0; x < w; ++x) dst[x] = uint8_t((x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
        break;
      case 1:
        for (int32_t x = 0; x < w; ++x) dst[x] = uint8_t((src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    }
  }
}

}  // namespace

Error decode_dib(std::span<const uint8_t> info, std::span<const uint8_t> bits, Picture& out) {
  InfoHeader h;
  if (!read_info(info, h)) return Error::kDamaged;
  if (h.compression != 0) return Error::kCompressed;
  if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 24) return Error::kBitCount;
  const int64_t rows = h.height < 0 ? -int64_t(h.height) : h.height;
  const PixelForm form = h.bit_count == 24 ? PixelForm::kBgr : PixelForm::kIndex;
  if (!rows_present(bits, h.width, rows, h.bit_count)) return Error::kDamaged;
  if (!allocate_picture(out, form, h.width, rows)) return Error::kDamaged;
  if (form == PixelForm::kIndex) {
    const uint32_t full = 1u << h.bit_count;
    const uint32_t count = h.colours_used > 0 && h.colours_used < full ? h.colours_used : full;
    read_colour_table(info.subspan(h.size), count, out);
  }
  read_rows(bits, h, out);
  return Error::kNone;
}

Error decode_bmp(std::span<const uint8_t> file, Picture& out) {
  if (!is_bmp(file) || file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) return Error::kDamaged;
  const uint32_t offset = load_u32(file.data() + 10);
  std::span<const uint8_t> bits = offset <= file.size() ? file.subspan(offset) : std::span<const uint8_t>{};
  return decode_dib(file.subspan(kBmpFileHeaderSize), bits, out);
}

Error decode_bmp8(std::span<const uint8_t> file, Picture& out) {
  if (!is_bmp(file) || file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) return Error::kDamaged;
  const std::span<const uint8_t> info = file.subspan(kBmpFileHeaderSize);
  InfoHeader h;
  if (!read_info(info, h)) return Error::kDamaged;
  if (h.planes != 1) return Error::kPlanes;
  if (h.bit_count != 8) return Error::kBitCount;
  if (h.compression != 0) return Error::kCompressed;
  const uint32_t offset = load_u32(file.data() + 10);
  const int64_t rows = h.height < 0 ? -int64_t(h.height) : h.height;
  std::span<const uint8_t> bits = offset <= file.size() ? file.subspan(offset) : std::span<const uint8_t>{};
  if (!rows_present(bits, h.width, rows, 8)) return Error::kDamaged;
  if (!allocate_picture(out, PixelForm::kIndex, h.width, rows)) return Error::kDamaged;
  const int64_t table_bytes = int64_t(offset) - int64_t(h.size) - int64_t(kBmpFileHeaderSize);
  const uint32_t count = uint32_t(std::clamp<int64_t>(table_bytes / 4, 0, 256));
  read_colour_table(info.subspan(h.size), count, out);
  read_rows(bits, h, out);
  return Error::kNone;
}

}  // namespace nuvra::decode
