/*
 * Keeps a model of a window system in memory: one record per window in windows_, and the
 * sub-windows' bottom-to-top stacking in order_. Callers create and place windows, and present()
 * stores their pixels unscaled in each record's picture. The compose functions later clip, scale
 * and layer those pictures through draw_window(). Pointer input takes the opposite path:
 * PointerRouter asks hit_test() which window lies under a point and either re-addresses the event
 * or moves a dragged window. Frame sizes from frames() serve client_rect(), drawing and hit
 * testing alike, so what is drawn and what is hit agree.
 */
#include "host/desktop.h"

#include <algorithm>

namespace nuvra::host {
namespace {

// Colours of the classic frame: the window face and the caption bar.
constexpr uint8_t kFrameRgb[3] = {0xC0, 0xC0, 0xC0};
constexpr uint8_t kCaptionRgb[3] = {0x00, 0x00, 0x80};

constexpr uint32_t kWsSysMenu = 0x00080000;

}  // namespace

Desktop::Desktop(FrameMetrics metrics) : metrics_(metrics) {}

// The pointer refers into windows_, so it holds only until a window is created or destroyed. Ids
// start at 1, which makes a lookup of 0 fail.
DesktopWindow* Desktop::get(WindowId w) {
  for (auto& win : windows_)
    if (win.id == w) return &win;
  return nullptr;
}

const DesktopWindow* Desktop::find(WindowId w) const {
  for (const auto& win : windows_)
    if (win.id == w) return &win;
  return nullptr;
}

FrameSizes Desktop::frames(const DesktopWindow& w) const {
  FrameSizes f = classic_frame_sizes(metrics_, w.style, w.ex_style);
  // Only the main window has a menu bar (menu resource 104).
  if (w.is_main && (w.style & kWsSysMenu)) f.top += metrics_.menu;
  return f;
}

WindowId Desktop::create_main(const MainWindowSpec& spec) {
  DesktopWindow w;
  w.id = next_id_++;
  w.is_main = true;
  // Rect holds edges, not sizes: x 10 with an outer width of 300 gives left 10 and right 310.
  w.outer = Rect{spec.x, spec.y, spec.x + spec.outer_width, spec.y + spec.outer_height};
  w.style = spec.style;
  w.ex_style = spec.ex_style;
  w.title_sjis = spec.title_sjis;
  windows_.push_back(w);
  // The main window is not entered in order_; compose_into() draws it first and hit_test() falls
  // back to it. It also takes the focus, which a new sub-window does not.
  main_ = w.id;
  focus_ = w.id;
  return w.id;
}

WindowId Desktop::create_sub(const SubWindowSpec& spec) {
  // A sub-window needs an existing owner, since destroy() and compose_into() go by the owner id. 0
  // tells the caller that nothing was created.
  if (spec.owner == 0 || !find(spec.owner)) return 0;
  DesktopWindow w;
  w.id = next_id_++;
  w.owner = spec.owner;
  w.outer = Rect{spec.x, spec.y, spec.x + spec.outer_width, spec.y + spec.outer_height};
  w.style = spec.style;
  w.ex_style = spec.ex_style;
  w.data = spec.data;
  w.title_sjis = spec.title_sjis;
  windows_.push_back(w);
  order_.push_back(w.id);  // a new window comes to the top
  return w.id;
}

void Desktop::show(WindowId w, bool shown) {
  if (DesktopWindow* win = get(w)) win->shown = shown;
}

void Desktop::destroy(WindowId w) {
  if (!find(w)) return;
  // The owned ids are collected before anything is destroyed, because each recursive call erases
  // from windows_ and would upset a loop still running over it.
  std::vector<WindowId> owned;
  for (const auto& win : windows_)
    if (win.owner == w) owned.push_back(win.id);
  for (WindowId o : owned) destroy(o);
  std::erase_if(windows_, [&](const DesktopWindow& win) { return win.id == w; });
  std::erase(order_, w);
  // main_ is cleared before the focus is handed back, so destroying a focused main window leaves
  // the focus at 0 rather than at a dead id.
  if (main_ == w) main_ = 0;
  if (focus_ == w) focus_ = main_;
}

bool Desktop::move(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) {
  DesktopWindow* win = get(w);
  if (!win) return false;
  // A negative size becomes 0, so the right and bottom edges do not fall before the left and top
  // ones.
  win->outer = Rect{x, y, x + std::max(outer_width, 0), y + std::max(outer_height, 0)};
  return true;
}

Rect Desktop::window_rect(WindowId w) const {
  const DesktopWindow* win = find(w);
  return win ? win->outer : Rect{};
}

Rect Desktop::client_rect(WindowId w) const {
  const DesktopWindow* win = find(w);
  if (!win) return {};
  FrameSizes f = frames(*win);
  Rect c{win->outer.left + f.side, win->outer.top + f.top, win->outer.right - f.side,
         win->outer.bottom - f.bottom};
  // When the frame is larger than the window, the client area collapses to an empty rectangle
  // instead of getting a negative size. With outer edges 0 and 5 and sides of 3, left is 3 and
  // right goes from 2 to 3.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

int32_t Desktop::data(WindowId w) const {
  const DesktopWindow* win = find(w);
  // An unknown window answers -1, while a new record's data word starts at 0.
  return win ? win->data : -1;
}

bool Desktop::restack(std::span<const WindowId> bottom_to_top) {
  // Owned windows always stay above their owner, so the main window takes
  // no part. The listed windows end up together, in list order, where the
  // last of them stands.
  std::vector<WindowId> listed;
  for (WindowId w : bottom_to_top) {
    const DesktopWindow* win = find(w);
    // An unknown id fails the whole request before order_ is touched, so the stacking is either
    // fully updated or left as it was.
    if (!win) return false;
    if (win->is_main || std::find(listed.begin(), listed.end(), w) != listed.end()) continue;
    listed.push_back(w);
  }
  if (listed.empty()) return true;
  const WindowId anchor = listed.back();
  std::vector<WindowId> out;
  // With order_ A, B, C, D and the list C, A, the anchor is A. Reaching A inserts C, A; B is kept,
  // C is skipped as already placed and D is kept, giving C, A, B, D.
  for (WindowId w : order_) {
    if (w == anchor) {
      out.insert(out.end(), listed.begin(), listed.end());
    } else if (std::find(listed.begin(), listed.end(), w) == listed.end()) {
      out.push_back(w);
    }
  }
  order_ = std::move(out);
  return true;
}

void Desktop::present(WindowId w, const SurfaceView& s, const Rect& r) {
  DesktopWindow* win = get(w);
  if (!win || !s.pixels || s.width <= 0 || s.height <= 0 || s.row_bytes <= 0) return;
  if (s.depth != 8 && s.depth != 24) return;
  if (s.depth == 8 && !s.palette) return;
  // The picture grows to the largest surface shown in the window and keeps
  // what it holds: a smaller bitmap copied to the main window (an off-screen
  // window's update) only covers its own rectangle.
  XrgbImage& pic = win->picture;
  // The picture never shrinks here, and newly gained pixels start black. Because it is kept
  // unscaled, a change of display scale needs no new pixels.
  if (pic.width < s.width || pic.height < s.height) {
    XrgbImage grown;
    grown.width = std::max(pic.width, s.width);
    grown.height = std::max(pic.height, s.height);
    grown.px.assign(size_t(grown.width) * size_t(grown.height), 0);
    for (int32_t y = 0; y < pic.height; ++y) std::copy_n(pic.row(y), size_t(pic.width), grown.row(y));
    pic = std::move(grown);
  }
  const int32_t bpp = s.depth == 24 ? 3 : 1;
  // The rectangle is clipped to the surface, which the picture now covers, so the row writes below
  // stay inside the picture.
  const int32_t x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
  int32_t x1 = std::min(r.right, s.width);
  const int32_t y1 = std::min(r.bottom, s.height);
  if (x0 >= x1) return;
  uint32_t lut[256];
  if (bpp == 1)
    for (int i = 0; i < 256; ++i) {
      // A palette entry is four bytes in the order blue, green, red, unused: 0x10, 0x20, 0x30
      // becomes 0x00302010. All 256 entries are read, so the palette must hold 1024 bytes.
      const uint8_t* e = s.palette + size_t(i) * 4;
      lut[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
  for (int32_t y = y0; y < y1; ++y) {
    const size_t row = size_t(y) * size_t(s.row_bytes);
    // The surface ends early: nothing beyond it.
    if (row + size_t(x1) * size_t(bpp) > s.size) {
      if (row >= s.size) return;
      // Only the whole pixels that remain are copied. With 12 bytes a row, 24-bit pixels and a
      // size of 30, row 2 starts at byte 24 and has 6 bytes left, so x1 becomes 2.
      x1 = int32_t((s.size - row) / size_t(bpp));
      if (x0 >= x1) return;
    }
    const uint8_t* in = s.pixels + row + size_t(x0) * size_t(bpp);
    uint32_t* out = pic.row(y) + x0;
    if (bpp == 1) {
      for (int32_t x = x0; x < x1; ++x) *out++ = lut[*in++];
    } else {
      for (int32_t x = x0; x < x1; ++x, in += 3) *out++ = uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
  }
}

void Desktop::set_scale(int32_t scale_x, int32_t scale_y) {
  // draw_window() divides by both scales, so neither may reach 0.
  scale_x_ = std::max(scale_x, 1);
  scale_y_ = std::max(scale_y, 1);
}

void Desktop::activate(WindowId w) {
  // Only the focus changes; order_ is left alone. An unknown window keeps the present focus.
  if (find(w)) focus_ = w;
}

void Desktop::set_separate(WindowId w, bool separate) {
  if (DesktopWindow* win = get(w); win && !win->is_main) win->separate = separate;
}

namespace {

// Fills the part of the rectangle (in area coordinates) that lies inside the
// area.
void fill_area(uint32_t* out, int32_t pitch, const Rect& area, Rect r, uint32_t colour) {
  // After clipping, a rectangle beside the area has a right edge at or before its left one;
  // std::fill_n writes nothing for a count of zero or less.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, area.width());
  r.bottom = std::min(r.bottom, area.height());
  for (int32_t y = r.top; y < r.bottom; ++y) std::fill_n(out + size_t(y) * size_t(pitch) + r.left, r.right - r.left, colour);
}

constexpr uint32_t xrgb(const uint8_t rgb[3]) { return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]; }

}  // namespace

void Desktop::draw_window(const DesktopWindow& w, const Rect& area, int32_t origin_x, int32_t origin_y,
                          uint32_t* out, int32_t pitch) const {
  // The window's outer rectangle in area coordinates.
  const Rect o{w.outer.left - origin_x, w.outer.top - origin_y, w.outer.right - origin_x,
               w.outer.bottom - origin_y};
  const FrameSizes f = frames(w);
  if (!w.is_main && (f.side || f.top || f.bottom)) {
    // The whole outer rectangle is painted first, then the caption, then the client area over
    // them, so this order must stay. The main window skips the frame.
    fill_area(out, pitch, area, o, xrgb(kFrameRgb));
    // Above the client area and below the top border: the caption bar.
    if (f.top > f.bottom)
      fill_area(out, pitch, area, Rect{o.left + f.side, o.top + f.bottom, o.right - f.side, o.top + f.top},
                xrgb(kCaptionRgb));
  }
  const Rect c{o.left + f.side, o.top + f.top, o.right - f.side, o.bottom - f.bottom};
  const int32_t cx0 = std::max(c.left, 0), cy0 = std::max(c.top, 0);
  const int32_t cx1 = std::min(c.right, area.width()), cy1 = std::min(c.bottom, area.height());
  if (cx0 >= cx1 || cy0 >= cy1) return;
  const XrgbImage& pic = w.picture;
  // Which picture column each screen column shows (nearest neighbour), and
  // where the picture ends; beyond it the client area is black.
  std::vector<int32_t> column(size_t(cx1 - cx0));
  int32_t covered = cx0;
  for (int32_t x = cx0; x < cx1; ++x) {
    // At a scale of 150, screen columns 0 to 5 show picture columns 0, 0, 1, 2, 2, 3. The 64-bit
    // product keeps the multiplication by 100 from overflowing.
    const int64_t lx = int64_t(x - c.left) * 100 / scale_x_;
    if (lx >= pic.width) break;
    column[size_t(x - cx0)] = int32_t(lx);
    covered = x + 1;
  }
  // Only the horizontal scale decides whether a row can be copied whole; the vertical scale has
  // already chosen the source row through ly.
  const bool unscaled = scale_x_ == 100;
  for (int32_t y = cy0; y < cy1; ++y) {
    uint32_t* dst = out + size_t(y) * size_t(pitch);
    const int64_t ly = int64_t(y - c.top) * 100 / scale_y_;
    if (ly >= pic.height) {
      std::fill(dst + cx0, dst + cx1, 0u);
      continue;
    }
    const uint32_t* src = pic.row(int32_t(ly));
    if (unscaled) {
      std::copy(src + (cx0 - c.left), src + (covered - c.left), dst + cx0);
    } else {
      for (int32_t x = cx0; x < covered; ++x) dst[x] = src[column[size_t(x - cx0)]];
    }
    std::fill(dst + covered, dst + cx1, 0u);
  }
}

RgbImage Desktop::compose_screen() const {
  // Without a main window this rectangle is empty, and compose_area() then returns an empty image.
  const Rect mc = client_rect(main_);
  return compose_area(Rect{0, 0, mc.width(), mc.height()});
}

RgbImage Desktop::compose_area(const Rect& area) const {
  RgbImage canvas;
  if (!find(main_) || area.width() <= 0 || area.height() <= 0) return canvas;
  std::vector<uint32_t> px(size_t(area.width()) * size_t(area.height()));
  compose_into(area, px.data(), area.width());
  canvas.width = area.width();
  canvas.height = area.height();
  canvas.rgb.resize(px.size() * 3);
  for (size_t i = 0; i < px.size(); ++i) {
    canvas.rgb[i * 3] = uint8_t(px[i] >> 16);
    canvas.rgb[i * 3 + 1] = uint8_t(px[i] >> 8);
    canvas.rgb[i * 3 + 2] = uint8_t(px[i]);
  }
  return canvas;
}

void Desktop::compose_into(const Rect& area, uint32_t* out, int32_t pitch) const {
  const DesktopWindow* main = find(main_);
  if (!main || area.width() <= 0 || area.height() <= 0) return;
  fill_area(out, pitch, area, Rect{0, 0, area.width(), area.height()}, 0);
  // The main window's own frame lies outside the screen; only its client
  // area is drawn.
  const Rect mc = client_rect(main_);
  // The origin is the screen position of the area's top-left pixel. Subtracting it from a window's
  // outer rectangle gives the place to draw at.
  const int32_t ox = mc.left + area.left, oy = mc.top + area.top;
  draw_window(*main, area, ox, oy, out, pitch);
  for (WindowId id : order_) {
    const DesktopWindow* w = find(id);
    // Windows owned by another sub-window are not drawn here, and neither are separate ones, which
    // compose_window() can draw alone.
    if (w && w->shown && !w->separate && w->owner == main_) draw_window(*w, area, ox, oy, out, pitch);
  }
}

void Desktop::compose_window(WindowId id, const Rect& area, uint32_t* out, int32_t pitch) const {
  const DesktopWindow* w = find(id);
  if (!w || area.width() <= 0 || area.height() <= 0) return;
  fill_area(out, pitch, area, Rect{0, 0, area.width(), area.height()}, 0);
  draw_window(*w, area, w->outer.left + area.left, w->outer.top + area.top, out, pitch);
}


DesktopHit Desktop::hit_test(int32_t main_x, int32_t main_y) const {
  DesktopHit hit;
  if (!find(main_)) return hit;
  const Rect mc = client_rect(main_);
  const int64_t sx = int64_t(mc.left) + main_x, sy = int64_t(mc.top) + main_y;
  // The stack is walked from the top, so the first window containing the point is the visible one.
  // Edges are half-open: a point at o.right is already outside.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const DesktopWindow* w = find(*it);
    if (!w || !w->shown || w->owner != main_) continue;
    const Rect& o = w->outer;
    if (sx < o.left || sx >= o.right || sy < o.top || sy >= o.bottom) continue;
    const Rect c = client_rect(w->id);
    hit.window = w->id;
    // On the frame these can be negative or exceed the client size: with a side of 4, a point on
    // the left outer edge gives x -4.
    hit.x = int32_t(sx - c.left);
    hit.y = int32_t(sy - c.top);
    const FrameSizes f = frames(*w);
    if (sx >= c.left && sx < c.right && sy >= c.top && sy < c.bottom)
      hit.part = WindowPart::kClient;
    else if (f.top > f.bottom && sy >= o.top + f.bottom && sy < c.top && sx >= o.left + f.side &&
             sx < o.right - f.side)
      hit.part = WindowPart::kCaption;
    else
      hit.part = WindowPart::kFrame;
    return hit;
  }
  return hit;
}

void PointerRouter::route(Desktop& desktop, const Event& e, std::vector<Event>& out) {
  const bool button = e.kind == EventKind::kButtonDown || e.kind == EventKind::kButtonUp;
  if (e.window != 0 || (!button && e.kind != EventKind::kMouseMove)) {
    out.push_back(e);
    return;
  }
  // Button events carry the button in a and the point in b and c; mouse moves carry the point in a
  // and b. The position is remembered even when the event is swallowed, since begin_drag() starts
  // from it.
  x_ = button ? e.b : e.a;
  y_ = button ? e.c : e.b;
  // The dragged window may have been destroyed since the last event; the drag then ends and this
  // event is routed normally.
  if (drag_ != 0 && !desktop.find(drag_)) drag_ = 0;
  if (drag_ != 0) {
    if (e.kind == EventKind::kMouseMove) {
      const Rect now = desktop.window_rect(drag_);
      // The position comes from the start of the drag, not from the previous step, so nothing
      // accumulates. If the drag began at pointer x 50 with the window at 200, pointer x 57 puts
      // it at 207.
      const int32_t left = int32_t(int64_t(start_outer_.left) + x_ - start_x_);
      const int32_t top = int32_t(int64_t(start_outer_.top) + y_ - start_y_);
      if (left == now.left && top == now.top) return;
      desktop.move(drag_, left, top, now.width(), now.height());
      out.push_back(Event{EventKind::kMove, left, top, 0, drag_});
      return;
    }
    // Other buttons mean nothing while the window is dragged; the release
    // that ends the drag reaches the window under the pointer.
    if (e.kind != EventKind::kButtonUp || e.a != drag_button_) return;
    drag_ = 0;
  }
  // Recorded wherever the press falls, so begin_drag() knows which button's release ends the drag.
  // Presses during a drag return earlier and do not change it.
  if (e.kind == EventKind::kButtonDown) last_press_button_ = e.a;
  const DesktopHit hit = desktop.hit_test(x_, y_);
  if (hit.window == 0) {
    out.push_back(e);
    return;
  }
  Event r = e;
  r.window = hit.window;
  if (button) {
    r.b = hit.x;
    r.c = hit.y;
  } else {
    r.a = hit.x;
    r.b = hit.y;
  }
  out.push_back(r);
  // A press activates the window it falls on, after the press was seen.
  if (e.kind == EventKind::kButtonDown && desktop.focus() != hit.window) {
    desktop.activate(hit.window);
    out.push_back(Event{EventKind::kActivate, 1, 0, 0, hit.window});
  }
}

void PointerRouter::begin_drag(Desktop& desktop, WindowId w) {
  if (!desktop.find(w)) return;
  drag_ = w;
  // The drag relies on the press having gone through route() first, which set both the button and
  // the pointer position used here.
  drag_button_ = last_press_button_;
  start_x_ = x_;
  start_y_ = y_;
  start_outer_ = desktop.window_rect(w);
}

}  // namespace nuvra::host
