#include "app/runner.h"

#include "core/sjis.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"
#include "runtime.h"
#include "shell/startup.h"

#include <charconv>
#include <iostream>
#include <memory>

namespace nuvra {
namespace {

constexpr const char* kUsage =
    "usage: nuvra [--headless] [--max-ticks N] [--answer LIST] [--dump-vars FILE] [--log FILE] "
    "EXE_PATH [GAME_ARGUMENTS...]";

struct RunnerOptions {
  bool headless = false;
  host::HeadlessOptions headless_options;
  std::string exe_path;
  std::string game_command_line;
};

bool parse_u64(const std::string& s, uint64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool parse_args(std::span<const std::string> args, RunnerOptions& o) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a[1] != '-') break;
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--max-ticks") {
      if (!value(v) || !parse_u64(v, o.headless_options.max_ticks)) return false;
    } else if (a == "--answer") {
      if (!value(v)) return false;
      o.headless_options.answers = split_commas(v);
      for (const auto& ans : o.headless_options.answers)
        if (ans != "ok" && ans != "cancel" && ans != "retry" && ans != "yes" && ans != "no" &&
            ans != "abort" && ans != "ignore")
          return false;
    } else if (a == "--dump-vars") {
      if (!value(o.headless_options.dump_vars_path)) return false;
    } else if (a == "--log") {
      if (!value(o.headless_options.log_path)) return false;
    } else if (a == "--") {
      ++i;
      break;
    } else {
      return false;
    }
  }
  if (i >= args.size()) return false;
  o.exe_path = args[i++];
  for (; i < args.size(); ++i) {
    if (!o.game_command_line.empty()) o.game_command_line += ' ';
    o.game_command_line += args[i];
  }
  return true;
}

const char* end_text(EndReason r) {
  switch (r) {
    case EndReason::kEndOpcode: return "end-opcode";
    case EndReason::kMaxTicks: return "max-ticks";
    case EndReason::kStartFailed: return "start-failed";
    default: return "shutdown";
  }
}

}  // namespace

int run_nuvra(std::span<const std::string> args) {
  RunnerOptions o;
  if (!parse_args(args, o)) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  sys::System system(sys::SystemOptions{o.exe_path, {}});
  RuntimeOptions ro;
  ro.command_line = sjis::from_utf8(o.game_command_line);
  if (!o.headless) {
    auto sdl = std::make_unique<host::SdlHost>();
    if (sdl->available()) {
      auto rt = std::make_unique<Runtime>(*sdl, system, ro);
      return run_entry_point(*rt);
    }
    std::cerr << "nuvra: no display available; running headless\n";
  }
  auto headless = std::make_unique<host::HeadlessHost>(o.headless_options);
  auto rt = std::make_unique<Runtime>(*headless, system, ro);
  int code = run_entry_point(*rt);
  headless->log_line(std::string("end: ") + end_text(rt->shell.end_reason));
  return code;
}

}  // namespace nuvra
