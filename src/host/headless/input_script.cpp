/*
 * Turns a text script into timed events and plays them back. parse_input_script cuts the text into
 * lines, has parse_line fill an event from each, then sorts by time and fills in the button
 * positions; InputPlayer::load shifts the times onto the host's clock. The player walks one sorted
 * list with two cursors: queue_ for what take delivers, state_ for what advance has applied to
 * keys and pointer. The cursors move independently, so a key can read as down before its event is
 * delivered, and flushing the queue leaves the key state alone.
 */
#include "host/headless/input_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace nuvra::host {
namespace {

// Virtual-key codes of the mouse buttons, by button number.
constexpr std::array<int, 3> kButtonVk = {0x01, 0x02, 0x04};

// A whole number: an optional sign, then decimal digits or 0x and hex digits.
bool parse_number(std::string_view s, int64_t& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" is too short for the prefix, is read as decimal and fails at the x. "-0x10" gives
  // -16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Twelve digits, even hexadecimal ones, stay below 2^48, so the conversion to int64_t and the
  // negation below cannot overflow.
  if (s.empty() || s.size() > 12) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The whole word must be used up, so "12ab" is refused rather than read as 12.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = negative ? -int64_t(v) : int64_t(v);
  return true;
}

// The words are views into the line, so they are valid only as long as the script text is.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

int button_number(std::string_view w) {
  if (w == "left") return 0;
  if (w == "right") return 1;
  if (w == "middle") return 2;
  return -1;
}

// Parses one event line's words (time first); "" or what is wrong.
std::string parse_line(const std::vector<std::string_view>& w, TimedInput& in) {
  int64_t t = 0;
  // The caller passes at least one word. The sign is tested separately because parse_number
  // accepts "+5" and "-0", which are not allowed as times.
  if (!parse_number(w[0], t) || t < 0 || t > 0xFFFFFFFFll || w[0][0] == '-' || w[0][0] == '+')
    return "the time must be a number of milliseconds";
  in.at_ms = uint32_t(t);
  if (w.size() < 2) return "an event name must follow the time";
  const std::string_view name = w[1];
  const size_t args = w.size() - 2;
  // Each branch calls this before it touches w[2] or later words, so a line with too few arguments
  // gives a message instead of an access past the end.
  auto want = [&](size_t n) -> std::string {
    if (args == n) return "";
    return std::string(name) + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
  };
  // The range is checked in 64 bits, before the value is narrowed to the event's 32-bit fields.
  auto number = [&](size_t i, int64_t lo, int64_t hi, int64_t& v) {
    return parse_number(w[2 + i], v) && v >= lo && v <= hi;
  };
  Event& e = in.event;
  int64_t a = 0, b = 0;
  if (name == "move") {
    if (auto m = want(2); !m.empty()) return m;
    if (!number(0, INT32_MIN, INT32_MAX, a) || !number(1, INT32_MIN, INT32_MAX, b))
      return "move takes the pointer's client coordinates X Y";
    e = {EventKind::kMouseMove, int32_t(a), int32_t(b), 0};
  } else if (name == "down" || name == "up") {
    if (auto m = want(1); !m.empty()) return m;
    const int button = button_number(w[2]);
    if (button < 0) return std::string(name) + " takes left, right or middle";
    // The position stays 0, 0 here; parse_input_script fills it in once the events are in time
    // order.
    e = {name == "down" ? EventKind::kButtonDown : EventKind::kButtonUp, button, 0, 0};
  } else if (name == "key") {
    if (auto m = want(2); !m.empty()) return m;
    if (!number(0, 1, 255, a)) return "key takes a virtual-key code from 1 to 255";
    if (a == 0x01 || a == 0x02 || a == 0x04) return "the mouse buttons are pressed with down and up";
    if (w[3] == "down")
      e = {EventKind::kKeyDown, int32_t(a), int32_t(kKeyDataDown), 0};
    else if (w[3] == "up")
      e = {EventKind::kKeyUp, int32_t(a), int32_t(kKeyDataUp), 0};
    else
      return "key takes VK down or VK up";
  } else if (name == "command") {
    if (auto m = want(1); !m.empty()) return m;
    if (!number(0, 0, 65535, a)) return "command takes an identifier from 0 to 65535";
    e = {EventKind::kCommand, int32_t(a), 0, 0};
  } else if (name == "close" || name == "maximize") {
    if (auto m = want(0); !m.empty()) return m;
    e = {name == "close" ? EventKind::kClose : EventKind::kMaximize, 0, 0, 0};
  } else if (name == "wheel") {
    if (auto m = want(1); !m.empty()) return m;
    if (!number(0, -32768, 32767, a)) return "wheel takes a turn from -32768 to 32767";
    e = {EventKind::kWheel, int32_t(a), 0, 0};
  } else if (name == "activate") {
    if (auto m = want(1); !m.empty()) return m;
    if (!number(0, 0, 1, a)) return "activate takes 0 or 1";
    e = {EventKind::kActivate, int32_t(a), 0, 0};
  } else if (name == "resize") {
    if (auto m = want(2); !m.empty()) return m;
    if (!number(0, 1, 65535, a) || !number(1, 1, 65535, b)) return "resize takes a client width and height";
    e = {EventKind::kResize, int32_t(a), int32_t(b), 0};
  } else {
    return "unknown event " + std::string(name);
  }
  return "";
}

}  // namespace

