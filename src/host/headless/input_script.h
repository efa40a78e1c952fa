// Timed input for the headless host: a script of events at virtual times
// (docs/input-script.md), played as the main window's message queue and the
// asynchronous key state that follows it.
#pragma once
#include "host/host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::host {

struct TimedInput {
  uint32_t at_ms = 0;  // virtual time from start-up
  Event event;
};

// Parses an input script. The events come back in time order (events of
// the same time in the order written); a button event carries the pointer
// position of the last move before it. False at the first bad line, with
// "line N: what is wrong" in error.
bool parse_input_script(std::string_view text, std::vector<TimedInput>& out, std::string& error);
// Reads and parses a file of the host's file system.
bool read_input_script(const std::string& path, std::vector<TimedInput>& out, std::string& error);

// The key data word of a key message: repeat count 1; a release also has
// the previous-state and transition bits.
constexpr uint32_t kKeyDataDown = 0x00000001;
constexpr uint32_t kKeyDataUp = 0xC0000001;

// Plays an input script. Events become due at their time; the queue holds
// the due events not yet delivered, and the key state follows every event
// whose time has come, delivered or not (as the asynchronous state of the
// keys does).
class InputPlayer {
 public:
  void load(std::vector<TimedInput> events, uint32_t origin_ms);

  // The time of the next event still to be delivered.
  std::optional<uint32_t> next_time() const;
  // Takes that event off the queue.
  Event take();

  // Applies every event due at `now` to the key state.
  void advance(uint32_t now);
  bool key_down(int vk) const { return vk >= 0 && vk < 256 && keys_[size_t(vk)]; }
  // The time of the next event the key state has not seen yet.
  std::optional<uint32_t> next_state_time() const;
  // Where the pointer is (main window client coordinates), as the key state
  // follows the events: the last move whose time has come, or where it was
  // put since then.
  Point pointer() const { return pointer_; }
  void set_pointer(Point p) { pointer_ = p; }

  // Discards, once each, the first due left, right and middle button-down
  // and button-up event, the first key-down and the first key-up event.
  void flush(uint32_t now);

 private:
  struct Entry {
    uint32_t at;
    Event event;
    bool discarded = false;
  };
  std::vector<Entry> events_;
  size_t queue_ = 0;  // the next event to deliver
  size_t state_ = 0;  // the next event the key state has not seen
  std::array<bool, 256> keys_{};
  Point pointer_{};
};

}  // namespace nuvra::host
