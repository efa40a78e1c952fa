// LZ block throughput against LZ4's decoder and zlib's inflate, all on the
// same few MB of data, in one run. Two data sets:
//   text  - script-like: Shift-JIS lines, commands, variables, line breaks;
//   image - raw 32-bit pixels of drawn CGs: flat fills, gradients with light
//           dither, anti-aliased shape edges, an opaque alpha channel.
// Encoders are timed the same way beside LZ4's default compressor and zlib's
// deflate at the level the corpus was packed with (6).
// Every benchmark reports MB/s (bytes of decoded data per second) and the
// codec's size ratio (compressed / original). Our decoder and encoder also
// report x_lz4: their MB/s over LZ4's MB/s at the same job (its decoder for
// our decoder, its compressor for our encoder), both timed back to back on
// the same data inside the same benchmark, so the figure holds whatever
// --benchmark_filter selects.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "storage/lz.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kDataSize = 4 << 20;

Bytes text_data(size_t n) {
  static const char* const kana[] = {
      "\x82\xa0", "\x82\xa2", "\x82\xa4", "\x82\xa6", "\x82\xa8", "\x82\xa9", "\x82\xab",
      "\x82\xad", "\x82\xb1", "\x82\xb5", "\x82\xbd", "\x82\xc4", "\x82\xc6", "\x82\xcc",
      "\x82\xc9", "\x82\xf0", "\x82\xcd", "\x82\xaa", "\x82\xe9", "\x82\xbe", "\x83\x41",
      "\x83\x4e", "\x83\x5e", "\x83\x8b", "\x93\xfa", "\x96\x7b", "\x8c\xea", "\x90\x6c",
      "\x8e\x9e", "\x8a\xd4", "\x8e\x71", "\x90\xe6", "\x90\xb6", "\x8d\x73", "\x82\xa9"};
  static const char* const commands[] = {
      "_mes ",      "window 0, ", "$v1000 = $v1000 + 1\r\n", "if $f12 == 1 goto *lbl",
      "bg \"bg03a\", 1, 500\r\n",  "se \"door\"\r\n",            "chr 1, \"ayu_n01\"\r\n",
      "wait 30\r\n", "call *sub_face\r\n",      "\x81\x75",      "\x81\x76", "\x81\x41", "\x81\x42"};
  std::mt19937 rng(2024);
  Bytes d;
  d.reserve(n + 256);
  auto put = [&](const char* s) {
    while (*s) d.push_back(uint8_t(*s++));
  };
  while (d.size() < n) {
    // A command or two, then a line of text, as a scenario file reads.
    for (unsigned c = rng() % 3; c > 0; --c) put(commands[rng() % 9]);
    put("\x81\x75");
    const unsigned chars = 8 + rng() % 30;
    for (unsigned i = 0; i < chars; ++i) {
      // Words recur: short runs of neighbouring table entries.
      const unsigned at = rng() % 35;
      put(kana[at]);
      if (rng() % 3 == 0) put(kana[(at + 1) % 35]);
      if (rng() % 12 == 0) put(commands[9 + rng() % 4]);
    }
    put("\x81\x76\r\n");
  }
  d.resize(n);
  return d;
}

Bytes image_data(size_t n) {
  constexpr int kW = 800, kH = 600;
  std::mt19937 rng(77);
  Bytes d;
  d.reserve(n + kW * kH * 4);
  while (d.size() < n) {
    std::vector<uint32_t> px(size_t(kW) * kH);
    // Background: a vertical gradient, dithered by one step here and there.
    const int r0 = int(rng() % 256), g0 = int(rng() % 256), b0 = int(rng() % 256);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int t = y * 96 / kH + (rng() % 8 == 0 ? 1 : 0);
        const int r = std::clamp(r0 - t, 0, 255), g = std::clamp(g0 - t / 2, 0, 255),
                  b = std::clamp(b0 + t / 3, 0, 255);
        px[size_t(y) * kW + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
      }
    // Flat-filled discs and boxes with a blended one-pixel rim.
    for (int s = 0; s < 40; ++s) {
      const int cx = int(rng() % kW), cy = int(rng() % kH), rad = 10 + int(rng() % 120);
      const uint32_t fill = 0xFF000000u | (rng() & 0xFFFFFFu);
      const bool disc = rng() % 2 == 0;
      for (int y = std::max(0, cy - rad); y < std::min(kH, cy + rad); ++y)
        for (int x = std::max(0, cx - rad); x < std::min(kW, cx + rad); ++x) {
          const int dx = x - cx, dy = y - cy;
          const int q = disc ? dx * dx + dy * dy : std::max(dx * dx, dy * dy);
          if (q > rad * rad) continue;
          uint32_t& p = px[size_t(y) * kW + x];
          if (q > (rad - 1) * (rad - 1)) {
            p = 0xFF000000u | (((p & 0xFEFEFEu) >> 1) + ((fill & 0xFEFEFEu) >> 1));
          } else {
            p = fill;
          }
        }
    }
    for (uint32_t p : px)
      for (int k = 0; k < 4; ++k) d.push_back(uint8_t(p >> (8 * k)));
  }
  d.resize(n);
  return d;
}

// One data set with what each codec made of it.
struct Corpus {
  Bytes raw;
  Bytes ours;  // our block, header included
  Bytes lz4;
  Bytes zlib;
};

