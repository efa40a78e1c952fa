#include "host/sdl/gui.h"

#include "host/sdl/imgui_backends/imgui_impl_sdl.h"
#include "host/sdl/imgui_backends/imgui_impl_sdlrenderer.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace nuvra::host::sdl {
namespace {

// The font of the menu and the dialogs, in pixels: with the padding it makes
// the classic 19-pixel menu bar.
constexpr float kFontPixels = 13.0f;

ImVec4 rgb(int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

// An installed face that covers Japanese, IPA Gothic where it is installed:
// its file and the face's index in it; empty when there is none.
std::string find_japanese_font(int& index) {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return file;
  FcChar8* path = nullptr;
  FcCharSet* chars = nullptr;
  int i = 0;
  // The half-width katakana of the menu and a kanji must be there.
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
      FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, 0xFF8D) &&
      FcCharSetHasChar(chars, 0x60C5)) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch) index = i;
  }
  FcPatternDestroy(match);
  return file;
}

void load_fonts(ImGuiIO& io) {
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  int index = 0;
  const std::string file = find_japanese_font(index);
  if (!file.empty()) {
    ImFontConfig config;
    config.FontNo = index;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    if (io.Fonts->AddFontFromFileTTF(file.c_str(), kFontPixels, &config, io.Fonts->GetGlyphRangesJapanese()))
      return;
  }
  // Without a Japanese face the texts show as question marks, in the right
  // places.
  ImFontConfig config;
  config.SizePixels = kFontPixels;
  io.Fonts->AddFontDefault(&config);
}

}  // namespace

