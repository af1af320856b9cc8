/*
 * Turns a decoded packet into one line of text made of its clock, its kind and a body. line()
 * visits the payload with Body, whose overloads each format one event type and lean on the helpers
 * above for vectors, property values, player states and nested updates. value() does the deepest
 * work, calling itself for arrays, dicts and optional values. Some details are shortened on
 * purpose of compactness, such as byte strings shown by length, so equal lines do not prove equal
 * packets.
 */
#include "render.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace render {
namespace {

namespace rpc = dovuzeruro::rpc;
namespace ev = krev_replays::analyzer::events;
using krev_replays::analyzer::DecodedPayload;

// The g format keeps six significant digits and drops trailing zeros: 1.50 prints as 1.5 and
// 1234.567 as 1234.57. Differences beyond the sixth digit do not show in the text.
std::string v3(const rpc::Vector3& v) { return fmt::format("({:g},{:g},{:g})", v.x, v.y, v.z); }
std::string v2(const rpc::Vector2& v) { return fmt::format("({:g},{:g})", v.x, v.y); }

// Picks a format from the static type of the held alternative. The branches are tested from top to
// bottom, so a narrower test has to stand before a wider one that would also accept the type.
std::string value(const rpc::ArgValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // Single bytes are integral too, so this branch must come before the general one. The cast
        // prints them as numbers, for example 200 or -1.
        if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int8_t>) {
          return fmt::format("{}", static_cast<int>(x));
        } else if constexpr (std::is_integral_v<T>) {
          return fmt::format("{}", x);
        } else if constexpr (std::is_floating_point_v<T>) {
          return fmt::format("{:g}", x);
        } else if constexpr (std::is_same_v<T, rpc::Vector2>) {
          return v2(x);
        } else if constexpr (std::is_same_v<T, rpc::Vector3>) {
          return v3(x);
        } else if constexpr (std::is_same_v<T, rpc::StringValue> || std::is_same_v<T, rpc::BlobValue>) {
          // Only the length is printed, so three bytes give b3, and two blobs of equal length look
          // the same whatever they hold.
          return fmt::format("b{}", x.bytes.size());
        } else if constexpr (std::is_same_v<T, rpc::UnicodeValue>) {
          return fmt::format("'{}'", x.text);
        } else if constexpr (std::is_same_v<T, rpc::ArgValue::Array>) {
          std::vector<std::string> items;
          // Elements go through value() again, so arrays nest to any depth: [1,[2,3]].
          for (const auto& i : x) items.push_back(value(i));
          return fmt::format("[{}]", fmt::join(items, ","));
        } else if constexpr (std::is_same_v<T, rpc::FixedDict>) {
          std::vector<std::string> items;
          for (const auto& f : x.fields()) items.push_back(f.name + ":" + value(f.value));
          // Doubled braces are literal braces in a format string; the inner pair is the
          // placeholder. Two fields give {a:1,b:2}.
          return fmt::format("{{{}}}", fmt::join(items, ","));
        } else {
          // Whatever matched no branch above lands here and must have a value member that can be
          // tested and dereferenced; a new kind of value without one fails to compile. An empty
          // one prints None, a filled one is unwrapped and printed as its content, with no sign
          // that it was optional.
          if (!x.value) return "None";
          return value(rpc::ArgValue{*x.value});
        }
      },
      v.value);
}

// Follows the iteration order of the map, so the text is only as stable as that order. An empty
// map prints as {}.
std::string props(const rpc::PropertyMap& m) {
  std::vector<std::string> items;
  for (const auto& [k, v] : m) items.push_back(k + "=" + value(v));
  return fmt::format("{{{}}}", fmt::join(items, " "));
}

// A missing ship parameter id or missing human properties print as 0, so in the text they cannot
// be told from a real 0.
std::string state(const krev_replays::analyzer::PlayerStateData& s) {
  return fmt::format("{}#{}(ship={} team={} db={} hp={} bot={} params={} avatar={})", s.username, s.player_id,
                     s.entity_id.value(), s.team_id, s.db_id, s.max_health, s.is_bot,
                     s.ship_params_id ? s.ship_params_id->value() : 0,
                     s.human_properties ? s.human_properties->avatar_id : 0);
}

