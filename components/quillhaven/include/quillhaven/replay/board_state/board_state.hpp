#pragma once
// A tactics board's state and its three coordinate systems: world units of 30 metres on the game's
// horizontal plane, map units (a 768 by 768 square, y downwards) and screen points. The board window, its
// map view, menus, popups, preset bar and layout scan all work on the one `TacticsBoardState`.

#include "qh_collab_client/peer/session_state.hpp"
#include "qh_collab_ui/interaction/interaction.hpp"
#include "qh_collab_ui/rendering/overlays.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"
#include "qh_collab_ui/types/geometry.hpp"
#include "qh_collab_ui/types/shapes.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::state::palette {
struct ShipCatalog;
}

namespace quillhaven::replay::board_state {

using assets::MapInfo;
using assets::RgbaImage;
using qh_collab_ui::MapViewState;
using qh_collab_ui::PingMark;
using qh_collab_ui::Point;
using qh_collab_ui::TextureRef;

// The map square's side in map units.
inline constexpr float kBoardMapSize = 768.0F;
// World units per metre of the game: one world unit is 30 metres.
inline constexpr float kMetresPerWorldUnit = 30.0F;

// ---- Coordinates (exact; drawing and hit-testing use the same ones)

Point world_to_map(float world_x, float world_z, std::int32_t space_size);
// The inverse: (world_x, world_z).
std::pair<float, float> map_to_world(Point map, std::int32_t space_size);
// A length of `world_units` in map units.
float world_length_to_map(float world_units, std::int32_t space_size);
// A range of `metres` in map units.
float metres_to_map(float metres, std::int32_t space_size);

// ---- Capture points

struct BoardCapPoint {
  std::uint64_t id = 0;     // unique within the board
  std::uint64_t index = 0;  // the letter: 0 is A
  std::int64_t team_id = -1;
  float world_x = 0.0F;
  float world_z = 0.0F;
  float radius = 150.0F;  // world units, never below 0.5
  bool frozen = false;    // from a known layout: never moved, resized or deleted
  friend bool operator==(const BoardCapPoint&, const BoardCapPoint&) = default;
};
// Towards the protocol the index keeps its low 32 bits; from it, it is widened.
qh_collab_client::CapPoint to_protocol(const BoardCapPoint& point);
BoardCapPoint from_protocol(const qh_collab_client::CapPoint& point);
std::vector<qh_collab_client::CapPoint> to_protocol(const std::vector<BoardCapPoint>& points);

enum class CapDrag : std::uint8_t { Move, Resize };

// A replay scan's counters, shared by the scan thread and the board. `finished` is set once the thread
// ends, on return and on throw, so a board never waits on a scan that is gone.
struct CapScanProgress {
  mutable std::mutex lock;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool finished = false;
};

// The map choice's copies that need not be made again each frame: the build's map folders (read once per
// build) and the shown name of the chosen map.
struct MapChoiceCache {
  std::weak_ptr<const void> folders_of;  // the build whose folders these are
  std::vector<std::string> folders;      // space names with a minimap, in listing order
  std::weak_ptr<const void> label_of;    // the build the label was made with
  std::string label_for;                 // the space name `label` shows
  std::string label;
};

// ---- The board's state

struct TacticsBoardState {
  // Map and mode.
  std::uint32_t map_id = 0;
  std::optional<std::string> map_name;  // the space name, for example a folder under "spaces/"
  std::optional<MapInfo> map_info;
  std::shared_ptr<const RgbaImage> map_image;                   // straight-alpha RGBA
  bool map_image_dirty = false;                                 // a new `map_image` waits to be uploaded
  app::textures::Texture map_texture;                           // none until the image is uploaded
  std::optional<std::pair<std::uint32_t, std::uint32_t>> mode;  // the layout's (map id, scenario id)
  std::optional<std::string> mode_label;
  MapChoiceCache map_choices;

  // Capture points.
  std::vector<BoardCapPoint> cap_points;  // drawing order
  std::uint64_t next_cap_id = 1;
  std::optional<std::uint64_t> selected_cap;
  std::uint64_t dragged_cap = 0;
  std::optional<CapDrag> cap_drag;
  bool placing_cap = false;

  // Pings made while no session runs.
  std::vector<PingMark> local_pings;

  // Ship annotations: icons uploaded once, the paint menu's search and catalogue.
  std::optional<std::map<std::string, app::textures::Texture, std::less<>>> ship_icon_textures;
  qh_collab_ui::ShipIconTextures ship_icon_refs;  // the class icons of ship markers, taken from the textures
  std::string ship_search;
  std::shared_ptr<const state::palette::ShipCatalog> ship_catalog;

  // The preset bar.
  std::string preset_name;
  std::vector<std::string> preset_names;
  std::string preset_error;  // why the last save failed; empty after one that worked or a new name

  // The replay scan, while one was started.
  std::shared_ptr<CapScanProgress> scan_progress;

  // The window's title, made again each frame into the same buffer.
  std::string window_title;

  // The session revisions this board took over last.
  std::uint64_t applied_annotations_revision = 0;
  std::uint64_t applied_cap_points_revision = 0;
  std::uint64_t applied_boards_revision = 0;
};

// How the GUI painter draws an uploaded texture.
TextureRef texture_ref(const app::textures::GpuTexture& texture);

// The highest index on the board plus 1; 0 on an empty board.
std::uint64_t next_cap_index(const std::vector<BoardCapPoint>& points);

}  // namespace quillhaven::replay::board_state
