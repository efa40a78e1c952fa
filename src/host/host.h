// The host: the runtime's operating system. Everything the game does to
// windows, input, clocks, dialogs and the outside world goes through here.
// Two backends implement it: headless (deterministic, for tests and the
// --headless runner) and sdl (a real window).
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::host {

// Message box styles and results, with the values of the Windows API so that
// scripts can pass them through unchanged.
namespace mb {
constexpr uint32_t kOk = 0x00;
constexpr uint32_t kOkCancel = 0x01;
constexpr uint32_t kAbortRetryIgnore = 0x02;
constexpr uint32_t kYesNoCancel = 0x03;
constexpr uint32_t kYesNo = 0x04;
constexpr uint32_t kRetryCancel = 0x05;
constexpr uint32_t kButtonMask = 0x0F;
constexpr uint32_t kIconError = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconWarning = 0x30;
constexpr uint32_t kIconInformation = 0x40;
constexpr uint32_t kIconMask = 0xF0;
}  // namespace mb

enum Answer : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// The disc prompt: asks for the folder that holds the game's disc.
struct DiscPromptRequest {
  std::string title_sjis;
  std::string text_sjis;
  std::string directory_sjis;  // the edit field's starting text (a Windows path)
};

struct MessageBoxRequest {
  std::string text_sjis;     // engine text, Shift-JIS
  std::string caption_sjis;  // empty: no caption
  uint32_t style = mb::kOk | mb::kIconWarning;
  bool owned = true;         // owned by the main window (false: no owner)
};

// A window the host created for the runtime; 0 means none.
using WindowId = uint32_t;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

struct Point {
  int32_t x = 0, y = 0;
};

// Frame thickness of the classic overlapped window styles, in pixels.
struct FrameMetrics {
  int32_t frame_x = 4;        // sizing border, each side
  int32_t frame_y = 4;
  int32_t fixed_frame_x = 3;  // dialog frame of a fixed-size window
  int32_t fixed_frame_y = 3;
  int32_t border_x = 1;       // thin border
  int32_t border_y = 1;
  int32_t caption = 19;
  int32_t small_caption = 15;  // tool windows
  int32_t menu = 19;
};

// The frame around a window's client area for a style: the side frame (each
// side), the top frame (frame and caption; the menu bar is not included)
// and the bottom frame.
struct FrameSizes {
  int32_t side = 0, top = 0, bottom = 0;
};

// The frame rules of the classic window styles: a sizing border, else a
// dialog frame (caption or dialog-frame style, modal-frame extended style),
// else a thin border; edges of the extended styles; the caption.
inline FrameSizes classic_frame_sizes(const FrameMetrics& m, uint32_t style, uint32_t ex_style) {
  constexpr uint32_t kBorder = 0x00800000, kDlgFrame = 0x00400000, kThickFrame = 0x00040000;
  constexpr uint32_t kExDlgModalFrame = 0x1, kExToolWindow = 0x80, kExClientEdge = 0x200,
                     kExStaticEdge = 0x20000;
  FrameSizes f;
  int32_t fx = 0, fy = 0;
  if (style & kThickFrame) {
    fx = m.frame_x;
    fy = m.frame_y;
  } else if ((style & kDlgFrame) || (ex_style & kExDlgModalFrame)) {
    fx = m.fixed_frame_x;
    fy = m.fixed_frame_y;
  } else if (style & kBorder) {
    fx = m.border_x;
    fy = m.border_y;
  }
  if (ex_style & kExClientEdge) fx += 2, fy += 2;
  if (ex_style & kExStaticEdge) fx += 1, fy += 1;
  f.side = fx;
  f.top = fy;
  f.bottom = fy;
  if ((style & (kBorder | kDlgFrame)) == (kBorder | kDlgFrame))
    f.top += (ex_style & kExToolWindow) ? m.small_caption : m.caption;
  return f;
}

// A sub-window of the main window (class "NUVRA_SubWin").
struct SubWindowSpec {
  std::string title_sjis;
  int32_t x = 0, y = 0, outer_width = 0, outer_height = 0;  // screen coordinates
  uint32_t style = 0, ex_style = 0;
  WindowId owner = 0;
  int32_t data = 0;  // the window's data word: its GraphicWindow number
};

// A bitmap handed to the host for showing: width x height pixels, rows of
// row_bytes, 8-bit indices into palette (256 x blue, green, red, 0) or 24-bit
// blue, green, red. size is the number of bytes at pixels.
struct SurfaceView {
  const uint8_t* pixels = nullptr;
  size_t size = 0;
  int32_t row_bytes = 0;
  int32_t width = 0, height = 0;
  int32_t depth = 8;
  const uint8_t* palette = nullptr;
};

// Menu item flags, with the values of the Windows API so that scripts can
// pass theirs through.
namespace mf {
constexpr uint32_t kGrayed = 0x0001;
constexpr uint32_t kDisabled = 0x0002;
constexpr uint32_t kChecked = 0x0008;
constexpr uint32_t kPopup = 0x0010;     // the item opens `items`
constexpr uint32_t kSeparator = 0x0800;
}  // namespace mf

// One item of a menu. Its text may mark a mnemonic: "&" before a character
// underlines it and lets Alt and that key choose the item; "&&" is an
// ampersand.
struct MenuItem {
  std::string text_sjis;
  uint32_t command = 0;  // sent as a command event when the item is chosen
  uint32_t flags = 0;
  std::vector<MenuItem> items;  // the pop-up menu of a kPopup item
  bool operator==(const MenuItem&) const = default;
};

// A menu bar: its items left to right.
struct Menu {
  std::vector<MenuItem> items;
  bool operator==(const Menu&) const = default;
};

struct MainWindowSpec {
  std::string title_sjis;
  int32_t x = 0, y = 0, outer_width = 0, outer_height = 0;
  uint32_t style = 0, ex_style = 0;
  Menu menu;  // the menu bar
};

enum class EventKind : uint8_t {
  kNone,
  kTick,         // the tick timer fired
  kHostStop,     // the host ends the run (headless tick limit, SDL quit)
  kMouseMove,    // a = x, b = y (client coordinates)
  kButtonDown,   // a = button (0 left, 1 right, 2 middle), b/c = x, y
  kButtonUp,
  kKeyDown,      // a = virtual-key code, b = key data
  kKeyUp,
  kCommand,      // a = menu command identifier
  kClose,        // the close box
  kMaximize,     // the maximize request
  kWheel,        // a = delta (multiples of 120)
  kActivate,     // a = 1 active, 0 inactive
  kResize,       // a = client width, b = client height
  kMove,         // a, b = the window's new outer left and top (screen coordinates)
};

// Pointer events carry client coordinates of their window, at the display
// scale. Events of a sub-window (pointer, activation, move) name it;
// everything else is the main window's (window 0).
struct Event {
  EventKind kind = EventKind::kNone;
  int32_t a = 0, b = 0, c = 0;
  WindowId window = 0;
};

// A modal dialog of the runtime's own resources (the version box is
// resource 109): its caption and the texts of its items by identifier.
struct DialogItem {
  int id = 0;
  std::string text_sjis;
};
struct DialogRequest {
  int resource = 0;
  std::string caption_sjis;
  std::vector<DialogItem> items;
};

struct LocalTime {
  int year = 1970, month = 1, day = 1, weekday = 4, hour = 0, minute = 0, second = 0, millis = 0;
};

// --- Fonts ------------------------------------------------------------------

// A font as the text code asks for it: a face name (Shift-JIS, as scripts
// and the system's font tables spell it; empty for the system's default
// face) and the character height in pixels.
struct FontRequest {
  std::string face_sjis;
  int32_t height = 16;
};

// An open font; 0 names none.
using FontId = uint32_t;

// The extent of a run of text: the sum of the character advances (each
// plus the spacing) and the font's cell height (ascent plus descent).
struct TextExtent {
  int32_t width = 0, height = 0;
};

// A 1-bit bitmap to draw into: top-down rows of row_bytes bytes, the most
// significant bit of a byte is the leftmost pixel, a set bit is ink.
struct MonoBitmap {
  uint8_t* bits = nullptr;
  int32_t row_bytes = 0;
  int32_t width = 0, height = 0;
};

// Clears the rectangle (x, y, w, h) of a 1-bit bitmap, clipped to it.
inline void clear_mono_rect(const MonoBitmap& t, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int64_t x1 = w <= 0 ? x0 : (int64_t(x) + w < t.width ? int64_t(x) + w : t.width);
  const int64_t y1 = h <= 0 ? y0 : (int64_t(y) + h < t.height ? int64_t(y) + h : t.height);
  if (!t.bits || x0 >= x1 || y0 >= y1) return;
  const int64_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint8_t m0 = uint8_t(0xFF >> (x0 & 7));
  const uint8_t m1 = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  for (int64_t yy = y0; yy < y1; ++yy) {
    uint8_t* row = t.bits + yy * t.row_bytes;
    if (b0 == b1) {
      row[b0] &= uint8_t(~(m0 & m1));
      continue;
    }
    row[b0] &= uint8_t(~m0);
    for (int64_t b = b0 + 1; b < b1; ++b) row[b] = 0;
    row[b1] &= uint8_t(~m1);
  }
}

// Fonts: faces found by name on the system, runs of text measured and drawn
// as 1-bit pictures. Runs are given as Shift-JIS bytes (a lead byte and its
// trail byte make one character) or as UTF-32 code points.
class Fonts {
 public:
  virtual ~Fonts() = default;
  // Opens the installed face that best matches the name, at the height;
  // 0 when no face at all can be had. The same request always gives a font
  // of the same face.
  virtual FontId open_font(const FontRequest& request) = 0;
  virtual void close_font(FontId font) = 0;
  // The family name (UTF-8) of the face a font was opened with; empty for
  // an unknown font.
  virtual std::string face_name(FontId font) = 0;
  // The extent of the run, `spacing` pixels added after every character.
  virtual TextExtent measure_sjis(FontId font, std::string_view text, int32_t spacing) = 0;
  virtual TextExtent measure_utf32(FontId font, std::u32string_view text, int32_t spacing) = 0;
  // Draws the run with its cell's top-left corner at (x, y): glyph pixels
  // are set; with `opaque` the run's extent is cleared first. Nothing is
  // drawn outside the bitmap. Returns the run's extent.
  virtual TextExtent draw_sjis(FontId font, std::string_view text, int32_t spacing, const MonoBitmap& target,
                               int32_t x, int32_t y, bool opaque) = 0;
  virtual TextExtent draw_utf32(FontId font, std::u32string_view text, int32_t spacing, const MonoBitmap& target,
                                int32_t x, int32_t y, bool opaque) = 0;
  // The installed fixed-pitch faces that cover Japanese, by family name in
  // Shift-JIS, in a stable order; at most `limit`.
  virtual std::vector<std::string> fixed_pitch_japanese_faces(size_t limit) = 0;
  // Renders ahead the glyphs of the run that are not cached yet, so that
  // drawing it next takes them from the cache. Pictures and extents are
  // the same whether or not this was called.
  virtual void prepare_sjis(FontId font, std::string_view text) {
    (void)font;
    (void)text;
  }
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Clock -------------------------------------------------------------
  // The millisecond tick counter (wrapping at 32 bits).
  virtual uint32_t now_ms() = 0;
  // The same counter read without a call: the backend keeps it current.
  // The slice loop reads it after every instruction.
  uint32_t fast_now_ms() const { return clock_.load(std::memory_order_relaxed); }
  // Called by the slice loop every kProgressInterval instructions. The
  // headless clock charges virtual time for script work here, so that a
  // script that loops without waiting still sees time pass.
  static constexpr uint32_t kProgressInterval = 4096;
  virtual void slice_progress() {}
  virtual void busy_wait_until(uint32_t t) = 0;
  virtual LocalTime local_time() = 0;

  // --- Tick timer ----------------------------------------------------------
  virtual bool start_tick_timer(uint32_t period_ms) = 0;
  virtual void stop_tick_timer() = 0;

  // --- Events --------------------------------------------------------------
  // Blocks until the next event. Ticks arrive while the timer runs.
  virtual Event next_event() = 0;

  // --- Input state ---------------------------------------------------------
  // The asynchronous key state: whether the key or mouse button with this
  // Windows virtual-key code (1 left, 2 right, 4 middle button) is down now.
  virtual bool key_down(int vk) {
    (void)vk;
    return false;
  }
  // Busy-waits until none of the keys is down (input keeps arriving in the
  // key state meanwhile, not in the queue).
  virtual void busy_wait_keys_up(std::span<const int> vks) { (void)vks; }
  // Discards from the main window's queue, once each, the first pending
  // left, right and middle button-down and button-up message, the first
  // key-down and the first key-up message.
  virtual void flush_input() {}
  // The system pointer in screen coordinates; false when the host cannot
  // tell where it is.
  virtual bool cursor_pos(Point& out) {
    (void)out;
    return false;
  }
  // Moves the system pointer to a screen position.
  virtual void set_cursor_pos(int32_t x, int32_t y) { (void)x, (void)y; }

  // --- Desktop -------------------------------------------------------------
  virtual Rect work_area() = 0;
  virtual FrameMetrics frame_metrics() = 0;
  virtual bool mouse_buttons_swapped() = 0;
  virtual WindowId create_main_window(const MainWindowSpec& spec) = 0;
  virtual void show_window(WindowId w, bool shown) = 0;
  virtual void destroy_window(WindowId w) = 0;
  // Frame sizes of a window style; the menu bar is the caller's to add.
  virtual FrameSizes frame_sizes(uint32_t style, uint32_t ex_style) {
    return classic_frame_sizes(frame_metrics(), style, ex_style);
  }
  // A sub-window owned by spec.owner, created hidden; 0 when it cannot be made.
  virtual WindowId create_sub_window(const SubWindowSpec& spec) { (void)spec; return 0; }
  // Moves and sizes a window (outer rectangle, screen coordinates).
  virtual bool move_window(WindowId w, int32_t x, int32_t y, int32_t outer_width, int32_t outer_height) {
    (void)w, (void)x, (void)y, (void)outer_width, (void)outer_height;
    return false;
  }
  // Outer rectangle and client rectangle of a window, screen coordinates;
  // empty for an unknown window.
  virtual Rect window_rect(WindowId w) { (void)w; return {}; }
  virtual Rect client_rect(WindowId w) { (void)w; return {}; }
  // The data word given at creation (the GraphicWindow number); -1 unknown.
  virtual int32_t window_data(WindowId w) { (void)w; return -1; }
  // Stacks the windows in this order, each directly behind the next, as one
  // deferred positioning; false when the system refused (windows placed so
  // far stay where they are). The list may hold the main window (window 0
  // is shown in it); windows it owns always stay above it.
  virtual bool restack_windows(std::span<const WindowId> bottom_to_top) { (void)bottom_to_top; return false; }
  // Copies the rectangle r of the surface to the same place of the window's
  // client area. The host shows it at the display scale.
  virtual void present(WindowId w, const SurfaceView& surface, const Rect& r) { (void)w, (void)surface, (void)r; }
  // The display scale in percent, for presenting and pointer conversion.
  virtual void display_scale_changed(int32_t scale_x, int32_t scale_y) { (void)scale_x, (void)scale_y; }
  // The window with the keyboard focus (0 none); activation and focus.
  virtual WindowId focus_window() { return 0; }
  virtual void activate_window(WindowId w) { (void)w; }
  // The runtime answered "caption" to the button press just delivered to
  // sub-window w: the system drags the window with the pointer until that
  // button is released, sending a move event for every step.
  virtual void drag_window(WindowId w) { (void)w; }
  // Replaces the menu bar of the main window.
  virtual void set_menu(WindowId w, const Menu& menu) { (void)w, (void)menu; }

  // --- Dialogs -------------------------------------------------------------
  // A modal message box; returns the answer (kIdOk ...).
  virtual int message_box(const MessageBoxRequest& request) = 0;
  // A modal dialog; returns the identifier of the button that closed it.
  virtual int dialog(const DialogRequest& request) {
    (void)request;
    return kIdOk;
  }
  // The disc prompt, modal: the directory entered (a Windows path in
  // Shift-JIS) when the user pressed OK, nullopt for Cancel.
  virtual std::optional<std::string> disc_prompt(const DiscPromptRequest& request) {
    (void)request;
    return std::nullopt;
  }

  // --- Fonts ----------------------------------------------------------------
  // The font facility; nullptr when the host has none (text then draws
  // nothing and measures 0).
  virtual Fonts* fonts() { return nullptr; }

  // --- Run bookkeeping -----------------------------------------------------
  // The runtime is about to release everything: the variables as they stand.
  virtual void runtime_ending(std::span<const int32_t> intvars) { (void)intvars; }
  // A developer trace line (Shift-JIS).
  virtual void trace(std::string_view text_sjis) { (void)text_sjis; }

 protected:
  void set_fast_clock(uint32_t ms) { clock_.store(ms, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> clock_{0};
};

}  // namespace nuvra::host
