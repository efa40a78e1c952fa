#include "shell/main_window.h"

#include "core/sjis.h"
#include "graphics/subwindow.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "storage/file_layer.h"
#include "vm/events.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nuvra {
namespace {

constexpr size_t kVersionFileBytes = 512;

// A client extent as the window-position-changing message leaves it: at
// least the logical extent, rounded down to a whole percentage of it.
int32_t snap_extent(int32_t client, int32_t logical) {
  if (logical <= 0) return client;
  const int64_t c = std::max<int64_t>(client, logical);
  const int64_t percent = c * 100 / logical;
  return int32_t(int64_t(logical) * percent / 100);
}

bool in_client_area(const Runtime& rt, int32_t cx, int32_t cy) {
  const host::Rect c = main_client_size(rt);
  return cx >= 0 && cy >= 0 && cx < c.right && cy < c.bottom;
}

// A left or right button-down message of the client area.
void button_down_message(Runtime& rt) {
  const int32_t m = wait_mode(rt.shell);
  if (m == wait::kMediaOrButton || m == wait::kMovieOrButton) pop_wait(rt.shell);
}

// The version file (configuration entry 12), found as every game file is:
// at most its first 512 bytes.
bool read_version_file(Runtime& rt, std::string& out) {
  const std::string& name = rt.config.entry(cfg::kVersionFile);
  if (name.empty() || !file_exists(rt, name)) return false;
  std::vector<uint8_t> bytes;
  if (!read_file_part(rt, name, bytes, 0, kVersionFileBytes)) return false;
  out.assign(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kVersionFileBytes));
  return true;
}

// The pointer over sub-window id, at its client position: the buttons are
// sampled and its hit test delivers their presses and releases.
HitResult subwindow_pointer(Runtime& rt, host::WindowId id, int32_t cx, int32_t cy) {
  const ButtonState buttons{rt.host.key_down(rt.shell.primary_button), rt.host.key_down(rt.shell.secondary_button),
                            rt.host.key_down(kVkMButton)};
  return subwindow_hit_test(rt, id, cx, cy, buttons);
}

