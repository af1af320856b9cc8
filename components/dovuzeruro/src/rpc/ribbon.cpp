/*
 * Maps the ribbon numbers sent by the game to RibbonKind values, and those kinds to the game's
 * text keys. The two tables are ordered differently: the first by game id, the second by kind
 * number. A game id must therefore pass through from_id before game_key can look anything up. Game
 * id 4, for example, is Frag, while "RIBBON_FRAG" sits at index 13 of the key table.
 */
#include "dovuzeruro/rpc/ribbon.hpp"

#include <algorithm>
#include <array>

namespace dovuzeruro::rpc {
namespace {

using enum RibbonKind;

// The game's ribbon ids 0 to 59. Buff, AcousticHitSecond and AcousticHitNeutral have no game id here.
// clang-format off
constexpr std::array<RibbonKind, 60> kKindByGameId{
    Plane, MainCaliber, SecondaryCaliber, Torpedo, Frag, Crit, Burn, Flood, Citadel, BaseDefense,
    BaseCapture, BaseCaptureAssist, Suppressed, ShotDownPlane, Bomb, MainCaliberOverPenetration,
    MainCaliberPenetration, MainCaliberNoPenetration, MainCaliberRicochet, BuildingKill, Detected,
    BombPenetration, BombOverPenetration, BombNoPenetration, BombRicochet, Rocket, RocketPenetration,
    RocketNoPenetration, Bulge, BombBulge, RocketBulge, Drop, DepthBomb, RocketRicochet, RocketOverPenetration,
    AcousticHit, WaveKillTorpedo, WaveCutWave, WaveHitVehicle, AcousticHitVehicleNew, AcousticHitVehicleCurrent,
    AcousticHitVehicleBlock, Acid, DepthBombFullDamage, DepthBombPartialDamage, Mine, DeminingMine,
    DeminingMinefield, TorpedoPhotonHit, TorpedoPhotonSplash, AimPulseTorpedoPhoton, PhaserLaser, ShieldHit,
    ShieldRemoved, Assist, Missile, ShotDownMissile, Wave, TorpedoPhoton, Shield,
};
// clang-format on

// Indexed by kind number; empty for the kinds without a key.
// clang-format off
constexpr std::array<std::string_view, kRibbonKindCount> kGameKeys{
    "RIBBON_PLANE", "RIBBON_CRIT", "RIBBON_BURN", "RIBBON_CITADEL", "RIBBON_SECONDARY_CALIBER",
    "RIBBON_MAIN_CALIBER_OVER_PENETRATION", "RIBBON_MAIN_CALIBER_PENETRATION", "RIBBON_MAIN_CALIBER_NO_PENETRATION",
    "RIBBON_MAIN_CALIBER_RICOCHET", "RIBBON_BULGE", "RIBBON_BASE_CAPTURE", "RIBBON_BASE_CAPTURE_ASSIST",
    "RIBBON_DETECTED", "RIBBON_FRAG", "RIBBON_TORPEDO", "RIBBON_BASE_DEFENSE", "RIBBON_FLOOD",
    "RIBBON_BOMB_PENETRATION", "RIBBON_ROCKET_PENETRATION", "RIBBON_ROCKET_NO_PENETRATION", "RIBBON_ROCKET_BULGE",
    "RIBBON_DBOMB", "RIBBON_SPLANE", "", "RIBBON_ACOUSTIC_HIT", "", "", "RIBBON_MAIN_CALIBER", "RIBBON_BOMB",
    "RIBBON_SUPPRESSED", "RIBBON_BUILDING_KILL", "RIBBON_BOMB_OVER_PENETRATION", "RIBBON_BOMB_NO_PENETRATION",
    "RIBBON_BOMB_RICOCHET", "RIBBON_ROCKET", "RIBBON_BOMB_BULGE", "RIBBON_DROP", "RIBBON_ROCKET_RICOCHET",
    "RIBBON_ROCKET_OVER_PENETRATION", "RIBBON_WAVE_KILL_TORPEDO", "RIBBON_WAVE_CUT_WAVE", "RIBBON_WAVE_HIT_VEHICLE",
    "RIBBON_ACOUSTIC_HIT_VEHICLE_NEW", "RIBBON_ACOUSTIC_HIT_VEHICLE_CURR", "RIBBON_ACOUSTIC_HIT_VEHICLE_BLOCK",
    "RIBBON_ACID", "RIBBON_DBOMB_FULL_DAMAGE", "RIBBON_DBOMB_PARTIAL_DAMAGE", "RIBBON_MINE", "RIBBON_DEMINING_MINE",
    "RIBBON_DEMINING_MINEFIELD", "RIBBON_TORPEDO_PHOTON_HIT", "RIBBON_TORPEDO_PHOTON_SPLASH",
    "RIBBON_AIM_PULSE_TORPEDO_PHOTON", "RIBBON_PHASER_LASER", "RIBBON_SHIELD_HIT", "RIBBON_SHIELD_REMOVED",
    "RIBBON_ASSIST", "RIBBON_MISSILE", "SHOT_DOWN_MISSILE", "RIBBON_WAVE", "RIBBON_TORPEDO_PHOTON", "RIBBON_SHIELD",
};
// clang-format on

}  // namespace

Ribbon Ribbon::from_id(std::int32_t id) {
  // Both bounds are needed because the id is signed. The table size sets the upper one, so a new
  // id is covered by extending the array; an array declared larger than its list would fill the
  // rest with the kind whose value is 0.
  if (id >= 0 && id < static_cast<std::int32_t>(kKindByGameId.size())) return kKindByGameId[id];
  // Clamping comes before the narrowing cast so that a large id cannot wrap onto a small one: 60
  // stays 60, 300 becomes 127 and -500 becomes -128. Ids beyond that range can no longer be told
  // apart.
  return unknown(static_cast<std::int8_t>(std::clamp(id, -128, 127)));
}

std::optional<std::string_view> Ribbon::game_key(Ribbon ribbon) {
  // An unknown ribbon was built from a raw id, not from a position in kGameKeys, so it has to
  // leave before the lookup.
  if (ribbon.is_unknown()) return std::nullopt;
  std::string_view key = kGameKeys[ribbon.code()];
  // Callers get nullopt for a kind without a key and never see an empty string.
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace dovuzeruro::rpc
