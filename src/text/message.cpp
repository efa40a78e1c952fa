/*
 * Lays out a message in a graphic window character by character, obeying the control characters
 * and "$" escapes in its text. set_message_text expands the text and rewinds the cursor; then
 * message_tick draws it at the pace set by apply_text_speed, or run_message_direct runs through it
 * unpaced. Both drive layout_step, which works through controls until a character is handled or a
 * pause or a full area stops it. The text cursor lives in rt.text.message, the pen position and
 * indent in the window. Variables overridden by "$C" are put back when the text ends or the direct
 * run stops.
 */
#include "text/message.h"

#include "core/sjis.h"
#include "graphics/pixel_ops.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "storage/expand.h"
#include "text/glyphs.h"

#include <algorithm>
#include <limits>

namespace nuvra {
namespace {

constexpr int32_t kWholePage = 10000;  // characters a tick at speed 0

// Sums and differences of script-given geometry wrap instead of overflowing.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// The text of the message with its cursor.
struct Cursor {
  // Both members are references: writing p moves the message's own cursor.
  const std::string& text;
  size_t& p;
  // Reading past the end gives 0, so the escape parsers can look ahead without checking bounds.
  uint8_t at(size_t i) const { return i < text.size() ? uint8_t(text[i]) : 0; }
  uint8_t cur() const { return at(p); }
};

// A number of an escape at q: digits, 'R' and digits (that variable's
// value) or "VR" and digits (the variable named by that variable). On
// success q is on the first byte after the digits; otherwise on the byte
// where reading stopped.
bool read_number(Runtime& rt, const Cursor& c, size_t& q, int32_t& out) {
  // With variable 5 holding 12, "5" gives 5, "R5" gives 12 and "VR5" gives the value of variable
  // 12. No sign is accepted, and a number too large for 32 bits wraps.
  int indirection = 0;
  if (upper(c.at(q)) == 'V' && upper(c.at(q + 1)) == 'R') {
    indirection = 2;
    q += 2;
  } else if (upper(c.at(q)) == 'R') {
    indirection = 1;
    q += 1;
  }
  if (!is_digit(c.at(q))) return false;
  uint32_t v = 0;
  while (is_digit(c.at(q))) v = v * 10 + uint32_t(c.at(q++) - '0');
  int32_t n = int32_t(v);
  for (int i = 0; i < indirection; ++i) n = rt.vm.vars.get(n);
  out = n;
  return true;
}

void set_override(Runtime& rt, int32_t i, int32_t value) {
  SysVarOverride& o = rt.text.overrides[size_t(i)];
  const int32_t var = kFirstOverride + i;
  // Only the first override saves the old value. A variable at 10 that is set to 20 and then to 30
  // goes back to 10, not to 20.
  if (!o.pending) {
    o.saved = rt.vm.vars.get(var);
    o.pending = true;
  }
  rt.vm.vars.set(var, value);
}

// "$B" with its letter at q: 'R', a number, '=', a number. True when the
// assignment was made (the cursor is then after it); false with the cursor
// on the byte where reading stopped.
bool assign_escape(Runtime& rt, const Cursor& c, size_t q) {
  // Stops at the end of the text, so the step over the letter cannot carry the cursor beyond it.
  if (c.at(q) == 0) {
    c.p = q;
    return false;
  }
  ++q;
  int32_t n = 0, v = 0;
  // The chain stops at its first failure with q on the offending byte, and that becomes the
  // cursor. "$BR5=3" passes every test and sets variable 5 to 3.
  const bool ok = upper(c.at(q)) == 'R' && (++q, read_number(rt, c, q, n)) && c.at(q) == '=' &&
                  (++q, read_number(rt, c, q, v));
  c.p = q;
  if (ok) rt.vm.vars.set(n, v);
  return ok;
}

// The message's pause: the delay of "$W" goes into the timed wait's
// deadline, which becomes a time when the pause begins.
uint32_t& timed_wait(Runtime& rt) { return rt.shell.deadline; }

int layout_character(Runtime& rt, GraphicWindow& w, int32_t window, const Cursor& c, int show) {
  const CharCell cc = measure_char(rt, c.text, c.p);
  if (cc.n == 0) return kLaidOut;
  const uint8_t b0 = c.cur(), b1 = c.at(c.p + 1);
  const bool two = cc.n == 2;
  // The two bytes are compared with the first one low: 0x81 0x75 becomes 0x7581. A match moves the
  // line start behind this character, so later wrapped lines align with the text after it.
  if (two && uint16_t(b0 | b1 << 8) == w.indent_char) w.line_start = rt.text.vertical ? add(w.text_y, cc.h) : add(w.text_x, cc.w);
  // Lead byte 0x81 is the Shift-JIS row of punctuation and symbols. Such characters may run into
  // the right margin, so a closing mark need not start a new line.
  const bool punctuation = two && b0 == 0x81;
  if (!rt.text.vertical) {
    // With text_left 10, width 200 and margin 16 the limit is 194, or 210 for punctuation. A
    // 16-pixel cell at x 180 ends at 196: an ordinary character wraps, punctuation stays.
    const int64_t limit = int64_t(w.text_left) + w.text_width - (punctuation ? 0 : int64_t(w.right_margin));
    if (int64_t(w.text_x) + cc.w > limit) {
      w.text_x = w.line_start;
      w.text_y = add(w.text_y, cc.h);
    }
    // The character is not consumed when the area is full, so it is laid out again after the page
    // is cleared.
    if (int64_t(w.text_y) + cc.h > int64_t(w.text_top) + w.text_height) return kAreaFull;
    draw_char(rt, window, c.text, c.p, w.text_x, w.text_y, show);
    c.p += cc.n;
    w.text_x = add(w.text_x, cc.w);
    return kLaidOut;
  }
  // Vertical writing takes its column width and its step downwards from this full-width character,
  // so narrow characters keep the same rhythm.
  static const std::string kA = sjis::lit("あ");
  const CharCell a = measure_char(rt, kA, 0);
  const int64_t bottom = int64_t(w.text_top) + w.text_height;
  if (punctuation) {
    if (int64_t(w.text_y) + cc.h > bottom) {
      w.text_y = w.line_start;
      w.text_x = sub(w.text_x, cc.w);
    }
  } else if (int64_t(w.text_y) + a.h > bottom - w.right_margin) {
    w.text_y = w.line_start;
    w.text_x = sub(w.text_x, a.w);
  }
  // Here text_left is the right edge of the area and columns run leftwards. With text_left 600,
  // width 100 and columns of 24, those starting at 600, 576, 552 and 528 fit; 504 would reach 480,
  // beyond the limit of 500.
  if (int64_t(w.text_x) - a.w < int64_t(w.text_left) - w.text_width) return kAreaFull;
  draw_char(rt, window, c.text, c.p, w.text_x, w.text_y, show);
  c.p += cc.n;
  w.text_y = add(w.text_y, a.h);
  return kLaidOut;
}

// The glyphs a tick is about to lay out are rendered ahead, those not yet
// cached at once (on several threads where the font facility has them):
// the text from the cursor, as many bytes as the tick's characters can
// take, at most kRenderAheadBytes. Escapes in it only cost a few glyphs
// rendered early.
constexpr size_t kRenderAheadBytes = 4096;

void prepare_tick_glyphs(Runtime& rt) {
  const MessageState& m = rt.text.message;
  host::Fonts* fonts = rt.host.fonts();
  // A step count of 0 or less must leave here, since a negative one would turn into a huge size
  // below.
  if (!fonts || m.step_count <= 0 || m.cursor >= m.text.size()) return;
  // A character takes at most two bytes, so 5 characters need 10; the whole-page count of 10000 is
  // cut to 4096 bytes.
  const size_t bytes = std::min({m.text.size() - m.cursor, size_t(m.step_count) * 2, kRenderAheadBytes});
  fonts->prepare_sjis(rt.text.font.id, std::string_view(m.text).substr(m.cursor, bytes));
}

}  // namespace

void set_message_text(Runtime& rt, std::string_view text) {
  MessageState& m = rt.text.message;
  m.text = expand_script_string(rt.vm, text, kExpandMessages, kMessageCapacity);
  // The text ends at its first NUL.
  const size_t nul = m.text.find('\0');
  // With no NUL left inside, the layout code can take a 0 byte at the cursor as the end of the
  // text.
  if (nul != std::string::npos) m.text.resize(nul);
  m.cursor = 0;
}

void apply_text_speed(Runtime& rt) {
  MessageState& m = rt.text.message;
  const int32_t s = rt.vm.vars.get(sysvar::kMessageSpeed);
  m.speed_seen = s;
  // Speeds below 8 draw 8 - s characters each tick: 3 gives 5, and negative speeds give more,
  // capped at the int32 maximum. From 8 on it is one character with s - 7 idle ticks between: 10
  // draws on every fourth tick.
  if (s == 0) {
    m.step_count = kWholePage;
    m.step_wait = 0;
  } else if (s < 8) {
    m.step_count = int32_t(std::min<int64_t>(8 - int64_t(s), std::numeric_limits<int32_t>::max()));
    m.step_wait = 0;
  } else {
    m.step_count = 1;
    m.step_wait = s - 7;
  }
  // The counter starts full, so the first character does not wait.
  m.wait_counter = m.step_wait;
  m.saved_step_count = m.step_count;
  m.saved_step_wait = m.step_wait;
}

void restore_overrides(Runtime& rt) {
  for (int i = 0; i < kOverrides; ++i) {
    SysVarOverride& o = rt.text.overrides[size_t(i)];
    if (!o.pending) continue;
    rt.vm.vars.set(kFirstOverride + i, o.saved);
    o.pending = false;
  }
}

int layout_step(Runtime& rt, int32_t window, int show) {
  MessageState& m = rt.text.message;
  const Cursor c{m.text, m.cursor};
  GraphicWindow* wp = graphic_window(rt, window);
  if (!wp) {
    // No such window: the message has nowhere to go and ends.
    m.cursor = m.text.size();
    return kLaidOut;
  }
  GraphicWindow& w = *wp;
  const bool vertical = rt.text.vertical != 0;
  for (;;) {
    const uint8_t ch = c.cur();
    if (ch == 0) return kLaidOut;
    // The "$" is stepped over before the letter is examined, so an unknown escape draws its letter
    // literally: "$_" shows an underscore instead of moving to a tab stop.
    if (ch == '$') {
      ++m.cursor;
      const size_t letter = m.cursor;
      size_t q = letter + 1;
      int32_t n = 0, v = 0;
      switch (upper(c.at(letter))) {
        case '.':
        case 'O': ++m.cursor; continue;
        case 'B':
          if (assign_escape(rt, c, letter)) continue;
          break;
        case 'C': {
          const bool ok = read_number(rt, c, q, n) && c.at(q) == '=' && (++q, read_number(rt, c, q, v));
          m.cursor = q;
          if (!ok) break;
          // Only variables 1017..1023 can be overridden.
          if (n >= 0 && n < kOverrides) set_override(rt, n, v);
          continue;
        }
        case 'H':
          // Without a number this ends the step and draws nothing; the byte where reading stopped
          // is interpreted afresh by the next step.
          if (!read_number(rt, c, q, n)) {
            m.cursor = q;
            return kLaidOut;
          }
          m.cursor = q;
          if (n == 0) return kClickWait;
          // Any other number reads on as "$B" from the byte after the number.
          if (assign_escape(rt, c, q)) continue;
          break;
        case 'M': {
          const bool ok = read_number(rt, c, q, n);
          m.cursor = q;
          if (!ok) break;
          switch (n) {
            case 0: clear_text_area(rt, window); break;
            case 1: reset_text_cursor(rt, window); break;
            case 2:
              clear_text_area(rt, window);
              reset_text_cursor(rt, window);
              break;
            case 3: home_text_cursor(rt, window); break;
            case 4:
              clear_text_area(rt, window);
              home_text_cursor(rt, window);
              break;
            default: break;
          }
          continue;
        }
        case 'W': {
          const bool ok = read_number(rt, c, q, n);
          m.cursor = q;
          // The pause is reported with the cursor already behind the escape, so the next step goes
          // on with the following text. Without a number, reading simply continues and control
          // characters keep their meaning.
          if (ok) {
            timed_wait(rt) = uint32_t(n);
            return kTimedWait;
          }
          continue;
        }
        default: break;  // the letter itself is laid out
      }
      // What reading stopped on is laid out as an ordinary character.
      if (c.cur() == 0) return kLaidOut;
      return layout_character(rt, w, window, c, show);
    }
    if (ch == '-' || ch == '/') {
      static const std::string kA = sjis::lit("あ");
      if (!vertical) {
        const CharCell d = measure_char(rt, m.text, m.cursor);
        // '-' drops the indent and returns to the left edge, while '/' starts the new line at the
        // current indent.
        if (ch == '-') w.line_start = w.text_left;
        w.text_x = w.line_start;
        w.text_y = add(w.text_y, d.h);
        ++m.cursor;
        // The end is tested before the full area, so a line break closing the text does not ask
        // for another page.
        if (c.cur() == 0) return kLaidOut;
        if (int64_t(w.text_y) + d.h > int64_t(w.text_top) + w.text_height) return kAreaFull;
        continue;
      }
      const CharCell a = measure_char(rt, kA, 0);
      w.text_x = sub(w.text_x, a.w);
      w.text_y = ch == '-' ? w.text_top : w.line_start;
      ++m.cursor;
      if (c.cur() == 0) return kLaidOut;
      if (int64_t(w.text_x) - a.w < int64_t(w.text_left) - w.text_width) return kAreaFull;
      continue;
    }
    if (ch == '_') {
      if (w.tab_width != 0) {
        const int64_t tab = w.tab_width;
        int32_t& pos = vertical ? w.text_y : w.text_x;
        const int32_t origin = vertical ? w.text_top : w.text_left;
        // Rounds up to the next tab stop: origin 10, tab 50 and position 75 give 10 + (65 + 49) /
        // 50 * 50 = 110. A position already on a stop, such as 60, stays there.
        pos = int32_t(int64_t(origin) + (int64_t(pos) - origin + tab - 1) / tab * tab);
      }
      ++m.cursor;
      if (c.cur() == 0) return kLaidOut;
      continue;
    }
    if (ch == '|') {
      // Marks the current position as the indent for later wrapped lines.
      w.line_start = vertical ? w.text_y : w.text_x;
      ++m.cursor;
      if (c.cur() == 0) return kLaidOut;
      continue;
    }
    return layout_character(rt, w, window, c, show);
  }
}

int message_tick(Runtime& rt) {
  MessageState& m = rt.text.message;
  if (m.wait_counter < m.step_wait) {
    ++m.wait_counter;
    return kMessageGoesOn;
  }
  m.wait_counter = 0;
  // Puts the paced step values back on leaving the loop, so finish_page_at_once speeds up one
  // drawing tick and not the rest of the message.
  auto done = [&](int r) {
    m.step_count = m.saved_step_count;
    m.step_wait = m.saved_step_wait;
    return r;
  };
  prepare_tick_glyphs(rt);
  for (int32_t i = 0; i < m.step_count; ++i) {
    // The text itself can assign the speed variable, so it is checked before each step; a change
    // takes effect at once and restarts the count.
    if (rt.vm.vars.get(sysvar::kMessageSpeed) != m.speed_seen) {
      apply_text_speed(rt);
      i = 0;
    }
    const int r = layout_step(rt, m.window, 1);
    if (r == kClickWait) {
      m.page_full = 0;
      return done(kMessageClickWait);
    }
    // Pauses are reported before the end test, so a "$W" closing the text still waits; the next
    // drawing tick then finds the end and restores the overrides.
    if (r == kTimedWait) return done(kMessageTimedWait);
    if (m.cursor >= m.text.size()) {
      restore_overrides(rt);
      return done(kMessageDone);
    }
    if (r == kAreaFull) {
      m.page_full = 1;
      return done(kMessageClickWait);
    }
  }
  return done(kMessageGoesOn);
}

void run_message_direct(Runtime& rt) {
  MessageState& m = rt.text.message;
  for (;;) {
    const int r = layout_step(rt, m.window, 0);
    // A timed wait is not among the stops: without ticks, "$W" is passed over and the text goes
    // on.
    if (r == kAreaFull || r == kClickWait || m.cursor >= m.text.size()) break;
  }
  restore_overrides(rt);
}

void reset_text_cursor(Runtime& rt, int32_t window) {
  GraphicWindow* w = graphic_window(rt, window);
  if (!w) return;
  if (rt.text.vertical) {
    w->text_x = w->text_left;
    w->text_y = w->line_start = w->text_top;
  } else {
    // Resetting also forgets the indent; home_text_cursor keeps it, so text going on after
    // new_page stays aligned.
    w->text_x = w->line_start = w->text_left;
    w->text_y = w->text_top;
  }
}

void home_text_cursor(Runtime& rt, int32_t window) {
  GraphicWindow* w = graphic_window(rt, window);
  if (!w) return;
  if (rt.text.vertical) {
    w->text_x = w->text_left;
    w->text_y = w->line_start;
  } else {
    w->text_x = w->line_start;
    w->text_y = w->text_top;
  }
}

void clear_text_area(Runtime& rt, int32_t window) {
  GraphicWindow* w = graphic_window(rt, window);
  if (!w) return;
  // Any other clear mode leaves the picture alone, though the callers still move the cursor.
  if (w->clear_mode == 0)
    fill_rect(rt, 0, w->clear_color, false, window, w->text_left, w->text_top, w->text_width, w->text_height, true);
  else if (w->clear_mode == 1)
    copy_rect(rt, 0, w->clear_transparent, false, w->clear_window, w->clear_x, w->clear_y, w->text_width,
              w->text_height, window, w->text_left, w->text_top, true);
}

void new_page(Runtime& rt, int32_t window) {
  clear_text_area(rt, window);
  home_text_cursor(rt, window);
}

bool message_no_wait(Runtime& rt) { return rt.text.message.nowait == 1; }
bool message_page_full(Runtime& rt) { return rt.text.message.page_full == 1; }
void message_new_page(Runtime& rt) { new_page(rt, rt.text.message.window); }

void message_guard_refresh(Runtime& rt) {
  MessageState& m = rt.text.message;
  m.guard_deadline = rt.host.now_ms() + uint32_t(m.guard_time);
}

bool message_guard_passed(Runtime& rt) {
  // Taking the signed difference keeps this right when the millisecond clock wraps: at 4294967290
  // with a deadline of 100 it is -106, not yet passed.
  return int32_t(rt.host.now_ms() - rt.text.message.guard_deadline) >= 0;
}

void finish_page_at_once(Runtime& rt) {
  MessageState& m = rt.text.message;
  // Nothing is drawn here; the next message_tick skips its idle count and runs until a pause, a
  // full area or the end.
  m.step_count = kWholePage;
  m.step_wait = 0;
}

void message_click(Runtime& rt) {
  if (rt.text.message.click_completes == 1) finish_page_at_once(rt);
}

}  // namespace nuvra
