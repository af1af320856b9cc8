/*
 * Flies shells numerically through air that thins with height, then works out what they do to
 * armour. Raw projectile data becomes ShellParams, shell_ballistics turns that into a
 * ShellBallistics, and the simulations take it from there. simulate_trajectory and impact_at_range
 * share one flight loop built on ballistic_rk4_step; the ImpactResult of the latter is what
 * simulate_penetration carries through a list of plates. ShellBallistics holds angles in radians,
 * while ShellParams and the plates hold degrees. The only state kept between calls is the last
 * shell's reach, one per thread.
 */
#include "dovuzeruro/ballistics/ballistics.hpp"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/logging.hpp"

namespace dovuzeruro::ballistics {
namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::ballistics";
constexpr double kPi = 3.141592653589793;
constexpr float kDegToRad = 0.017453292F;
constexpr float kHalfPi = 1.5707964F;
constexpr double kGravity = 9.8;
constexpr double kMaxFlightTime = 200;

struct Accel {
  double ax, ay;
};

// Drag grows with the square of speed: `drag` carries one factor of speed, and multiplying it by
// each velocity component adds the second and the direction. Gravity acts on y alone.
Accel acceleration(double k, double h, double vx, double vy) {
  const double s = std::sqrt(vx * vx + vy * vy);
  const double drag = k * air_density(h) * s;
  return {-drag * vx, -kGravity - drag * vy};
}

// One flight from height 0; `on_state` sees every state kept. Gives the point of fall, or none when
// the shell is still up after 200 s (or its state stopped being a number).
template <class OnState>
std::optional<BallisticState> fly(const ShellBallistics& shell, float angle, OnState&& on_state) {
  const double a = angle;
  BallisticState s{0, 0, shell.muzzle_speed * std::cos(a), shell.muzzle_speed * std::sin(a), 0};
  while (s.t < kMaxFlightTime) {
    const auto d = ballistic_rk4_step(shell.drag_factor, s);
    const double y_next = s.y + d.dy;
    // The shell starts at height 0, so the first two steps cannot end a flight: s.t is then 0 and
    // one step, and neither is greater than kBallisticStep.
    if (s.t > kBallisticStep && y_next < 0) {
      // The point of fall is interpolated inside the step. From y = 3 to y_next = -1, f is 3/4, so
      // x, velocity and time take three quarters of the step's change. This state goes back as the
      // result and is not passed to on_state.
      const double f = s.y / (s.y - y_next);
      return BallisticState{s.x + d.dx * f, 0, s.vx + d.dvx * f, s.vy + d.dvy * f, s.t + f * kBallisticStep};
    }
    s.x += d.dx;
    s.y = y_next;
    s.vx += d.dvx;
    s.vy += d.dvy;
    s.t += kBallisticStep;
    on_state(s);
    // A state that is not a number stays so: such a flight never comes down.
    if (std::isnan(s.y) || std::isnan(s.x)) return std::nullopt;
  }
  return std::nullopt;
}

// The farthest fall over whole launch angles of 5 to 60 degrees. Callers ask for one shell at many
// distances in a row, so the last shell's answer is kept per thread.
double longest_reach(const ShellBallistics& shell) {
  struct Last {
    double drag_factor;
    float muzzle_speed;
    double reach;
  };
  thread_local std::optional<Last> last;
  // fly reads only these two fields of a shell, so shells that agree in both share the answer. A
  // NaN in either never compares equal and is worked out again.
  if (last && last->drag_factor == shell.drag_factor && last->muzzle_speed == shell.muzzle_speed) return last->reach;
  double reach = 0;
  for (int deg = 5; deg <= 60; ++deg) {
    if (auto fall = fly(shell, static_cast<float>(deg) * kDegToRad, [](const BallisticState&) {})) {
      reach = std::max(reach, fall->x);
    }
  }
  // Angles without a fall add nothing. If none of them comes down the reach stays 0, which
  // impact_at_range takes as no answer.
  last = Last{shell.drag_factor, shell.muzzle_speed, reach};
  return reach;
}

// Falls off faster than speed does: at half the speed, 0.5 to the power 1.38 leaves about 38% of
// the penetration.
float penetration_at(const ShellBallistics& shell, float speed) {
  return static_cast<float>(shell.penetration_factor * std::pow(static_cast<double>(speed), 1.38));
}

}  // namespace

