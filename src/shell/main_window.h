// The main window procedure: host events become window messages, which
// become script input; the display scale; the version box.
#pragma once
#include "host/host.h"
#include "shell/scheduler.h"

#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// Window messages the main window understands when they are posted to it.
namespace wm {
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyUp = 0x0101;
constexpr uint32_t kCommand = 0x0111;
constexpr uint32_t kSysCommand = 0x0112;
constexpr uint32_t kMouseMove = 0x0200;
constexpr uint32_t kLButtonDown = 0x0201;
constexpr uint32_t kRButtonDown = 0x0204;
constexpr uint32_t kMouseWheel = 0x020A;
}  // namespace wm

// System commands.
constexpr uint32_t kScClose = 0xF060;
constexpr uint32_t kScMaximize = 0xF030;

// Menu command identifiers that the runtime itself uses.
constexpr uint32_t kCommandVersionBox = 65535;  // the help menu's only item
constexpr uint32_t kCommandClose = 65534;       // the close box
constexpr uint32_t kCommandMaximize = 65533;    // the maximize request

// The version box's dialog resource, caption and items.
constexpr int kVersionBoxResource = 109;
constexpr int kVersionItemFirstLine = 1013;
constexpr int kVersionItemSecondLine = 1014;

void dispatch_event(Runtime& rt, const host::Event& e);

// A menu command (WM_COMMAND) arriving at the main window.
void main_window_command(Runtime& rt, uint32_t id);
// A system command (WM_SYSCOMMAND).
void main_window_syscommand(Runtime& rt, uint32_t command);
// Posts a message to the main window: it is handled after the message in
// progress. The queue holds at most kPostedMessageLimit messages; further
// posts are dropped.
void post_message(Runtime& rt, uint32_t message, uint32_t wparam, int32_t lparam);
// Handles the messages posted so far (not those that they post in turn).
void handle_posted_messages(Runtime& rt);
// The user drags the main window's border to a client size: the size
// snaps to whole percentages of the logical size (never below 100 %) as the
// window-position-changing message leaves it, then the size message sets
// the display scale.
void main_window_size_request(Runtime& rt, int32_t client_width, int32_t client_height);

// The version box (command 65535).
void show_version_box(Runtime& rt);
// The two lines of a version file's first 512 bytes as the version box
// shows them: each line ends at its first byte below 0x20, line breaks
// between them are skipped, and a backslash followed by n becomes a line
// break.
void parse_version_text(std::string_view bytes, std::string& first, std::string& second);

}  // namespace nuvra
