#pragma once
// What the program sets on the GUI context once at start: fonts, image loaders, the dark and light
// styles, then the user's zoom factor, theme and language.

#include "quillhaven/app/gui_setup/atlas.hpp"
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>

namespace quillhaven::app::gui_setup {

enum class ThemePreference : std::uint8_t { System, Dark, Light };
using state::tab_state::Theme;

// The GUI context's options beside ImGui's own: the zoom factor, the theme preference and the system's
// theme as the window reports it (unknown on Linux).
struct GuiOptions {
  float zoom_factor = 1.0F;
  ThemePreference theme_preference = ThemePreference::System;
  std::optional<Theme> system_theme;
  Theme fallback_theme = Theme::Dark;
  ImGuiStyle dark_style;
  ImGuiStyle light_style;
};

struct GuiContext {
  AppliedFonts fonts;
  ImageLoaders image_loaders;
  GuiOptions options;
};

// The table of system fallback fonts and the font files used at start; tests put their own in.
struct FontSources {
  std::filesystem::path default_font = kDefaultFontFile;
  std::filesystem::path icon_font = kIconFontFile;
  std::vector<SystemFont> system_fonts = system_fallback_fonts();
};

// The first half, before the application object exists: fonts into `atlas`, image loaders and both
// styles. False when the glyphs did not fit in the atlas (the built-in font is then used).
bool set_up_gui_context(GuiContext& context, ImFontAtlas& atlas, const FontSources& sources = {});

ImGuiStyle dark_style();
ImGuiStyle light_style();

// The preference itself when it is dark or light; when it follows the system, the system's theme, or the
// fallback theme when that is unknown.
Theme effective_theme(const GuiOptions& options);
// ImGui's style: the style of `theme` scaled by the zoom factor, with the font scaled alike.
void apply_style(const GuiOptions& options, Theme theme);

// A new theme preference: the effective theme into the working state and its style applied.
void apply_theme_preference(GuiOptions& options, state::tab_state::TabState& state,
                            quillhaven_config::settings::Theme theme);

// The second half, once the persisted state is loaded: zoom factor, theme preference (and the effective
// theme into the working state) and, when one is saved, the translation locale through `set_locale`.
void apply_persisted_gui_settings(GuiContext& context, state::tab_state::TabState& state,
                                  const std::function<void(std::string)>& set_locale);

}  // namespace quillhaven::app::gui_setup
