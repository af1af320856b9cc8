#include "quillhaven_viewmodel/build_site/build_site.hpp"

namespace quillhaven_viewmodel::build_site {
namespace {

std::vector<std::string> index_texts(const std::vector<std::uint64_t>& ids, const gp::GameDataLookup& params) {
  std::vector<std::string> out;
  for (const auto id : ids) {
    if (auto param = params.game_param_by_id(gp::GameParamId{id}); param && *param) out.push_back((*param)->index);
  }
  return out;
}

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

nlohmann::ordered_json BuildSiteRecord::to_json() const {
  nlohmann::ordered_json version = {
      {"major", game_version.major}, {"minor", game_version.minor}, {"patch", game_version.patch}, {"build", nullptr}};
  if (game_version.build != 0) version["build"] = game_version.build;
  return {{"game_version", version}, {"player_id", player_id},     {"realm", realm},       {"ship_id", ship_id},
          {"ship_kind", ship_kind},  {"modules", modules},         {"upgrades", upgrades}, {"captain", captain},
          {"skills", skills},        {"consumables", consumables}, {"signals", signals},   {"game_type", game_type}};
}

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
  if (const auto* skills = skills_for(loadout, *species)) record.skills = *skills;
  record.consumables = index_texts(loadout.consumables, params);
  record.signals = index_texts(loadout.signals, params);
  record.game_type = std::move(game_type);
  return record;
}

}  // namespace quillhaven_viewmodel::build_site
