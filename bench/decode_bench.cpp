// Image decode throughput on an 800 x 600 picture like a game's: a smooth
// gradient backdrop, flat panels and a noisy strip. Files are made by the
// SDK's encoders; the counters report decoded pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/decode/bmp.h"
#include "graphics/decode/packed.h"
#include "graphics/decode/png_jpeg.h"
#include "graphics/decode/pt1.h"
#include "sdk/img_command.h"

namespace {

using nuvra::PaletteEntry;
using nuvra::sdk::img::Image;

constexpr int32_t kW = 800, kH = 600;

// Palette index of pixel (x, y): `colours` entries.
uint8_t scene(int32_t x, int32_t y, int colours, uint32_t& seed) {
  // The generator steps once for every pixel, before any region is chosen, so the noise at a given
  // (x, y) depends only on the starting seed and the scan order. Returning early above this line
  // would shift the whole strip.
  seed = seed * 1664525u + 1013904223u;
  // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
  // cycles.
  if (y >= 420 && y < 470) return uint8_t((seed >> 24) % uint32_t(colours));  // noise
  if (x > 500 && x < 760 && y > 40 && y < 400) return uint8_t(colours - 1);   // a panel
  // x + y reaches at most 1398, so the band number ends at 34: below 200 colours it never wraps,
  // while with 16 colours band 34 becomes index 2.
  return uint8_t(((x + y) / 40) % colours);                                   // bands
}

// Built on first use and then shared by the PT1 and PNG benchmarks, which both ask for it before
// their timed loops start.
const Image& colour_picture() {
  static const Image img = [] {
    Image i;
    i.width = kW;
    i.height = kH;
    uint32_t seed = 5;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const bool noise = y >= 420 && y < 470, panel = x > 500 && x < 760 && y > 40 && y < 400;
        // Blue can reach 199 + 74 = 273 in the bottom right corner, where the cast wraps it to 17;
        // green and red stay within a byte.
        const uint8_t b = noise ? uint8_t(seed >> 24) : panel ? 200 : uint8_t(x / 4 + y / 8);
        const uint8_t g = noise ? uint8_t(seed >> 16) : panel ? 180 : uint8_t(y / 3);
        const uint8_t r = noise ? uint8_t(seed >> 8) : panel ? 160 : uint8_t(255 - x / 4);
        i.bgr.insert(i.bgr.end(), {b, g, r});
      }
    return i;
  }();
  return img;
}

// Fills both forms of the picture, the indices with their palette and the same pixels as BGR
// bytes. An index is one byte, so colours must lie between 1 and 256.
Image palette_picture(int colours) {
  Image i;
  i.width = kW;
  i.height = kH;
  i.indexed = true;
  // The first two components are the low and high half of e, each times 17, so no two entries are
  // alike. Entry 37 gives 85, 34 and 51.
  for (int e = 0; e < colours; ++e)
    i.palette.push_back(PaletteEntry{uint8_t(e % 16 * 17), uint8_t(e / 16 * 17), uint8_t(e * 7 % 16 * 17), 0});
  uint32_t seed = 9;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) i.index.push_back(scene(x, y, colours, seed));
  // Every branch of scene returns less than colours, so k is always a valid palette position.
  for (uint8_t k : i.index) i.bgr.insert(i.bgr.end(), {i.palette[k].blue, i.palette[k].green, i.palette[k].red});
  return i;
}

std::vector<uint8_t> pt1_file(int version) {
  nuvra::sdk::img::Pt1Options o;
  o.version = version;
  o.channel = 1;
  std::vector<uint8_t> f;
  std::string err;
  nuvra::sdk::img::encode_pt1(colour_picture(), o, f, err);
  return f;
}

// Call it after the timed loop, when the iteration count is final. Each iteration counts as
// 480,000 items.
void report(benchmark::State& state, size_t file_size) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
  state.counters["file_bytes"] = double(file_size);
}

void BM_Pt1(benchmark::State& state) {
  // Encoding happens before the loop, so only decoding is timed, and each pass decodes into the
  // same Picture.
  const std::vector<uint8_t> f = pt1_file(int(state.range(0)));
  nuvra::decode::Picture p;
  for (auto _ : state) {
    if (nuvra::decode::decode_pt1(f, p) != nuvra::decode::Error::kNone) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.pixels.data());
  }
  report(state, f.size());
}
BENCHMARK(BM_Pt1)->Arg(0)->Arg(1)->Arg(2)->ArgName("version");

void BM_Packed256(benchmark::State& state) {
  std::vector<uint8_t> f;
  std::string err;
  nuvra::sdk::img::encode_packed256(palette_picture(200), {}, f, err);
  nuvra::decode::Picture p;
  for (auto _ : state) {
    if (nuvra::decode::decode_packed256(f, 0, p) != nuvra::decode::Error::kNone) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.pixels.data());
  }
  report(state, f.size());
}
BENCHMARK(BM_Packed256);

void BM_Packed16(benchmark::State& state) {
  std::vector<uint8_t> f;
  std::string err;
  nuvra::sdk::img::encode_packed16(palette_picture(16), {}, f, err);
  nuvra::decode::Picture p;
  for (auto _ : state) {
    if (nuvra::decode::decode_packed16(f, 0, p) != nuvra::decode::Error::kNone) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.pixels.data());
  }
  report(state, f.size());
}
BENCHMARK(BM_Packed16);

void BM_Bmp8(benchmark::State& state) {
  // An 8-bit bitmap, as loadgrph reads it (indices and colour table).
  std::vector<uint8_t> f;
  std::string err;
  // The same 200-colour picture as in BM_Packed256, so the two decode rates can be compared
  // directly.
  nuvra::sdk::img::encode_bmp8(palette_picture(200), f, err);
  nuvra::decode::Picture p;
  for (auto _ : state) {
    if (nuvra::decode::decode_bmp(f, p) != nuvra::decode::Error::kNone) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.pixels.data());
  }
  report(state, f.size());
}
BENCHMARK(BM_Bmp8);

void BM_Png(benchmark::State& state) {
  const std::vector<uint8_t> f = nuvra::sdk::img::write_png(colour_picture());
  nuvra::decode::Picture p;
  for (auto _ : state) {
    if (nuvra::decode::decode_png(f, p) != nuvra::decode::Error::kNone) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p.pixels.data());
  }
  report(state, f.size());
}
BENCHMARK(BM_Png);

}  // namespace
