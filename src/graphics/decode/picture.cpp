/*
 * Checks the size before touching the picture, so a refusal leaves its old contents; success
 * resets every field, so position, palette and transparency must be set afterwards.
 */
#include "graphics/decode/picture.h"

namespace nuvra::decode {

bool allocate_picture(Picture& p, PixelForm form, int64_t width, int64_t height) {
  if (!size_allowed(width, height)) return false;
  p = Picture{};
  p.form = form;
  p.width = int32_t(width);
  p.height = int32_t(height);
  p.pixels.assign(p.row_size() * size_t(height), 0);
  return true;
}

bool start_picture(Picture& p, PixelForm form, int64_t width, int64_t height) {
  if (!size_allowed(width, height)) return false;
  p = Picture{};
  p.form = form;
  p.width = int32_t(width);
  p.height = int32_t(height);
  return true;
}

}  // namespace nuvra::decode