AmmoType AmmoType::from_name(std::string_view text) {
  if (text == "AP") return {Kind::AP, {}};
  if (text == "HE") return {Kind::HE, {}};
  if (text == "CS") return {Kind::CS, {}};
  return {Kind::Other, std::string(text)};
}

// Absent values get defaults here, except the normalization angle and detonator threshold, which
// stay empty so that shell_ballistics can turn the shell down.
ShellParams ShellParams::from_projectile(const game_params::Projectile& p, std::string name) {
  ShellParams s;
  s.name = std::move(name);
  s.ammo_type = AmmoType::from_name(p.ammo_type);
  s.he_penetration = p.alpha_piercing_he;
  s.cs_penetration = p.alpha_piercing_cs;
  s.detonator_threshold = p.bullet_detonator_threshold;
  s.normalization = p.bullet_cap_normalize_max_angle;
  // Scaled by 1000, so 0.406 becomes 406, the unit in which calibre is compared with plate
  // thickness. shell_ballistics divides it back.
  s.caliber = p.bullet_diametr.value_or(0) * 1000;
  s.alpha_damage = p.alpha_damage.value_or(0);
  s.muzzle_speed = p.bullet_speed.value_or(0);
  s.mass = p.bullet_mass.value_or(0);
  s.krupp = p.bullet_krupp.value_or(0);
  s.ricochet_at = p.bullet_ricochet_at.value_or(45);
  s.always_ricochet_at = p.bullet_always_ricochet_at.value_or(60);
  s.detonator = p.bullet_detonator.value_or(0.033F);
  s.burn_prob = p.burn_prob.value_or(-0.5F);
  s.air_drag = p.bullet_air_drag.value_or(0);
  s.capped = p.bullet_cap.value_or(true);
  return s;
}

std::optional<ShellBallistics> shell_ballistics(const ShellParams& shell) {
  if (!shell.normalization) {
    krev_core::logging::get(kLogTarget)
        ->warn("shell '{}' has no normalization angle; skipping ballistic sim", shell.name);
    return std::nullopt;
  }
  if (!shell.detonator_threshold) {
    krev_core::logging::get(kLogTarget)->warn("shell '{}' has no fuse threshold; skipping ballistic sim", shell.name);
    return std::nullopt;
  }
  const double d = shell.caliber / 1000.0F;
  const double r = d / 2;
  ShellBallistics b;
  // Half the drag coefficient times the cross-section, over the mass. Air density is left out
  // because acceleration multiplies it in for the current height. With air_drag 0.3, calibre 400
  // and mass 1000 this is about 1.9e-5.
  b.drag_factor = static_cast<double>(shell.air_drag) * 0.5 * kPi * r * r / static_cast<double>(shell.mass);
  // Everything in the penetration formula that stays constant in flight, so penetration_at needs
  // only the speed.
  b.penetration_factor =
      static_cast<double>(shell.krupp) * 1e-7 * std::pow(static_cast<double>(shell.mass), 0.69) * std::pow(d, -1.07);
  b.caliber = shell.caliber;
  b.mass = shell.mass;
  b.muzzle_speed = shell.muzzle_speed;
  b.krupp = shell.krupp;
  b.air_drag = shell.air_drag;
  b.normalization = *shell.normalization * kDegToRad;
  b.ricochet_at = shell.ricochet_at * kDegToRad;
  b.always_ricochet_at = shell.always_ricochet_at * kDegToRad;
  b.detonator = shell.detonator;
  b.detonator_threshold = *shell.detonator_threshold;
  b.capped = shell.capped;
  return b;
}

