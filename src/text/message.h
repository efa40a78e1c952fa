// The message layout engine: a message's text laid out character by
// character into the text area of a graphic window at the message speed,
// with the layout codes and escapes inside the text, click waits, timed
// waits and new pages, in horizontal or vertical writing.
#pragma once
#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// Results of layout_step.
constexpr int kLaidOut = 0;    // a character was drawn, or the text ended
constexpr int kAreaFull = 1;   // the next character opens a new page
constexpr int kClickWait = 2;  // the text asks for a click
constexpr int kTimedWait = 3;  // the text asks for a pause ("$W")

// Results of message_tick, as the typing wait serves them.
constexpr int kMessageDone = 0;
constexpr int kMessageGoesOn = 1;
constexpr int kMessageClickWait = 2;
constexpr int kMessageTimedWait = 3;

// Expands text in message mode into the message buffer, cursor at its start.
void set_message_text(Runtime& rt, std::string_view text);
// Derives the characters per tick and the ticks between steps from the
// message speed, variable 1023.
void apply_text_speed(Runtime& rt);
// Lays out control codes and at most one character at the cursor.
int layout_step(Runtime& rt, int32_t window, int show);
// One tick of typing: kMessageDone, kMessageGoesOn, kMessageClickWait
// (page_full tells whether a new page follows) or kMessageTimedWait (the
// delay is in the message state).
int message_tick(Runtime& rt);
// The whole text at once, nothing shown, up to a stop.
void run_message_direct(Runtime& rt);
// Every pending override of variables 1017..1023 gets its saved value back.
void restore_overrides(Runtime& rt);

// The text area of a window.
void reset_text_cursor(Runtime& rt, int32_t window);
void home_text_cursor(Runtime& rt, int32_t window);
void clear_text_area(Runtime& rt, int32_t window);
void new_page(Runtime& rt, int32_t window);

// What the scheduler and the input rules ask of the message in progress.
bool message_no_wait(Runtime& rt);
bool message_page_full(Runtime& rt);
void message_new_page(Runtime& rt);  // new_page on the message's window
// Guard deadline := now + guard time.
void message_guard_refresh(Runtime& rt);
// Whether the clock has reached the guard deadline.
bool message_guard_passed(Runtime& rt);
// The rest of the page on the next tick (the saved speed comes back after it).
void finish_page_at_once(Runtime& rt);
// A left click while typing: finishes the page when clicks complete it.
void message_click(Runtime& rt);

}  // namespace nuvra
