// The script machine's state: the variable store, the script images of the
// nesting levels, the instruction position and the opcode table.
#pragma once
#include "vm/catalogue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

// A compiled script in memory: a flat, writable run of instructions.
struct ScriptImage {
  std::vector<uint8_t> bytes;
};

// The one array of signed 32-bit script variables. Compiled scripts stay
// inside it; for anything else an index outside the array reads 0 and a
// write to it is dropped.
struct IntVars {
  std::vector<int32_t> data;

  int32_t get(int64_t i) const { return uint64_t(i) < data.size() ? data[size_t(i)] : 0; }
  void set(int64_t i, int32_t v) {
    if (uint64_t(i) < data.size()) data[size_t(i)] = v;
  }
  size_t size() const { return data.size(); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(data.data()); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data.data()); }
  size_t byte_size() const { return data.size() * 4; }
};

// System variables 1000 to 1023.
namespace sysvar {
constexpr int kPaletteLevel = 1000;
constexpr int kPaletteDark = 1001;
constexpr int kPaletteBright = 1002;
constexpr int kPaletteTarget = 1003;
constexpr int kPaletteStep = 1004;
constexpr int kChoiceAttr1 = 1005;
constexpr int kChoiceAttr2 = 1009;
constexpr int kChoiceAttr3 = 1013;
constexpr int kTextColour = 1017;
constexpr int kShadowColour = 1018;
constexpr int kCellBackground = 1019;
constexpr int kTextDecoration = 1020;
constexpr int kCellExtraWidth = 1021;
constexpr int kCellExtraHeight = 1022;
constexpr int kMessageSpeed = 1023;
}  // namespace sysvar

constexpr int kStringVariables = 1024;
constexpr int kEvalStackSize = 1024;
constexpr int kNestLevels = 256;
constexpr int kFileNameSlots = 32;
constexpr size_t kOpcodeCount = 4096;

// One nesting level of script images. A level owns its image unless it
// borrows one held elsewhere.
struct NestLevel {
  std::unique_ptr<ScriptImage> owned;
  ScriptImage* image = nullptr;
  // A borrowed library image: the level holds a share of it, so freeing or
  // reloading the library while this level runs leaves the level's image
  // in place until the level ends.
  std::shared_ptr<ScriptImage> lent;
  // Changes whenever the level's image is replaced or dropped, so that a
  // handler position registered against one image is never used in another.
  uint32_t generation = 0;
  bool is_owned() const { return owned != nullptr; }
  bool is_borrowed() const { return image != nullptr && owned == nullptr; }
  void clear() {
    owned.reset();
    lent.reset();
    image = nullptr;
    ++generation;
  }
};

constexpr int kSocStackSize = 8192;

// Return positions and the data stack's entries.
struct SocStack {
  std::array<int32_t, kSocStackSize> entries{};
  int32_t count = 0;
};

// --- Calls, nested scripts, libraries and events ------------------------
constexpr int kLibraries = 1024;
constexpr int kKeyTableSize = 256;

// Slots of the file-name table that the runtime uses.
namespace name_slot {
constexpr int kMainScript = 0;
constexpr int kGosubText = 1;
constexpr int kMenuEvent = 2;
constexpr int kExitEvent = 3;
constexpr int kTimerEvent = 4;
constexpr int kKeyEvent = 5;
}  // namespace name_slot

// How an event is registered.
constexpr int32_t kEventOff = 0;
constexpr int32_t kEventLabel = 1;  // a handler position in the registering level's image
constexpr int32_t kEventFile = 2;   // a script file run as a nested level

struct EventRegistration {
  int32_t mode = kEventOff;
  // Label form: the handler's position, the level that registered it and
  // that level's image generation at the time.
  uint32_t handler = 0;
  int level = 0;
  uint32_t generation = 0;
};

// The menu, exit, timer and key events.
struct EventSwitches {
  EventRegistration menu, exit, timer, key;
  uint16_t last_command = 0;     // the last menu command identifier
  int32_t timer_interval = 1;
  int32_t timer_countdown = 2;
  int32_t saved_key_mode = 0;    // kept by _key_event_suspend
  // Key rules by virtual-key code (1, 2, 4: the left, right and middle button).
  std::array<int8_t, kKeyTableSize> key_table{};
  int32_t last_key_code = 0;
  int32_t last_key_kind = 0;     // 1 pressed, 2 released
};

struct Vm {
  IntVars vars;
  std::array<int32_t, kStringVariables> string_map{};  // IntVars index of each string variable

  std::array<NestLevel, kNestLevels> levels;
  int level = 0;
  std::array<std::string, kFileNameSlots> file_names;  // slot 0: the current script

  // --- Script libraries ----------------------------------------------------
  // The 1024 library slots; a level that runs a library borrows a share.
  std::array<std::shared_ptr<ScriptImage>, kLibraries> libraries;

  // The instruction being executed, within the current level's image.
  uint8_t* code = nullptr;      // the current image's bytes
  uint32_t code_size = 0;
  uint32_t pos = 0;             // the read position
  uint32_t insn_start = 0;
  uint32_t insn_end = 0;        // start + length
  uint32_t lib_end = 0;         // end of the library instruction in progress
  uint16_t opcode = 0;
  uint16_t length = 0;
  // Set by an operand reader that met the end of its instruction: the image
  // is damaged, and the slice loop stops the runtime.
  bool damaged = false;

  std::array<Handler, kOpcodeCount> opcodes{};
  // The members of the eight library families 0x0e0-0x0e7, by sub-code.
  std::array<std::array<Handler, 256>, 8> library_members{};

  std::array<int32_t, kEvalStackSize> value_stack{};
  std::array<int32_t, kEvalStackSize> index_stack{};

  SocStack soc;
  int32_t pending_events = 0;
  EventSwitches events;

  // --- Structured statements, random numbers ---------------------------
  // The last forward scan over the image: its nesting depth and the opcode
  // and length of the instruction it examined last (the script viewer shows
  // them).
  int32_t scan_depth = 0;
  uint16_t scan_opcode = 0;
  uint16_t scan_length = 0;
  // The random generator's 32-bit state (s := s * 214013 + 2531011).
  uint32_t rand_state = 1;
};

// Makes level `level` current and points the machine at its image.
void select_level(Vm& vm, int level);

// The start of string variable n, as bytes inside IntVars; empty when n or
// its map entry lies outside. The string ends at its NUL or at the end of
// IntVars, whichever comes first.
std::string_view string_variable(const Vm& vm, int32_t n);
// Stores text (with its terminating NUL) into string variable n; bytes that
// would fall past the end of IntVars are dropped, the NUL always fits.
void set_string_variable(Vm& vm, int32_t n, std::string_view text);

// Sizes IntVars to count zeroed elements and writes the system variables'
// defaults; false if the memory cannot be had.
bool allocate_intvars(Vm& vm, int64_t count);
void write_system_variable_defaults(Vm& vm);
void reset_string_map(Vm& vm);

}  // namespace nuvra
