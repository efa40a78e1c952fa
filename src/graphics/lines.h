// Straight lines in graphic windows, clipped to the window.
#pragma once
#include "graphics/pixel_ops.h"

#include <cstdint>

namespace nuvra {

// Draws the line from (x1, y1) to (x2, y2): a palette index (low byte) in an
// 8-bit window, 0x00BBGGRR in a 24-bit one.
//
// Clipping moves an end that lies beyond an edge along the line onto that
// edge, against x = 0, x = width - 1, y = 0 and y = height - 1 in this order
// (the other coordinate changing by the truncated proportional amount); when
// both ends lie beyond the same edge nothing is drawn. The line then runs
// from the first end to the second along its major axis (y when the
// differences are equal), one pixel per step, the k-th pixel offset in the
// minor direction by floor(k * |minor| / |major|).
void draw_line(GraphicWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

// The rectangle shown after a line: the ends' bounding box with its corners
// clamped into the window.
PixRect line_update_rect(const GraphicWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace nuvra
