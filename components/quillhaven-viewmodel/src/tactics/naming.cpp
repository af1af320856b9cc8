#include "quillhaven_viewmodel/tactics/naming.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/text_keys.hpp"

#include <algorithm>

namespace quillhaven_viewmodel::tactics {

std::string map_display_name(std::string_view space_name) {
  if (space_name.starts_with("spaces/")) space_name.remove_prefix(7);
  if (const std::size_t underscore = space_name.find('_'); underscore != std::string_view::npos) {
    space_name.remove_prefix(underscore + 1);
  }
  std::string name(space_name);
  std::ranges::replace(name, '_', ' ');
  return name;
}

std::string cap_layout_label(const krev_replay_insights::cap_layout::CapLayout& layout,
                             const dovuzeruro::game_params::GameMetadataProvider* game_data) {
  const std::string scenario =
      game_data != nullptr ? dovuzeruro::game_params::translate_scenario(layout.scenario, *game_data) : layout.scenario;
  return scenario + " - " + std::to_string(layout.points.size()) + " caps";
}

}  // namespace quillhaven_viewmodel::tactics
