// What opening a game file costs: a member found in a list table of a few
// thousand entries, and a member opened through the whole file search (the
// disk is tried first in InstallDir, ExeDir and the current directory, each
// a folder of loose files that does not hold the name in that letter case).
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "sdk/zov_command.h"
#include "shell/startup.h"
#include "storage/archive_format.h"
#include "storage/file_layer.h"
#include "storage/lz.h"
#include "sys/system.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string member_name(int i) { return "CG" + std::to_string(100000 + i).substr(1) + ".BMP"; }

void BM_FindMember(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<uint8_t> list;
  for (int i = 0; i < n; ++i) nuvra::append_list_entry(list, member_name(i), uint32_t(i), 1);
  // The last entry, asked for in lower case: a full scan.
  std::string want = member_name(n - 1);
  for (char& c : want) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (auto _ : state) benchmark::DoNotOptimize(nuvra::find_member(list, want, uint64_t(n)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMember)->Arg(100)->Arg(3000);

void BM_OpenReadMember(benchmark::State& state) {
  const int loose = int(state.range(0));
  std::string tmpl = (fs::temp_directory_path() / "nuvra-bench-XXXXXX").string();
  fs::path dir = ::mkdtemp(tmpl.data());
  fs::path game = dir / "game";
  fs::create_directories(game);
  for (int i = 0; i < loose; ++i) std::ofstream(game / ("loose" + std::to_string(i) + ".txt")) << "x";
  std::vector<nuvra::sdk::ZovMember> members;
  members.push_back({"INIT.SO4", nuvra::lz_encode_tool_block(std::vector<uint8_t>{1, 0, 4, 0}), {}});
  for (int i = 0; i < 1000; ++i) members.push_back({member_name(i), {1, 2, 3}, {}});
  nuvra::sdk::ZovArchive a;
  std::string err;
  nuvra::sdk::build_archive(members, a, err);
  nuvra::sdk::write_archive((game / "VESKA").string(), a, err);

  // A game's folder has not just been written to.
  auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(game, an_hour_ago);

  nuvra::sys::SystemOptions o;
  o.exe_host_path = (game / "GAME.EXE").string();
  o.runtime_dir = (dir / "run").string();
  nuvra::sys::System sys(o);
  nuvra::host::HeadlessHost host;
  auto rt = std::make_unique<nuvra::Runtime>(host, sys);
  if (!nuvra::start_runtime(*rt)) state.SkipWithError("start-up failed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(nuvra::open_read(*rt, "cg00500.bmp"));
    nuvra::close_current(*rt);
  }
  state.SetItemsProcessed(state.iterations());
  rt.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenReadMember)->Arg(10)->Arg(1000);

}  // namespace