// Temperature drops with height and reaches zero near 44,330 m. From there on the density is 0,
// since a negative base under the fractional power would give NaN. At height 0 the result is about
// 1.225.
double air_density(double height) {
  const double t = 288.15 - 0.0065 * height;
  if (!(t > 0)) return 0;
  const double p = 101325 * std::pow(t / 288.15, 5.25221728828453);
  return p * 0.0289644 / (8.31447 * t);
}

// One classic Runge-Kutta step: 0.01 is half the step and 0.02 the whole, so kBallisticStep, which
// moves the clock in fly, has to agree with them. The result is the change over the step, not the
// new state, which lets fly apply just a fraction of it at the fall.
BallisticStep ballistic_rk4_step(double k, const BallisticState& s) {
  const auto k1 = acceleration(k, s.y, s.vx, s.vy);
  const double w2x = s.vx + 0.01 * k1.ax, w2y = s.vy + 0.01 * k1.ay;
  const auto k2 = acceleration(k, s.y + 0.01 * s.vy, w2x, w2y);
  const double w3x = s.vx + 0.01 * k2.ax, w3y = s.vy + 0.01 * k2.ay;
  const auto k3 = acceleration(k, s.y + 0.01 * w2y, w3x, w3y);
  const double w4x = s.vx + 0.02 * k3.ax, w4y = s.vy + 0.02 * k3.ay;
  const auto k4 = acceleration(k, s.y + 0.02 * w3y, w4x, w4y);
  return {(s.vx + 2 * w2x + 2 * w3x + w4x) / 6 * 0.02, (s.vy + 2 * w2y + 2 * w3y + w4y) / 6 * 0.02,
          (k1.ax + 2 * k2.ax + 2 * k3.ax + k4.ax) / 6 * 0.02, (k1.ay + 2 * k2.ay + 2 * k3.ay + k4.ay) / 6 * 0.02};
}

// Scales x by the range and y by the apex so both run from 0 to 1; apex_ratio keeps the true
// proportion of height to range.
TrajectoryProfile simulate_trajectory(const ShellBallistics& shell, float launch_angle, std::size_t point_count) {
  std::vector<std::pair<double, double>> states;
  states.emplace_back(0.0, 0.0);
  const auto fall = fly(shell, launch_angle, [&](const BallisticState& s) { states.emplace_back(s.x, s.y); });
  if (fall) states.emplace_back(fall->x, fall->y);

  // The last state is the point of fall, or the last one kept if the shell never came down.
  const double range = states.back().first;
  double apex = 0;
  for (const auto& [x, y] : states) {
    if (y > apex) apex = y;  // passes over NaN
  }
  // Also catches a range or apex that is not a finite number.
  if (states.size() == 1 || !(range > 0 && std::isfinite(range)) || !(apex > 0 && std::isfinite(apex))) {
    // A flight without usable range or height becomes a flat line with ratio 0, so the profile has
    // at least two points on every path.
    return {{{0.0F, 0.0F}, {1.0F, 0.0F}}, 0.0F};
  }

  std::vector<std::pair<float, float>> normal;
  normal.reserve(states.size());
  for (const auto& [x, y] : states) normal.emplace_back(static_cast<float>(x / range), static_cast<float>(y / apex));
  const auto apex_ratio = static_cast<float>(apex / range);
  // A point_count below 3 turns resampling off, and a flight that already has few enough points is
  // returned whole.
  if (point_count < 3 || normal.size() <= point_count) return {std::move(normal), apex_ratio};

  std::vector<std::pair<float, float>> out;
  out.reserve(point_count);
  out.push_back(normal.front());
  for (std::size_t k = 1; k + 1 < point_count; ++k) {
    const float u = static_cast<float>(k) / static_cast<float>(point_count - 1);
    auto it = std::lower_bound(normal.begin(), normal.end(), u, [](const auto& p, float v) { return p.first < v; });
    // Keeps both i - 1 and i inside the vector. With point_count 5 the loop asks for u = 0.25, 0.5
    // and 0.75, while the two ends are copied as they are. The search needs x to rise along the
    // flight.
    const auto i = std::clamp<std::size_t>(static_cast<std::size_t>(it - normal.begin()), 1, normal.size() - 1);
    const auto& [x0, y0] = normal[i - 1];
    const auto& [x1, y1] = normal[i];
    const float dx = x1 - x0;
    // Two points at practically the same x would mean dividing by almost zero; the earlier height
    // is used instead.
    const float f = std::abs(dx) <= 1.1920929e-7F ? 0.0F : (u - x0) / dx;
    out.emplace_back(u, y0 + (y1 - y0) * f);
  }
  out.push_back(normal.back());
  return {std::move(out), apex_ratio};
}

