// Calls and returns within an image, parameter calls, nested script files,
// script libraries and continuing in another main script.
#pragma once
#include <cstdint>
#include <string_view>

namespace nuvra {

struct Runtime;

// Return positions on SocStack. A push onto a full stack and a pop from an
// empty one are fatal: both report "SocStack が overflow しました", shut the
// runtime down and give false.
bool push_return(Runtime& rt, uint32_t pos);
bool pop_return(Runtime& rt, uint32_t& pos);

enum class EnterResult { kEntered, kTooDeep, kLoadFailed };
// Raises the level and loads `name` as that level's own image; the machine
// then stands at its start. Reports nothing itself (the loader reports its
// own failures); on failure the level is not raised.
EnterResult enter_level(Runtime& rt, std::string_view name);
// Ends the current level: frees its image (a borrowed one is only let go),
// lowers the level and continues at the return position popped from
// SocStack. 0 done, -1 fatal (reported, the runtime shuts down).
int end_level(Runtime& rt);

// Frees every level and loads file-name slot 0 as the new main script at
// level 0. 1 done; 0 when it cannot be loaded (reported, the runtime shuts
// down).
int load_base_script(Runtime& rt);

// Handlers.
int op_gosub(Runtime& rt);
int op_gosub_pos(Runtime& rt);
int op_gosub_table(Runtime& rt);
int op_return(Runtime& rt);
int op_get_pos(Runtime& rt);
int op_call(Runtime& rt);
int op_call_end(Runtime& rt);
int op_gosub_text(Runtime& rt);
int op_gosub_text_table(Runtime& rt);
int op_return_text(Runtime& rt);
int op_return_text_waits(Runtime& rt);
int op_jump_file(Runtime& rt);
int op_load_lib(Runtime& rt);
int op_free_lib(Runtime& rt);
int op_is_lib(Runtime& rt);
int op_gosub_lib(Runtime& rt);

}  // namespace nuvra
