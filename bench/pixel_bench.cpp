// Pixel operations on an 800 x 600 rectangle, each reported as a ratio to a
// plain memcpy of the same destination bytes measured in the same run
// (counter "x_memcpy"), with pixman's nearest equivalent composite beside
// it where one exists (counter "pixman_x_memcpy"; pixman is loaded at run
// time when the system has it). The "fast:0" runs take the plain paths (the
// table lookups that the arithmetic kernels replace).
#include "graphics/pixel_ops.h"
#include "host/headless/headless_host.h"
#include "runtime.h"
#include "sys/system.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace nuvra {
namespace {

constexpr int kW = 800;
constexpr int kH = 600;

using Clock = std::chrono::steady_clock;

// ---- The runtime and its windows -------------------------------------------------

struct Bench {
  // The runtime is built from the host and the system, and members are constructed in the order
  // they are declared, so these two must stay above rt.
  host::HeadlessHost host;
  sys::System system{sys::SystemOptions{"/tmp/nuvra-bench/GAME.EXE", "/tmp/nuvra-bench"}};
  Runtime rt{host, system};

  Bench() {
    uint32_t s = 12345;
    // Sets up window n by writing its fields directly and fills it with pseudo-random bytes. The
    // generator state s is captured by reference and runs on from window to window, so their
    // contents differ.
    auto make = [&](int n, int depth, int w = kW, int h = kH) {
      GraphicWindow& win = rt.gfx.windows[size_t(n)];
      win.width = w;
      win.height = win.rows = win.bitmap_height = h;
      // Rounds the width up to a multiple of 8, which also makes every row a multiple of 4 bytes,
      // as pixman requires of a stride. A 24-bit window 801 wide would get 808 pixels and 2424
      // bytes per row.
      win.bitmap_width = (w + 7) / 8 * 8;
      win.row_bytes = win.bitmap_width * depth / 8;
      win.color = depth;
      win.pixels.resize(size_t(win.row_bytes) * size_t(h));
      for (uint8_t& b : win.pixels) {
        // An xorshift step; s must start non-zero, because zero would stay zero for ever.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = uint8_t(s >> 9);
      }
    };
    make(1, 24);  // A
    make(2, 24);  // B
    make(3, 24);  // M
    make(4, 24);  // D
    make(5, 8);   // 8-bit source
    make(6, 8);   // 8-bit destination
    // Half the size each way, so that BM_stretch24 doubles it to the full rectangle.
    make(7, 24, kW / 2, kH / 2);  // stretch source
    // The three components run differently, so entries are distinct: entry 100 holds 100, 44 (300
    // wrapped to a byte) and 155.
    for (int i = 0; i < 256; ++i) rt.gfx.base_palette[size_t(i)] = PaletteEntry{uint8_t(i), uint8_t(i * 3), uint8_t(~i), 0};
  }
};

// One instance serves all benchmarks and is never deleted. Window contents and the use_mmx setting
// therefore carry over from one benchmark to the next.
Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

// Runs op in the benchmark loop, then reports its time against memcpy of
// `bytes` (and pixman's, when given). The ratio takes the best of several
// rounds that alternate op and memcpy, so both see the same machine.
template <class Op>
void measure(benchmark::State& state, size_t bytes, Op op, double pixman_ns = 0) {
  int64_t n = 0;
  for (auto _ : state) {
    op();
    benchmark::ClobberMemory();
    ++n;
  }
  // Kept between calls, so the buffers are allocated again only when a larger size is asked for.
  // Resizing also writes the new bytes, so their pages are already touched when memcpy is timed.
  static std::vector<uint8_t> from, to;
  from.resize(bytes, 1);
  to.resize(bytes, 2);
  // Mean nanoseconds per call over reps calls; the clobber keeps the compiler from dropping stores
  // that nothing reads.
  auto per_call = [](auto&& f, int reps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
      f();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
  };
  // The minimum is kept because interruptions only ever add time. Each side gets 25 rounds of 10
  // calls.
  double best_op = 1e30, best_copy = 1e30;
  for (int round = 0; round < 25; ++round) {
    best_copy = std::min(best_copy, per_call([&] { std::memcpy(to.data(), from.data(), bytes); }, 10));
    best_op = std::min(best_op, per_call(op, 10));
  }
  // A value of 2 means the operation takes twice as long as copying the same number of bytes.
  state.counters["x_memcpy"] = best_op / best_copy;
  // Zero means that pixman was absent or has no equivalent, and the counter is then left out.
  if (pixman_ns > 0) state.counters["pixman_x_memcpy"] = pixman_ns / best_copy;
  state.SetBytesProcessed(int64_t(bytes) * n);
}

// ---- pixman, loaded at run time -----------------------------------------------------

struct Pixman {
  using Image = void;
  using Fixed = int32_t;
  // This struct and the two below are handed to the library by pointer, so their layout must match
  // pixman's own. Channels here are 16 bits wide, with 0xFFFF as full.
  struct Color {
    uint16_t red, green, blue, alpha;
  };
  // Entries are 16.16 fixed point: 1 << 16 is 1.0.
  struct Transform {
    Fixed matrix[3][3];
  };
  // rgba maps an index to its colour. ent is the reverse map, needed only for drawing into an
  // indexed image, so it can stay zero here.
  struct Indexed {
    int color;
    uint32_t rgba[256];
    uint8_t ent[32768];
  };
  // These go to the library as they are, so they must equal the values in pixman's public header.
  static constexpr uint32_t kR8G8B8 = 0x18020888, kA8R8G8B8 = 0x20028888, kA8 = 0x08018000, kC8 = 0x08040000;
  static constexpr int kSrc = 1, kOver = 3, kNearest = 3;

