// Speed of the script interpreter, run through the whole runtime on the
// headless host with no virtual time charged for script work: instructions
// and loop iterations per second for a tight sum loop, a loop with a long
// body (the while statement rescans its body on every pass), and string
// work. The same sum loop also runs in Lua 5.4 in the same process, and the
// sum-loop benchmarks report our iterations per second as a ratio of Lua's.
// Also the cost of evaluating an expression of a typical size.
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "sdk/asm.h"
#include "shell/startup.h"
#include "storage/lz.h"
#include "sys/system.h"
#include "vm/operands.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

// A game directory holding one script, assembled from `source`.
std::filesystem::path make_game(const std::string& source) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(tmpl.data());
  auto r = nuvra::sdk::assemble(source, "bench.src",
                                [](const std::string&) { return std::optional<std::string>(); });
  if (!r.error.empty()) return {};
  auto block = nuvra::lz_encode_tool_block(r.image);
  std::ofstream out(dir / "INIT.SO4", std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  return dir;
}

// A free slot of the opcode table: the benchmark scripts end with it, and it
// keeps a copy of the variables for the check (they are gone once the
// runtime has shut down).
constexpr uint16_t kCaptureOpcode = 0x0ef;
std::vector<int32_t> g_captured;

int op_capture(nuvra::Runtime& rt) {
  g_captured = rt.vm.vars.data;
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

int32_t captured(int i) { return size_t(i) < g_captured.size() ? g_captured[size_t(i)] : 0; }

// Runs the game in `dir` to its end opcode; the seconds spent running the
// script (building and starting the runtime are not counted). `check` sees
// the variables captured at the end; false when the script did not finish.
template <class Check>
bool run_game(const std::filesystem::path& dir, double& seconds, Check check) {
  nuvra::host::HeadlessOptions o;
  o.instructions_per_ms = 0;  // no virtual time for script work: pure speed
  nuvra::host::HeadlessHost host(o);
  nuvra::sys::System sys({(dir / "GAME.EXE").string(), (dir / "run").string()});
  auto rt = std::make_unique<nuvra::Runtime>(host, sys);
  g_captured.clear();
  if (!nuvra::start_runtime(*rt)) return false;
  rt->vm.opcodes[kCaptureOpcode] = op_capture;
  const auto t0 = Clock::now();
  nuvra::message_loop(*rt);
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return rt->shell.end_reason == nuvra::EndReason::kEndOpcode && check();
}

// --- The sum loop -------------------------------------------------------------

constexpr int kSumLoops = 10000000;

// v[2] += v[1] for v[1] = 1 .. n: two instructions per iteration, the add
// and the end of the loop.
std::string sum_source(int n) {
  return "    _set v[2], 0\n"
         "    _for v[1], 1, " + std::to_string(n) + ", 1\n"
         "        _add v[2], v[1]\n"
         "    _endfor 0, 0, 0, 0\n"
         "    @0x0ef\n    @0x001\n";
}
int32_t expected_sum(int n) {
  uint32_t s = 0;
  for (int i = 1; i <= n; ++i) s += uint32_t(i);
  return int32_t(s);
}

// The same loop in Lua 5.4, loaded once as a function of n.
struct Lua {
  lua_State* L = luaL_newstate();
  Lua() {
    luaL_openlibs(L);
    luaL_loadstring(L,
                    "local n = ...\n"
                    "local s = 0\n"
                    "for i = 1, n do s = s + i end\n"
                    "return s\n");
    lua_setglobal(L, "sum_loop");
  }
  ~Lua() { lua_close(L); }
  // Seconds for one run of n iterations; false when Lua failed.
  bool run(int n, double& seconds) {
    lua_getglobal(L, "sum_loop");
    lua_pushinteger(L, n);
    const auto t0 = Clock::now();
    const int rc = lua_pcall(L, 1, 1, 0);
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != LUA_OK) return false;
    const lua_Integer s = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return s == lua_Integer(n) * (n + 1) / 2;
  }
};

