#pragma once
// The maps a board can be drawn on and the modes of its map: the known layouts' maps joined with the
// build's map folders that hold a minimap, their labels, and what picking a map or a mode does to the board.

#include "quillhaven/replay/tactics/board.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::data {
class VirtualPath;
}
namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::replay::tactics {

using krev_replay_insights::cap_layout::CapLayout;
using krev_replay_insights::cap_layout::CapLayoutDb;

// One map of the choice list.
struct MapChoice {
  std::uint32_t map_id = 0;  // 0 for a map known only from the build's folders
  std::string space_name;    // "spaces/10_sample", as replays name their map
  std::string label;         // its display name, "(variant n)" added where names repeat
  friend bool operator==(const MapChoice&, const MapChoice&) = default;
};

// The space name without its "spaces/" prefix: replays name a map with it, the build's folders without.
std::string_view bare_space_name(std::string_view name);

// The folders under "spaces" that hold "minimap.png" or "minimap_water.png", as "spaces/{folder}", in the
// listing's order; folders whose name begins with "Dock" are port scenes, never maps. A failed listing or
// test counts as absence.
std::vector<std::string> list_map_folders(const dovuzeruro::data::VirtualPath& root);

// The same, listed once per build: the cache is filled again only for another build.
const std::vector<std::string>& cached_map_folders(board_state::MapChoiceCache& cache,
                                                   const data::game_data::SharedBuildData& build);

// The chosen map's display name for the map combo, made again only when the map or the build changes.
const std::string& shown_map_label(TacticsBoardState& state, const data::game_data::SharedBuildData& build);

// A display name shared by several entries becomes "{name} (variant {n})", n counting from 1 in list order.
std::vector<std::string> label_map_choices(std::span<const std::string> display_names);

// The known maps (with their ids), then each folder not among them (id 0), in a stable byte-wise order of
// `display_name`, labelled by `label_map_choices`. Names are the same map with or without "spaces/".
std::vector<MapChoice> tactics_map_choices(std::span<const std::pair<std::uint32_t, std::string>> known_maps,
                                           std::span<const std::string> folders,
                                           const std::function<std::string(std::string_view)>& display_name);

// One label per layout, in order: "{scenario} - {count} caps" (translated with the game data when given),
// repeated labels told apart as the map list does.
std::vector<std::string> label_layout_choices(std::span<const CapLayout* const> layouts,
                                              const dovuzeruro::game_params::GameMetadataProvider* game_data);
// The labels of `layouts` with the board's game data, read under its lock.
std::vector<std::string> board_layout_labels(const TacticsBoard& board, std::span<const CapLayout* const> layouts);
inline std::vector<std::string> tactics_mode_labels(std::span<const CapLayout* const> layouts,
                                                    const dovuzeruro::game_params::GameMetadataProvider* game_data) {
  return label_layout_choices(layouts, game_data);
}

// A point from a layout or a preset file: a place that is no finite number goes to 0, the radius to at
// least 0.5 world units, so the board can draw and save it.
BoardCapPoint make_board_cap_point(std::uint64_t id, std::uint64_t index, std::int64_t team_id, float world_x,
                                   float world_z, float radius, bool frozen);

// No point selected, dragged or being placed.
void clear_cap_edit_state(TacticsBoardState& state);

// The layout's points, in its order, frozen and each with a new id.
void replace_cap_points_with_layout(TacticsBoardState& state, const CapLayout& layout);

// The board's map picture and size for `map_name`; without game data none, the old picture going all the same.
void load_board_map(TacticsBoard& board, TacticsBoardState& state);

// Picking a map: it becomes the board's map without a mode or points, its image is loaded and the session
// hears of the map and of the empty points. Picking the shown map again does the same.
void choose_tactics_map(TacticsBoard& board, TacticsBoardState& state, std::uint32_t map_id,
                        std::string_view space_name);

// Picking a mode: its points replace the board's (none for "Blank", a null layout), then go to the session.
void choose_tactics_mode(TacticsBoard& board, TacticsBoardState& state, const CapLayout* layout,
                         std::string_view label);

// The map combo's entries; one click picks a map.
void tactics_map_list(TacticsBoard& board, TacticsBoardState& state, std::span<const MapChoice> maps);

// The mode combo's entries: "Blank", then the first min(layouts, labels) layouts with their labels.
void tactics_mode_list(TacticsBoard& board, TacticsBoardState& state, std::span<const CapLayout* const> layouts,
                       std::span<const std::string> labels);

// A selectable row whose text is drawn, never read as a label or id: names come from game files and replays.
bool plain_selectable(std::string_view text, bool selected, int id);

}  // namespace quillhaven::replay::tactics