std::string states(const krev_replays::analyzer::PlayerStates& list) {
  // The error is tested before the loop, so a list that could not be read prints its reason and is
  // not mistaken for an empty one, which prints as [].
  if (const auto* error = list.error()) return fmt::format("unreadable({})", *error);
  std::vector<std::string> items;
  for (const auto& s : list) items.push_back(state(s));
  return fmt::format("[{}]", fmt::join(items, ", "));
}

// Joins names and indexes with slashes, for example state/0/points. A name made of digits looks
// like an index, and an empty path gives empty text.
std::string path(const std::vector<krev_replays::PathElement>& p) {
  std::vector<std::string> items;
  for (const auto& e : p) {
    items.push_back(std::holds_alternative<std::string>(e) ? std::get<std::string>(e)
                                                           : std::to_string(std::get<std::uint64_t>(e)));
  }
  return fmt::format("{}", fmt::join(items, "/"));
}

// Tries the alternatives in turn. Setting the values 5 and 6 from index 2 on prints as SetRange
// 2:[5,6].
std::string update(const krev_replays::NestedUpdate& u) {
  using namespace krev_replays::nested;
  if (const auto* k = std::get_if<SetKey>(&u)) return fmt::format("SetKey {}={}", k->name, value(k->value));
  if (const auto* r = std::get_if<SetRange>(&u)) {
    std::vector<std::string> items;
    for (const auto& v : r->values) items.push_back(value(v));
    return fmt::format("SetRange {}:[{}]", r->start, fmt::join(items, ","));
  }
  if (const auto* e = std::get_if<SetElement>(&u)) return fmt::format("SetElement {}={}", e->index, value(e->value));
  // Reached only when the three tests above failed, so RemoveRange is the one left. If the variant
  // gains another alternative, std::get throws here until a test for it is added above.
  const auto& rr = std::get<RemoveRange>(u);
  return fmt::format("RemoveRange {}..{}", rr.start, rr.end);
}

