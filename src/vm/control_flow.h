// Structured statements (if, while, do-loop, for, switch and break), jumps,
// computed jumps and marks. The start statements find their end statements
// at run time by walking the image forward instruction by instruction and
// counting nesting; loops write the position to come back to into their
// end statement.
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;
struct Vm;

// Label number n of a table of labels that starts at the read position and
// runs to the end of the instruction; false when n lies outside the table.
bool table_label(const Vm& vm, int32_t n, uint32_t& label);

int op_if(Runtime& rt);
int op_elseif(Runtime& rt);
int op_else(Runtime& rt);
int op_endif(Runtime& rt);
int op_while(Runtime& rt);
int op_endwhile(Runtime& rt);
int op_do(Runtime& rt);
int op_loop(Runtime& rt);
int op_for(Runtime& rt);
int op_endfor(Runtime& rt);
int op_switch(Runtime& rt);
int op_case(Runtime& rt);
int op_default_case(Runtime& rt);  // `_default` (op_default is the undefined-opcode handler)
int op_endswitch(Runtime& rt);
int op_break(Runtime& rt);

int op_goto(Runtime& rt);
int op_goto_if(Runtime& rt);
int op_goto_unless(Runtime& rt);
int op_goto_pos(Runtime& rt);
int op_goto_table(Runtime& rt);
int op_get_label(Runtime& rt);
int op_mark(Runtime& rt);
int op_eval(Runtime& rt);
int op_find_mark(Runtime& rt);

}  // namespace nuvra