void BM_InterpLuaSumLoop(benchmark::State& state) {
  Lua lua;
  for (auto _ : state) {
    double s = 0;
    if (!lua.run(kSumLoops, s)) state.SkipWithError("lua failed");
    state.SetIterationTime(s);
  }
  state.counters["iterations/s"] =
      benchmark::Counter(double(state.iterations()) * kSumLoops, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpLuaSumLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ours and Lua in turn on every iteration, so both see the same machine
// state; the time reported is ours, the counter `vs_lua` our iterations per
// second over Lua's.
void BM_InterpSumLoop(benchmark::State& state) {
  static const std::filesystem::path dir = make_game(sum_source(kSumLoops));
  Lua lua;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    double s = 0, l = 0;
    const int32_t want = expected_sum(kSumLoops);
    if (!run_game(dir, s, [&] { return captured(2) == want; }))
      state.SkipWithError("script did not finish or summed wrong");
    if (!lua.run(kSumLoops, l)) state.SkipWithError("lua failed");
    ours += s;
    theirs += l;
    state.SetIterationTime(s);
  }
  const double n = double(state.iterations()) * kSumLoops;
  state.counters["iterations/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["insns/s"] = benchmark::Counter(n * 2, benchmark::Counter::kIsRate);
  state.counters["lua_iterations/s"] = theirs > 0 ? n / theirs : 0;
  state.counters["vs_lua"] = ours > 0 && theirs > 0 ? theirs / ours : 0;
}
BENCHMARK(BM_InterpSumLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same sum with a while statement around it: four instructions per
// iteration (the test, the add, the increment, the end).
void BM_InterpSumWhileLoop(benchmark::State& state) {
  static const std::filesystem::path dir = make_game(
      "    _set v[1], 1\n"
      "    _set v[2], 0\n"
      "    _while v[1] <= " + std::to_string(kSumLoops) + "\n"
      "        _add v[2], v[1]\n"
      "        _inc v[1]\n"
      "    _endwhile 0\n"
      "    @0x0ef\n    @0x001\n");
  for (auto _ : state) {
    double s = 0;
    const int32_t want = expected_sum(kSumLoops);
    if (!run_game(dir, s, [&] { return captured(2) == want; }))
      state.SkipWithError("script did not finish or summed wrong");
    state.SetIterationTime(s);
  }
  const double n = double(state.iterations()) * kSumLoops;
  state.counters["iterations/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["insns/s"] = benchmark::Counter(n * 4, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpSumWhileLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- A loop with a long body ----------------------------------------------------

constexpr int kLongLoops = 200000;
constexpr int kLongBody = 40;

// A while loop of kLongBody arithmetic instructions plus the increment: the
// while statement walks its whole body to find its end on every pass.
void BM_InterpLongBodyLoop(benchmark::State& state) {
  static const std::filesystem::path dir = [] {
    std::string src = "    _set v[1], 0\n    _set v[2], 0\n    _set v[3], 0\n"
                      "    _while v[1] < " + std::to_string(kLongLoops) + "\n";
    for (int i = 0; i < kLongBody / 2; ++i)
      src += "        _add v[2], v[1] * 3 + 1\n        _set v[3], v[2] & 0xFFFF\n";
    src += "        _inc v[1]\n    _endwhile 0\n    @0x0ef\n    @0x001\n";
    return make_game(src);
  }();
  for (auto _ : state) {
    double s = 0;
    if (!run_game(dir, s, [] { return captured(1) == kLongLoops; }))
      state.SkipWithError("script did not finish");
    state.SetIterationTime(s);
  }
  const double n = double(state.iterations()) * kLongLoops;
  state.counters["iterations/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["insns/s"] = benchmark::Counter(n * (kLongBody + 3), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpLongBodyLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- String work -------------------------------------------------------------------

constexpr int kStringLoops = 200000;

// Copying, appending, measuring and comparing string variables: six
// instructions per iteration with the loop's end.
void BM_InterpStringLoop(benchmark::State& state) {
  static const std::filesystem::path dir = make_game(
      "    _set v[5], 0\n"
      "    _for v[1], 1, " + std::to_string(kStringLoops) + ", 1\n"
      "        _str_copy 1, 0, \"こんにちは、\"\n"
      "        _str_append 1, \"世界の皆さん\"\n"
      "        _str_append_var 1, 1, 0\n"
      "        _str_length_var v[3], 1, 0\n"
      "        _str_compare_var v[4], 1, 0, 1, 0\n"
      "        _add v[5], v[3]\n"
      "    _endfor 0, 0, 0, 0\n"
      "    @0x0ef\n    @0x001\n");
  for (auto _ : state) {
    double s = 0;
    if (!run_game(dir, s, [] { return captured(3) == 48; }))
      state.SkipWithError("script did not finish or measured wrong");
    state.SetIterationTime(s);
  }
  const double n = double(state.iterations()) * kStringLoops;
  state.counters["iterations/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["insns/s"] = benchmark::Counter(n * 7, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpStringLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Counting loop and expressions ----------------------------------------------

constexpr int kLoops = 1000000;

void BM_InterpCountingLoop(benchmark::State& state) {
  static const std::filesystem::path dir = make_game(
      "    _set v[1], 0\n"
      "    _while v[1] < " + std::to_string(kLoops) + "\n"
      "        _inc v[1]\n"
      "    _endwhile 0\n"
      "    @0x0ef\n    @0x001\n");
  for (auto _ : state) {
    double s = 0;
    if (!run_game(dir, s, [] { return true; })) state.SkipWithError("did not finish");
  }
  // Three instructions per loop: the while test, the increment, the end.
  state.SetItemsProcessed(state.iterations() * int64_t(kLoops) * 3);
}
BENCHMARK(BM_InterpCountingLoop)->Unit(benchmark::kMillisecond);

void BM_InterpExpression(benchmark::State& state) {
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
BENCHMARK(BM_InterpExpression);

}  // namespace
