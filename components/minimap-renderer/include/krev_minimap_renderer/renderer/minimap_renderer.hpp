#pragma once
// The minimap frame builder: per rendering job one renderer that turns a battle world, seen at one moment,
// into the frame's ordered list of drawing instructions. It holds the display options, the map size, the
// game parameters of the replay's build and per-entity caches that the refreshes fill before each frame.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/ids.hpp"
#include "krev_core/team_advantage.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace krev_battle_world {
class WorldView;
struct FlightTimes;
}  // namespace krev_battle_world
namespace krev_replays::analyzer {
class ReplayPlayer;
}

namespace krev_minimap_renderer {

struct FontSet;
using krev_core::EntityId;

// Which range circles a ship shows.
struct RangeVisibility {
  bool detection = false;
  bool main_battery = false;
  bool secondary = false;
  bool torpedo = false;
  bool radar = false;
  bool hydro = false;
  friend bool operator==(const RangeVisibility&, const RangeVisibility&) = default;
};
using RangeFilter = std::function<std::optional<RangeVisibility>(EntityId)>;

// The display flags of a minimap frame.
struct MinimapOptions {
  std::shared_ptr<const RangeFilter> range_filter;
  bool show_hp_bars = true;
  bool show_tracers = true;
  bool show_torpedoes = true;
  bool show_planes = true;
  bool show_smoke = true;
  bool show_score = true;
  bool show_timer = true;
  bool show_kill_feed = true;
  bool show_player_names = true;
  bool show_ship_names = true;
  bool show_capture_points = true;
  bool show_buildings = true;
  bool show_weather_zones = true;
  bool show_camera_direction = true;
  bool show_consumables = true;
  bool show_armament = true;
  bool show_trails = true;
  bool show_dead_trails = true;
  bool show_speed_trails = true;
  bool show_ship_config = true;
  bool show_dead_ship_names = true;
  bool show_battle_result = true;
  bool show_buffs = true;
  bool show_chat = true;
  bool show_advantage = true;
  bool show_score_timer = true;
  bool show_stats_panel = true;
  bool show_team_rosters = true;

  // The defaults of the playback's first renderer and of the preview frame track.
  static MinimapOptions playback_defaults();
  static MinimapOptions frame_track_defaults();
};
// The name the renderer windows and exports give the same options.
using MinimapRenderOptions = MinimapOptions;

// The plane marker of one squadron.
struct PlaneIconInfo {
  std::string base_name;      // "fighter_he"
  std::string category_name;  // "consumables", "airsupport" or "controllable"
  bool is_consumable_plane = false;
  friend bool operator==(const PlaneIconInfo&, const PlaneIconInfo&) = default;
};

struct RecordedTrailPoint {
  float x = 0, y = 0;  // minimap pixels
  float clock = 0;
  std::uint16_t speed = 0;
  friend bool operator==(const RecordedTrailPoint&, const RecordedTrailPoint&) = default;
};

// Every entity's positions over the whole battle, each list in ascending clock order.
struct PositionHistory {
  struct WorldSample {
    float clock = 0, x = 0, y = 0, z = 0;
  };
  struct PackedSample {
    float clock = 0, x = 0, y = 0;  // packed minimap units
  };
  std::unordered_map<EntityId, std::vector<WorldSample>> world;
  std::unordered_map<EntityId, std::vector<PackedSample>> packed;
};

using ConsumableKey = std::pair<EntityId, dovuzeruro::rpc::ConsumableType>;

// What a host remembers of a ship over the whole battle, for rows of ships that left the world.
struct CachedShipRecord {
  float max_health = 0;  // the last known maximum health
  friend bool operator==(const CachedShipRecord&, const CachedShipRecord&) = default;
};
using CachedShipRecords = std::unordered_map<EntityId, CachedShipRecord>;

// One hit dealt by a ship.
struct DamageEvent {
  float amount = 0;
  float clock = 0;
  friend bool operator==(const DamageEvent&, const DamageEvent&) = default;
};
// Per dealing ship, its hits in clock order.
using DamageHistory = std::unordered_map<EntityId, std::vector<DamageEvent>>;

class MinimapRenderer {
 public:
  // A space size of 0 counts as none: every transform would divide by it.
  MinimapRenderer(std::optional<std::uint32_t> space_size,
                  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params,
                  krev_core::GameVersion game_version, MinimapOptions options);

