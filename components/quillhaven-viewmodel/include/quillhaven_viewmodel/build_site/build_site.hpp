#pragma once
// The record of one player's build that is shared with the outside ship-build statistics website: ship,
// modules, upgrades, consumables, signals, captain and the captain's skills for the ship's class, each as
// the game-parameter index text the site understands.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/game_version.hpp"

namespace quillhaven_viewmodel::build_site {

namespace gp = dovuzeruro::game_params;

// The build data the battle carried for a player.
struct PlayerLoadout {
  std::vector<std::uint64_t> modules, upgrades, consumables, signals;
  // The captain's learned skills per ship class.
  std::vector<std::uint8_t> air_carrier_skills, battleship_skills, cruiser_skills, destroyer_skills, submarine_skills;
};

// What the record reads of one battle-report player.
struct BuildSitePlayer {
  std::int64_t account_id = 0;
  gp::SharedParam ship;
  gp::SharedParam captain;  // null without a captain parameter
  std::optional<PlayerLoadout> loadout;
};

struct BuildSiteRecord {
  krev_core::GameVersion game_version;
  std::int64_t player_id = 0;
  std::string realm;
  std::string ship_id;
  std::string ship_kind;
  std::vector<std::string> modules;
  std::vector<std::string> upgrades;
  std::string captain;
  std::vector<std::uint8_t> skills;
  std::vector<std::string> consumables;
  std::vector<std::string> signals;
  std::string game_type;
  bool operator==(const BuildSiteRecord&) const = default;

  // The compact JSON object the site receives, keys in this order; "build" is null for build 0. Cannot
  // fail: bytes that are not UTF-8 are sent as U+FFFD.
  [[nodiscard]] std::string body() const;
};
// The body of one POST to the ship-builds endpoint.
using ShipBuildPayload = BuildSiteRecord;

inline constexpr std::string_view SHIP_BUILDS_PATH = "/api/ship_builds";

// One request of the ship-build upload as it is prepared before anything is sent.
struct ShipBuildRequest {
  std::string method = "POST";
  std::string path{SHIP_BUILDS_PATH};
  std::optional<std::string> content_type;
  std::expected<std::string, std::string> body = std::string();  // or the error the send step reports
};

// Puts the payload on the request as its body, with the content type "application/json" unless the
// request already has one.
ShipBuildRequest serialize(const ShipBuildPayload& payload, ShipBuildRequest request);

// The captain the site assumes when a player has none.
inline constexpr std::string_view kDefaultCaptain = "PCW001";

// None when the battle carried no build data for the player or the ship's species is unknown.
[[nodiscard]] std::optional<BuildSiteRecord> ship_build_site_record(const BuildSitePlayer& player, std::string realm,
                                                                    const krev_core::GameVersion& game_version,
                                                                    std::string game_type,
                                                                    const gp::GameDataLookup& params);

}  // namespace quillhaven_viewmodel::build_site
