#include "quillhaven/replay/assets/game_fonts.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::replay::assets {
namespace {

app::gui_setup::FontData font_data(const krev_minimap_renderer::FontBytes& bytes) {
  return app::gui_setup::FontData{bytes, std::span<const std::uint8_t>(*bytes), 0};
}

std::string_view further_name(std::size_t position) {
  return position < std::size(kGameFontFurther) ? kGameFontFurther[position] : kGameFontFallback;
}

}  // namespace

void install_game_fonts(app::gui_setup::FontDefinitions& definitions, const std::optional<GameFonts>& fonts) {
  if (!fonts || !fonts->primary_data || fonts->primary_data->empty()) {
    app::gui_setup::ensure_game_font_family(definitions);
    return;
  }
  std::vector<std::string> family{std::string(kGameFontPrimary)};
  definitions.font_data.insert_or_assign(std::string(kGameFontPrimary), font_data(fonts->primary_data));
  std::size_t position = 0;
  for (const auto& bytes : fonts->fallback_data) {
    if (!bytes || bytes->empty()) continue;
    const std::string name(further_name(position++));
    definitions.font_data.insert_or_assign(name, font_data(bytes));
    // Several fonts beyond the third share one name; the family lists it once.
    if (std::find(family.begin(), family.end(), name) == family.end()) family.push_back(name);
  }
  definitions.families.insert_or_assign(std::string(app::gui_setup::kGameFontFamily), std::move(family));
}

bool apply_game_fonts(app::gui_setup::GuiContext& context, ImFontAtlas& atlas, const std::optional<GameFonts>& fonts) {
  app::gui_setup::FontDefinitions next = context.fonts.definitions;
  install_game_fonts(next, fonts);
  // Built in place: the atlas keeps pointers into the applied record's glyph ranges.
  context.fonts.definitions = std::move(next);
  return app::gui_setup::apply_font_definitions(context.fonts, atlas);
}

std::function<void(app::gui_setup::GuiContext&, ImFontAtlas&)> game_fonts_change(std::optional<GameFonts> fonts) {
  return [fonts = std::move(fonts)](app::gui_setup::GuiContext& context, ImFontAtlas& atlas) {
    if (!apply_game_fonts(context, atlas, fonts)) {
      krev_core::logging::get("quillhaven::replay::renderer")->warn("the game fonts' glyphs do not fit the atlas");
    }
  };
}

}  // namespace quillhaven::replay::assets
