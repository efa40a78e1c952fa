#include "text/choice_draw_lists.h"

namespace nuvra {

// Stand-ins until the icon library lands: no buffer, nothing drawn.
bool choice_icon_word(Runtime&, int32_t, int32_t&) { return false; }
void choice_run_draw_list(Runtime&, int32_t) {}

}  // namespace nuvra
