#pragma once
// Shell flight and armor penetration: a point mass under gravity and quadratic drag in a standard
// atmosphere, integrated by fixed RK4 steps, and the plate-by-plate passage through armor.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
struct Projectile;
}

namespace dovuzeruro::ballistics {

struct AmmoType {
  enum class Kind : std::uint8_t { AP, HE, CS, Other };
  Kind kind = Kind::Other;
  std::string other;  // the type text as given, for Other only

  static AmmoType from_name(std::string_view text);
  friend bool operator==(const AmmoType&, const AmmoType&) = default;
};

struct ShellParams {
  std::string name;
  AmmoType ammo_type;
  std::optional<float> he_penetration;
  std::optional<float> cs_penetration;
  std::optional<float> detonator_threshold;  // mm of armor that arm the fuse
  std::optional<float> normalization;        // degrees
  float caliber = 0;                         // mm
  float alpha_damage = 0;
  float muzzle_speed = 0;
  float mass = 0;
  float krupp = 0;
  float ricochet_at = 45;
  float always_ricochet_at = 60;
  float detonator = 0.033F;  // s of fuse time
  float burn_prob = -0.5F;
  float air_drag = 0;
  bool capped = true;

  static ShellParams from_projectile(const game_params::Projectile& projectile, std::string name);
  friend bool operator==(const ShellParams&, const ShellParams&) = default;
};

struct ShellBallistics {
  double drag_factor = 0;
  double penetration_factor = 0;
  float caliber = 0;
  float mass = 0;
  float muzzle_speed = 0;
  float krupp = 0;
  float air_drag = 0;
  float normalization = 0;  // radians, as are the two ricochet angles
  float ricochet_at = 0;
  float always_ricochet_at = 0;
  float detonator = 0;
  float detonator_threshold = 0;
  bool capped = true;
};

// None (with a warning) when the shell lacks a normalization angle or a fuse threshold.
std::optional<ShellBallistics> shell_ballistics(const ShellParams& shell);

struct BallisticState {
  double x = 0, y = 0, vx = 0, vy = 0, t = 0;
};

struct BallisticStep {
  double dx = 0, dy = 0, dvx = 0, dvy = 0;
};

inline constexpr double kBallisticStep = 0.02;

// kg/m^3 at height h (m); 0 where the standard atmosphere's temperature reaches 0 K.
double air_density(double height);

// The increments of one 0.02 s step; the caller adds them and the time.
BallisticStep ballistic_rk4_step(double drag_factor, const BallisticState& state);

struct TrajectoryProfile {
  std::vector<std::pair<float, float>> points;  // x / range, y / apex
  float apex_ratio = 0;                         // apex / range
};

struct ImpactResult {
  float distance = 0;
  float impact_speed = 0;
  float impact_angle = 0;
  float horizontal_plate_incidence = 0;
  float flight_time = 0;
  float penetration = 0;
  float vertical_plate_penetration = 0;
  float vertical_plate_penetration_normalized = 0;
  float horizontal_plate_penetration = 0;
  float horizontal_plate_penetration_normalized = 0;
  float launch_angle = 0;
};

struct ArmorPlateHit {
  float thickness = 0;  // mm
  float angle = 0;      // degrees between path and plate normal
  float position = 0;   // along the path
};

struct PlateResult {
  enum class Outcome : std::uint8_t { Penetrated, Stopped };
  // Why the plate was passed or not.
  enum Kind : std::uint8_t { kOvermatch = 0, kNormalized = 1, kRicochet = 2, kNotPenetrated = 3 };
  Outcome outcome = Outcome::Stopped;
  float speed_after = 0;  // Penetrated only
  float effective_thickness = 0;
  float penetration = 0;
  float speed_before = 0;
  bool fuse_armed_here = false;
  std::uint8_t kind = kNotPenetrated;
};

struct Detonation {
  std::size_t arming_plate = 0;
  float position = 0;
  float fuse_reach = 0;
};

struct PenetrationOutcome {
  std::optional<Detonation> detonation;
  std::optional<std::size_t> stopped_at;
  std::optional<std::size_t> last_plate_before_detonation;
  std::vector<PlateResult> plates;
};

TrajectoryProfile simulate_trajectory(const ShellBallistics& shell, float launch_angle, std::size_t point_count);
// None beyond the longest reach, or when no flight lands near `distance` or its results are not finite.
std::optional<ImpactResult> impact_at_range(const ShellBallistics& shell, float distance);
PenetrationOutcome simulate_penetration(const ShellBallistics& shell, const ImpactResult& impact,
                                        std::span<const ArmorPlateHit> plates, bool pass_ricochets);

}  // namespace dovuzeruro::ballistics
