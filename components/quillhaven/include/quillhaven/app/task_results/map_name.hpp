#pragma once
// The one rule for the name a map is shown under: the game's text while the build's game metadata is
// loaded, else the space name tidied up.

#include "quillhaven/data/game_data/build_data.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::app::task_results {

// The text shown for a map's space name: the game's "IDS_" text when the build's game metadata is loaded,
// else the name without its "spaces/" prefix and its leading "NN_" part, with blanks for underscores.
std::string localized_map_name(std::string_view name,
                               const std::optional<data::game_data::SharedBuildData>& build_data);

}  // namespace quillhaven::app::task_results
