// A game for the SDL host tests: a folder with a 320 x 240 screen and a
// first script in the script language, run on the headless host or on the
// SDL host one turn of the event loop at a time.
#pragma once
#include "graphics/gfx_fixture.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"
#include "sdk/asm.h"
#include "shell/main_window.h"
#include "shell/scheduler.h"
#include "shell/startup.h"
#include "storage/lz.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace nuvra::test {

// The game's files. The screen is small so that 200 % fits any test screen.
struct GameFolder {
  TempDir dir;
  SmallScreenTable table;

  bool first_script(std::string_view source) {
    const sdk::AsmResult a = sdk::assemble(source, "test.src", nullptr);
    EXPECT_TRUE(a.ok) << a.error;
    if (!a.ok) return false;
    dir.write("INIT.SO4", lz_encode_tool_block(a.image));
    return true;
  }
};

// One run of the game on a host. Each run has its own lock folder, so runs
// of the same game do not take each other for a second instance.
struct GameRun {
  std::unique_ptr<sys::System> system;
  std::unique_ptr<Runtime> rt;
  host::Host* host = nullptr;
  int turns = 0;
  int ticks = 0;

  bool start(const GameFolder& game, host::Host& h, const std::string& lock_folder) {
    host = &h;
    system = std::make_unique<sys::System>(sys::SystemOptions{(game.dir.path() / "GAME.EXE").string(),
                                                              (game.dir.path() / lock_folder).string()});
    RuntimeOptions o;
    o.strings = &game.table;
    rt = std::make_unique<Runtime>(h, *system, o);
    return start_runtime(*rt);
  }
  bool ended() const { return rt->shell.quit; }
  int32_t mode() const { return wait_mode(rt->shell); }
  int32_t var(int i) const { return rt->vm.vars.get(i); }

  // One turn of the event loop: the host's next event, dispatched. The SDL
  // host shows what was drawn before it waits for the event.
  bool turn() {
    if (ended()) return false;
    const host::Event e = host->next_event();
    ++turns;
    ticks += e.kind == host::EventKind::kTick;
    dispatch_event(*rt, e);
    return !ended();
  }
  // Turns until `done` holds; false when the run ended or `limit` turns
  // passed first.
  bool turn_until(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (!turn()) return done();
    }
    return done();
  }
  // Turns until the next tick has been served.
  bool next_tick() {
    const int t = ticks;
    return turn_until([&] { return ticks > t; }, 1000);
  }
};

// Stops an SDL run that hangs: when the time is up the host gets a quit
// event, so the run ends and the test fails instead of waiting forever.
class Watchdog {
 public:
  explicit Watchdog(uint32_t ms) : id_(SDL_AddTimer(ms, fire, nullptr)) { fired_ = false; }
  ~Watchdog() {
    if (id_) SDL_RemoveTimer(id_);
  }
  static bool fired() { return fired_; }

 private:
  static Uint32 fire(Uint32, void*) {
    fired_ = true;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    return 0;
  }
  static inline std::atomic<bool> fired_{false};
  SDL_TimerID id_;
};

// Tests on the SDL host in a real X11 window. Without a display (DISPLAY
// unset) they skip; with one that SDL cannot open they fail.
class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display: run under scripts/with-xvfb";
    // The window is read back from the X server: SDL must use X11 even in
    // a Wayland session.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    sdl = std::make_unique<host::SdlHost>(options);
    ASSERT_TRUE(sdl->available()) << "SDL cannot open display " << display << ": " << SDL_GetError();
    watchdog = std::make_unique<Watchdog>(60000);
  }
  void TearDown() override {
    EXPECT_FALSE(Watchdog::fired()) << "the run hung and was stopped";
    watchdog.reset();
  }

  // The host's options; a fixture may set them in its constructor.
  host::SdlOptions options;
  // Runs are destroyed before the host they run on.
  std::unique_ptr<host::SdlHost> sdl;
  std::unique_ptr<Watchdog> watchdog;
};

}  // namespace nuvra::test