// std::visit needs a result for every alternative of the payload, so adding an event type breaks
// the build until an overload is added here. Each overload returns std::string, as all of them
// must share one return type.
struct Body {
  std::string operator()(const ev::EntityCreate& e) const {
    return fmt::format("{} {} at {} {}", e.entity_id.value(), e.entity_type, v3(e.position), props(e.properties));
  }
  std::string operator()(const ev::EntityEnter& e) const { return std::to_string(e.entity_id.value()); }
  std::string operator()(const ev::EntityLeave& e) const { return std::to_string(e.entity_id.value()); }
  std::string operator()(const ev::EntityProperty& e) const {
    return fmt::format("{} {}={}", e.entity_id.value(), e.property, value(e.value));
  }
  // Reads from the outside in: the entity, its property, the path inside that property, then the
  // change made at its end.
  std::string operator()(const ev::NestedProperty& e) const {
    return fmt::format("{} {} path={} {}", e.entity_id.value(), e.property, path(e.path), update(e.update));
  }
  std::string operator()(const ev::BasePlayerCreate& e) const {
    return fmt::format("{} {}", e.entity_id.value(), props(e.properties));
  }
  std::string operator()(const ev::CellPlayerCreate& e) const {
    return fmt::format("{} {}", e.entity_id.value(), props(e.properties));
  }
  std::string operator()(const ev::Position& e) const {
    return fmt::format("{} {} rot={}", e.entity_id.value(), v3(e.position), v3(e.rotation));
  }
  std::string operator()(const ev::PlayerOrientation& e) const {
    return fmt::format("{} parent={} {} rot={} skip={}", e.entity_id.value(), e.parent_id.value(), v3(e.position),
                       v3(e.rotation), e.skip);
  }
  std::string operator()(const ev::EntityPositionUpdate& e) const {
    return fmt::format("{} {}", e.entity_id.value(), v3(e.position));
  }
  std::string operator()(const ev::BattleResults& e) const { return std::string(e.text()); }
  std::string operator()(const ev::ArenaStateReceived& e) const {
    return fmt::format("arena={} players={} bots={}", e.arena_id, states(e.players), states(e.bots));
  }
  // Prints just the keys of each changed state, not the new values: a change of two keys gives
  // {isBot,name}. States are separated by spaces.
  std::string operator()(const ev::GameRoomStateChanged& e) const {
    std::vector<std::string> items;
    for (const auto& s : e.player_states) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : s) keys.push_back(k);
      items.push_back(fmt::format("{{{}}}", fmt::join(keys, ",")));
    }
    return fmt::format("{}", fmt::join(items, " "));
  }
  std::string operator()(const ev::NewPlayerSpawnedInBattle& e) const {
    return fmt::format("players={} bots={}", states(e.players), states(e.bots));
  }
  // Present sender info is put in quotes and absent info is the bare word none, so a sender whose
  // info reads "none" can still be told apart.
  std::string operator()(const ev::ChatMessage& e) const {
    return fmt::format("{} from={} channel='{}' text='{}' info={}", e.entity_id.value(), e.sender_id, e.channel, e.text,
                       e.sender_info ? "'" + *e.sender_info + "'" : "none");
  }
  std::string operator()(const ev::Ribbon& e) const {
    return fmt::format("kind={} raw={}", e.ribbon.code(), static_cast<int>(e.raw_id));
  }
  // Each entry reads weapon/category:count x amount, so three hits with an amount of 1200 end in
  // :3x1200.
  std::string operator()(const ev::DamageStat& e) const {
    std::vector<std::string> items;
    for (const auto& d : e.entries) {
      items.push_back(fmt::format("{}/{}:{}x{:g}", d.weapon.name(), d.category.name(), d.count, d.amount));
    }
    return fmt::format("{}", fmt::join(items, " "));
  }
  std::string operator()(const ev::VehicleDeath& e) const {
    return fmt::format("victim={} killer={} cause={}", e.victim.value(), e.killer.value(), e.cause.name());
  }
  std::string operator()(const ev::DamagesOnShip& e) const {
    std::vector<std::string> items;
    for (const auto& d : e.damages) items.push_back(fmt::format("{}:{:g}", d.vehicle_id, d.damage));
    return fmt::format("{} {}", e.entity_id.value(), fmt::join(items, " "));
  }
  // The format applies to each joined byte, and the two-digit padding keeps them apart without a
  // separator: 1 and 171 print as 01ab. With no detail bytes nothing follows the equals sign.
  std::string operator()(const ev::ConsumableUsed& e) const {
    return fmt::format("{} {} for {:g}s detail={:02x}", e.entity_id.value(), e.consumable.name(), e.duration,
                       fmt::join(e.detail, ""));
  }
  std::string operator()(const ev::SyncGun& e) const {
    return fmt::format("{} weapon={} gun={} yaw={:g} pitch={:g}", e.entity_id.value(), e.weapon, e.gun, e.yaw, e.pitch);
  }
  std::string operator()(const ev::SetAmmoForWeapon& e) const {
    return fmt::format("{} weapon={} ammo={} flag={}", e.entity_id.value(), e.weapon, e.ammo_params_id.value(), e.flag);
  }
  // Flattens salvos into one item per shot and repeats the salvo's fields in each, so every item
  // can be read alone. A salvo without shots leaves no trace in the line. Items are split by
  // semicolons because they contain spaces themselves.
  std::string operator()(const ev::ArtilleryShots& e) const {
    std::vector<std::string> items;
    for (const auto& s : e.salvos) {
      for (const auto& sh : s.shots) {
        items.push_back(
            fmt::format("salvo {} params={} owner={} shot {} {}->{} pitch={:g} speed={:g} left={:g} "
                        "height={:g} dist={:g} barrel={}",
                        s.salvo_id, s.params_id, s.owner_id, sh.shot_id, v3(sh.pos), v3(sh.tar_pos), sh.pitch, sh.speed,
                        sh.server_time_left, sh.shooter_height, sh.hit_distance, sh.gun_barrel_id));
      }
    }
    return fmt::format("{} {}", krev_replays::analyzer::debug_string(e.avatar_id), fmt::join(items, "; "));
  }
  std::string operator()(const ev::Torpedoes& e) const {
    std::vector<std::string> items;
    for (const auto& t : e.torpedoes) {
      // The maneuver is optional, so it is rendered first and placed as one piece; the fixed word
      // for its absence keeps the later fields in the same places.
      std::string m =
          t.maneuver ? fmt::format("maneuver(yaw={:g} final={})", t.maneuver->target_yaw, v3(t.maneuver->final_pos))
                     : "no-maneuver";
      items.push_back(
          fmt::format("salvo {} params={} skin={} owner={} shot {} {} dir={} armed={} {} "
                      "acoustic(act={:g} depth={:g} level={} chasing={} lost={})",
                      t.salvo_id, t.params_id, t.skin_id, t.owner_id, t.shot_id, v3(t.pos), v3(t.dir), t.armed, m,
                      t.acoustic.activation_time, t.acoustic.target_depth, t.acoustic.modificators_level,
                      t.acoustic.is_chasing_target, t.acoustic.prediction_lost));
    }
    return fmt::format("{} {}", krev_replays::analyzer::debug_string(e.avatar_id), fmt::join(items, "; "));
  }
  std::string operator()(const ev::TorpedoDirection& e) const {
    return fmt::format("owner={} shot={} {} yaw={:g} speed={:g}", e.owner_id, e.shot_id, v3(e.position), e.yaw,
                       e.speed_factor);
  }
  std::string operator()(const ev::ShotKills& e) const {
    std::vector<std::string> items;
    for (const auto& k : e.kills) {
      // An empty shell name becomes a dash, which keeps the number of space-separated columns the
      // same.
      const std::string_view shell = k.shell_hit_type.name();
      items.push_back(fmt::format("owner={} shot={} {} {} {} terminal({} v={} angle={:g} det={})", k.owner_id,
                                  k.shot_id, k.hit_type.name(), shell.empty() ? "-" : shell, v3(k.pos),
                                  v3(k.terminal.position), v3(k.terminal.velocity), k.terminal.material_angle,
                                  k.terminal.detonator_activated));
    }
    return fmt::format("{} {}", krev_replays::analyzer::debug_string(e.avatar_id), fmt::join(items, "; "));
  }
  std::string operator()(const ev::MinimapVisionInfo& e) const {
    std::vector<std::string> items;
    for (const auto& m : e.vehicles) {
      items.push_back(fmt::format("{}@({:g},{:g}) heading={:g} nopos={} lost={} flag={}", m.vehicle_id.value(), m.x,
                                  m.y, m.heading, m.no_position, m.lost, m.flag));
    }
    // The buildings are still a generic argument value here, so they go through value() and not
    // through a format of their own.
    return fmt::format("{} buildings={}", fmt::join(items, " "), value(e.buildings));
  }
  std::string operator()(const ev::DetectionBySurfaceHydrophone& e) const { return fmt::format("{}", e.detected); }
  std::string operator()(const ev::SurfaceHydrophoneUpdate& e) const {
    std::vector<std::string> items;
    for (const auto& t : e.targets) {
      // A target without a zone prints none, which keeps it distinct from zone 0.
      items.push_back(fmt::format("{}@{} zone={}", t.entity_id.value(), v2(t.position),
                                  t.zone_id ? std::to_string(*t.zone_id) : "none"));
    }
    return fmt::format("broadcast={} {}", e.broadcast, fmt::join(items, " "));
  }
  std::string operator()(const ev::SurfaceHydrophoneRemoveTarget& e) const {
    return std::to_string(e.entity_id.value());
  }
  // With an empty body the finished line ends in the space that line() puts after the kind name;
  // expected texts have to include it.
  std::string operator()(const ev::HydrophoneCleared&) const { return ""; }
  std::string operator()(const ev::SubmarineHydrophoneTargets& e) const {
    std::vector<std::string> items;
    for (const auto& t : e.targets) {
      items.push_back(fmt::format("{} params={} {} yaw={:g} pitch={:g}", t.entity_id.value(), t.params_id,
                                  v3(t.position), t.yaw, t.pitch));
    }
    // Takes only the secs field of the lifetime, so 61 seconds print as 61s, and a missing
    // lifetime prints none instead of 0s.
    return fmt::format("source={} lifetime={} {}", e.source_id.value(),
                       e.lifetime ? std::to_string(e.lifetime->secs) + "s" : "none", fmt::join(items, " "));
  }
  std::string operator()(const ev::AddMinimapSquadron& e) const {
    return fmt::format("{} id={} team={} params={} at ({:g},{:g})", e.entity_id.value(), e.squadron_id, e.team,
                       e.params_id.value(), e.x, e.y);
  }
  std::string operator()(const ev::UpdateMinimapSquadron& e) const {
    return fmt::format("{} id={} at ({:g},{:g})", e.entity_id.value(), e.squadron_id, e.x, e.y);
  }
  std::string operator()(const ev::RemoveMinimapSquadron& e) const {
    return fmt::format("{} id={}", e.entity_id.value(), e.squadron_id);
  }
  std::string operator()(const ev::WardAdded& e) const {
    return fmt::format("{} id={} {} radius={:g} owner={}", e.entity_id.value(), e.ward_id, v3(e.position), e.radius,
                       e.owner);
  }
  std::string operator()(const ev::WardRemoved& e) const {
    return fmt::format("{} id={}", e.entity_id.value(), e.ward_id);
  }
  std::string operator()(const ev::BattleEnd& e) const {
    // The winner is printed whether or not there is one, so its number has meaning only when
    // has_winner is true.
    return fmt::format("finish={} has_winner={} winner={}", e.finish_type ? e.finish_type->name() : "none",
                       e.has_winner, e.winner);
  }
  std::string operator()(const ev::EntityMethod& e) const {
    std::vector<std::string> items;
    for (const auto& a : e.args) items.push_back(value(a));
    // Arguments are joined with a comma and a space, array elements inside value() with a bare
    // comma, so the two levels stay readable: method(1, [2,3]).
    return fmt::format("{} {}({})", e.entity_id.value(), e.method, fmt::join(items, ", "));
  }
  std::string operator()(const ev::Invalid& e) const { return fmt::format("{}: {}", e.method, e.reason); }
  std::string operator()(const ev::CameraMode& e) const { return std::to_string(e.mode); }
  std::string operator()(const ev::CameraFreeLook& e) const { return fmt::format("{}", e.active); }
  std::string operator()(const ev::CruiseState& e) const { return fmt::format("{}={}", e.key, e.value); }
  std::string operator()(const ev::Map& e) const { return fmt::format("{} {}", e.space_id, e.name); }
  std::string operator()(const ev::ShipCracks& e) const { return std::to_string(e.entity_id.value()); }
  std::string operator()(const ev::CommonCommand& e) const { return std::to_string(e.entity_id.value()); }
  std::string operator()(const ev::CheckGamePing& e) const { return std::to_string(e.ping_id); }
  std::string operator()(const ev::ShootOnClient& e) const {
    return fmt::format("{} {}", e.entity_id.value(), e.method);
  }
  std::string operator()(const ev::UnknownPacket& e) const {
    // Unlike blobs inside values, the raw bytes are printed in full as hex, so 0 and 255 give 00ff
    // and packets that differ in content give different text.
    return fmt::format("type={} bytes={:02x}", e.type_id, fmt::join(e.bytes, ""));
  }
};

}  // namespace

std::string line(const krev_replays::analyzer::DecodedPacket& packet) {
  // The clock is limited to six significant digits as well, so packets close together late in a
  // replay can show the same time. kind_name is found through the namespace of its argument, which
  // is why it needs no qualifier.
  return fmt::format("{:g} {} {}", packet.clock, kind_name(packet.payload), std::visit(Body{}, packet.payload.value));
}

}  // namespace render
