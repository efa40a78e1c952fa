/*
 * Turns the command line into one game run and an exit status. The options are parsed into a
 * RunnerOptions, which then supplies the settings for the system layer, the chosen host and the
 * Runtime built on both. An SDL host is tried first unless headless mode or a screenshot was
 * requested; without a display the run falls back to the headless host. Screenshots are taken by a
 * callback that travels in the headless options, so it is set before that host is constructed, and
 * shots it never took are reported after the run ends.
 */
#include "app/runner.h"

#include "core/sjis.h"
#include "host/headless/headless_host.h"
#include "host/headless/screenshot.h"
#include "host/sdl/sdl_host.h"
#include "runtime.h"
#include "shell/startup.h"

#include <charconv>
#include <iostream>
#include <memory>

namespace nuvra {
namespace {

constexpr const char* kUsage =
    "usage: nuvra [--headless] [--max-ticks N] [--answer LIST] [--input FILE] [--dump-vars FILE] [--log FILE] "
    "[--registry FILE] [--sub-windows separate|composited] "
    "[--screenshot TICK:FILE.png] [--screenshot-window N:TICK:FILE.png] EXE_PATH [GAME_ARGUMENTS...]";

// A screenshot to take at the end of a tick: the screen, or one window's bitmap.
struct Screenshot {
  int32_t window = -1;  // -1: the game screen
  uint64_t tick = 0;
  std::string path;
  // Set once an attempt has been made, even a failed one, so the shot is neither retried nor
  // reported again as missed.
  bool taken = false;
};

struct RunnerOptions {
  bool headless = false;
  std::vector<Screenshot> screenshots;
  host::HeadlessOptions headless_options;
  host::SdlOptions sdl_options;
  std::string exe_path;
  std::string registry_file;
  std::string game_command_line;
};

// Accepts the text only if the whole of it is a decimal number that fits: "12x", "-1" and an empty
// string fail. After "12x" out already holds 12, so use it only when the result is true.
bool parse_u64(const std::string& s, uint64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Empty items are dropped: "ok,,no" gives two entries, and an empty string gives none.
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

// "TICK:FILE" or, with a window, "N:TICK:FILE".
bool parse_screenshot(const std::string& v, bool with_window, Screenshot& out) {
  // With a window, "3:120:a.png" is cut at the first two colons into window 3, tick 120 and path
  // a.png. Later colons stay in the path.
  size_t at = 0;
  if (with_window) {
    size_t colon = v.find(':');
    uint64_t n = 0;
    // The number later indexes the window array directly, so the bound has to hold here.
    if (colon == std::string::npos || !parse_u64(v.substr(0, colon), n) || n > 260) return false;
    out.window = int32_t(n);
    at = colon + 1;
  }
  size_t colon = v.find(':', at);
  if (colon == std::string::npos || !parse_u64(v.substr(at, colon - at), out.tick)) return false;
  out.path = v.substr(colon + 1);
  return !out.path.empty();
}

bool take_screenshot(const Runtime& rt, const host::HeadlessHost& host, const Screenshot& s) {
  if (s.window < 0) return host::write_screen_png(host.desktop(), s.path);
  const GraphicWindow& w = rt.gfx.windows[size_t(s.window)];
  // A window number within range may still not exist at this tick; that counts as a failed shot.
  if (!w.exists()) return false;
  host::SurfaceView view;
  view.pixels = w.pixels.data();
  view.size = w.pixels.size();
  view.row_bytes = w.row_bytes;
  view.width = w.width;
  view.height = w.height;
  view.depth = w.color;
  return host::write_surface_png(view, reinterpret_cast<const uint8_t*>(rt.gfx.shown_palette.data()), s.path);
}

bool parse_args(std::span<const std::string> args, RunnerOptions& o) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a[1] != '-') break;
    auto value = [&](std::string& out) {
      // Moves i onto the option's value, so the loop's own ++i then steps past both. The next
      // argument is taken even if it begins with "--".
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
      // One unknown answer rejects the whole command line. "dir:" needs at least one character
      // after it, hence the size above 4.
      for (const auto& ans : o.headless_options.answers)
        if (ans != "ok" && ans != "cancel" && ans != "retry" && ans != "yes" && ans != "no" &&
            ans != "abort" && ans != "ignore" && !(ans.starts_with("dir:") && ans.size() > 4))
          return false;
    } else if (a == "--input") {
      if (!value(v)) return false;
      std::string error;
      if (!host::read_input_script(v, o.headless_options.input, error)) {
        std::cerr << "nuvra: --input " << error << "\n";
        return false;
      }
    } else if (a == "--dump-vars") {
      if (!value(o.headless_options.dump_vars_path)) return false;
    } else if (a == "--registry") {
      if (!value(o.registry_file)) return false;
    } else if (a == "--sub-windows") {
      if (!value(v)) return false;
      if (v == "separate") o.sdl_options.sub_windows = host::SubWindowMode::kSeparate;
      else if (v == "composited") o.sdl_options.sub_windows = host::SubWindowMode::kComposited;
      else return false;
    } else if (a == "--log") {
      if (!value(o.headless_options.log_path)) return false;
      // The host is not settled yet, so both get the path.
      o.sdl_options.log_path = o.headless_options.log_path;
    } else if (a == "--screenshot" || a == "--screenshot-window") {
      Screenshot shot;
      if (!value(v) || !parse_screenshot(v, a == "--screenshot-window", shot)) return false;
      o.screenshots.push_back(shot);
    } else if (a == "--") {
      // Steps past the separator, so the next argument is the program path even when it starts
      // with dashes.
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
  sys::SystemOptions so = sys::player_system_options(o.exe_path);
  if (!o.registry_file.empty()) so.registry_file = o.registry_file;
  sys::System system(so);
  RuntimeOptions ro;
  ro.command_line = sjis::from_utf8(o.game_command_line);
  // Screenshots are the headless host's: a run that asks for them is headless.
  if (!o.headless && o.screenshots.empty()) {
    auto sdl = std::make_unique<host::SdlHost>(o.sdl_options);
    if (sdl->available()) {
      auto rt = std::make_unique<Runtime>(*sdl, system, ro);
      const int code = run_entry_point(*rt);
      sdl->log_line(std::string("end: ") + end_text(rt->shell.end_reason));
      return code;
    }
    std::cerr << "nuvra: no display available; running headless\n";
  }
  // The callback below captures these by reference, and they are declared ahead of the host so
  // that they outlive it. Both pointers stay null until their objects exist, and a tick before
  // then takes no shot.
  Runtime* running = nullptr;
  host::HeadlessHost* headless = nullptr;
  bool shots_ok = true;
  if (!o.screenshots.empty()) {
    o.headless_options.tick_end = [&](uint64_t tick) {
      for (Screenshot& s : o.screenshots) {
        if (s.taken || s.tick != tick || !running || !headless) continue;
        s.taken = true;
        if (!take_screenshot(*running, *headless, s)) {
          std::cerr << "nuvra: cannot write screenshot " << s.path << "\n";
          shots_ok = false;
        }
      }
    };
  }
  auto host = std::make_unique<host::HeadlessHost>(o.headless_options);
  headless = host.get();
  // Declared after the host it refers to, so it is destroyed first.
  auto rt = std::make_unique<Runtime>(*host, system, ro);
  running = rt.get();
  int code = run_entry_point(*rt);
  host->log_line(std::string("end: ") + end_text(rt->shell.end_reason));
  for (const Screenshot& s : o.screenshots) {
    if (s.taken) continue;
    std::cerr << "nuvra: screenshot " << s.path << " not taken: the run ended before the end of tick "
              << s.tick << "\n";
    shots_ok = false;
  }
  // A failed or missed shot makes the status 1, whatever code the run gave.
  return shots_ok ? code : 1;
}

}  // namespace nuvra