bool parse_input_script(std::string_view text, std::vector<TimedInput>& out, std::string& error) {
  out.clear();
  int line_no = 0;
  size_t start = 0;
  // The test includes start == size, so a last line without a newline needs no special case. "5
  // close\n" has size 8: the second round sees an empty line, then start is 9 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_no;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    // split_words breaks only at spaces and tabs, so a carriage return left in place would make
    // "close" an unknown event.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = split_words(line);
    if (words.empty()) continue;
    TimedInput in;
    if (std::string m = parse_line(words, in); !m.empty()) {
      error = "line " + std::to_string(line_no) + ": " + m;
      out.clear();
      return false;
    }
    out.push_back(in);
  }
  // The sort must come before the position pass: "20 down left" written above "10 move 5 6" still
  // gets 5, 6. A press before any move gets 0, 0.
  std::stable_sort(out.begin(), out.end(),
                   [](const TimedInput& x, const TimedInput& y) { return x.at_ms < y.at_ms; });
  // Buttons are pressed where the pointer is.
  int32_t px = 0, py = 0;
  for (TimedInput& in : out) {
    Event& e = in.event;
    if (e.kind == EventKind::kMouseMove) {
      px = e.a;
      py = e.b;
    } else if (e.kind == EventKind::kButtonDown || e.kind == EventKind::kButtonUp) {
      e.b = px;
      e.c = py;
    }
  }
  return true;
}

bool read_input_script(const std::string& path, std::vector<TimedInput>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!parse_input_script(text.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// The events must already be in time order, since advance and flush stop at the first one that is
// not due.
void InputPlayer::load(std::vector<TimedInput> events, uint32_t origin_ms) {
  events_.clear();
  for (const TimedInput& in : events) events_.push_back({origin_ms + in.at_ms, in.event});
  queue_ = state_ = 0;
  keys_.fill(false);
  pointer_ = Point{};
}

std::optional<uint32_t> InputPlayer::next_time() const {
  // Skips discarded entries without moving queue_; take() moves it past them. Both therefore
  // settle on the same event.
  for (size_t i = queue_; i < events_.size(); ++i)
    if (!events_[i].discarded) return events_[i].at;
  return std::nullopt;
}

Event InputPlayer::take() {
  while (queue_ < events_.size() && events_[queue_].discarded) ++queue_;
  // With nothing left the caller gets an event of kind kNone.
  if (queue_ >= events_.size()) return Event{};
  return events_[queue_++].event;
}

void InputPlayer::advance(uint32_t now) {
  // Discarded events are applied too. The signed difference handles the wrap: an event at 5 is not
  // yet due when now is 0xFFFFFFFE.
  while (state_ < events_.size() && int32_t(events_[state_].at - now) <= 0) {
    const Event& e = events_[state_++].event;
    switch (e.kind) {
      case EventKind::kKeyDown:
      case EventKind::kKeyUp:
        if (e.a >= 0 && e.a < 256) keys_[size_t(e.a)] = e.kind == EventKind::kKeyDown;
        break;
      case EventKind::kButtonDown:
      case EventKind::kButtonUp:
        // Buttons share the key table through their virtual-key codes: button 2 (middle) sets
        // keys_[4].
        if (e.a >= 0 && e.a < 3) keys_[size_t(kButtonVk[size_t(e.a)])] = e.kind == EventKind::kButtonDown;
        break;
      case EventKind::kMouseMove: pointer_ = Point{e.a, e.b}; break;
      default: break;
    }
  }
}

std::optional<uint32_t> InputPlayer::next_state_time() const {
  if (state_ >= events_.size()) return std::nullopt;
  // After advance(now) this time lies after now, which is what lets a busy wait move forward.
  return events_[state_].at;
}

void InputPlayer::flush(uint32_t now) {
  // Slots: button downs 0-2, button ups 3-5, key down 6, key up 7.
  std::array<bool, 8> done{};
  for (size_t i = queue_; i < events_.size() && int32_t(events_[i].at - now) <= 0; ++i) {
    Entry& en = events_[i];
    if (en.discarded) continue;
    int slot = -1;
    switch (en.event.kind) {
      case EventKind::kButtonDown: slot = en.event.a; break;
      case EventKind::kButtonUp: slot = 3 + en.event.a; break;
      case EventKind::kKeyDown: slot = 6; break;
      case EventKind::kKeyUp: slot = 7; break;
      default: break;
    }
    // Moves, commands and other kinds keep slot -1 and stay queued. Of two due left presses only
    // the first goes; a second flush takes the other.
    if (slot < 0 || slot >= 8 || done[size_t(slot)]) continue;
    done[size_t(slot)] = true;
    // The entry is marked rather than erased, because queue_ and state_ are indices into the list
    // and advance may still have to apply it.
    en.discarded = true;
  }
}

}  // namespace nuvra::host
