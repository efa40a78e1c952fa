/*
 * Makes and frees the 1-bit canvas kept in `rt.gfx.kanji`. Creation releases the old canvas before
 * it checks the size, so a refused size leaves none.
 */
#include "graphics/kanji_window.h"

#include "runtime.h"

namespace nuvra {
namespace {

constexpr int32_t kMaxSide = 32767;

}  // namespace

bool create_kanji_bitmap(Runtime& rt, int32_t width, int32_t height) {
  KanjiWindow& k = rt.gfx.kanji;
  release_kanji_window(rt);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  // Rows are whole 32-bit units: width 33 becomes 64, giving 8 bytes per row and a `row_skip` of
  // -6.
  k.width = (width + 31) & ~31;
  k.height = height;
  k.row_bytes = k.width / 8;
  k.row_skip = 2 - k.width / 8;
  k.bits.assign(size_t(k.row_bytes) * size_t(k.height), 0);
  k.bitmap = ++rt.gfx.next_bitmap;
  // 0 marks a released canvas, so a wrapped counter skips it.
  if (k.bitmap == 0) k.bitmap = ++rt.gfx.next_bitmap;
  return true;
}

bool create_kanji_window_bitmap(Runtime& rt) {
  return create_kanji_bitmap(rt, rt.config.number(cfg::kTextWidth), rt.config.number(cfg::kTextHeight));
}

void release_kanji_window(Runtime& rt) {
  KanjiWindow& k = rt.gfx.kanji;
  std::vector<uint8_t>().swap(k.bits);
  k.bitmap = 0;
  k.width = k.height = k.row_bytes = k.row_skip = 0;
}

}  // namespace nuvra