  // The signatures are written by hand and dlsym checks none of them, so each must agree with the
  // C prototype of the function it is loaded from.
  Image* (*create_bits)(uint32_t, int, int, uint32_t*, int) = nullptr;
  Image* (*create_solid)(const Color*) = nullptr;
  void (*composite)(int, Image*, Image*, Image*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t) = nullptr;
  int (*unref)(Image*) = nullptr;
  int (*set_transform)(Image*, const Transform*) = nullptr;
  int (*set_filter)(Image*, int, const Fixed*, int) = nullptr;
  void (*set_component_alpha)(Image*, int) = nullptr;
  int (*set_indexed)(Image*, const Indexed*) = nullptr;
  int (*fill)(uint32_t*, int, int, int, int, int, int, uint32_t) = nullptr;
  // True only when the library and every function were found. Test this before using a pointer:
  // after a partial load some are set and others null.
  bool ok = false;

  Pixman() {
    // The handle is never closed, since the function pointers lead into the library for the rest
    // of the run.
    void* lib = dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto get = [&](auto& fn, const char* name) {
      // fn is a reference to one of the pointers above, so its own type, with the reference
      // removed, supplies the cast.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    ok = get(create_bits, "pixman_image_create_bits") && get(create_solid, "pixman_image_create_solid_fill") &&
         get(composite, "pixman_image_composite32") && get(unref, "pixman_image_unref") &&
         get(set_transform, "pixman_image_set_transform") && get(set_filter, "pixman_image_set_filter") &&
         get(set_component_alpha, "pixman_image_set_component_alpha") &&
         get(set_indexed, "pixman_image_set_indexed") && get(fill, "pixman_fill");
  }
  // The image uses the window's own pixels without copying them, so the pixel vector must not be
  // resized while the image exists. Releasing the image leaves the pixels alone.
  Image* window(GraphicWindow& w, uint32_t format) {
    return create_bits(format, w.width, w.height, reinterpret_cast<uint32_t*>(w.pixels.data()), w.row_bytes);
  }
  // Nanoseconds per call of f, the best of several rounds.
  template <class F>
  static double time(F f) {
    // One untimed call first, so that the caches and any first-use work in the library do not
    // count.
    f();
    double best = 1e30;
    for (int round = 0; round < 9; ++round) {
      const auto t0 = Clock::now();
      for (int i = 0; i < 10; ++i) f();
      best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / 10);
    }
    return best;
  }
};

Pixman& pixman() {
  static Pixman* p = new Pixman;
  return *p;
}

// A composite of src (with mask) over/into dst, timed.
double pixman_composite(int op, GraphicWindow& src, uint32_t sfmt, void* mask, GraphicWindow& dst, uint32_t dfmt,
                        int w = kW, int h = kH) {
  Pixman& p = pixman();
  // The zero passes through to measure, which then reports no pixman counter.
  if (!p.ok) return 0;
  void* s = p.window(src, sfmt);
  void* d = p.window(dst, dfmt);
  const double ns = Pixman::time([&] { p.composite(op, s, mask, d, 0, 0, 0, 0, 0, 0, w, h); });
  p.unref(s);
  p.unref(d);
  return ns;
}

// Only the alpha matters, as the image serves as a mask; 0x8000 is about one half. The caller must
// unref the result, which is null without pixman.
void* pixman_solid_alpha(uint16_t alpha) {
  Pixman& p = pixman();
  const Pixman::Color c{0, 0, 0, alpha};
  return p.ok ? p.create_solid(&c) : nullptr;
}

// Destination bytes, 480,000 and 1,440,000. They equal the full pixel buffers because a width of
// 800 needs no rounding in Bench.
constexpr size_t kBytes8 = size_t(kW) * kH;
constexpr size_t kBytes24 = size_t(kW) * kH * 3;

// ---- The benchmarks ----------------------------------------------------------------------

void BM_fill8(benchmark::State& state) {
  Bench& b = bench();
  double px = 0;
  if (pixman().ok) {
    GraphicWindow& d = b.rt.gfx.windows[6];
    // pixman_fill counts its stride in 32-bit words, so a row of 800 bytes is passed as 200.
    px = Pixman::time([&] { pixman().fill(reinterpret_cast<uint32_t*>(d.pixels.data()), d.row_bytes / 4, 8, 0, 0, kW, kH, 0x55555555); });
  }
  measure(state, kBytes8, [&] { fill_rect(b.rt, 0, 0x55, false, 6, 0, 0, kW, kH, false); }, px);
}

void BM_fill24(benchmark::State& state) {
  Bench& b = bench();
  double px = 0;
  if (pixman().ok) {
    Pixman& p = pixman();
    // Each byte of the colour 0x00112233 is doubled to widen it to 16 bits, 0x11 becoming 0x1111.
    const Pixman::Color c{0x1111, 0x2222, 0x3333, 0xFFFF};
    void* solid = p.create_solid(&c);
    GraphicWindow& d = b.rt.gfx.windows[4];
    void* dst = p.window(d, Pixman::kR8G8B8);
    px = Pixman::time([&] { p.composite(Pixman::kSrc, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); });
    p.unref(dst);
    p.unref(solid);
  }
  measure(state, kBytes24, [&] { fill_rect(b.rt, 0, 0x00112233, true, 4, 0, 0, kW, kH, false); }, px);
}

void BM_copy8(benchmark::State& state) {
  Bench& b = bench();
  // Treating the bytes as alpha-only pixels makes the source operator a plain copy of 8-bit data.
  const double px = pixman_composite(Pixman::kSrc, b.rt.gfx.windows[5], Pixman::kA8, nullptr, b.rt.gfx.windows[6], Pixman::kA8);
  measure(state, kBytes8, [&] { copy_rect(b.rt, 0, -1, false, 5, 0, 0, kW, kH, 6, 0, 0, false); }, px);
}

void BM_copy24(benchmark::State& state) {
  Bench& b = bench();
  const double px =
      pixman_composite(Pixman::kSrc, b.rt.gfx.windows[1], Pixman::kR8G8B8, nullptr, b.rt.gfx.windows[4], Pixman::kR8G8B8);
  measure(state, kBytes24, [&] { copy_rect(b.rt, 0, -1, false, 1, 0, 0, kW, kH, 4, 0, 0, false); }, px);
}

void BM_transparent_copy8(benchmark::State& state) {
  Bench& b = bench();
  // The argument selects the path: 1 for the arithmetic kernels, 0 for the plain ones.
  b.rt.gfx.pix.use_mmx = state.range(0) != 0;
  measure(state, kBytes8, [&] { copy_rect(b.rt, 0, 0x40, false, 5, 0, 0, kW, kH, 6, 0, 0, false); });
  // Set back because the runtime is shared, and benchmarks that take no argument do not set it
  // themselves.
  b.rt.gfx.pix.use_mmx = true;
}

void BM_transparent_copy24(benchmark::State& state) {
  Bench& b = bench();
  // The source bytes are pseudo-random, so a whole pixel equal to the key is very rare here, while
  // in the 8-bit run about one in 256 matches.
  measure(state, kBytes24, [&] { copy_rect(b.rt, 0, 0x00404040, true, 1, 0, 0, kW, kH, 4, 0, 0, false); });
}

void BM_gradation(benchmark::State& state) {
  Bench& b = bench();
  b.rt.gfx.pix.use_mmx = state.range(0) != 0;
  void* mask = pixman_solid_alpha(0x8000);
  // The source operator with a half mask scales window 1 by a constant, without reading the old
  // destination.
  const double px = mask ? pixman_composite(Pixman::kSrc, b.rt.gfx.windows[1], Pixman::kR8G8B8, mask, b.rt.gfx.windows[4],
                                            Pixman::kR8G8B8)
                         : 0;
  if (mask) pixman().unref(mask);
  measure(state, kBytes24, [&] { gradation_copy(b.rt, 0x00C04020, WinAt{1, 0, 0}, kW, kH, WinAt{4, 0, 0}, false); }, px);
  b.rt.gfx.pix.use_mmx = true;
}

void BM_blend(benchmark::State& state) {
  Bench& b = bench();
  b.rt.gfx.pix.use_mmx = state.range(0) != 0;
  void* mask = pixman_solid_alpha(0x8000);
  // pixman blends window 2 into window 4 in place, so the destination acts as the second picture,
  // where blend_copy reads windows 1 and 2 and writes to a third.
  const double px = mask ? pixman_composite(Pixman::kOver, b.rt.gfx.windows[2], Pixman::kR8G8B8, mask, b.rt.gfx.windows[4],
                                            Pixman::kR8G8B8)
                         : 0;
  if (mask) pixman().unref(mask);
  measure(state, kBytes24,
          [&] { blend_copy(b.rt, 0x00806040, WinAt{1, 0, 0}, WinAt{2, 0, 0}, kW, kH, WinAt{4, 0, 0}, false); }, px);
  b.rt.gfx.pix.use_mmx = true;
}

void BM_mask_blend(benchmark::State& state) {
  Bench& b = bench();
  b.rt.gfx.pix.use_mmx = state.range(0) != 0;
  double px = 0;
  if (pixman().ok) {
    // Per-channel alpha: a component-alpha mask of the same pixels, 32 bits wide.
    static std::vector<uint32_t> m32(size_t(kW) * kH);
    const GraphicWindow& m = b.rt.gfx.windows[3];
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = m.row(y) + 3 * x;
        // Bytes 0x10, 0x20, 0x30 in the window become 0xFF302010.
        m32[size_t(y) * kW + size_t(x)] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    Pixman& p = pixman();
    void* mask = p.create_bits(Pixman::kA8R8G8B8, kW, kH, m32.data(), kW * 4);
    // Without this pixman would use only the mask's alpha, which is 0xFF everywhere, and the
    // colour channels would have no effect.
    p.set_component_alpha(mask, 1);
    px = pixman_composite(Pixman::kOver, b.rt.gfx.windows[2], Pixman::kR8G8B8, mask, b.rt.gfx.windows[4], Pixman::kR8G8B8);
    p.unref(mask);
  }
  measure(state, kBytes24,
          [&] { mask_blend(b.rt, WinAt{1, 0, 0}, WinAt{2, 0, 0}, WinAt{3, 0, 0}, kW, kH, WinAt{4, 0, 0}, false); }, px);
  b.rt.gfx.pix.use_mmx = true;
}

// The alpha of all three channels taken from the mask's green byte; pixman
// has no such composite.
void BM_channel_mask_blend(benchmark::State& state) {
  Bench& b = bench();
  b.rt.gfx.pix.use_mmx = state.range(0) != 0;
  measure(state, kBytes24, [&] {
    channel_mask_blend(b.rt, 1, WinAt{1, 0, 0}, WinAt{2, 0, 0}, WinAt{3, 0, 0}, kW, kH, WinAt{4, 0, 0}, false);
  });
  b.rt.gfx.pix.use_mmx = true;
}

void BM_stretch24(benchmark::State& state) {
  Bench& b = bench();
  double px = 0;
  if (pixman().ok) {
    Pixman& p = pixman();
    void* s = p.window(b.rt.gfx.windows[7], Pixman::kR8G8B8);
    void* d = p.window(b.rt.gfx.windows[4], Pixman::kR8G8B8);
    // 1 << 15 is 0.5, so destination column 799 reads source column 399, the last one of window 7.
    Pixman::Transform t{{{1 << 15, 0, 0}, {0, 1 << 15, 0}, {0, 0, 1 << 16}}};  // destination to source: x / 2
    p.set_transform(s, &t);
    p.set_filter(s, Pixman::kNearest, nullptr, 0);
    px = Pixman::time([&] { p.composite(Pixman::kSrc, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH); });
    p.unref(s);
    p.unref(d);
  }
  measure(state, kBytes24,
          [&] { stretch_copy(b.rt, WinAt{7, 0, 0}, kW / 2, kH / 2, WinAt{4, 0, 0}, kW, kH, false); }, px);
}

void BM_palette_expansion(benchmark::State& state) {
  Bench& b = bench();
  b.rt.gfx.pix.use_mmx = state.range(0) != 0;
  double px = 0;
  if (pixman().ok) {
    Pixman& p = pixman();
    // pixman keeps the pointer rather than a copy, so the table must outlive the image; being
    // static ensures that.
    static Pixman::Indexed indexed{};
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = b.rt.gfx.base_palette[size_t(i)];
      indexed.rgba[i] = 0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
    }
    void* s = p.window(b.rt.gfx.windows[5], Pixman::kC8);
    p.set_indexed(s, &indexed);
    void* d = p.window(b.rt.gfx.windows[4], Pixman::kR8G8B8);
    px = Pixman::time([&] { p.composite(Pixman::kSrc, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH); });
    p.unref(s);
    p.unref(d);
  }
  // Source and destination differ in depth, so each index byte becomes three colour bytes. The
  // ratio is taken against a memcpy of the destination size, three times what is read.
  measure(state, kBytes24, [&] { copy_rect(b.rt, 0, -1, false, 5, 0, 0, kW, kH, 4, 0, 0, false); }, px);
  b.rt.gfx.pix.use_mmx = true;
}

BENCHMARK(BM_fill8);
BENCHMARK(BM_fill24);
BENCHMARK(BM_copy8);
BENCHMARK(BM_copy24);
// Arg sets what state.range(0) returns, and ArgName labels the runs fast:1 and fast:0. A benchmark
// that reads the range must be registered with an argument.
BENCHMARK(BM_transparent_copy8)->Arg(1)->Arg(0)->ArgName("fast");
BENCHMARK(BM_transparent_copy24);
BENCHMARK(BM_gradation)->Arg(1)->Arg(0)->ArgName("fast");
BENCHMARK(BM_blend)->Arg(1)->Arg(0)->ArgName("fast");
BENCHMARK(BM_mask_blend)->Arg(1)->Arg(0)->ArgName("fast");
BENCHMARK(BM_channel_mask_blend)->Arg(1)->Arg(0)->ArgName("fast");
BENCHMARK(BM_stretch24);
BENCHMARK(BM_palette_expansion)->Arg(1)->Arg(0)->ArgName("fast");

}  // namespace
}  // namespace nuvra
