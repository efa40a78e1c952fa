/* A native image plug-in for the tests. It reads "TPIC" files: the magic,
 * width and height (one byte each), a bit count (24 or 8) and the pixels
 * top-down (blue, green, red; or indices into a fixed four-colour table).
 * A bit count of 0 makes GetPicture report broken data. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen) {
  static const char* const texts[] = {"00IN", "nuvra test plug-in", "*.tpic", "Test pictures"};
  if (infono < 0 || infono > 3 || buflen <= 0) return 0;
  strncpy(buf, texts[infono], (size_t)buflen);
  buf[buflen - 1] = 0;
  return (int32_t)strlen(buf);
}

int32_t IsSupported(const char* filename, const void* header) {
  (void)filename;
  return memcmp(header, "TPIC", 4) == 0;
}

int32_t GetPictureInfo(const void* buf, intptr_t len, uint32_t flag, void* info) {
  (void)buf, (void)len, (void)flag, (void)info;
  return -1;
}

static void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}

int32_t GetPicture(const void* buf, intptr_t len, uint32_t flag, void** info, void** bits, void* progress,
                   intptr_t data) {
  (void)progress, (void)data;
  const uint8_t* f = (const uint8_t*)buf;
  if (flag != 1 || len < 7) return 2;
  const int w = f[4], h = f[5], depth = f[6];
  if (depth != 24 && depth != 8) return 3;
  const int bpp = depth / 8;
  const size_t stride = ((size_t)w * (size_t)bpp + 3) & ~(size_t)3;
  if ((size_t)len < 7 + (size_t)(w * h * bpp)) return 3;
  const size_t colours = depth == 8 ? 4 : 0;
  uint8_t* hdr = calloc(1, 40 + 4 * colours);
  uint8_t* rows = calloc(1, stride * (size_t)h + 1);
  put32(hdr, 40);
  put32(hdr + 4, (uint32_t)w);
  put32(hdr + 8, (uint32_t)h);
  hdr[12] = 1;
  hdr[14] = (uint8_t)depth;
  put32(hdr + 32, (uint32_t)colours);
  for (size_t k = 0; k < colours; ++k) {  /* entry k: blue k*10, green k*20, red k*30 */
    hdr[40 + 4 * k] = (uint8_t)(k * 10);
    hdr[41 + 4 * k] = (uint8_t)(k * 20);
    hdr[42 + 4 * k] = (uint8_t)(k * 30);
  }
  for (int y = 0; y < h; ++y)
    memcpy(rows + stride * (size_t)(h - 1 - y), f + 7 + (size_t)(y * w * bpp), (size_t)(w * bpp));
  *info = hdr;
  *bits = rows;
  return 0;
}
