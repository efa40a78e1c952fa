// Events that the runtime starts on its own (menu commands, the timer, keys
// and mouse buttons), and the start-up and release of the nesting levels
// and script libraries.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;
struct EventRegistration;

// The return stack is emptied, label-form menu, timer and key events are
// switched off (file-form ones stay) and the waits are reset.
void reset_event_state(Runtime& rt);
// The event part of the runtime reset: reset_event_state and the key table
// cleared.
void reset_events(Runtime& rt);
// Every event off, both forms, and the saved key mode (the end opcode).
void switch_off_all_events(Runtime& rt);
// Empties the 1024 library slots.
void clear_library_slots(Runtime& rt);
// Frees the owned images of the nesting levels and the library images.
void release_script_images(Runtime& rt);

// Results of starting an event handler.
constexpr int kEventNotStarted = 0;
constexpr int kEventStarted = 1;
constexpr int kEventFatal = -1;  // reported; the runtime shuts down

// Starts the handler of a registration: the current position goes on
// SocStack, the handler runs from the next slice on above whatever wait was
// in progress. A label-form handler starts only while the level that
// registered it is the current one and still holds the same image; a
// registration whose image is gone is switched off.
int fire_event(Runtime& rt, EventRegistration& reg, int name_slot);

// A menu command arrived (every command but the version box's): it is
// recorded and the menu event starts if one is registered.
int fire_menu_event(Runtime& rt, uint32_t command);
// The key event, with the key code and kind (1 pressed, 2 released).
int fire_key_event(Runtime& rt, int code, int kind);
// Once per tick work; false after a fatal failure.
bool timer_event_tick(Runtime& rt);

// The key rules for a keyboard key (never 1, 2 or 4) pressed (kind 1) or
// released (kind 2): true when the key event claims the key, which then has
// no other effect (the event may have fired).
bool key_event_claims_key(Runtime& rt, int vk, int kind);
// The key rules for a mouse button (1 left, 2 right, 4 middle): true when
// the event fired instead of the normal handling.
bool key_event_claims_button(Runtime& rt, int button, int kind);

// Handlers.
int op_menu_event(Runtime& rt);
int op_menu_event_file(Runtime& rt);
int op_menu_event_off(Runtime& rt);
int op_get_menu_id(Runtime& rt);
int op_timer_event(Runtime& rt);
int op_timer_event_file(Runtime& rt);
int op_timer_event_off(Runtime& rt);
int op_set_timer_interval(Runtime& rt);
int op_key_event(Runtime& rt);
int op_key_event_file(Runtime& rt);
int op_key_event_suspend(Runtime& rt);
int op_key_event_resume(Runtime& rt);
int op_get_key_event(Runtime& rt);
int op_set_key_rule(Runtime& rt);
int op_get_key_rule(Runtime& rt);
int op_exit_event(Runtime& rt);
int op_exit_event_file(Runtime& rt);
int op_exit_event_off(Runtime& rt);
int op_event_return(Runtime& rt);
int op_event_return_text(Runtime& rt);
int op_event_return_waits(Runtime& rt);

}  // namespace nuvra
