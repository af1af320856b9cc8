/*
 * Builds short display texts: a map title, a cap layout label and a cap letter, in three functions
 * that share no state.
 */
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/text_keys.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven_viewmodel::tactics {

std::string map_display_name(std::string_view space_name) {
  // For example, spaces/05_Big_Ring loses its prefix, then everything up to the first underscore,
  // and ends as Big Ring.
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

std::string cap_label_letter(double value) {
  // NaN is replaced first because clamp would let it through and converting it to unsigned is
  // undefined.
  const double limited = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 255.0);
  const auto code = static_cast<unsigned>((65U + static_cast<unsigned>(limited)) % 256U);
  std::string letter;
  // 2.9 is cut to 2 and gives C; 100 gives code 165, written as the two UTF-8 bytes C2 A5.
  if (code < 0x80U) {
    letter.push_back(static_cast<char>(code));
  } else {
    letter.push_back(static_cast<char>(0xC0U | (code >> 6)));
    letter.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
  }
  return letter;
}

}  // namespace quillhaven_viewmodel::tactics
