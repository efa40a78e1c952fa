// Presenting an 800 x 600 frame through the SDL host, at 1x and 2x, beside a
// plain SDL streaming-texture upload and present of the same frame. Needs a
// display: scripts/with-xvfb ./build/default/nuvra_bench --benchmark_filter=Present
#include "host/sdl/sdl_host.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

std::vector<uint8_t> frame24() {
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 3);
  std::mt19937 rng(1);
  for (auto& b : px) b = uint8_t(rng());
  return px;
}

void BM_PresentThroughHost(benchmark::State& state) {
  const int scale = int(state.range(0));
  nuvra::host::SdlHost host;
  if (!host.available()) {
    state.SkipWithError("no display");
    return;
  }
  nuvra::host::MainWindowSpec spec;
  nuvra::host::FrameMetrics f = host.frame_metrics();
  spec.outer_width = kWidth + 2 * f.fixed_frame_x;
  spec.outer_height = kHeight + 2 * f.fixed_frame_y + f.caption + f.menu;
  spec.style = 0x02CB0000;
  nuvra::host::WindowId w = host.create_main_window(spec);
  host.show_window(w, true);
  host.display_scale_changed(scale, scale);
  // The host keeps the window's top-left corner when it scales; centred
  // again like the baseline's window, all of it lies on the screen, so the
  // server draws the whole frame in both.
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* sw = SDL_GetWindowFromID(id)) {
      SDL_SetWindowPosition(sw, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      break;
    }
  std::vector<uint8_t> px = frame24();
  nuvra::host::SurfaceView s{px.data(), px.size(), kWidth * 3, kWidth, kHeight, 24, nullptr};
  for (auto _ : state) {
    px[0]++;
    host.present(w, s, nuvra::host::Rect{0, 0, kWidth, kHeight});
    host.flush();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentThroughHost)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PresentPlainTexture(benchmark::State& state) {
  const int scale = int(state.range(0));
  // SDL started as the host starts it (the host's framebuffer hint set
  // before SDL_Init), a window of the size the host's has at this scale,
  // and the renderer SDL picks by default, whose name the label shows.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* win = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kWidth * scale / 100, kHeight * scale / 100, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
  if (!r) {
    state.SkipWithError(SDL_GetError());
    if (win) SDL_DestroyWindow(win);
    SDL_Quit();
    return;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(r, &info);
  state.SetLabel(info.name ? info.name : "?");
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  std::vector<uint8_t> px = frame24();
  for (auto _ : state) {
    px[0]++;
    SDL_UpdateTexture(t, nullptr, px.data(), kWidth * 3);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
  }
  state.SetItemsProcessed(state.iterations());
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_Quit();
}
BENCHMARK(BM_PresentPlainTexture)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The host's own share of a present: converting the frame into the window's
// picture and composing the screen from it, without the window system.
void BM_ComposeOnly(benchmark::State& state) {
  const int scale = int(state.range(0));
  nuvra::host::Desktop desktop;
  nuvra::host::MainWindowSpec spec;
  spec.outer_width = kWidth;
  spec.outer_height = kHeight;
  nuvra::host::WindowId w = desktop.create_main(spec);
  desktop.set_scale(scale, scale);
  const int sw = kWidth * scale / 100, sh = kHeight * scale / 100;
  desktop.move(w, 0, 0, sw, sh);
  std::vector<uint8_t> px = frame24();
  std::vector<uint32_t> screen(size_t(sw) * sh);
  nuvra::host::SurfaceView s{px.data(), px.size(), kWidth * 3, kWidth, kHeight, 24, nullptr};
  for (auto _ : state) {
    desktop.present(w, s, nuvra::host::Rect{0, 0, kWidth, kHeight});
    desktop.compose_into(nuvra::host::Rect{0, 0, sw, sh}, screen.data(), sw);
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_ComposeOnly)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