void apply_classic_style(ImGuiStyle& style, int32_t bar_height, float font_height) {
  ImGui::StyleColorsLight(&style);
  style.WindowRounding = style.ChildRounding = style.PopupRounding = style.FrameRounding = 0;
  style.ScrollbarRounding = style.GrabRounding = style.TabRounding = 0;
  style.WindowBorderSize = style.PopupBorderSize = style.FrameBorderSize = 1;
  style.DisplaySafeAreaPadding = ImVec2(0, 0);
  style.FramePadding.y = menu_bar_padding(bar_height, font_height);
  style.WindowTitleAlign = ImVec2(0, 0.5f);

  ImVec4* c = style.Colors;
  const ImVec4 face = rgb(0xD4, 0xD0, 0xC8);
  c[ImGuiCol_Text] = rgb(0, 0, 0);
  c[ImGuiCol_TextDisabled] = rgb(0x80, 0x80, 0x80);
  c[ImGuiCol_WindowBg] = face;
  c[ImGuiCol_PopupBg] = face;
  c[ImGuiCol_MenuBarBg] = face;
  c[ImGuiCol_Border] = rgb(0x80, 0x80, 0x80);
  c[ImGuiCol_BorderShadow] = rgb(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = rgb(0xFF, 0xFF, 0xFF);
  c[ImGuiCol_FrameBgHovered] = rgb(0xFF, 0xFF, 0xFF);
  c[ImGuiCol_FrameBgActive] = rgb(0xFF, 0xFF, 0xFF);
  c[ImGuiCol_TitleBg] = rgb(0x80, 0x80, 0x80);
  c[ImGuiCol_TitleBgActive] = rgb(0x00, 0x00, 0x80);
  c[ImGuiCol_TitleBgCollapsed] = rgb(0x80, 0x80, 0x80);
  c[ImGuiCol_Button] = face;
  c[ImGuiCol_ButtonHovered] = rgb(0xE5, 0xF1, 0xFB);
  c[ImGuiCol_ButtonActive] = rgb(0xCC, 0xE4, 0xF7);
  c[ImGuiCol_Header] = rgb(0xCC, 0xE8, 0xFF);
  c[ImGuiCol_HeaderHovered] = rgb(0xCC, 0xE8, 0xFF);
  c[ImGuiCol_HeaderActive] = rgb(0x99, 0xD1, 0xFF);
  c[ImGuiCol_Separator] = rgb(0x80, 0x80, 0x80);
  c[ImGuiCol_NavHighlight] = rgb(0x00, 0x00, 0x00);
  c[ImGuiCol_TextSelectedBg] = rgb(0x00, 0x00, 0x80, 0.35f);
  // A dialog leaves the game picture as it is: nothing is dimmed.
  c[ImGuiCol_ModalWindowDimBg] = rgb(0, 0, 0, 0);
}

Gui::Gui(SDL_Window* window, int32_t bar_height) : window_(window), bar_height_(bar_height) {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in the player's folder
  io.LogFilename = nullptr;
  // The game shows and hides the pointer; ImGui leaves it alone.
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
  load_fonts(io);
  apply_classic_style(ImGui::GetStyle(), bar_height_, kFontPixels);
  ImGui_ImplSDL2_InitForSDLRenderer(window_);
  bind(SDL_GetWindowSurface(window_));
}

Gui::~Gui() {
  ImGui::SetCurrentContext(context_);
  if (renderer_) {
    ImGui_ImplSDLRenderer_Shutdown();
    SDL_DestroyRenderer(renderer_);
  }
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(context_);
}

void Gui::feed(const SDL_Event& e) { ImGui_ImplSDL2_ProcessEvent(&e); }

bool Gui::bind(SDL_Surface* target) {
  if (!target) return false;
  if (renderer_ && target == target_ && target->w == target_w_ && target->h == target_h_) return false;
  if (renderer_) {
    ImGui_ImplSDLRenderer_Shutdown();
    SDL_DestroyRenderer(renderer_);
  }
  // The window surface was made anew (a resize): the renderer and the font
  // texture go with the old one.
  renderer_ = SDL_CreateSoftwareRenderer(target);
  target_ = target;
  target_w_ = target->w;
  target_h_ = target->h;
  if (!renderer_) return false;
  ImGui_ImplSDLRenderer_Init(renderer_);
  ImGui_ImplSDLRenderer_CreateDeviceObjects();
  invalid_ = true;
  return true;
}

void Gui::frame() {
  if (!renderer_) return;
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Frames that settle the picture follow each other closely.
  io.DeltaTime = std::max(io.DeltaTime, 1e-4f);
  ImGui::NewFrame();
  menu_.frame(dialog_ == nullptr);
  if (dialog_) {
    const float w = io.DisplaySize.x, h = io.DisplaySize.y;
    dialog_->frame(std::floor(w * 0.5f), std::floor(bar_height_ + (h - bar_height_) * 0.5f));
  }
  ImGui::Render();

  // FNV-1a over everything that reaches the screen, and the extent of it.
  const ImDrawData* d = ImGui::GetDrawData();
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  };
  float x0 = 0, y0 = 0, x1 = d->DisplaySize.x, y1 = float(bar_height_);
  mix(&d->DisplaySize, sizeof d->DisplaySize);
  for (int l = 0; l < d->CmdListsCount; ++l) {
    const ImDrawList* list = d->CmdLists[l];
    mix(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      mix(&cmd.ClipRect, sizeof cmd.ClipRect);
      mix(&cmd.TextureId, sizeof cmd.TextureId);
      mix(&cmd.ElemCount, sizeof cmd.ElemCount);
      mix(&cmd.IdxOffset, sizeof cmd.IdxOffset);
      mix(&cmd.VtxOffset, sizeof cmd.VtxOffset);
    }
    for (const ImDrawVert& v : list->VtxBuffer) {
      x0 = std::min(x0, v.pos.x);
      y0 = std::min(y0, v.pos.y);
      x1 = std::max(x1, v.pos.x);
      y1 = std::max(y1, v.pos.y);
    }
  }
  hash_ = hash;
  bounds_ = Rect{int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)), int32_t(std::ceil(y1))};
  // Menus and dialogs over the client area: a pixel more on every side for
  // their anti-aliased edges. The bar alone ends where the client area
  // begins, so that game pixels drawn there never make ImGui draw again.
  if (bounds_.bottom > bar_height_)
    bounds_ = Rect{bounds_.left - 1, bounds_.top - 1, bounds_.right + 1, bounds_.bottom + 1};
}

void Gui::update() {
  ImGui::SetCurrentContext(context_);
  for (int i = 0; i < 6; ++i) {
    const uint64_t before = hash_;
    frame();
    if (i > 0 && hash_ == before) break;
  }
}

void Gui::render(SDL_Surface* target) {
  ImGui::SetCurrentContext(context_);
  // A new renderer has a new font texture, which the last frame does not
  // name yet.
  if (bind(target)) frame();
  if (!renderer_) return;
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderFlush(renderer_);
  rendered_hash_ = hash_;
  rendered_bounds_ = bounds_;
  invalid_ = false;
}

}  // namespace nuvra::host::sdl
