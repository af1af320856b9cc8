/*
 * Replays a battle and samples it at a fixed step into a JSON record of ship positions, deaths and
 * capture changes. extract_clan_trajectoires checks the game data, builds the merged battle and
 * wraps it in an adapter for sample_clan_trajectoires, which advances it and takes a snapshot for
 * each sample time the clock reaches. Ships and capture points are listed once, by the first
 * snapshot that sees some, and later snapshots only add to them. World and minimap positions are
 * converted to the same frame, 0 to 1 across the map from its top left corner, so one trajectory
 * can mix both sources.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/unicode.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"
#include "quillhaven/integrations/clan_trajectories/sampling.hpp"

namespace quillhaven::integrations::clan_trajectories {

namespace {

namespace gp = dovuzeruro::game_params;
using json = nlohmann::ordered_json;
using Error = ClanTrajectoryExtractError;

// A snapshot counts a 3-D position only when it is at most this old (seconds).
constexpr double kFreshPositionSeconds = 3.0;

// One sampled position: t is in seconds since the battle start, x and y are in the 0 to 1 map
// frame.
struct TrackPoint {
  float t = 0;
  float x = 0;
  float y = 0;
};

// What is gathered for one ship over the whole battle. player_name is set only for clan members,
// and death_time counts from the battle start. alive_samples can exceed the trajectory's length,
// because a living ship without a usable position is still counted.
struct ShipTrack {
  std::string ship_name;
  std::string class_name;
  std::vector<TrackPoint> trajectory;
  std::optional<std::string> player_name;
  std::optional<float> death_time;
  std::int64_t team = 0;
  std::uint64_t ship_param_id = 0;
  std::uint32_t tier = 0;
  std::uint32_t alive_samples = 0;
  bool clan_member = false;
};

// Fills the track as far as the data goes and returns early when the player or vehicle is missing,
// so such an entry still counts as a ship, with the remaining fields at their defaults.
ShipTrack track_of(const krev_battle_world::SharedPlayer& player, const gp::GameDataLookup& lookup) {
  ShipTrack track;
  if (!player) return track;
  const auto& state = player->initial_state();
  track.team = state.team_id;
  // A bot is not counted as a member even when it carries the clan's tag, and its name is
  // therefore not recorded either.
  track.clan_member = state.clan == kClanTag && !state.is_bot;
  if (track.clan_member) track.player_name = state.username;
  const auto& vehicle = player->vehicle();
  if (!vehicle) return track;
  track.ship_param_id = vehicle->id().value();
  const auto param = lookup.game_param_by_id(gp::GameParamId{vehicle->id().value()});
  if (param && *param) {
    const gp::Param& full = **param;
    track.ship_name = lookup.localized_param_name(full).value_or(full.index);
    if (full.species) {
      if (const auto* known = full.species->known()) track.class_name = std::string(gp::species_name(*known));
    }
    // The tier stays 0 when the parameter is not a vehicle, and also when the look-up above found
    // nothing.
    if (const auto* ship = std::get_if<gp::Vehicle>(&full.data)) track.tier = ship->level;
  } else {
    // The world knew the ship through its own look-up; what it tells is its index and species text.
    track.ship_name = std::string(vehicle->index());
    if (const auto species = gp::species_from_name(vehicle->species())) {
      track.class_name = std::string(gp::species_name(*species));
    }
  }
  return track;
}

// A capture point's one-letter name: 'A' plus the index, in one byte as the capture-point letters count, written
// as that code point.
std::string point_name(std::uint64_t index) {
  // The sum is cut to one byte, so index 256 gives 'A' again. Index 0 gives 0x41, a single byte;
  // index 63 gives 0x80, which is written as the two UTF-8 bytes 0xC2 0x80.
  const auto code = static_cast<std::uint8_t>('A' + index);
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

json frame_number(double value) { return rounded_number(value, 4); }

}  // namespace

// World coordinates have their origin at the map's centre, and z grows upwards while the frame's y
// grows downwards, hence the subtraction. With a map size of 1000, the point (250, 250) becomes
// (0.75, 0.25). map_size must not be zero.
std::pair<float, float> frame_position_from_world(float wx, float wz, std::int32_t map_size) {
  const double size = map_size;
  return {static_cast<float>(static_cast<double>(wx) / size + 0.5),
          static_cast<float>(0.5 - static_cast<double>(wz) / size)};
}

std::pair<float, float> frame_position_from_minimap(float mx, float my, std::int32_t map_size) {
  // The minimap renderer's own steps: minimap units to world units, then world units to its 760-pixel canvas.
  const auto world = [](float m) {
    // The mix of float and double steps is part of the result: widening or merging them can change
    // the last digits. For m = 0 this gives 768, and the next line about -624.08 world units.
    const float scaled = (m + 1.5F) * 512.0F;
    return static_cast<float>(static_cast<double>(scaled) / 2047.0 * 5000.0 - 2500.0);
  };
  const double u = world(mx);
  const double v = world(my);
  const double scale = 760.0 / static_cast<double>(map_size);
  // This is 1/760, which brings canvas pixels back to the 0 to 1 frame. With a map size of 5000,
  // minimap (0, 0) ends up at about (0.3752, 0.6248).
  constexpr double kInverseCanvas = 0.0013157894736842105;
  return {static_cast<float>((u * scale + 380.0) * kInverseCanvas),
          static_cast<float>((-v * scale + 380.0) * kInverseCanvas)};
}

// Reorders "DD.MM.YYYY HH:MM:SS" into "YYYY-MM-DDTHH:MM:SS". Without a space the time becomes
// 00:00:00. The parts are moved as they are, with no padding or range check.
std::string format_battle_date(std::string_view date_time) {
  const auto space = date_time.find(' ');
  const std::string_view date = space == std::string_view::npos ? date_time : date_time.substr(0, space);
  const std::string_view time =
      space == std::string_view::npos ? std::string_view("00:00:00") : date_time.substr(space + 1);
  const auto first = date.find('.');
  if (first == std::string_view::npos) return std::string(date_time);
  const auto second = date.find('.', first + 1);
  // Exactly two dots are required; with fewer or more, the whole input is returned unchanged, time
  // included.
  if (second == std::string_view::npos || date.find('.', second + 1) != std::string_view::npos) {
    return std::string(date_time);
  }
  std::string out;
  out.reserve(date.size() + time.size() + 1);
  out += date.substr(second + 1);
  out += '-';
  out += date.substr(first + 1, second - first - 1);
  out += '-';
  out += date.substr(0, first);
  out += 'T';
  out += time;
  return out;
}

// Drops one leading "spaces/" and leaves other names as they are. The result is both the exported
// map name and the base of its translation key.
std::string map_key(std::string_view map_name) {
  constexpr std::string_view kPrefix = "spaces/";
  if (map_name.starts_with(kPrefix)) map_name.remove_prefix(kPrefix.size());
  return std::string(map_name);
}

// Consumes the battle to its end, so it can be run once per battle. The meta and lookup pointers
// in inputs must be set, as they are dereferenced at once.
std::expected<json, Error> sample_clan_trajectoires(TrajectoryBattle& battle, const TrajectoryInputs& inputs) {
  const auto& meta = *inputs.meta;
  const auto& lookup = *inputs.lookup;
  const std::int32_t map_size = inputs.map_size;
  const float battle_start = inputs.battle_start;
  float next_sample = battle_start;
  bool stop_sampling = false;

  std::map<krev_core::EntityId, ShipTrack> ships;
  json points = json::array();
  std::unordered_map<std::uint64_t, std::int64_t> capture_owner;
  json captures = json::array();

  // Records the world as it stands after the step that reached next_sample, but stamps it with the
  // sample time rather than the step's clock, which keeps the points evenly spaced.
  const auto snapshot = [&] {
    auto view = battle.view();
    // A sample exactly at the battle end is still taken; the first one after it stops sampling.
    // The outer loop keeps advancing, so the closing figures come from the whole replay.
    if (const auto end = view.battle_end_clock(); end && next_sample > *end) {
      stop_sampling = true;
      return;
    }
    const float t = next_sample - battle_start;
    // Tried again at each snapshot until some players are known. After that the list is fixed, and
    // an entity that turns up later gets no track.
    if (ships.empty()) {
      for (const auto& [entity, player] : view.players()) ships.emplace(entity, track_of(player, lookup));
    }
    const auto capture_points = view.capture_points();
    if (points.empty()) {
      for (const auto& point : capture_points) {
        json object;
        object["nom"] = point_name(point.index);
        if (point.position) {
          const double size = map_size;
          object["x"] = frame_number(static_cast<double>(point.position->x) / size + 0.5);
          object["y"] = frame_number(0.5 - static_cast<double>(point.position->z) / size);
        } else {
          object["x"] = nullptr;
          object["y"] = nullptr;
        }
        object["rayon"] = frame_number(static_cast<double>(point.radius) / map_size);
        points.push_back(std::move(object));
      }
    }
    const json capture_time = rounded_number(std::max(0.0F, t), 1);
    for (const auto& point : capture_points) {
      // The first sight of a point stores its owner without an event, so captures lists changes
      // only.
      const auto [seen, first] = capture_owner.try_emplace(point.index, point.team_id);
      if (first || seen->second == point.team_id) continue;
      seen->second = point.team_id;
      // The loss of an owner is remembered but not written. Owners 0, -1, 0 in turn therefore give
      // one event, for the second 0; without storing the -1, that recapture would go unnoticed.
      if (point.team_id < 0) continue;
      json event;
      event["t"] = capture_time;
      event["point"] = point_name(point.index);
      event["equipe"] = point.team_id;
      captures.push_back(std::move(event));
    }
    const auto transforms = view.transforms();
    const auto placements = view.minimap_placements();
    const auto& deaths = view.deaths();
    for (auto& [entity, ship] : ships) {
      // A dead ship gets no more positions or living samples. The time comes from the death
      // record's own clock, so it is not rounded to the sample step.
      if (const auto death = deaths.find(entity); death != deaths.end()) {
        if (!ship.death_time) ship.death_time = death->second.clock - battle_start;
        continue;
      }
      ++ship.alive_samples;
      // A recent 3-D position is preferred over the minimap. For a sample at 100, a transform from
      // 97 is accepted, and one from 96.5 falls through to the minimap placement.
      if (const auto transform = transforms.find(entity);
          transform != transforms.end() &&
          static_cast<double>(next_sample) - static_cast<double>(transform->second.clock) <= kFreshPositionSeconds) {
        const auto [x, y] =
            frame_position_from_world(transform->second.position.x, transform->second.position.z, map_size);
        ship.trajectory.push_back({t, x, y});
      } else if (const auto placement = placements.find(entity);
                 placement != placements.end() && placement->second.seen) {
        const auto [x, y] = frame_position_from_minimap(placement->second.x, placement->second.y, map_size);
        ship.trajectory.push_back({t, x, y});
      }
    }
  };

  while (true) {
    auto step = battle.advance();
    if (!step) return std::unexpected(Error{Error::ReplayUnreadable{std::move(step.error())}});
    // An empty step marks the normal end of the replay, unlike the error above, which discards
    // everything sampled so far.
    if (!*step) break;
    const float clock = **step;
    // One step can pass several sample times, and each gets its own snapshot of the same state.
    // With a step of 2, next_sample at 10 and the clock at 15, samples 10, 12 and 14 are taken and
    // 16 is next.
    while (clock >= next_sample && !stop_sampling) {
      snapshot();
      next_sample += kSampleStep;
    }
  }

  const auto arena_id = battle.arena_id();
  if (!arena_id) return std::unexpected(Error{Error::ArenaIdMissing{}});

  auto view = battle.view();
  // Picks up ships that died after the last snapshot; times already set are kept.
  for (const auto& [victim, death] : view.deaths()) {
    const auto ship = ships.find(victim);
    if (ship != ships.end() && !ship->second.death_time) ship->second.death_time = death.clock - battle_start;
  }
  // Without a recorded battle end, the last clock reached stands in for it.
  const float end = view.battle_end_clock().value_or(battle.latest_clock());
  const float duration = std::max(0.0F, end - battle_start);
  json winner = nullptr;
  // Team values from 128 up are not taken as a winner; the field stays null, as it does when no
  // winner is known.
  if (const auto team = view.winner_team(); team && *team < 128) winner = *team;
  // Also the outcome when the replay stops before the battle start, since no snapshot has then
  // run.
  if (ships.empty()) return std::unexpected(Error{Error::NoPlayerDecoded{}});

  const std::string map = map_key(meta.mapName);
  auto map_title = lookup.translate_key("IDS_SPACES/" + krev_core::to_upper_unicode(map));

  json record;
  record["format"] = 1;
  // Written as text, so a reader that keeps numbers as doubles does not lose digits of a 64-bit
  // id.
  record["arena_id"] = std::to_string(*arena_id);
  record["date"] = format_battle_date(meta.dateTime);
  record["carte"] = map;
  record["carte_nom"] = map_title ? std::move(*map_title) : meta.mapDisplayName;
  record["mode"] = meta.matchGroup.value_or("");
  record["version_jeu"] = meta.clientVersionFromXml;
  record["duree_s"] = rounded_number(duration, 1);
  record["vainqueur_equipe"] = std::move(winner);
  // The first known perspective team, or -1 when there is none; the full list follows under its
  // own key.
  record["perspective_equipe"] = inputs.perspective_teams.empty() ? std::int64_t{-1} : inputs.perspective_teams[0];
  record["perspectives_equipes"] = inputs.perspective_teams;
  record["sources"] = 1;
  json frame;
  frame["type"] = "normalise_0_1";
  frame["origine"] = "coin haut-gauche de la minimap (x vers l'est, y vers le sud)";
  frame["taille_carte_unites_monde"] = map_size;
  frame["pas_echantillon_s"] = static_cast<double>(kSampleStep);
  frame["t"] = "secondes depuis le debut de la bataille (fin du compte a rebours)";
  record["repere"] = std::move(frame);
  record["points"] = std::move(points);
  record["captures"] = std::move(captures);

  std::vector<TrackedShip> tracked;
  tracked.reserve(ships.size());
  // Ships are visited in entity order. Their strings are moved out here, so the map must not be
  // read for them afterwards.
  for (auto& [entity, ship] : ships) {
    TrackedShip out;
    out.entity = entity.value();
    out.team = ship.team;
    out.in_clan = ship.clan_member;
    out.player = std::move(ship.player_name);
    out.ship_id = ship.ship_param_id;
    out.name = std::move(ship.ship_name);
    out.class_text = std::move(ship.class_name);
    out.tier = ship.tier;
    if (ship.death_time) out.death_time = *ship.death_time;
    out.living_samples = ship.alive_samples;
    out.positions.reserve(ship.trajectory.size());
    for (const auto& point : ship.trajectory) out.positions.push_back({point.t, point.x, point.y});
    tracked.push_back(std::move(out));
  }
  record["navires"] = clan_trajectory_records(std::move(tracked));
  return record;
}

namespace {

// A replay's merged battle, made of that replay alone.
class MergedTrajectoryBattle final : public TrajectoryBattle {
 public:
  // Only borrows the merged battle, which must outlive this adapter.
  explicit MergedTrajectoryBattle(krev_battle_world::merged::MergedBattle& battle) : battle_(battle) {}

  std::expected<std::optional<float>, std::string> advance() override {
    auto step = battle_.advance();
    if (!step) return std::unexpected(step.error().to_string());
    return *step;
  }
  krev_battle_world::WorldView view() override { return battle_.world().view(); }
  std::optional<std::int64_t> arena_id() const override {
    const auto& ids = battle_.arena_ids();
    // Takes the first replay's id only; an empty list or an absent first entry counts as no arena
    // id.
    if (ids.empty() || !ids.front()) return std::nullopt;
    // Keeps the bits as they are, so an id with its top bit set comes out negative.
    return std::bit_cast<std::int64_t>(*ids.front());
  }
  float latest_clock() const override { return battle_.latest_clock(); }

 private:
  krev_battle_world::merged::MergedBattle& battle_;
};

}  // namespace

std::expected<json, Error> extract_clan_trajectoires(const replay::playback::GameDataHandles& game_data,
                                                     krev_replays::ReplayFile replay) {
  // All three handles are dereferenced below, so they are checked before any work starts.
  if (!game_data.game_params || !game_data.entity_specs || !game_data.constants) {
    return std::unexpected(Error{Error::ReplayUnreadable{"données du jeu absentes"}});
  }
  const auto version = krev_core::GameVersion::from_client_exe(replay.meta.clientVersionFromExe);
  if (!version) {
    return std::unexpected(Error{Error::ReplayUnreadable{"version du client illisible (" +
                                                         std::string(krev_core::to_string(version.error())) + ")"}});
  }
  // Missing game files and a map without metadata both end in the same MapSettingsMissing error.
  const auto map_size = game_data.vfs.fs()
                            ? krev_minimap_renderer::assets::load_map_metadata(replay.meta.mapName, game_data.vfs)
                            : std::nullopt;
  if (!map_size) return std::unexpected(Error{Error::MapSettingsMissing{replay.meta.mapName}});
  auto merged = krev_battle_world::merged::MergedBattle::create(*game_data.entity_specs, *game_data.game_params,
                                                                *game_data.constants, *version, replay, {});
  if (!merged) return std::unexpected(Error{Error::ReplayUnreadable{merged.error().to_string()}});
  // Every exported time is relative to this clock, so a replay that never reached that stage
  // cannot be sampled.
  const auto battle_start = merged->primary_stage_clock();
  if (!battle_start) return std::unexpected(Error{Error::BattleStartMissing{}});

  TrajectoryInputs inputs;
  // Points into the by-value replay parameter, which lives until this function returns; the lookup
  // below stays owned by game_data.
  inputs.meta = &replay.meta;
  inputs.lookup = game_data.game_params.get();
  inputs.map_size = *map_size;
  inputs.battle_start = *battle_start;
  // Unknown teams are skipped, so the list may be shorter than the merged battle's, and its first
  // entry is the first team that is known.
  for (const auto& team : merged->perspective_teams()) {
    if (team) inputs.perspective_teams.push_back(*team);
  }
  MergedTrajectoryBattle battle(*merged);
  return sample_clan_trajectoires(battle, inputs);
}

}  // namespace quillhaven::integrations::clan_trajectories