// An event of a shown graphic window's own host window, as its window
// procedure gets it. Events it does not serve go on to the main window.
bool dispatch_subwindow_event(Runtime& rt, const host::Event& e) {
  using host::EventKind;
  const host::WindowId id = e.window;
  switch (e.kind) {
    case EventKind::kMouseMove: {
      const HitResult r = subwindow_pointer(rt, id, e.a, e.b);
      if (rt.shell.quit) return true;
      // Where the hit test answered "client" the window gets a mouse move,
      // elsewhere (its caption, a whole-window drag) a non-client one.
      const host::Rect c = rt.host.client_rect(id);
      const bool client = r == HitResult::kClient ||
                          (r == HitResult::kDefault && e.a >= 0 && e.b >= 0 && e.a < c.width() && e.b < c.height());
      if (client)
        subwindow_mouse_move(rt, id, e.a, e.b, rt.host.key_down(rt.shell.primary_button));
      else
        subwindow_nc_mouse_move(rt, id, e.a, e.b);
      return true;
    }
    case EventKind::kButtonDown: {
      const HitResult r = subwindow_pointer(rt, id, e.b, e.c);
      if (rt.shell.quit) return true;
      // The primary button pressed on what the hit test called the caption:
      // the system drags the window.
      static constexpr int kButtonVk[3] = {kVkLButton, kVkRButton, kVkMButton};
      const bool primary = e.a >= 0 && e.a < 3 && kButtonVk[e.a] == rt.shell.primary_button;
      if (r == HitResult::kCaption && primary) rt.host.drag_window(id);
      return true;
    }
    case EventKind::kButtonUp:
      subwindow_pointer(rt, id, e.b, e.c);
      return true;
    case EventKind::kMove: {
      subwindow_moved(rt, id, e.a, e.b);
      // The record remembers where the window now stands on the game screen.
      const int32_t n = subwindow_number(rt, id);
      int32_t x, y, mx, my;
      if (GraphicWindow* w = graphic_window(rt, n); w && window_client_origin(rt, n, x, y)) {
        main_client_origin(rt, mx, my);
        w->locate_x = x - mx;
        w->locate_y = y - my;
      }
      return true;
    }
    case EventKind::kActivate:
      subwindow_activated(rt, id, e.a != 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

void parse_version_text(std::string_view bytes, std::string& first, std::string& second) {
  // The file's bytes in a zeroed buffer of 512.
  std::array<uint8_t, kVersionFileBytes> buf{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), buf.size()), buf.begin());
  size_t i = 0;
  auto line = [&](std::string& out) {
    out.clear();
    while (i < buf.size() && buf[i] >= 0x20) {
      const uint8_t c = buf[i];
      if (sjis::is_lead(c) && i + 1 < buf.size() && buf[i + 1] >= 0x20) {
        // A double-byte character is taken whole: its second byte may be
        // a backslash that is none.
        out.push_back(char(c));
        out.push_back(char(buf[i + 1]));
        i += 2;
      } else if (c == '\\' && i + 1 < buf.size() && buf[i + 1] == 'n') {
        out += "\r\n";
        i += 2;
      } else {
        out.push_back(char(c));
        ++i;
      }
    }
  };
  line(first);
  while (i < buf.size() && (buf[i] == '\r' || buf[i] == '\n')) ++i;
  line(second);
}

void show_version_box(Runtime& rt) {
  host::DialogRequest req;
  req.resource = kVersionBoxResource;
  req.caption_sjis = sjis::lit("ﾊﾞｰｼﾞｮﾝ情報");
  std::string text;
  if (read_version_file(rt, text)) {
    std::string first, second;
    parse_version_text(text, first, second);
    req.items.push_back({kVersionItemFirstLine, first});
    req.items.push_back({kVersionItemSecondLine, second});
  }
  push_wait(rt.shell, wait::kHalted);
  rt.host.dialog(req);
  pop_wait(rt.shell);
}

void main_window_command(Runtime& rt, uint32_t id) {
  id &= 0xFFFF;
  if (id == kCommandVersionBox) {
    show_version_box(rt);
    flush_input(rt);
    const std::array<int, 1> primary = {rt.shell.primary_button};
    rt.host.busy_wait_keys_up(primary);
    wait_for_release(rt, wait::kRelease);
    return;
  }
  // Without a menu event the command has no effect.
  fire_menu_event(rt, id);
}

void main_window_syscommand(Runtime& rt, uint32_t command) {
  // The close box and the maximize request become menu commands for the
  // scripts, which decide what they mean.
  if (command == kScClose) post_message(rt, wm::kCommand, kCommandClose, 0);
  if (command == kScMaximize) post_message(rt, wm::kCommand, kCommandMaximize, 0);
}

void post_message(Runtime& rt, uint32_t message, uint32_t wparam, int32_t lparam) {
  if (rt.shell.posted.size() >= kPostedMessageLimit) return;
  rt.shell.posted.push_back({message, wparam, lparam});
}

void handle_posted_messages(Runtime& rt) {
  Shell& s = rt.shell;
  for (size_t n = s.posted.size(); n > 0 && !s.posted.empty() && !s.quit; --n) {
    const PostedMessage m = s.posted.front();
    s.posted.pop_front();
    switch (m.message) {
      case wm::kCommand: main_window_command(rt, m.wparam); break;
      case wm::kSysCommand: main_window_syscommand(rt, m.wparam); break;
      case wm::kKeyDown: main_window_key(rt, int(m.wparam), uint32_t(m.lparam), true); break;
      case wm::kKeyUp: main_window_key(rt, int(m.wparam), uint32_t(m.lparam), false); break;
      case wm::kMouseMove:
        main_window_mouse_move(rt, m.lparam & 0xFFFF, (uint32_t(m.lparam) >> 16) & 0xFFFF);
        break;
      case wm::kLButtonDown:
      case wm::kRButtonDown: button_down_message(rt); break;
      case wm::kMouseWheel: main_window_wheel(rt, int16_t(uint16_t(m.wparam >> 16))); break;
      default: break;  // default processing: nothing the runtime sees
    }
  }
}

void main_window_size_request(Runtime& rt, int32_t client_width, int32_t client_height) {
  const GraphicWindow& w0 = rt.gfx.windows[0];
  main_window_resized(rt, snap_extent(client_width, w0.width), snap_extent(client_height, w0.height));
}

void dispatch_event(Runtime& rt, const host::Event& e) {
  using host::EventKind;
  if (e.window != 0 && e.window != rt.shell.main_window && dispatch_subwindow_event(rt, e)) {
    handle_posted_messages(rt);
    return;
  }
  switch (e.kind) {
    case EventKind::kTick:
      on_tick(rt);
      break;
    case EventKind::kHostStop:
      if (rt.shell.end_reason == EndReason::kNone) rt.shell.end_reason = EndReason::kMaxTicks;
      shutdown_runtime(rt);
      break;
    case EventKind::kMouseMove:
      main_window_hit_test(rt, e.a, e.b);
      if (!rt.shell.quit && in_client_area(rt, e.a, e.b)) main_window_mouse_move(rt, e.a, e.b);
      break;
    case EventKind::kButtonDown:
      main_window_hit_test(rt, e.b, e.c);
      if (!rt.shell.quit && e.a != 2 && in_client_area(rt, e.b, e.c)) button_down_message(rt);
      break;
    case EventKind::kButtonUp:
      main_window_hit_test(rt, e.b, e.c);
      break;
    case EventKind::kKeyDown:
    case EventKind::kKeyUp:
      main_window_key(rt, e.a, uint32_t(e.b), e.kind == EventKind::kKeyDown);
      break;
    case EventKind::kCommand:
      main_window_command(rt, uint32_t(e.a));
      break;
    case EventKind::kClose:
      main_window_syscommand(rt, kScClose);
      break;
    case EventKind::kMaximize:
      main_window_syscommand(rt, kScMaximize);
      break;
    case EventKind::kWheel:
      // Hosts deliver every wheel turn as this one message; the message
      // that very old systems registered for the wheel never comes.
      main_window_wheel(rt, e.a);
      break;
    case EventKind::kActivate:
      main_window_activate(rt, e.a != 0);
      break;
    case EventKind::kResize:
      main_window_size_request(rt, e.a, e.b);
      break;
    case EventKind::kMove:  // the main window's own moves change nothing here
    case EventKind::kNone:
      break;
  }
  handle_posted_messages(rt);
}

}  // namespace nuvra
