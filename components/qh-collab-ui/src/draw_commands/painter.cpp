/*
 * Sends a draw command to the paint overload for the kind it holds, and gives those overloads
 * their common lookups for icons and screen positions.
 */
#include "qh_collab_ui/draw_commands/painter.hpp"

#include "kinds.hpp"

#include <variant>

namespace qh_collab_ui {

void paint_draw_commands(const DrawCommand& command, const PaintInputs& in, ShapeList& out) {
  // The overload is chosen at compile time for each kind.
  std::visit([&](const auto& c) { kinds::paint(c, in, out); }, command.value);
}

std::optional<TextureRef> find_icon(const IconMap* map, std::string_view name) {
  if (map == nullptr) return std::nullopt;
  const auto it = map->find(name);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

Point map_to_screen(const MapTransform& view, Point map) { return view.map_to_screen(map); }

}  // namespace qh_collab_ui
