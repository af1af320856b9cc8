#pragma once
// A battle ribbon: one of 63 kinds, or the unknown ribbon carrying the game's raw id.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace dovuzeruro::rpc {

// Kind numbers 0 to 62; 63 stands for the unknown ribbon in tables indexed by code().
// clang-format off
enum class RibbonKind : std::uint8_t {
  Plane, Crit, Burn, Citadel, SecondaryCaliber, MainCaliberOverPenetration, MainCaliberPenetration,
  MainCaliberNoPenetration, MainCaliberRicochet, Bulge, BaseCapture, BaseCaptureAssist, Detected, Frag, Torpedo,
  BaseDefense, Flood, BombPenetration, RocketPenetration, RocketNoPenetration, RocketBulge, DepthBomb, ShotDownPlane,
  Buff, AcousticHit, AcousticHitSecond, AcousticHitNeutral, MainCaliber, Bomb, Suppressed, BuildingKill,
  BombOverPenetration, BombNoPenetration, BombRicochet, Rocket, BombBulge, Drop, RocketRicochet,
  RocketOverPenetration, WaveKillTorpedo, WaveCutWave, WaveHitVehicle, AcousticHitVehicleNew,
  AcousticHitVehicleCurrent, AcousticHitVehicleBlock, Acid, DepthBombFullDamage, DepthBombPartialDamage, Mine,
  DeminingMine, DeminingMinefield, TorpedoPhotonHit, TorpedoPhotonSplash, AimPulseTorpedoPhoton, PhaserLaser,
  ShieldHit, ShieldRemoved, Assist, Missile, ShotDownMissile, Wave, TorpedoPhoton, Shield,
  Unknown,
};
// clang-format on

inline constexpr std::size_t kRibbonKindCount = 63;

class Ribbon {
 public:
  constexpr Ribbon(RibbonKind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
  static constexpr Ribbon unknown(std::int8_t raw_id) { return Ribbon(RibbonKind::Unknown, raw_id); }

  // Game ids 0 to 59 go through the game's fixed table; any other id gives the unknown ribbon
  // carrying the id clamped to -128..127.
  static Ribbon from_id(std::int32_t id);
  // The game text key ("RIBBON_…" or "SHOT_DOWN_MISSILE"); null for Buff, AcousticHitSecond,
  // AcousticHitNeutral and the unknown ribbon.
  static std::optional<std::string_view> game_key(Ribbon ribbon);

  constexpr RibbonKind kind() const { return kind_; }
  // The kind number; 63 for the unknown ribbon.
  constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(kind_); }
  constexpr bool is_unknown() const { return kind_ == RibbonKind::Unknown; }
  constexpr std::optional<std::int8_t> unknown_id() const {
    return is_unknown() ? std::optional<std::int8_t>(raw_id_) : std::nullopt;
  }

  // By kind; unknown ribbons last, among themselves by carried id (signed).
  friend constexpr auto operator<=>(const Ribbon&, const Ribbon&) = default;
  friend constexpr bool operator==(const Ribbon&, const Ribbon&) = default;

 private:
  constexpr Ribbon(RibbonKind kind, std::int8_t raw_id) : kind_(kind), raw_id_(raw_id) {}
  RibbonKind kind_;
  std::int8_t raw_id_ = 0;  // only set for the unknown ribbon
};

}  // namespace dovuzeruro::rpc

template <>
struct std::hash<dovuzeruro::rpc::Ribbon> {
  std::size_t operator()(dovuzeruro::rpc::Ribbon ribbon) const noexcept {
    return (std::size_t{ribbon.code()} << 8) | static_cast<std::uint8_t>(ribbon.unknown_id().value_or(0));
  }
};
