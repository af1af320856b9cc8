#pragma once
// The playable ships of a build as the armor viewer, the tactics board and the palette list them: nations
// in byte order, their classes in class order, ships by tier and then display name.

#include "quillhaven/state/palette/ship_list.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::state::palette {

struct ShipCatalog {
  ShipList nations;
  // The display name of a ship key; none when the catalogue does not list it.
  std::optional<std::string> display_name(std::string_view ship_key) const;
};

// Every vehicle of a playable class whose group is not "clan", named by its translation (else by the
// parameter's own name).
ShipCatalog build_ship_catalog(const dovuzeruro::game_params::GameMetadataProvider& metadata);

// The ships whose search key contains `text` folded like the keys, in catalogue order, at most `limit`;
// an empty folded text matches every ship. The pointers point into `catalog`.
std::vector<const ShipEntry*> search_ship_catalog(const ShipCatalog& catalog, std::string_view text, std::size_t limit);

// The player tracker's names for the same catalogue.
using ShipCatalogue = ShipCatalog;
using ClassGroup = ShipClassGroup;
inline ShipCatalogue build_ship_catalogue(const dovuzeruro::game_params::GameMetadataProvider& metadata) {
  return build_ship_catalog(metadata);
}
inline std::vector<const ShipEntry*> search_ship_catalogue(const ShipCatalogue& catalogue, std::string_view text,
                                                           std::size_t limit) {
  return search_ship_catalog(catalogue, text, limit);
}

}  // namespace quillhaven::state::palette
