#pragma once
// The "GameFont" family of the GUI: the game's own typeface first, then its Korean, Japanese and Chinese
// fonts for the characters it lacks; without game fonts, a copy of the proportional family.

#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string_view>

namespace quillhaven::replay::assets {

using GameFonts = krev_minimap_renderer::FontSet;

inline constexpr std::string_view kGameFontPrimary = "game_font_primary";
// Names follow the further fonts' positions (the loader keeps Korean, Japanese, Chinese order).
inline constexpr std::string_view kGameFontFurther[] = {"game_font_ko", "game_font_jp", "game_font_cn"};
inline constexpr std::string_view kGameFontFallback = "game_font_fallback";

// Fonts without primary bytes count as no fonts. Installing the same fonts twice gives the same result.
void install_game_fonts(app::gui_setup::FontDefinitions& definitions, const std::optional<GameFonts>& fonts);

// The calling pattern of the main window and a renderer window: a copy of the context's definitions with
// the game fonts installed, built into `atlas`. Call between frames; the GPU font texture must be made
// again afterwards. False when the glyphs did not fit (the built-in font is then used).
bool apply_game_fonts(app::gui_setup::GuiContext& context, ImFontAtlas& atlas, const std::optional<GameFonts>& fonts);

// That pattern as a font change the main window makes before its next frame (shell::Window::change_fonts).
std::function<void(app::gui_setup::GuiContext&, ImFontAtlas&)> game_fonts_change(std::optional<GameFonts> fonts);

}  // namespace quillhaven::replay::assets
