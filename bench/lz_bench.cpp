// LZ block throughput on a few MB of mixed game-like data: script text, long
// runs (image rows) and incompressible noise (already-packed sound).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "storage/lz.h"

namespace {

std::vector<uint8_t> mixed_data(size_t n) {
  static const char* words[] = {"\x82\xa0\x82\xa2\x82\xa4",
                                "\x93\xfa\x96\x7b\x8c\xea",
                                "$v1000",
                                "message ",
                                "window ",
                                "\r\n",
                                "\x81\x42",
                                "_mes "};
  std::mt19937 rng(2024);
  std::vector<uint8_t> d;
  d.reserve(n + 64);
  while (d.size() < n) {
    switch (rng() % 3) {
      case 0:
        for (int i = 0; i < 64; ++i) {
          const char* w = words[rng() % 8];
          while (*w) d.push_back(uint8_t(*w++));
        }
        break;
      case 1:
        for (int i = 0; i < 16; ++i) {
          const size_t len = 1 + rng() % 60;
          d.insert(d.end(), len, uint8_t(rng() % 16));
        }
        break;
      default:
        for (int i = 0; i < 256; ++i) d.push_back(uint8_t(rng()));
        break;
    }
  }
  d.resize(n);
  return d;
}

const std::vector<uint8_t>& data() {
  static const std::vector<uint8_t> d = mixed_data(4 << 20);
  return d;
}

const std::vector<uint8_t>& block() {
  static const std::vector<uint8_t> b = nuvra::lz_encode_tool_block(data());
  return b;
}

void BM_LzDecode(benchmark::State& state) {
  const auto& b = block();
  std::vector<uint8_t> out(data().size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(nuvra::lz_decode(b, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
  state.counters["ratio"] = double(b.size()) / double(out.size());
}
BENCHMARK(BM_LzDecode)->Unit(benchmark::kMillisecond);

void BM_LzEncode(benchmark::State& state) {
  const auto& d = data();
  std::vector<uint8_t> out(d.size() + d.size() / 8 + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(nuvra::lz_encode(d, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
BENCHMARK(BM_LzEncode)->Unit(benchmark::kMillisecond);

}  // namespace
