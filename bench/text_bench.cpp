// Messages laid out and drawn: a full 800 x 600 page of 16-pixel Japanese
// text (50 x 37 cells, all different kanji) typed at speed 0 into an
// off-screen window, with the glyphs already rendered ("cached") and with
// the glyph table emptied before every page ("cold"), plain on an 8-bit
// window and smooth (32-pixel glyphs reduced 2 x 2) on a 24-bit one.
//
// Cold: the face stays open at its size (fontconfig is not asked again, the
// size's hinting program has run), and every glyph of the page is loaded,
// hinted and scan-converted by FreeType anew while the page is typed; the
// emptying itself is not timed. The smooth colour tables of the text
// colour are kept: they belong to the colour, not to a glyph.
//
// Glyphs missing from the table are rendered ahead on worker threads, so
// times and rates are wall-clock. Counters: characters per second,
// characters per page and, cold, the glyphs the page rendered.
#include "graphics/kanji_window.h"
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "sys/system.h"
#include "text/fonts.h"
#include "text/message.h"

#include <benchmark/benchmark.h>

#include <string>

namespace nuvra {
namespace {

constexpr int kW = 800;
constexpr int kH = 600;
constexpr int kCells = (kW / 16) * (kH / 16);

// kCells consecutive kanji of the first level, as Shift-JIS.
std::string page_text() {
  std::string s;
  int n = 0;
  for (int lead = 0x88; lead <= 0x9F && n < kCells; ++lead)
    for (int trail = 0x40; trail <= 0xFC && n < kCells; ++trail) {
      if (trail == 0x7F || (lead == 0x88 && trail < 0x9F)) continue;
      s.push_back(char(lead));
      s.push_back(char(trail));
      ++n;
    }
  return s;
}

struct Bench {
  host::HeadlessHost host;
  sys::System system{sys::SystemOptions{"/tmp/nuvra-bench/GAME.EXE", "/tmp/nuvra-bench"}};
  Runtime rt{host, system};
  std::string text = page_text();

  Bench() {
    allocate_intvars(rt.vm, 4000);
    write_system_variable_defaults(rt.vm);
    rt.vm.vars.set(sysvar::kTextDecoration, 0);
    create_kanji_bitmap(rt, 1632, 1204);
    for (int i = 0; i < 256; ++i) rt.gfx.base_palette[size_t(i)] = PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    make(1, 8);
    make(2, 24);
  }
  void make(int n, int depth) {
    GraphicWindow& w = rt.gfx.windows[size_t(n)];
    w.width = w.bitmap_width = kW;
    w.height = w.rows = w.bitmap_height = kH;
    w.row_bytes = kW * depth / 8;
    w.color = depth;
    w.pixels.assign(size_t(w.row_bytes) * size_t(kH), 0);
    w.text_width = kW;
    w.text_height = kH;
  }
  // One page: the cursor home, the whole text typed in one tick.
  int page(int window) {
    GraphicWindow& w = rt.gfx.windows[size_t(window)];
    w.text_x = w.text_y = w.line_start = 0;
    rt.text.message.window = window;
    rt.text.message.text = text;
    rt.text.message.cursor = 0;
    apply_text_speed(rt);
    message_tick(rt);
    return int(rt.text.message.cursor / 2);
  }
};

void run(benchmark::State& state, bool smooth, bool cold) {
  Bench b;
  create_message_font(b.rt, 16, smooth ? 1 : 0, gothic_face());
  const int window = smooth ? 2 : 1;
  int chars = b.page(window);  // glyphs rendered once
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      b.host.freetype_fonts().drop_glyphs();
      state.ResumeTiming();
    }
    chars = b.page(window);
    benchmark::DoNotOptimize(b.rt.gfx.windows[size_t(window)].pixels.data());
  }
  state.counters["chars_per_page"] = chars;
  if (cold) state.counters["glyphs_rendered"] = double(b.host.freetype_fonts().cached_glyphs());
  state.counters["chars_per_s"] = benchmark::Counter(double(chars) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PagePlainCached(benchmark::State& s) { run(s, false, false); }
void BM_PageSmoothCached(benchmark::State& s) { run(s, true, false); }
void BM_PagePlainCold(benchmark::State& s) { run(s, false, true); }
void BM_PageSmoothCold(benchmark::State& s) { run(s, true, true); }

BENCHMARK(BM_PagePlainCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageSmoothCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PagePlainCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageSmoothCold)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nuvra
