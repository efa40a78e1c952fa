/*
 * Finds the SDL window under test, reads its pixels back from the X server, resizes it and sends
 * it pointer input. Each operation first asks SDL for the X11 display and window, then talks to
 * Xlib over that same connection. Failures come back as false with a text in error. Requests whose
 * failure would otherwise end the process run under a guard that swaps Xlib's process-wide error
 * handler for a while. Pointer input goes through the XTEST extension, so a button acts wherever
 * the pointer was last moved.
 */
#include "sdl/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <bit>

namespace nuvra::test::x11 {
namespace {

// Both handles belong to SDL and are only borrowed, so nothing here closes or destroys them.
struct Target {
  Display* display = nullptr;
  Window window = 0;
};

bool target_of(SDL_Window* w, Target& t, std::string& error) {
  SDL_SysWMinfo info;
  // SDL reads the version from the structure to learn its layout, so it must be filled in before
  // the query.
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info)) {
    error = std::string("no window system information: ") + SDL_GetError();
    return false;
  }
  if (info.subsystem != SDL_SYSWM_X11) {
    error = "the window is not an X11 window";
    return false;
  }
  t.display = info.info.x11.display;
  t.window = info.info.x11.window;
  return true;
}

// Xlib reports protocol errors to a process-wide handler whose default ends
// the process; around a request that may fail, the error is caught instead.
int caught_error = 0;
// Returning lets the process go on. A later error overwrites an earlier one, so only the last code
// is kept.
int catch_error(Display*, XErrorEvent* e) {
  caught_error = e->error_code;
  return 0;
}

// The first sync delivers errors of older requests to the old handler, and the last one collects
// the guard's own before that handler returns. Guards must not be nested, since they share
// caught_error and a new one clears it.
class CatchErrors {
 public:
  explicit CatchErrors(Display* d) : display_(d) {
    XSync(display_, False);
    caught_error = 0;
    previous_ = XSetErrorHandler(catch_error);
  }
  ~CatchErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  // The error of the requests so far, 0 for none.
  int error() {
    // Xlib queues requests and errors arrive later; the sync waits until the server has dealt with
    // them all.
    XSync(display_, False);
    return caught_error;
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// A channel of a pixel value scaled to 8 bits.
uint32_t channel(unsigned long pixel, unsigned long mask) {
  // An empty mask has no lowest set bit, and the shift below would then be as wide as the type.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  // A five-bit channel has max 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
  return uint32_t(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

SDL_Window* shown_window() {
  // Window identifiers count up from 1 for as long as the video subsystem
  // is up; a test process has only a few.
  for (Uint32 id = 1; id < 256; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return w;
  }
  return nullptr;
}

bool read_window(SDL_Window* w, Picture& out, std::string& error) {
  Target t;
  if (!target_of(w, t, error)) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(t.display, t.window, &a)) {
    error = "XGetWindowAttributes failed";
    return false;
  }
  // XGetImage is an error on a window that is not viewable, so this gives a clearer message first.
  if (a.map_state != IsViewable) {
    error = "the window is not viewable";
    return false;
  }
  XImage* image = nullptr;
  {
    CatchErrors guard(t.display);
    image = XGetImage(t.display, t.window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (int e = guard.error(); e != 0 || !image) {
      if (image) XDestroyImage(image);
      error = "XGetImage failed (X error " + std::to_string(e) + "; is the window wholly on the screen?)";
      return false;
    }
  }
  // The picture is written only from here on, so a failed read leaves the caller's old one as it
  // was.
  out.width = a.width;
  out.height = a.height;
  out.px.assign(size_t(a.width) * size_t(a.height), 0);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Packs the pixel as 0xRRGGBB whatever the masks of the server's visual are.
      out.px[size_t(y) * size_t(a.width) + size_t(x)] = channel(p, image->red_mask) << 16 |
                                                          channel(p, image->green_mask) << 8 |
                                                          channel(p, image->blue_mask);
    }
  XDestroyImage(image);
  return true;
}

bool resize_window(SDL_Window* w, int32_t width, int32_t height, std::string& error) {
  Target t;
  if (!target_of(w, t, error)) return false;
  CatchErrors guard(t.display);
  XResizeWindow(t.display, t.window, unsigned(width), unsigned(height));
  if (int e = guard.error(); e != 0) {
    error = "XResizeWindow failed (X error " + std::to_string(e) + ")";
    return false;
  }
  // Success means that the server reported no error. SDL learns of the new size through its
  // events, so the caller must keep the event loop turning.
  return true;
}

bool move_pointer(SDL_Window* w, int32_t x, int32_t y, std::string& error) {
  Target t;
  if (!target_of(w, t, error)) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(t.display, &event_base, &error_base, &major, &minor)) {
    error = "the X server has no XTEST extension";
    return false;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(t.display, t.window, &a)) {
    error = "XGetWindowAttributes failed";
    return false;
  }
  int rx = 0, ry = 0;
  Window child = 0;
  // XTEST moves the pointer in root window coordinates, so the window's own x and y are translated
  // first.
  XTranslateCoordinates(t.display, t.window, a.root, x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(t.display, XScreenNumberOfScreen(a.screen), rx, ry, CurrentTime);
  XFlush(t.display);
  return true;
}

// Button 1 is the left one. A press stays down until a second call with down false releases it.
bool send_button(SDL_Window* w, int button, bool down, std::string& error) {
  Target t;
  if (!target_of(w, t, error)) return false;
  if (!XTestFakeButtonEvent(t.display, unsigned(button), down ? True : False, CurrentTime)) {
    error = "XTestFakeButtonEvent failed";
    return false;
  }
  // Sends the request without waiting for an answer; the click reaches the program later as an
  // ordinary event.
  XFlush(t.display);
  return true;
}

}  // namespace nuvra::test::x11