  // Per frame, in this order: refresh_vehicle_info, refresh_plane_icons, refresh_vehicle_params, draw_commands.
  void refresh_vehicle_info(const krev_battle_world::WorldView& world);
  void refresh_plane_icons(const krev_battle_world::WorldView& world);
  void refresh_vehicle_params(const krev_battle_world::WorldView& world);
  void set_self_silhouette(RgbaImage image) { self_silhouette = std::move(image); }

  // The frame's instructions; adds only to species_names and trails.
  DrawCommandList draw_commands(const krev_battle_world::WorldView& world);

  // The entity's minimap position at the frame clock: history, else transform, else placement.
  std::optional<Point> entity_position(EntityId id, double space, const krev_battle_world::WorldView& world) const;
  void record_trail_point(EntityId id, float x, float y, float clock, std::uint16_t speed);
  // The recording player's team first.
  krev_core::TeamAdvantage team_advantage(const krev_battle_world::WorldView& world) const;

  // Configuration.
  std::optional<std::uint32_t> space_size;
  MinimapOptions options;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params;
  krev_core::GameVersion game_version;

  // Set by the hosts.
  std::shared_ptr<const FontSet> fonts;
  std::optional<float> clock_override;
  std::optional<RgbaImage> self_silhouette;
  std::shared_ptr<const PositionHistory> position_history;
  std::shared_ptr<const krev_battle_world::FlightTimes> shot_flight_times;
  bool show_enemy_detection = false;
  std::map<std::string, RgbaImage> capture_point_icons;  // "ally", "enemy", "neutral"
  // Filled before the first frame for the team rosters; left empty they give no cached health and no damage.
  CachedShipRecords cached_ships;
  DamageHistory damage_history;
  // The players of the whole battle, for rows of players whom the world at the frame does not know yet (a
  // latecomer before joining); left empty, the rosters hold the world's players alone.
  std::vector<std::pair<EntityId, std::shared_ptr<krev_replays::analyzer::ReplayPlayer>>> battle_players;

  // Roster caches.
  std::optional<std::int64_t> self_team;
  std::optional<EntityId> self_entity;
  std::unordered_map<EntityId, std::string> species_names;
  std::unordered_map<EntityId, std::string> player_names;
  std::unordered_map<EntityId, krev_core::GameParamId> ship_param_ids;
  std::unordered_map<EntityId, std::string> ship_names;
  std::unordered_map<EntityId, std::uint32_t> relations;  // 0 self, 1 ally, 2 enemy
  std::unordered_map<EntityId, std::string> clan_tags;
  std::unordered_map<EntityId, OptionalColour> clan_colors;
  std::unordered_set<EntityId> division_mates;
  std::map<ConsumableKey, std::pair<std::string, std::string>> consumable_slots;
  std::map<ConsumableKey, std::string> consumable_param_names;
  std::map<ConsumableKey, float> consumable_ranges;  // metres
  std::unordered_set<EntityId> params_resolved;
  // The world (id, ship ids' and consumables' store revisions) in which no ship's slots were left to
  // resolve: refresh_vehicle_params runs every game tick and has nothing to do until these move.
  std::optional<std::array<std::uint64_t, 3>> params_settled_at;
  bool vehicle_info_done = false;
  std::unordered_map<std::uint64_t, PlaneIconInfo> plane_icons;

  // Per-frame memory; ordered so that the trail instructions come in entity order.
  std::map<EntityId, std::vector<RecordedTrailPoint>> trails;

 private:
  float frame_clock(const krev_battle_world::WorldView& world) const;
};

// Relation colours.
inline constexpr Rgb kAllyColour{76, 232, 170};
inline constexpr Rgb kEnemyColour{254, 77, 42};
inline constexpr Rgb kNeutralColour{255, 255, 255};
inline constexpr Rgb kSelfColour{255, 255, 255};
inline constexpr Rgb kDivisionColour{255, 215, 0};

// World (x, z) to minimap pixels for a map whose side is `space` world units.
// Inline: the playback samples every ship's trail point through it at every game tick.
inline Point map_transform(double x, double z, double space) {
  return {static_cast<float>((x * 760 / space + 380) * 768 / 760),
          static_cast<float>((-z * 760 / space + 380) * 768 / 760)};
}
// A world length in minimap pixels.
float map_length(double length, double space);
// A world length in whole minimap pixels, truncated and saturating.
std::int32_t map_radius(double length, double space);
// A packed minimap coordinate to world units.
double decode_packed(float packed);

}  // namespace krev_minimap_renderer