// A distance of 0 or less describes the shell at the muzzle, flat and at full speed. Otherwise a
// launch angle is searched for, and the result reports where that flight fell, not the distance
// asked for.
std::optional<ImpactResult> impact_at_range(const ShellBallistics& shell, float distance) {
  BallisticState at;
  float launch = 0;
  float fall_distance = 0;
  const auto ignore = [](const BallisticState&) {};
  if (distance <= 0) {
    at = {0, 0, shell.muzzle_speed, 0, 0};
  } else {
    const double max_range = longest_reach(shell);
    if (!(max_range > 0) || distance > static_cast<float>(max_range)) return std::nullopt;

    // Bisection between 0.001 and 45 degrees, relying on a higher angle falling farther: a fall
    // past the target lowers `high`, a short one raises `low`.
    float low = 1.7453292e-5F, high = 0.7853982F;
    std::optional<std::pair<BallisticState, float>> answer;
    for (int i = 0; i < 60; ++i) {
      const float angle = (low + high) * 0.5F;
      const auto fall = fly(shell, angle, ignore);
      // A shell that does not come down counts as fired too steeply, and leaves the last answer as
      // it was.
      if (!fall) {
        high = angle;
        continue;
      }
      // Each landed flight replaces the answer, so if no round comes within 1 of the target, the
      // last landed one is used.
      answer = {*fall, angle};
      if (std::abs(fall->x - distance) < 1) break;
      (fall->x > distance ? high : low) = angle;
    }
    if (!answer) return std::nullopt;
    at = answer->first;
    launch = answer->second;
    fall_distance = static_cast<float>(at.x);
  }

  const auto theta = static_cast<float>(std::abs(std::atan(at.vy / at.vx)));
  const auto speed = static_cast<float>(std::sqrt(at.vx * at.vx + at.vy * at.vy));
  const float n = shell.capped ? shell.normalization : 0.0F;
  ImpactResult r;
  r.distance = fall_distance;
  r.impact_speed = speed;
  r.impact_angle = theta;
  r.horizontal_plate_incidence = kHalfPi - theta;
  // Not the simulated time itself: 27.5 s of flight is reported as 10.
  r.flight_time = static_cast<float>(at.t / 2.75);
  r.penetration = penetration_at(shell, speed);
  const float p = r.penetration;
  r.vertical_plate_penetration = p * std::cos(theta);
  // Normalization turns the shell towards the plate's normal by up to n but never past it. With
  // theta 0.3 and n 0.1 the cosine is taken of 0.2; with theta 0.05 it is taken of 0.
  r.vertical_plate_penetration_normalized = p * std::cos(std::max(theta - n, 0.0F));
  r.horizontal_plate_penetration = p * std::cos(kHalfPi - theta);
  r.horizontal_plate_penetration_normalized = p * std::cos(std::max(std::abs(kHalfPi - theta) - n, 0.0F));
  r.launch_angle = launch;
  // A shell without mass or calibre gives no usable numbers.
  if (!std::isfinite(speed) || !std::isfinite(theta) || !std::isfinite(p)) return std::nullopt;
  return r;
}

