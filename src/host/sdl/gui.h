// Dear ImGui in the main SDL window: the menu bar above the client area and
// the modal dialogs over it, drawn by SDL's software renderer straight into
// the window surface. Frames are run when input reaches the menu or a
// dialog; a frame whose picture equals the one on screen draws nothing.
#pragma once
#include "host/host.h"
#include "host/sdl/dialogs.h"
#include "host/sdl/menu_bar.h"

#include <SDL.h>

#include <cstdint>

struct ImGuiContext;
struct ImGuiStyle;

namespace nuvra::host::sdl {

// The look of a classic desktop: square corners, the grey window face, a
// navy caption, and frame padding that makes the menu bar bar_height pixels
// tall with a font of font_height pixels.
void apply_classic_style(ImGuiStyle& style, int32_t bar_height, float font_height);

class Gui {
 public:
  // Sets up Dear ImGui for the window: a Japanese font, the look of a
  // classic desktop, the platform and renderer backends. The menu bar is
  // bar_height pixels tall.
  Gui(SDL_Window* window, int32_t bar_height);
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  MenuBar& menu() { return menu_; }
  // The dialog drawn in every frame (nullptr: none).
  void set_dialog(ModalDialog* dialog) { dialog_ = dialog; }

  // Hands an input or window event to ImGui.
  void feed(const SDL_Event& e);
  // Runs frames until the picture stops changing (a few at most).
  void update();

  // Whether the last frame's picture is not the one on screen.
  bool changed() const { return invalid_ || hash_ != rendered_hash_; }
  // The next render draws even an unchanged picture (the window was exposed).
  void invalidate() { invalid_ = true; }
  // What the last frame covers and what the last render covered, in window
  // coordinates; the menu bar at least.
  Rect bounds() const { return bounds_; }
  Rect rendered_bounds() const { return rendered_bounds_; }
  // Draws the last frame into the window surface, over what it holds.
  void render(SDL_Surface* target);

 private:
  void frame();
  // Points the renderer at the surface; true when it had to be made anew.
  bool bind(SDL_Surface* target);

  SDL_Window* window_;
  int32_t bar_height_;
  ImGuiContext* context_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* target_ = nullptr;
  int target_w_ = 0, target_h_ = 0;
  MenuBar menu_;
  ModalDialog* dialog_ = nullptr;
  uint64_t hash_ = 0, rendered_hash_ = 0;
  Rect bounds_, rendered_bounds_;
  bool invalid_ = true;
};

}  // namespace nuvra::host::sdl
