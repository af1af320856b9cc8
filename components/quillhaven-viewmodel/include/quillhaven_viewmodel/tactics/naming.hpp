#pragma once
// Readable names on the tactics board: maps by their space name, capture-point layouts by scenario, capture
// points by letter.

#include "krev_replay_insights/cap_layout/layout.hpp"

#include <string>
#include <string_view>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven_viewmodel::tactics {

// "spaces/42_XY_north_bay" and "42_XY_north_bay" give "XY north bay".
std::string map_display_name(std::string_view space_name);

// "Domination - 3 caps", the scenario translated when game data is given.
std::string cap_layout_label(const krev_replay_insights::cap_layout::CapLayout& layout,
                             const dovuzeruro::game_params::GameMetadataProvider* game_data);

// The letter of a capture point's label: 0 is "A", 25 is "Z". The value is limited to 0..255 (NaN is 0)
// and its fraction dropped; past "Z" the code point runs on from "[" and wraps at 256, so 255 is "@".
// Always one character, in UTF-8.
std::string cap_label_letter(double value);

}  // namespace quillhaven_viewmodel::tactics
