// Screenshots of the headless host as PNG files.
#pragma once
#include "host/desktop.h"
#include "host/host.h"
#include "host/png_writer.h"

#include <string>

namespace nuvra::host {

// The game screen as the player sees it (Desktop::compose_screen).
PngImage screen_picture(const Desktop& desktop);
// One bitmap at its own size and depth: 8-bit as an indexed picture with
// the given palette (256 x blue, green, red, 0), 24-bit as RGB. Empty
// (width 0) when the surface cannot be read.
PngImage surface_picture(const SurfaceView& surface, const uint8_t* palette_bgrx);

bool write_screen_png(const Desktop& desktop, const std::string& path);
bool write_surface_png(const SurfaceView& surface, const uint8_t* palette_bgrx, const std::string& path);

}  // namespace nuvra::host
