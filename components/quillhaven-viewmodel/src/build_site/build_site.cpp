/*
 * Builds the JSON request that describes one player's ship build. ship_build_site_record resolves
 * the loadout's numeric ids to index texts and fills a record, body() writes a record out as JSON,
 * and serialize places a payload's body into a request. Game data is needed only in the first
 * step.
 */
#include "quillhaven_viewmodel/build_site/build_site.hpp"

#include "quillhaven_config/settings/stored_json.hpp"

namespace quillhaven_viewmodel::build_site {
namespace {

// Ids that the game data cannot resolve are skipped, so the result may be shorter than the input
// and positions do not correspond. Order and duplicates are kept.
std::vector<std::string> index_texts(const std::vector<std::uint64_t>& ids, const gp::GameDataLookup& params) {
  std::vector<std::string> out;
  for (const auto id : ids) {
    if (auto param = params.game_param_by_id(gp::GameParamId{id}); param && *param) out.push_back((*param)->index);
  }
  return out;
}

// Returns a pointer into the loadout, not a copy, so it is valid only while the loadout lives.
// Species without a skill list give null.
const std::vector<std::uint8_t>* skills_for(const PlayerLoadout& loadout, gp::Species species) {
  switch (species) {
    case gp::Species::AirCarrier: return &loadout.air_carrier_skills;
    case gp::Species::Battleship: return &loadout.battleship_skills;
    case gp::Species::Cruiser: return &loadout.cruiser_skills;
    case gp::Species::Destroyer: return &loadout.destroyer_skills;
    case gp::Species::Submarine: return &loadout.submarine_skills;
    default: return nullptr;
  }
}

}  // namespace

std::string BuildSiteRecord::body() const {
  namespace stored = quillhaven_config::settings::stored;
  const auto strings = [](stored::Writer& w, const std::vector<std::string>& list) {
    w.begin_array();
    for (const auto& s : list) w.string(s);
    w.end_array();
  };
  stored::Writer w;
  w.begin_object();
  w.key("game_version").begin_object();
  w.key("major").u64(game_version.major).key("minor").u64(game_version.minor).key("patch").u64(game_version.patch);
  w.key("build");
  // A build number of zero is written as null, so the key is present either way.
  if (game_version.build == 0) {
    w.null();
  } else {
    w.u64(game_version.build);
  }
  w.end_object();
  w.key("player_id").i64(player_id);
  w.key("realm").string(realm);
  w.key("ship_id").string(ship_id);
  // A payload is only made for a known species, so the name is never empty.
  w.key("ship_kind").string(ship_kind);
  w.key("modules");
  // The lambda writes only the array, so the matching key has to be written just before each call.
  strings(w, modules);
  w.key("upgrades");
  strings(w, upgrades);
  w.key("captain").string(captain);
  w.key("skills").begin_array();
  for (const auto skill : skills) w.u64(skill);
  w.end_array();
  w.key("consumables");
  strings(w, consumables);
  w.key("signals");
  strings(w, signals);
  w.key("game_type").string(game_type);
  w.end_object();
  return std::move(w).text();
}

ShipBuildRequest serialize(const ShipBuildPayload& payload, ShipBuildRequest request) {
  // A content type already set by the caller is kept, whereas the body is always replaced.
  if (!request.content_type) request.content_type = "application/json";
  request.body = payload.body();
  return request;
}

// Gives no record when the loadout, the ship or its species is missing, or when the species is not
// a known one. Other gaps are tolerated: unresolved ids are dropped and a missing captain is
// replaced by the default.
std::optional<BuildSiteRecord> ship_build_site_record(const BuildSitePlayer& player, std::string realm,
                                                      const krev_core::GameVersion& game_version, std::string game_type,
                                                      const gp::GameDataLookup& params) {
  if (!player.loadout || !player.ship || !player.ship->species) return std::nullopt;
  const auto* species = player.ship->species->known();
  if (!species) return std::nullopt;
  const auto& loadout = *player.loadout;
  BuildSiteRecord record;
  record.game_version = game_version;
  record.player_id = player.account_id;
  record.realm = std::move(realm);
  record.ship_id = player.ship->index;
  record.ship_kind = std::string(gp::species_name(*species));
  record.modules = index_texts(loadout.modules, params);
  record.upgrades = index_texts(loadout.upgrades, params);
  record.captain = player.captain ? player.captain->index : std::string(kDefaultCaptain);
  // For a species without a skill list the record's skills stay as they were constructed.
  if (const auto* skills = skills_for(loadout, *species)) record.skills = *skills;
  record.consumables = index_texts(loadout.consumables, params);
  record.signals = index_texts(loadout.signals, params);
  record.game_type = std::move(game_type);
  return record;
}

}  // namespace quillhaven_viewmodel::build_site
