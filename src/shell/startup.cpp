/*
 * Brings the runtime up, runs its message loop and takes it down again. start_runtime calls
 * InitPre for the configuration and the reset state, creates the main window, then calls InitNext
 * for the variables, the first script, the work windows and the tick timer; this order matters
 * because InitNext's boxes are owned by that window. A start that fails goes through
 * release_runtime, the same function that ends a normal run. Shutdown passes from shutdown_runtime
 * through main_window_destroyed, which sets the quit flag that message_loop tests.
 */
#include "shell/startup.h"

#include "core/sjis.h"
#include "runtime.h"
#include "graphics/palette.h"
#include "graphics/pixel_ops.h"
#include "graphics/plugins.h"
#include "graphics/windows.h"
#include "resources/menus.h"
#include "settings/override_file.h"
#include "settings/placement_file.h"
#include "settings/runtime_settings.h"
#include "storage/archive.h"
#include "text/choice.h"
#include "text/fonts.h"
#include "vm/events.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "vm/dispatch.h"
#include "vm/loader.h"

namespace nuvra {
namespace {

using namespace host;

// Window styles of the main window.
constexpr uint32_t kWsClipChildren = 0x02000000;
constexpr uint32_t kWsCaption = 0x00C00000;
constexpr uint32_t kWsSysMenu = 0x00080000;
constexpr uint32_t kWsMinimizeBox = 0x00020000;
constexpr uint32_t kWsMaximizeBox = 0x00010000;

// The most IntVars elements the runtime will allocate (1 GiB).
constexpr int64_t kMaxIntVars = int64_t(1) << 28;

// Ownership is dropped while no main window exists, so this also works before the window is
// created and after it is gone. It pushes no wait mode; warning_box_pair adds that.
int plain_box(Runtime& rt, std::string_view text, std::string_view caption, uint32_t style,
              bool owned) {
  MessageBoxRequest req;
  req.text_sjis = std::string(text);
  req.caption_sjis = std::string(caption);
  req.style = style;
  req.owned = owned && rt.shell.main_window != 0;
  return rt.host.message_box(req);
}

// Entry limits: the longest text taken from the string table.
size_t string_table_limit(int entry) {
  switch (entry) {
    case 6: case 7: case 8: case 9: case 18: return 259;
    default: return 255;
  }
}

// An override file that exists and reads successfully replaces the string table altogether.
// Otherwise the table given in the options is preferred to the built-in one, and one missing entry
// fails the load and with it InitPre.
bool load_config_strings(Runtime& rt) {
  Config& c = rt.config;
  if (rt.sys.file_exists(c.override_path) && read_override_file(rt, c.override_path)) return true;
  const StringTable& table = rt.options.strings ? *rt.options.strings : builtin_string_table();
  for (int id : kConfigLoadOrder) {
    auto s = table.load(id);
    if (!s) return false;
    if (s->size() > string_table_limit(id)) s->resize(string_table_limit(id));
    c.entries[size_t(id)] = *s;
  }
  return true;
}

// The text cut to at most 255 bytes without splitting a double-byte character.
void fit_255(std::string& s) {
  if (s.size() <= 255) return;
  size_t n = 0;
  while (n < s.size()) {
    // With 254 single bytes followed by a double-byte character, n stands at 254 and the step is
    // 2; 256 exceeds 255, so the cut falls at 254 and the character is dropped whole.
    size_t step = sjis::is_lead(uint8_t(s[n])) && n + 1 < s.size() ? 2 : 1;
    if (n + step > 255) break;
    n += step;
  }
  s.resize(n);
}

// The title is expanded first because the window class name is copied from its expanded form. The
// loop then skips it, so that it is not expanded twice.
void expand_config_strings(Runtime& rt) {
  Config& c = rt.config;
  auto expand = [&](int id) {
    std::string& s = c.entries[size_t(id)];
    if (s.find('*') == std::string::npos) return;
    std::string out;
    expand_config_string(s, c.exe_base_name, out);
    // A result longer than the 255 bytes the buffers hold is cut there.
    fit_255(out);
    s = out;
  };
  expand(cfg::kTitle);
  c.class_name = c.entry(cfg::kTitle);
  for (int id : kConfigLoadOrder)
    if (id != cfg::kTitle) expand(id);
}

// --- Steps that other subsystems fill in as they land. ---------------------
void clear_menu_table(Runtime&) {}
void probe_hardware(Runtime&) {}
void reset_direct_sound(Runtime&) {}
void clear_sound_blocks(Runtime&) {}
void open_recorded_developer_windows(Runtime& rt) {
  if (rt.gfx.palette_viewer.shown == 1) open_palette_viewer(rt);
}
void record_developer_window_placement(Runtime& rt) { record_palette_viewer_placement(rt); }

// Fills in window 0's styles and type before the geometry is computed, then copies the resulting
// scaled frame size to the creation request.
void compute_main_window_geometry(Runtime& rt, MainWindowSpec& spec) {
  GraphicWindow& w0 = rt.gfx.windows[0];
  w0.ex_style = 0;
  w0.style = kWsClipChildren | kWsCaption | kWsSysMenu | kWsMinimizeBox | kWsMaximizeBox;
  w0.type = 1;
  compute_screen_window_geometry(rt);
  spec.outer_width = w0.scaled_frame_width;
  spec.outer_height = w0.scaled_frame_height;
  spec.style = w0.style;
  spec.ex_style = w0.ex_style;
}

bool create_main_window(Runtime& rt) {
  MainWindowSpec spec;
  spec.title_sjis = rt.config.entry(cfg::kTitle);
  spec.menu = builtin_menu(kMainMenuResource);
  compute_main_window_geometry(rt, spec);
  Rect wa = rt.host.work_area();
  spec.x = (wa.width() - spec.outer_width) / 2;
  spec.y = (wa.height() - spec.outer_height) / 2;
  // A frame 1100 high in a work area of 1040 gives y = -30, which would put the caption above the
  // top edge; it is moved to 0.
  if (spec.y < 0) spec.y = 0;
  WindowId id = rt.host.create_main_window(spec);
  if (!id) return false;
  rt.shell.main_window = id;
  rt.gfx.windows[0].window = id;
  return true;
}

}  // namespace

// The quit flag is tested between events only, so an event that shuts the runtime down still
// finishes its dispatch.
void message_loop(Runtime& rt) {
  while (!rt.shell.quit) dispatch_event(rt, rt.host.next_event());
}

// Returns 1 on success, 0 for a failure that start_runtime reports in a box, and -1 when the
// instance lock was not acquired, which ends the start without a box.
int InitPre(Runtime& rt) {
  Config& c = rt.config;
  free_snapshots(rt.persist);
  rt.shell.after_exit = {};

  while (rt.sys.exe_path().empty()) {
    if (plain_box(rt, sjis::lit("GetModuleFilenameが実行できません"), "", kWarnRetryCancel, false) == kIdCancel)
      return 0;
  }
  derive_exe_paths(c, rt.sys.exe_path());
  if (!load_config_strings(rt)) return 0;
  for (int id = 1; id <= kConfigEntries; ++id) c.entries[size_t(id)] = clean_config_string(c.entry(id));
  expand_config_strings(rt);

  rt.shell.buttons_swapped = rt.host.mouse_buttons_swapped();
  // The host's key state is asked for by button code, so with swapped buttons the primary one is
  // the right button. The hit tests and release waits use these two fields.
  rt.shell.primary_button = rt.shell.buttons_swapped ? kVkRButton : kVkLButton;
  rt.shell.secondary_button = rt.shell.buttons_swapped ? kVkLButton : kVkRButton;

  const std::string& mutex = c.entry(cfg::kMutexName);
  // The first byte is compared as signed: 0x82 counts as -126, so a name starting with a control
  // byte or a byte from 0x80 up takes no lock.
  if (!mutex.empty() && static_cast<signed char>(mutex[0]) >= 0x20) {
    if (rt.sys.acquire_instance_lock(mutex) != sys::LockResult::kAcquired) return -1;
  }

  create_default_font(rt);
  reset_graphic_windows(rt);
  rt.gfx.windows[0].width = c.number(cfg::kScreenWidth);
  rt.gfx.windows[0].height = c.number(cfg::kScreenHeight);
  rt.gfx.windows[0].type = 1;
  reset_waits(rt.shell);
  reset_string_map(rt.vm);
  reset_runtime_state(rt);
  clear_menu_table(rt);
  probe_hardware(rt);
  init_runtime_settings(rt);
  return 1;
}

int InitNext(Runtime& rt) {
  Config& c = rt.config;
  reset_direct_sound(rt);
  // ExeDir was derived with the other paths in InitPre.

  const int64_t count = 2000 + int64_t(c.number(cfg::kSavedAreaSize)) + c.number(cfg::kKeptAreaSize);
  // The sum is formed in 64 bits: sizes of 1000 and 500 give 3500 elements. A count above
  // kMaxIntVars never reaches the allocation, and as it does not change between rounds only Cancel
  // leaves the loop then.
  while (count > kMaxIntVars || !allocate_intvars(rt.vm, count)) {
    if (plain_box(rt, sjis::lit("メモリーが確保できません"), c.entry(cfg::kTitle), kWarnRetryCancel, true) ==
        kIdCancel)
      return 0;
  }
  write_system_variable_defaults(rt.vm);

  // Starts at 1 because slot 0 holds the first script's name: start_runtime emptied it and it is
  // filled below, before the load. Warning boxes append that name to their text.
  for (int i = 1; i < kFileNameSlots; ++i) rt.vm.file_names[size_t(i)].clear();
  for (auto& l : rt.vm.levels) l.clear();
  clear_sound_blocks(rt);

  if (!read_search_directories(rt)) return 0;
  if (!open_startup_archive(rt)) return 0;

  rt.vm.file_names[0] = c.entry(cfg::kFirstScript);
  if (!load_script_image(rt, 0, rt.vm.file_names[0])) return 0;
  select_level(rt.vm, 0);
  rt.vm.pos = 0;

  reset_event_state(rt);
  if (!create_palette(rt)) return 0;
  while (!create_kanji_window(rt)) {
    if (warning_box(rt, sjis::lit("CreateKanjiWindowに失敗しました"), kWarnRetryCancel) == kIdCancel) return 0;
  }
  if (!create_screen_window(rt)) return 0;
  measure_menu_height(rt);
  fill_opcode_table(rt.vm);
  clear_library_slots(rt);
  if (!create_work_windows(rt)) return 0;

  // The timer comes last: a tick in mode 0 runs the script, which needs the image, the windows and
  // the opcode table set up above.
  while (!rt.host.start_tick_timer(kTickPeriodMs)) {
    if (plain_box(rt, sjis::lit("タイマーが使用できません"), c.entry(cfg::kTitle), kWarnRetryCancel, true) ==
        kIdCancel)
      return 0;
  }
  rt.shell.timer_running = true;
  return 1;
}

int run_entry_point(Runtime& rt) {
  if (!start_runtime(rt)) return 0;
  message_loop(rt);
  // By now release_runtime has closed the archives and released the instance lock, so the started
  // program does not meet this run's hold on them.
  if (!rt.shell.after_exit.command_line.empty()) start_after_exit_command(rt);
  return 0;
}

bool start_runtime(Runtime& rt) {
  rt.vm.file_names[0].clear();
  rt.shell.refuse_direct_sound = scan_command_line(rt.options.command_line);

  int pre = InitPre(rt);
  if (pre != 1) {
    if (pre == 0) plain_box(rt, sjis::lit("初期化に失敗しました(InitPre)"), "nuvra", kWarnOk, false);
    rt.shell.end_reason = EndReason::kStartFailed;
    release_runtime(rt, 0);
    return false;
  }
  // The window classes are the host's business; registering cannot fail here.
  if (!create_main_window(rt)) {
    rt.shell.end_reason = EndReason::kStartFailed;
    release_runtime(rt, 0);
    return false;
  }
  rt.host.show_window(rt.shell.main_window, true);

  if (!InitNext(rt)) {
    plain_box(rt, sjis::lit("初期化に失敗しました(InitNext)"), rt.config.entry(cfg::kTitle), kWarnOk, true);
    rt.shell.end_reason = EndReason::kStartFailed;
    // Resources are released while the window still exists, and it is destroyed afterwards. The
    // message loop never starts on this path, so the quit flag is not needed.
    release_runtime(rt, rt.shell.main_window);
    if (rt.shell.main_window) rt.host.destroy_window(rt.shell.main_window);
    rt.shell.main_window = 0;
    return false;
  }
  read_placement_file(rt);
  open_recorded_developer_windows(rt);
  return true;
}

int warning_box(Runtime& rt, std::string_view text, uint32_t style) {
  return warning_box_pair(rt, text, {}, style);
}

int warning_box_pair(Runtime& rt, std::string_view first, std::string_view second, uint32_t style) {
  // Mode 1 (halted) makes a tick that arrives while the box is open return without doing any work.
  // The pop below must match this push on every path.
  push_wait(rt.shell, 1);
  std::string msg;
  // The 3 extra bytes are the space and the two parentheses around the script name.
  msg.reserve(first.size() + second.size() + rt.vm.file_names[0].size() + 3);
  msg.append(first).append(second).append(" (").append(rt.vm.file_names[0]).append(")");
  if (msg.size() > 32767) msg.resize(32767);
  int answer = plain_box(rt, msg, rt.config.entry(cfg::kTitle), style, true);
  pop_wait(rt.shell);
  return answer;
}

// Placements are recorded first, while the windows still exist. Setting closing before the window
// is destroyed makes a repeated call return at once and stops further ticks. An end reason set
// earlier by the caller is kept.
void shutdown_runtime(Runtime& rt) {
  if (rt.shell.closing == 1) return;
  record_developer_window_placement(rt);
  write_placement_file(rt);
  rt.shell.closing = 1;
  if (rt.shell.end_reason == EndReason::kNone) rt.shell.end_reason = EndReason::kShutdown;
  WindowId w = rt.shell.main_window;
  if (w) rt.host.destroy_window(w);
  main_window_destroyed(rt);
}

void main_window_destroyed(Runtime& rt) {
  WindowId w = rt.shell.main_window;
  rt.shell.main_window = 0;
  rt.gfx.windows[0].window = 0;
  release_runtime(rt, w);
  rt.shell.quit = true;
}

void reset_runtime_state(Runtime& rt) {
  measure_menu_height(rt);
  reset_events(rt);
  free_snapshots(rt.persist);
  reset_pixel_state(rt.gfx);  // the copy patterns, dissolves and line list
  reset_text_state(rt);       // the message state
  // on_tick adds this count to the continuous-run flag to decide on another slice, so with both
  // cleared a timer message runs a single slice.
  rt.vm.pending_events = 0;
  rt.shell.continuous_run = false;
  rt.shell.activation_handling = true;
  reset_input_state(rt);
  reset_choice_state(rt);  // click keys, last inputs, the pointer switch
  rt.shell.cursor_shown = true;
}

void release_runtime(Runtime& rt, WindowId main_window) {
  (void)main_window;
  // The variables as they stand, before anything is freed.
  if (rt.vm.vars.size()) rt.host.runtime_ending(rt.vm.vars.data);
  // Sound, movies, menus and the display mode land with their owners.
  close_all_archives(rt);
  // The flag lets this function serve a start that failed before the timer existed as well as a
  // full run.
  if (rt.shell.timer_running) {
    rt.host.stop_tick_timer();
    rt.shell.timer_running = false;
  }
  rt.sys.release_instance_lock();
  release_script_images(rt);
  release_graphics(rt);
  release_plugins(rt);
  free_snapshots(rt.persist);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<int32_t>().swap(rt.vm.vars.data);
  release_text(rt);
}

// Asks again after each failed launch until it succeeds or the user cancels. The box has no owner
// because the main window is already gone.
void start_after_exit_command(Runtime& rt) {
  const AfterExitCommand& cmd = rt.shell.after_exit;
  while (!rt.sys.spawn(cmd.command_line, cmd.working_dir)) {
    std::string msg = cmd.command_line + sjis::lit(" の起動に失敗しました dir:") + cmd.working_dir;
    if (plain_box(rt, msg, rt.config.entry(cfg::kTitle), kWarnRetryCancel, false) == kIdCancel) break;
  }
}

// Events are switched off and the end reason is set before the shutdown, which would otherwise
// record kShutdown.
int op_end(Runtime& rt) {
  switch_off_all_events(rt);
  if (rt.shell.end_reason == EndReason::kNone) rt.shell.end_reason = EndReason::kEndOpcode;
  shutdown_runtime(rt);
  return -1;
}

}  // namespace nuvra