// Takes the plates in the order given, so their positions must rise along the shell's path. Speed
// carries over from plate to plate, and once a plate has armed the fuse, the distance left to run
// is counted down across the gaps.
PenetrationOutcome simulate_penetration(const ShellBallistics& shell, const ImpactResult& impact,
                                        std::span<const ArmorPlateHit> plates, bool pass_ricochets) {
  PenetrationOutcome out;
  out.plates.reserve(plates.size());
  float speed = impact.impact_speed;
  const float n = shell.capped ? shell.normalization : 0.0F;
  bool armed = false;
  float fuse_distance = 0, travelled = 0, last_position = 0, speed_at_arming = 0;
  std::size_t arming_plate = 0;

  const auto detonation_at = [&](float position) {
    // The last value is the delay times the speed at arming, without the division by 15 that
    // fuse_distance has.
    return Detonation{arming_plate, position, shell.detonator * speed_at_arming};
  };

  for (std::size_t i = 0; i < plates.size(); ++i) {
    const auto& plate = plates[i];
    if (armed) {
      const float gap = plate.position - last_position;
      const float remaining = fuse_distance - travelled;
      // The fuse runs out before this plate is reached. With fuse_distance 2, travelled 1.5 and a
      // gap of 1, the burst comes 0.5 past the last plate. An armed shell has passed a plate
      // already, so i - 1 exists.
      if (remaining > 0 && gap >= remaining) {
        out.detonation = detonation_at(last_position + remaining);
        out.last_plate_before_detonation = i - 1;
        return out;
      }
      travelled += gap;
    }
    const float p = penetration_at(shell, speed);
    // An overmatched plate is passed whatever its angle, with its plain thickness. Calibre 406
    // overmatches a thickness of 28 (400.4) but not 29 (414.7).
    const bool overmatch = shell.caliber > plate.thickness * 14.3F;
    float effective = plate.thickness;
    if (!overmatch) {
      const float a = plate.angle * kDegToRad;
      if (a >= shell.always_ricochet_at) {
        effective = plate.thickness / std::max(std::cos(a), 0.001F);
        if (!pass_ricochets) {
          out.plates.push_back({PlateResult::Outcome::Stopped, 0, effective, p, speed, false, PlateResult::kRicochet});
          out.stopped_at = i;
          break;
        }
        out.plates.push_back(
            {PlateResult::Outcome::Penetrated, speed, effective, p, speed, false, PlateResult::kRicochet});
        // The gap up to this plate is already in `travelled`, so the position must move on too or
        // the next gap would count it twice. Speed and fuse stay as they were.
        last_position = plate.position;
        continue;
      }
      // Thickness along the shell's path after normalization: 100 at 50 degrees with 6 degrees of
      // normalization gives 100 / cos 44, about 139. The floor of 0.001 keeps a grazing angle
      // finite.
      effective = plate.thickness / std::max(std::cos(std::max(std::abs(a) - n, 0.0F)), 0.001F);
      if (effective > p) {
        out.plates.push_back(
            {PlateResult::Outcome::Stopped, 0, effective, p, speed, false, PlateResult::kNotPenetrated});
        out.stopped_at = i;
        break;
      }
    }
    // The speed left depends on how far penetration exceeds the plate: none when they are equal,
    // about 63% when penetration is twice the effective thickness.
    const float new_speed = speed * (1 - std::exp(1 - p / std::max(effective, 0.001F)));
    bool armed_here = false;
    // Only the first plate thick enough arms the fuse, and the distance is set from the speed left
    // after that plate.
    if (!armed && effective >= shell.detonator_threshold) {
      armed = armed_here = true;
      fuse_distance = shell.detonator * new_speed / 15;
      travelled = 0;
      arming_plate = i;
      speed_at_arming = new_speed;
    }
    out.plates.push_back({PlateResult::Outcome::Penetrated, new_speed, effective, p, speed, armed_here,
                          overmatch ? PlateResult::kOvermatch : PlateResult::kNormalized});
    last_position = plate.position;
    // Also stops a speed that is not a number.
    if (!(new_speed >= 1)) {
      out.stopped_at = i;
      break;
    }
    speed = new_speed;
  }

  if (armed) {
    // No gap used up the fuse, so the burst comes after what is left of it, counted from the last
    // plate passed.
    out.detonation = detonation_at(last_position + std::max(fuse_distance - travelled, 0.0F));
    out.last_plate_before_detonation = out.stopped_at;
  }
  return out;
}

}  // namespace dovuzeruro::ballistics