Corpus make_corpus(Bytes raw) {
  Corpus c;
  c.raw = std::move(raw);
  c.ours = nuvra::lz_encode_tool_block(c.raw);
  c.lz4.resize(size_t(LZ4_compressBound(int(c.raw.size()))));
  c.lz4.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(c.raw.data()),
                                           reinterpret_cast<char*>(c.lz4.data()),
                                           int(c.raw.size()), int(c.lz4.size()))));
  uLongf zlen = compressBound(uLong(c.raw.size()));
  c.zlib.resize(zlen);
  compress2(c.zlib.data(), &zlen, c.raw.data(), uLong(c.raw.size()), 6);
  c.zlib.resize(zlen);
  if (c.ours.empty() || c.lz4.empty() || c.zlib.empty()) std::abort();
  return c;
}

const Corpus& corpus(const std::string& name) {
  static const Corpus text = make_corpus(text_data(kDataSize));
  static const Corpus image = make_corpus(image_data(kDataSize));
  return name == "text" ? text : image;
}

void decode_ours(const Corpus& c, Bytes& out) {
  if (nuvra::lz_decode(c.ours, out) != int64_t(out.size())) std::abort();
}

void encode_ours(const Corpus& c, Bytes& out) {
  if (nuvra::lz_encode(c.raw, out) == 0) std::abort();
}

void decode_lz4(const Corpus& c, Bytes& out) {
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(c.lz4.data()),
                                    reinterpret_cast<char*>(out.data()), int(c.lz4.size()),
                                    int(out.size()));
  if (n != int(out.size())) std::abort();
}

void encode_lz4(const Corpus& c, Bytes& out) {
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(c.raw.data()),
                                     reinterpret_cast<char*>(out.data()), int(c.raw.size()),
                                     int(out.size()));
  if (n <= 0) std::abort();
}

void deflate_zlib(const Corpus& c, Bytes& out) {
  uLongf n = uLongf(out.size());
  if (compress2(out.data(), &n, c.raw.data(), uLong(c.raw.size()), 6) != Z_OK) std::abort();
}

void inflate_zlib(const Corpus& c, Bytes& out) {
  uLongf n = uLongf(out.size());
  if (uncompress(out.data(), &n, c.zlib.data(), uLong(c.zlib.size())) != Z_OK || n != out.size())
    std::abort();
}

using Codec = void (*)(const Corpus&, Bytes&);

// MB/s of one codec, the best of a few passes: the reference that x_lz4
// compares against.
double self_timed_mbps(Codec f, const Corpus& c, Bytes& out, int passes) {
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f(c, out);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
  }
  return double(c.raw.size()) / 1e6 / best;
}

void run(benchmark::State& state, const std::string& set, Codec f, Bytes Corpus::*packed,
         bool vs_lz4) {
  const Corpus& c = corpus(set);
  const size_t packed_size = (c.*packed).size();
  // Room for every encoder's worst case (ours: a flag byte per eight
  // literals; LZ4 and zlib need less).
  Bytes out(c.raw.size() + c.raw.size() / 8 + 16);
  const bool encoding = f == encode_ours || f == encode_lz4 || f == deflate_zlib;
  Bytes decoded(c.raw.size());
  Bytes& dest = encoding ? out : decoded;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    f(c, dest);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.raw.size()));
  // Plain decimal MB/s of wall time over the timed loop, easier to read than
  // the library's binary-prefixed bytes_per_second.
  state.counters["MB/s"] = double(state.iterations()) * double(c.raw.size()) / 1e6 / dt.count();
  state.counters["size_ratio"] = double(packed_size) / double(c.raw.size());
  if (vs_lz4) {
    const int passes = encoding ? 3 : 10;
    const double ours = self_timed_mbps(f, c, dest, passes);
    const double lz4 = encoding ? self_timed_mbps(encode_lz4, c, out, 3)
                                : self_timed_mbps(decode_lz4, c, decoded, 10);
    state.counters["x_lz4"] = ours / lz4;
  }
}

void register_all() {
  for (const std::string set : {"text", "image"}) {
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(("Lz/decode/" + set + "/nuvra").c_str(),
                                 [set](benchmark::State& s) {
                                   run(s, set, decode_ours, &Corpus::ours, true);
                                 })
        ->Unit(unit);
    benchmark::RegisterBenchmark(("Lz/decode/" + set + "/lz4").c_str(),
                                 [set](benchmark::State& s) {
                                   run(s, set, decode_lz4, &Corpus::lz4, false);
                                 })
        ->Unit(unit);
    benchmark::RegisterBenchmark(("Lz/decode/" + set + "/zlib_inflate").c_str(),
                                 [set](benchmark::State& s) {
                                   run(s, set, inflate_zlib, &Corpus::zlib, false);
                                 })
        ->Unit(unit);
    benchmark::RegisterBenchmark(("Lz/encode/" + set + "/nuvra").c_str(),
                                 [set](benchmark::State& s) {
                                   run(s, set, encode_ours, &Corpus::ours, true);
                                 })
        ->Unit(unit);
    benchmark::RegisterBenchmark(("Lz/encode/" + set + "/lz4").c_str(),
                                 [set](benchmark::State& s) {
                                   run(s, set, encode_lz4, &Corpus::lz4, false);
                                 })
        ->Unit(unit);
    benchmark::RegisterBenchmark(("Lz/encode/" + set + "/zlib_deflate").c_str(),
                                 [set](benchmark::State& s) {
                                   run(s, set, deflate_zlib, &Corpus::zlib, false);
                                 })
        ->Unit(unit);
  }
}

// Registered before main runs, like the BENCHMARK macro does.
const int registered = (register_all(), 0);

}  // namespace
