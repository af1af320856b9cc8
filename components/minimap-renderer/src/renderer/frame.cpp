// The frame builder: the steps of one minimap frame in drawing order.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/flight_times.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/renderer/frame_utils.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "renderer/frame_context.hpp"
#include "renderer/world_access.hpp"

namespace krev_minimap_renderer {

namespace detail {

// The world transform wins over the minimap placement, whose packed coordinates must be decoded
// first. Both go through the same map_transform, so callers need not know which one answered, but
// they must handle an entity that has neither.
std::optional<Point> Frame::current_position(EntityId id) const {
  if (const auto* t = transform_of(world, id)) return map_transform(t->position.x, t->position.z, space);
  if (const auto* p = placement_of(world, id)) return map_transform(decode_packed(p->x), decode_packed(p->y), space);
  return std::nullopt;
}

}  // namespace detail

namespace {

using detail::Frame;
using detail::lookup;
namespace gp = dovuzeruro::game_params;
namespace bw = krev_battle_world;
using dovuzeruro::rpc::DepthState;
using dovuzeruro::rpc::WeaponType;

constexpr double kPi = std::numbers::pi;

// Writes the one-byte or two-byte UTF-8 form, so the code must stay below 0x800. For example 201
// gives 0xC0 | 3 and 0x80 | 9, the bytes C3 89.
std::string utf8_of(std::uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

// --- score bar, team advantage and powerups

void score_bar(Frame& f, std::int64_t win_score) {
  const auto& scores = f.world.team_scores();
  // Both indices below need two teams, and 1 - left is the other team only while left_team()
  // yields 0 or 1.
  if (!f.r.options.show_score || scores.size() < 2) return;
  const std::int64_t left = f.left_team();
  const std::int64_t left_score = scores[static_cast<std::size_t>(left)].score;
  const std::int64_t right_score = scores[static_cast<std::size_t>(1 - left)].score;
  DrawCommand::ScoreBar bar;
  // Scores are 64-bit here but 32-bit in the command; clamping pins an extreme value to the limit
  // where a bare cast would wrap it round.
  bar.left_score = static_cast<std::int32_t>(std::clamp<std::int64_t>(left_score, INT32_MIN, INT32_MAX));
  bar.right_score = static_cast<std::int32_t>(std::clamp<std::int64_t>(right_score, INT32_MIN, INT32_MAX));
  bar.win_score = static_cast<std::int32_t>(std::clamp<std::int64_t>(win_score, INT32_MIN, INT32_MAX));
  bar.left_colour = kAllyColour;
  bar.right_colour = kEnemyColour;
  std::optional<krev_core::TeamAdvantage> advantage;
  // Computed if either option needs it. Each later dereference of advantage is guarded by one of
  // these two options, so a new use outside them must widen this condition too.
  if (f.r.options.show_score_timer || f.r.options.show_advantage) advantage = f.r.team_advantage(f.world);
  if (f.r.options.show_score_timer) {
    bar.left_extra = format_time_to_reach(left_score, win_score, advantage->capture_rate[0]);
    bar.right_extra = format_time_to_reach(right_score, win_score, advantage->capture_rate[1]);
  }
  // 255 and the neutral colour remain when the advantage option is off or the sides are even.
  std::uint8_t level = 255;
  Rgb colour = kNeutralColour;
  if (f.r.options.show_advantage && advantage->side != krev_core::AdvantageSide::Even) {
    level = static_cast<std::uint8_t>(advantage->grade);
    const bool right = advantage->side == krev_core::AdvantageSide::Second;
    bar.advantage_side = right ? 1 : 0;
    colour = right ? kEnemyColour : kAllyColour;
  }
  bar.advantage_level = level;
  f.out.emplace_back(std::move(bar));
  // A hidden advantage still sets the level and side of the bar above; only this separate command
  // is held back.
  if (f.r.options.show_advantage && !advantage->hidden) f.out.emplace_back(DrawCommand::TeamAdvantage{level, colour, advantage});
}

void buff_panel(Frame& f) {
  struct Count {
    std::int64_t team;
    std::string key;
    std::int64_t sorting;
    std::uint32_t count;
  };
  // A linear search over a vector, not a map, keeps the pickup order, which the stable sort below
  // then preserves among drops with equal sorting values. Three pickups of one marker by one team
  // end up as a single entry with count 3.
  std::vector<Count> counts;  // in order of first pickup
  for (const auto& pickup : f.world.collected_drops()) {
    const auto* drop = f.param_data<gp::Drop>(pickup.params_id);
    if (drop == nullptr) continue;
    auto it = std::ranges::find_if(
        counts, [&](const Count& c) { return c.team == pickup.team_id && c.key == drop->marker_name_active; });
    if (it == counts.end()) {
      counts.push_back({pickup.team_id, drop->marker_name_active, drop->sorting, 1});
    } else if (it->count < UINT32_MAX) {
      // The count stops at its maximum so that it cannot wrap to 0.
      ++it->count;
    }
  }
  if (counts.empty()) return;
  std::ranges::stable_sort(counts, {}, &Count::sorting);
  DrawCommand::BuffPanel panel;
  for (Count& c : counts) {
    (c.team == f.left_team() ? panel.left : panel.right).push_back({std::move(c.key), c.count});
  }
  f.out.emplace_back(std::move(panel));
}

// --- capture points and buff zones

void capture_points(Frame& f) {
  for (const bw::CapturePointData& point : f.world.capture_points()) {
    // A point without a position cannot be placed, so it is left out even when enabled.
    if (!point.is_enabled || !point.position) continue;
    DrawCommand::CapturePointCircle circle;
    circle.colour = f.team_colour(point.team_id);
    // The lower bound of 5 keeps a small zone, or a very large map, from shrinking the circle to
    // nothing.
    circle.radius = std::max(map_radius(point.radius, f.space), 5);
    circle.centre = map_transform(point.position->x, point.position->z, f.space);
    const auto kind = point.control_point_type ? point.control_point_type->known() : std::nullopt;
    // -1 stands for both a missing type and a value that the enum does not know; either one falls
    // through to the letter label.
    const auto code = kind ? static_cast<int>(*kind) : -1;
    if (code == 1 || code == 2 || code == 4) {
      circle.label = "\xE2\x9A\x91";
      // Without the own team, ally and enemy cannot be told apart, so the neutral icon is used. If
      // the table lacks the key, the circle keeps its label and has no icon set.
      const char* key = point.team_id < 0 || !f.r.self_team ? "neutral"
                        : point.team_id == *f.r.self_team   ? "ally"
                                                            : "enemy";
      if (auto icon = lookup(f.r.capture_point_icons, key)) circle.icon = std::move(*icon);
    } else {
      // Index 0 gives 65, which is "A", and index 2 gives "C". The remainder keeps the code within
      // the range that utf8_of can encode.
      circle.label = utf8_of(static_cast<std::uint32_t>((65 + point.index) % 256));
    }
    if (point.has_invaders && point.invader_team >= 0) {
      // If the own team is unknown, team 0 is taken as the own side.
      circle.progress_colour = point.invader_team == f.r.self_team.value_or(0) ? kAllyColour : kEnemyColour;
    }
    circle.fill_alpha = 0.15F;
    circle.progress = static_cast<float>(point.progress[0]);
    f.out.emplace_back(std::move(circle));
  }
}

void buff_zones(Frame& f) {
  for (auto [entity, id, zone] : f.world.buff_zone_query()) {
    if (!zone.is_enabled) continue;
    DrawCommand::BuffZoneCircle circle;
    circle.colour = f.team_colour(zone.team_id);
    if (zone.params_id) {
      if (const auto* drop = f.param_data<gp::Drop>(zone.params_id->value())) {
        // A zone that belongs to no team shows the inactive marker. If the id does not resolve to
        // a Drop, the key stays at its default and the circle is still drawn.
        circle.icon_key = zone.team_id < 0 ? drop->marker_name_inactive : drop->marker_name_active;
      }
    }
    circle.radius = std::max(map_radius(zone.radius, f.space), 5);
    circle.centre = map_transform(zone.position.x, zone.position.z, f.space);
    circle.fill_alpha = 0.15F;
    f.out.emplace_back(std::move(circle));
  }
}

// --- trails

Rgb hue_colour(float d) {
  // Maps 0 to 1 onto hues from 240 degrees down to 0, which is blue through green to red. With d =
  // 0.625, h is 90, e is 1.5 and frac 0.5, so case 1 gives {127, 255, 0}. Values of d within the
  // range never reach the default case.
  const float h = (1 - d) * 240.0F;
  const float e = h / 60.0F;
  const float k = std::floor(e);
  const float frac = e - k;
  const auto up = static_cast<std::uint8_t>(std::clamp(frac * 255.0F, 0.0F, 255.0F));
  const auto down = static_cast<std::uint8_t>(std::clamp((1 - frac) * 255.0F, 0.0F, 255.0F));
  switch (static_cast<int>(k)) {
    case 0: return {255, up, 0};
    case 1: return {down, 255, 0};
    case 2: return {0, 255, up};
    case 3: return {0, down, 255};
    case 4: return {up, 0, 255};
    default: return {255, 0, down};
  }
}

void ship_trails(Frame& f) {
  for (const auto& [id, points] : f.r.trails) {
    // A line needs two points, and this also keeps the divisor "last" below from being zero.
    if (points.size() < 2) continue;
    if (!f.r.options.show_dead_trails && f.sunk_by_now(id)) continue;
    DrawCommand::Trail trail;
    trail.player_name = lookup(f.r.player_names, id);
    trail.entity_id = id.value();
    // Speed colours are relative to the ship's own fastest recorded point, not to a common scale.
    // With a top of 30, a point at 15 gets d = 0.5, which is green; a ship that never moved gets 0
    // throughout instead of a division by zero.
    std::uint16_t top = 0;
    for (const auto& p : points) top = std::max(top, p.speed);
    const float last = static_cast<float>(points.size() - 1);
    trail.points.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      float d = 0;
      if (f.r.options.show_speed_trails) {
        d = top == 0 ? 0.0F : std::clamp(static_cast<float>(points[i].speed) / top, 0.0F, 1.0F);
      } else {
        // Without speed colours the hue shows order: the first point gets 0 and the last gets 1.
        d = static_cast<float>(i) / last;
      }
      trail.points.push_back({points[i].x, points[i].y, hue_colour(d)});
    }
    f.out.emplace_back(std::move(trail));
  }
}

// --- shells and torpedoes

void shell_tracers(Frame& f) {
  for (const bw::SalvoInFlight& flying : f.world.shells()) {
    const auto& salvo = flying.salvo;
    const EntityId owner(salvo.owner_id);
    // A shooter without a known relation has no side to colour the line by, so its salvo is
    // skipped.
    if (!f.r.relations.contains(owner)) continue;
    const Rgb line = f.four_way(owner);
    const gp::Param* projectile_param = f.param(salvo.params_id);
    const auto* projectile =
        projectile_param != nullptr ? std::get_if<gp::Projectile>(&projectile_param->data) : nullptr;
    // Tail length as a share of the whole flight, 0.12 when the calibre is unknown. A
    // bullet_diametr of 0.46 gives the full 0.12, while 0.1 gives a ratio of 0.217, which is
    // raised to 0.3 and so gives 0.036.
    float tail = 0.12F;
    if (projectile != nullptr && projectile->bullet_diametr) {
      tail = std::clamp(*projectile->bullet_diametr * 1000.0F / 460.0F, 0.3F, 1.0F) * 0.12F;
    }
    std::optional<Rgb> head;
    if (f.r.options.show_armament && projectile != nullptr) {
      using K = dovuzeruro::ballistics::AmmoType::Kind;
      const auto kind = dovuzeruro::ballistics::AmmoType::from_name(projectile->ammo_type).kind;
      head = kind == K::HE ? Rgb{255, 180, 80} : kind == K::CS ? Rgb{255, 100, 100} : Rgb{140, 200, 255};
    }
    bool faded = false;
    // Shells listed as secondary battery ammunition of the shooter's own ship are drawn faded. A
    // non-null projectile implies a non-null projectile_param, which is why the latter is used
    // below without its own check.
    if (const auto* props = f.world.vehicle(owner); props != nullptr && projectile != nullptr) {
      const auto* vehicle = f.param_data<gp::Vehicle>(props->ship_params_id.value());
      faded = vehicle != nullptr && vehicle->config_data &&
              vehicle->config_data->secondary_battery_ammo.contains(projectile_param->name);
    }
    std::optional<float> recorded;
    if (f.r.shot_flight_times) {
      auto it = f.r.shot_flight_times->find(salvo.owner_id);
      if (it != f.r.shot_flight_times->end() && !it->second.empty()) {
        // Takes the owner's entry whose shot clock is closest to the spawn clock, with no limit on
        // the gap, so an owner with any recorded entry always gets a time. The emptiness check
        // above is required, since the result is dereferenced.
        const auto nearest = std::ranges::min_element(
            it->second, {}, [&](const bw::SalvoFlightTime& s) { return std::abs(s.shot_clock - flying.spawn_clock); });
        recorded = nearest->flight_time;
      }
    }
    for (const auto& shot : salvo.shots) {
      // Sources in rising order of preference: 3 seconds, horizontal distance over speed, the
      // server's remaining time, and last the recorded time, which overrides them all. A shot that
      // covers 6000 at speed 800 flies 7.5 seconds.
      float flight = 3.0F;
      if (shot.server_time_left > 0) {
        flight = shot.server_time_left;
      } else if (shot.speed > 0) {
        flight = std::hypot(shot.tar_pos.x - shot.pos.x, shot.tar_pos.z - shot.pos.z) / shot.speed;
      }
      if (recorded) flight = *recorded;
      const float age = f.clock - flying.spawn_clock;
      // Written as negations so that a NaN age or duration also skips the shot. The separate test
      // for a positive flight matters when both are 0, which would otherwise reach 0 / 0 below.
      if (!(age >= 0 && age <= flight) || !(flight > 0)) continue;
      const float p = age / flight;
      // Early in the flight the tail starts at the firing point and grows: p = 0.05 with a tail of
      // 0.12 gives 0, not a point behind the gun.
      const float q = std::max(p - tail, 0.0F);
      // Interpolates on the ground plane only; shell height plays no part in a top-down map.
      const auto along = [&](float t) {
        return map_transform(shot.pos.x + t * (shot.tar_pos.x - shot.pos.x),
                             shot.pos.z + t * (shot.tar_pos.z - shot.pos.z), f.space);
      };
      const Point to = along(p);
      const Point from = along(q);
      if (faded) {
        f.out.emplace_back(DrawCommand::ShellTracerFaded{from, to, line});
        if (head) f.out.emplace_back(DrawCommand::ShellHeadFaded{to, *head});
      } else {
        f.out.emplace_back(DrawCommand::ShellTracer{from, to, line});
        if (head) f.out.emplace_back(DrawCommand::ShellHead{to, *head});
      }
    }
  }
}

void torpedoes(Frame& f) {
  // World coordinates have their origin in the middle of the map, so a side of f.space reaches
  // half of it in each direction.
  const double half = f.space / 2;
  for (const bw::TorpedoInFlight& flying : f.world.torpedoes()) {
    const auto& torpedo = flying.torpedo;
    // Motion is extrapolated from the latest update, not from the launch. An update stamped later
    // than the frame gives a negative age and is skipped.
    const double a = static_cast<double>(f.clock) - flying.update_clock;
    if (!(a >= 0)) continue;
    const double x0 = torpedo.pos.x, z0 = torpedo.pos.z, vx = torpedo.dir.x, vz = torpedo.dir.z;
    // dir serves as a velocity, so its length is the speed. This straight course stands unless the
    // manoeuvre below replaces it.
    double x = x0 + a * vx, z = z0 + a * vz;
    if (torpedo.maneuver) {
      const double s = std::hypot(vx, vz);
      const double target = torpedo.maneuver->target_yaw;
      const double rate = torpedo.maneuver->yaw_speed;
      // The angle is measured from the z axis towards the x axis, hence atan2(vx, vz), and hence
      // sine for x and cosine for z in the formulas below.
      const double h = std::atan2(vx, vz);
      const double delta = target - h;
      if (s < 1e-6) {
        x = x0;
        z = z0;
      } else if (!(std::abs(delta) < 1e-6 || std::abs(rate) < 1e-6)) {
        const double w = delta > 0 ? rate : -rate;
        const double t_turn = std::abs(delta) / rate;
        // Signed, like w: a turn towards smaller angles has a negative radius, which lets the same
        // arc formulas serve both directions.
        const double radius = s / w;
        if (t_turn > a) {
          const double theta = h + w * a;
          x = x0 + radius * (std::cos(h) - std::cos(theta));
          z = z0 + radius * (std::sin(theta) - std::sin(h));
        } else {
          // The arc up to the target heading, then a straight run for the time left. With heading
          // 0, target pi/2, speed 10 and rate 0.1, the turn takes about 15.7 seconds at radius 100
          // and ends at (100, 100) from the start; 10 seconds later the torpedo is at (200, 100).
          x = x0 + radius * (std::cos(h) - std::cos(target)) + s * (a - t_turn) * std::sin(target);
          z = z0 + radius * (std::sin(target) - std::sin(h)) + s * (a - t_turn) * std::cos(target);
        }
      }
    }
    // Drops torpedoes that have run off the map, and also any whose position came out as NaN.
    if (!(std::abs(x) <= half && std::abs(z) <= half)) continue;
    const EntityId owner(torpedo.owner_id);
    if (!f.r.relations.contains(owner)) continue;
    f.out.emplace_back(DrawCommand::TorpedoDot{map_transform(x, z, f.space), f.four_way(owner)});
  }
}

// --- smoke, weather and buildings

void smoke(Frame& f) {
  for (auto [entity, id, screen] : f.world.smoke_screen_state_query()) {
    // One radius serves all puffs of the screen, with a floor of 3 so that they stay visible on
    // large maps.
    const std::int32_t radius = std::max(map_radius(screen.radius, f.space), 3);
    for (const auto& point : screen.points) {
      f.out.emplace_back(
          DrawCommand::SmokePuff{map_transform(point.x, point.z, f.space), radius, 0.5F, Rgb{200, 200, 200}});
    }
  }
}

void weather(Frame& f) {
  for (const auto& zone : f.world.weather_zones()) {
    f.out.emplace_back(DrawCommand::ZoneDisc{map_transform(zone.position.x, zone.position.z, f.space),
                                             std::max(map_radius(zone.radius, f.space), 5)});
  }
}

// Returns the code stored in the icon's kind. A missing param, a missing or unknown species and a
// species without a case all give 255, so the building is still drawn.
std::uint8_t building_kind(const gp::Param* param) {
  const gp::Species* species = param != nullptr && param->species ? param->species->known() : nullptr;
  if (species == nullptr) return 255;
  switch (*species) {
    case gp::Species::AirBase: return 0;
    case gp::Species::AntiAircraft: return 1;
    case gp::Species::CoastalArtillery:
    case gp::Species::Complex: return 2;
    case gp::Species::Generator: return 3;
    case gp::Species::SensorTower: return 4;
    case gp::Species::SpaceStation: return 5;
    case gp::Species::Military: return 6;
    case gp::Species::RayTower: return 7;
    default: return 255;
  }
}

void buildings(Frame& f) {
  for (auto [entity, id, b] : f.world.building_state_query()) {
    if (b.is_hidden) continue;
    DrawCommand::BuildingIcon icon;
    if (!b.is_alive) {
      // A destroyed building gets relation 3 and one dark colour whatever its team, and
      // suppression is not looked at.
      icon.relation = 3;
      icon.colour = Rgb{40, 40, 40};
    } else {
      const bool own = f.r.self_team ? b.team_id == *f.r.self_team : b.team_id == 0;
      // Without the own team known only a team-less building is not an enemy's.
      const std::uint8_t base = b.team_id < 0 ? 2 : (f.r.self_team && own) ? 0 : 1;
      // Adding 4 turns 0, 1 and 2 into 4, 5 and 6, which leaves 3 free for destroyed buildings. A
      // suppressed enemy building is 1 + 4 = 5.
      icon.relation = static_cast<std::uint8_t>(b.is_suppressed ? base + 4 : base);
      icon.colour = b.team_id < 0 ? kNeutralColour : own ? kAllyColour : kEnemyColour;
    }
    icon.pos = map_transform(b.position.x, b.position.z, f.space);
    icon.kind = building_kind(f.param(b.params_id.value()));
    icon.state = b.is_alive ? 1 : 0;
    f.out.emplace_back(icon);
  }
}

// --- ships

std::string_view depth_suffix(const std::optional<DepthState>& state) {
  if (!state) return {};
  // A raw value that the enum does not know is treated as INVALID_STATE and gives no suffix. The
  // returned views point at string literals, so they stay valid after the call.
  switch (state->known().value_or(DepthState::INVALID_STATE)) {
    case DepthState::PERISCOPE: return " (Scope)";
    case DepthState::SEMI_DEEP_WATER: return " (30m)";
    case DepthState::DEEP_WATER: return " (60m)";
    case DepthState::DEEP_WATER_INVUL: return " (60m*)";
    default: return {};
  }
}

OptionalColour weapon_colour(const Frame& f, EntityId id, const WeaponType& weapon,
                             const std::unordered_map<EntityId, krev_core::GameParamId>& ammo) {
  const auto kind = weapon.known();
  if (!kind) return std::nullopt;
  switch (*kind) {
    case WeaponType::ATBA: return Rgb{255, 180, 80};
    case WeaponType::TORPEDO: return Rgb{100, 255, 160};
    case WeaponType::AIRPLANES: return Rgb{200, 160, 255};
    case WeaponType::PINGER: return Rgb{100, 220, 255};
    // Only artillery goes on to the ammunition lookup; the other weapons have one fixed colour
    // each. If the selected shell is absent or does not resolve to a projectile, the label gets no
    // colour.
    case WeaponType::ARTILLERY: break;
  }
  auto it = ammo.find(id);
  if (it == ammo.end()) return std::nullopt;
  const auto* projectile = f.param_data<gp::Projectile>(it->second.value());
  if (projectile == nullptr) return std::nullopt;
  using K = dovuzeruro::ballistics::AmmoType::Kind;
  const auto type = dovuzeruro::ballistics::AmmoType::from_name(projectile->ammo_type).kind;
  return type == K::HE ? Rgb{255, 180, 80} : type == K::CS ? Rgb{255, 100, 100} : Rgb{140, 200, 255};
}

// Both tables are fetched once per frame and shared by the ship layers. An entity may be in either
// one alone, so each lookup has to allow for a miss.
struct ShipInputs {
  std::unordered_map<EntityId, bw::Transform3d> transforms;
  std::unordered_map<EntityId, bw::MinimapPlacement> placements;
};

float heading_of(const ShipInputs& in, EntityId id) {
  if (auto it = in.placements.find(id); it != in.placements.end()) {
    // Turns degrees into radians and moves the zero direction by a quarter turn with the sense
    // reversed: 0 becomes pi/2, 90 becomes 0 and 180 becomes -pi/2.
    return static_cast<float>(kPi / 2 - it->second.heading * kPi / 180);
  }
  if (auto it = in.transforms.find(id); it != in.transforms.end()) return it->second.rotation.x;
  return 0;
}

// Every entity of the position tables, ascending.
std::vector<EntityId> ship_ids(const ShipInputs& in) {
  std::vector<EntityId> ids;
  for (const auto& entry : in.transforms) ids.push_back(entry.first);
  for (const auto& entry : in.placements) ids.push_back(entry.first);
  // unique removes only neighbouring duplicates, so the sort must come first; otherwise a ship in
  // both tables could be drawn twice. It also fixes the drawing order, which the hash maps leave
  // open.
  std::ranges::sort(ids);
  ids.erase(std::ranges::unique(ids).begin(), ids.end());
  return ids;
}

// Works in two passes. The first fills species_names in the renderer, where the entries outlast
// the frame and also serve sunk_ships; a ship whose species cannot be resolved yet is tried again
// next time. The second emits the icons.
void ship_markers(Frame& f, const ShipInputs& in, const std::vector<EntityId>& ids) {
  for (EntityId id : ids) {
    if (f.r.species_names.contains(id)) continue;
    const auto* props = f.world.vehicle(id);
    if (props == nullptr || props->ship_params_id.value() == 0) continue;
    const gp::Param* p = f.param(props->ship_params_id.value());
    if (p != nullptr && p->species && p->species->known()) {
      f.r.species_names[id] = std::string(gp::species_name(*p->species->known()));
    }
  }

  const auto ammo =
      f.r.options.show_armament ? f.world.selected_ammo() : std::unordered_map<EntityId, krev_core::GameParamId>{};
  for (EntityId id : ids) {
    const auto* props = f.world.vehicle(id);
    const auto placement = in.placements.find(id);
    const bool has_placement = placement != in.placements.end();
    if (!f.r.relations.contains(id) && !f.r.species_names.contains(id) && !has_placement && props == nullptr) {
      continue;
    }
    // Sunk ships get their icon from sunk_ships instead.
    if (f.sunk_by_now(id)) continue;
    if (!has_placement) continue;  // no marker without a minimap placement
    const std::uint32_t relation = f.relation(id);
    const Rgb colour = f.four_way(id);
    const OptionalText icon_key = lookup(f.r.species_names, id);
    const float heading = heading_of(in, id);
    const bool red_outline = player_status_at(f.world, id, f.clock) != 0;

    // An unseen ship is drawn dim at its minimap placement and without names, tint or health bar.
    // The early continue also keeps that position out of its trail.
    if (!placement->second.seen) {
      DrawCommand::ShipIcon icon;
      icon.icon_key = icon_key;
      icon.pos = map_transform(decode_packed(placement->second.x), decode_packed(placement->second.y), f.space);
      icon.entity_id = id.value();
      icon.heading = heading;
      icon.opacity = 0.4F;
      icon.is_self = relation == 0;
      icon.red_outline = red_outline;
      icon.visibility = 2;
      f.out.emplace_back(std::move(icon));
      continue;
    }

    DrawCommand::ShipIcon icon;
    icon.icon_key = icon_key;
    if (f.r.options.show_player_names) icon.player_name = lookup(f.r.player_names, id);
    if (f.r.options.show_ship_names) {
      icon.ship_name = lookup(f.r.ship_names, id);
      if (icon.ship_name && props != nullptr) icon.ship_name->append(depth_suffix(props->buoyancy_state));
    }
    if (f.r.options.show_armament && props != nullptr && props->selected_weapon) {
      icon.label_colour = weapon_colour(f, id, *props->selected_weapon, ammo);
    }
    std::optional<float> health;
    if (props != nullptr && props->max_health > 0) {
      const float ratio = props->health / props->max_health;
      health = ratio >= 0 ? std::min(ratio, 1.0F) : 0.0F;  // NaN gives 0
    }
    // Relations 0 and 1 are the own ship and its allies; for the others the detection outline
    // appears only if the renderer is set to show it.
    icon.outline = props != nullptr && props->visibility_flags && *props->visibility_flags != 0 &&
                   (relation <= 1 || f.r.show_enemy_detection);
    icon.red_outline = red_outline;
    const auto pos = f.r.entity_position(id, f.space, f.world);
    icon.pos =
        pos ? *pos : map_transform(decode_packed(placement->second.x), decode_packed(placement->second.y), f.space);
    // ship_trails has already run for this frame, so a point recorded here can show up in the next
    // frame at the earliest. Recording does not depend on the trail options.
    f.r.record_trail_point(id, icon.pos.x, icon.pos.y, f.clock, props != nullptr ? props->speed : 0);
    icon.tint = colour;
    icon.entity_id = id.value();
    icon.heading = heading;
    icon.opacity = 1.0F;
    icon.is_self = relation == 0;
    icon.visibility = 0;
    // Copied because the icon is moved into the list before the health bar needs the position.
    const Point at = icon.pos;
    f.out.emplace_back(std::move(icon));
    if (f.r.options.show_hp_bars && health) {
      // Limits are exclusive: a ratio of 0.5 is yellow, and one of exactly 0.33F is already red.
      const Rgb fill = *health > 0.66F ? Rgb{0, 255, 0} : *health > 0.33F ? Rgb{255, 255, 0} : Rgb{255, 0, 0};
      f.out.emplace_back(DrawCommand::HealthBar{at, id.value(), *health, 0.7F, fill, Rgb{50, 50, 50}});
    }
  }
}

void aim_lines(Frame& f, const ShipInputs& in) {
  if (in.placements.empty()) return;
  const auto yaws = f.world.aim_yaws();
  // Copied and sorted by entity so that lines are emitted in the same order each time, which
  // iterating an unordered table would not promise.
  std::vector<std::pair<EntityId, float>> sorted(yaws.begin(), yaws.end());
  std::ranges::sort(sorted, {}, [](const auto& p) { return p.first; });
  for (const auto& [id, yaw] : sorted) {
    if (f.sunk_by_now(id)) continue;
    auto placement = in.placements.find(id);
    // Only ships currently seen get a line; an old placement would make it start from a stale
    // spot.
    if (placement == in.placements.end() || !placement->second.seen) continue;
    const auto pos = f.r.entity_position(id, f.space, f.world);
    if (!pos) continue;
    f.out.emplace_back(
        DrawCommand::DirectionLine{*pos, id.value(), static_cast<float>(kPi / 2 - yaw), 18, f.four_way(id)});
  }
}

void sunk_ships(Frame& f, const ShipInputs& in) {
  std::vector<std::pair<EntityId, const bw::DeathRecord*>> deaths;
  // Only addresses are kept, so ship_deaths() has to refer to records that outlive this loop, not
  // to a temporary.
  for (const auto& [id, record] : f.world.ship_deaths()) deaths.emplace_back(id, &record);
  std::ranges::sort(deaths, {}, [](const auto& p) { return p.first; });
  for (const auto& [id, record] : deaths) {
    // The world can hold a death later than the frame clock; its icon has to wait until that
    // moment.
    if (!(record->clock <= f.clock)) continue;
    DrawCommand::DeadShipIcon icon;
    // The recorded world position is preferred over the packed placement. With neither, the ship
    // gets no icon.
    if (record->position) {
      icon.pos = map_transform(record->position->x, record->position->z, f.space);
    } else if (record->placement) {
      icon.pos = map_transform(decode_packed(record->placement->x), decode_packed(record->placement->y), f.space);
    } else {
      continue;
    }
    icon.icon_key = lookup(f.r.species_names, id);
    if (f.r.options.show_player_names) icon.player_name = lookup(f.r.player_names, id);
    if (f.r.options.show_ship_names) icon.ship_name = lookup(f.r.ship_names, id);
    icon.entity_id = id.value();
    icon.heading = heading_of(in, id);
    // An empty lookup never equals 0, so a ship with unknown relation is not marked as the own
    // one.
    icon.is_self = lookup(f.r.relations, id) == 0U;
    f.out.emplace_back(std::move(icon));
  }
}

// --- planes

void planes(Frame& f) {
  // Keyed by ward id, which the loop below matches against squadron ids. A ward whose squadron is
  // not among the planes is therefore not drawn.
  std::unordered_map<std::uint64_t, const bw::WardState*> wards;
  for (auto [entity, ward] : f.world.ward_query()) wards.emplace(ward.ward_id, &ward);
  for (auto [entity, plane] : f.world.plane_query()) {
    const EntityId owner = plane.entity_id;
    bool enemy = false;
    // The owner's relation decides if it is known, with values above 1 meaning enemy. Otherwise
    // the team is compared, and without an own team the plane counts as an ally.
    if (auto rel = lookup(f.r.relations, owner)) {
      enemy = *rel > 1;
    } else {
      enemy = f.r.self_team && static_cast<std::int64_t>(plane.team_id) != *f.r.self_team;
    }
    const auto info = lookup(f.r.plane_icons, plane.squadron_id);
    const std::string base = info ? info->base_name : "fighter";
    const std::string category = info ? info->category_name : "consumables";
    if (auto ward = wards.find(plane.squadron_id); ward != wards.end()) {
      const auto& w = *ward->second;
      // Emitted before the plane icon so that the icon lies on top of its patrol disc.
      f.out.emplace_back(
          DrawCommand::PatrolZoneDisc{plane.squadron_id, map_transform(w.position.x, w.position.z, f.space),
                                      map_radius(w.radius, f.space), 0.12F, enemy ? kEnemyColour : kAllyColour});
    }
    DrawCommand::PlaneIcon icon;
    // For an enemy squadron without icon info this gives "consumables/fighter_enemy".
    icon.icon_key = category + "/" + base + "_" + (enemy ? "enemy" : "ally");
    // Consumable planes carry no names. A squadron without icon info is not known to be one, so
    // its names are still shown.
    if (!(info && info->is_consumable_plane)) {
      if (f.r.options.show_player_names) icon.player_name = lookup(f.r.player_names, owner);
      if (f.r.options.show_ship_names) icon.ship_name = lookup(f.r.ship_names, owner);
    }
    icon.squadron_id = plane.squadron_id;
    icon.pos = map_transform(plane.x, plane.y, f.space);
    icon.owner_id = owner.value();
    f.out.emplace_back(std::move(icon));
  }
}

}  // namespace

// Emits the layers from bottom to top, so moving a call changes what covers what. The call also
// alters the renderer, as ship_markers stores species names and trail points. Until the map size
// is known nothing can be placed, and the list comes back empty.
DrawCommandList MinimapRenderer::draw_commands(const krev_battle_world::WorldView& world) {
  DrawCommandList out;
  if (!space_size) return out;
  Frame f{world, *this, static_cast<double>(*space_size), frame_clock(world), out};
  const std::int64_t win_score = world.scoring() != nullptr ? world.scoring()->team_win_score : 1000;

  score_bar(f, win_score);
  buff_panel(f);
  if (options.show_capture_points) {
    capture_points(f);
    buff_zones(f);
  }
  if (options.show_trails || options.show_speed_trails) ship_trails(f);
  if (options.show_tracers) shell_tracers(f);
  if (options.show_torpedoes) torpedoes(f);
  if (options.show_smoke) smoke(f);
  if (options.show_weather_zones) weather(f);
  if (options.show_buildings) buildings(f);
  const ShipInputs ships{world.transforms(), world.minimap_placements()};
  const std::vector<EntityId> ids = ship_ids(ships);
  // Must run before sunk_ships, which takes its icon keys from the species names filled in here.
  ship_markers(f, ships, ids);
  if (options.show_camera_direction) aim_lines(f, ships);
  sunk_ships(f, ships);
  if (options.show_planes) planes(f);
  if (options.show_consumables) detail::consumable_layer(f, ships.placements);
  if (options.show_ship_config) detail::range_circles(f, ids);
  // The own statistics panel has an event log that takes over the kill feed and the chat.
  const bool overlays_free = !options.show_stats_panel || options.show_team_rosters;
  if (options.show_kill_feed && overlays_free) detail::kill_feed(f);
  if (options.show_chat && overlays_free) detail::chat_overlay(f);
  if (options.show_timer) detail::timer(f);
  detail::battle_result(f);
  // The rosters take precedence: with both options on, only they are drawn.
  if (options.show_stats_panel && !options.show_team_rosters) detail::stats_panel(f);
  if (options.show_team_rosters) detail::team_rosters(f);
  return out;
}

}  // namespace krev_minimap_renderer
