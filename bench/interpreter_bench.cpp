// Instructions per second of the slice loop on a counting loop, and the
// cost of evaluating expressions of typical sizes.
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "sdk/asm.h"
#include "shell/startup.h"
#include "storage/lz.h"
#include "sys/system.h"
#include "vm/operands.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr int kLoops = 1000000;

std::filesystem::path make_game() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(tmpl.data());
  auto r = nuvra::sdk::assemble(
      "    _set v[1], 0\n"
      "    _while v[1] < " + std::to_string(kLoops) + "\n"
      "        _inc v[1]\n"
      "    _endwhile 0\n"
      "    @0x001\n",
      "bench.src", [](const std::string&) { return std::optional<std::string>(); });
  auto block = nuvra::lz_encode_tool_block(r.image);
  std::ofstream out(dir / "INIT.SO4", std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  return dir;
}

void BM_CountingLoop(benchmark::State& state) {
  static const std::filesystem::path dir = make_game();
  for (auto _ : state) {
    nuvra::host::HeadlessOptions o;
    o.instructions_per_ms = 0;  // no virtual time for script work: pure speed
    nuvra::host::HeadlessHost host(o);
    nuvra::sys::System sys({(dir / "GAME.EXE").string(), (dir / "run").string()});
    auto rt = std::make_unique<nuvra::Runtime>(host, sys);
    nuvra::run_entry_point(*rt);
    if (rt->shell.end_reason != nuvra::EndReason::kEndOpcode) state.SkipWithError("did not finish");
  }
  // Three instructions per loop: the while test, the increment, the end.
  state.SetItemsProcessed(state.iterations() * int64_t(kLoops) * 3);
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

void BM_Expression(benchmark::State& state) {
  // v[10] = v[11] * 3 + v[12] / 2 - 7, as the assembler compiles it.
  auto r = nuvra::sdk::assemble("    _set v[9], v[10] = v[11] * 3 + v[12] / 2 - 7\n", "e.src",
                                [](const std::string&) { return std::optional<std::string>(); });
  auto vm = std::make_unique<nuvra::Vm>();
  vm->vars.data.assign(100, 5);
  vm->code = r.image.data();
  vm->code_size = uint32_t(r.image.size());
  for (auto _ : state) {
    nuvra::enter_instruction(*vm, 0);
    nuvra::skip_header(*vm);
    benchmark::DoNotOptimize(nuvra::read_variable(*vm));
    benchmark::DoNotOptimize(nuvra::read_value(*vm));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Expression);

}  // namespace
