// The opcodes of the copy and blend operations: fills and copies with their
// dissolves, the dissolve patterns, the 0x0d1 operation family and lines.
#pragma once

namespace nuvra {

// A forward declaration is enough, since the handlers take the runtime by reference.
struct Runtime;

// Handlers return 0 to carry on and 1 after pushing a wait for a dissolve. The _noupdate forms
// pass update as false.
int op_cls(Runtime& rt);
int op_cls_rgb(Runtime& rt);
int op_cls_noupdate(Runtime& rt);
int op_cls_rgb_noupdate(Runtime& rt);
int op_copy(Runtime& rt);
int op_copy_rgb(Runtime& rt);
int op_copy_noupdate(Runtime& rt);
int op_copy_rgb_noupdate(Runtime& rt);
// These two return -1 after a warning and shutdown if the pattern operation fails.
int op_GetCopyPat(Runtime& rt);
int op_SetCopyPat(Runtime& rt);
// Takes sixteen values and has no failure path of its own.
int op_set_copy_pat(Runtime& rt);

// 0x0d1: a raw 4-byte sub-operation number, then that member's operands.
int op_blit(Runtime& rt);
// The members, called with the position after the sub-operation number.
int op_gradation_copy(Runtime& rt);
// Members do not skip the instruction header themselves; op_blit has done so. Calling one from
// elsewhere needs the position set up the same way.
int op_gradation_copy_noupdate(Runtime& rt);
// A 3 in the name means the level or alpha is given as three operands instead of one.
int op_gradation_copy3(Runtime& rt);
int op_gradation_copy3_noupdate(Runtime& rt);
int op_gradation_key_copy(Runtime& rt);
int op_gradation_key_copy_noupdate(Runtime& rt);
int op_gradation_key_copy3(Runtime& rt);
int op_gradation_key_copy3_noupdate(Runtime& rt);
int op_gradation_key_transparent_copy(Runtime& rt);
int op_gradation_key_transparent_copy_noupdate(Runtime& rt);
int op_gradation_key_transparent_copy3(Runtime& rt);
int op_gradation_key_transparent_copy3_noupdate(Runtime& rt);
int op_gradation_compose(Runtime& rt);
int op_gradation_compose_noupdate(Runtime& rt);
int op_gradation_compose3(Runtime& rt);
int op_gradation_compose3_noupdate(Runtime& rt);
int op_CmpCopy(Runtime& rt);
int op_CmpCopyNoUpdate(Runtime& rt);
int op_blend_copy(Runtime& rt);
int op_blend_copy_noupdate(Runtime& rt);
int op_blend_copy3(Runtime& rt);
int op_blend_copy3_noupdate(Runtime& rt);
int op_mask_blend(Runtime& rt);
int op_mask_blend_noupdate(Runtime& rt);
int op_channel_mask_blend(Runtime& rt);
int op_channel_mask_blend_noupdate(Runtime& rt);
int op_channel_min(Runtime& rt);
int op_channel_min_noupdate(Runtime& rt);
int op_channel_min_into(Runtime& rt);
int op_channel_min_into_noupdate(Runtime& rt);
// Has no _noupdate partner, like op_window_to_variables.
int op_show_rect_in(Runtime& rt);
int op_self_blend(Runtime& rt);
int op_self_blend_noupdate(Runtime& rt);
int op_self_blend_into(Runtime& rt);
int op_self_blend_into_noupdate(Runtime& rt);
int op_window_to_variables(Runtime& rt);
int op_variables_to_window(Runtime& rt);
int op_variables_to_window_noupdate(Runtime& rt);
int op_stretch_copy(Runtime& rt);
int op_stretch_copy_noupdate(Runtime& rt);

// The digits are the colour depth the window must have; otherwise the operands are consumed and
// nothing is drawn.
int op_line8(Runtime& rt);
int op_line8_noupdate(Runtime& rt);
int op_line24(Runtime& rt);
int op_line24_noupdate(Runtime& rt);
// Joins consecutive points, so n points give n - 1 lines.
int op_polyline8(Runtime& rt);
int op_polyline8_noupdate(Runtime& rt);
int op_polyline24(Runtime& rt);
int op_polyline24_noupdate(Runtime& rt);
// Draws separate lines from groups of four values; an incomplete last group is ignored.
int op_segments8(Runtime& rt);
int op_segments8_noupdate(Runtime& rt);
int op_segments24(Runtime& rt);
int op_segments24_noupdate(Runtime& rt);

}  // namespace nuvra
