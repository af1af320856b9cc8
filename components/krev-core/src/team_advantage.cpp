/*
 * Scores two teams against each other and grades how far one is ahead. estimate_team_advantage
 * settles an elimination first, then turns capture rates and the clock into a score projection
 * and, once both fleets are fully known, adds fleet power and strategic threat. The three parts
 * are summed per team, and the gap between the totals picks the side and grade.
 * advantage_breakdown_rows turns the finished result into display rows. Index 0 is the first team
 * and index 1 the second in the pairs used here.
 */
#include "krev_core/team_advantage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace krev_core {
namespace {

constexpr std::array<float, kAdvantageShipClassCount> kClassWeights{1.5f, 1.0f, 1.0f, 1.3f, 1.2f};

// What eliminating every enemy ship is worth; far beyond any score the other components can reach.
constexpr float kEliminationTotal = 25.0f;

// Seconds until a team reaches the win score, or nothing when it cannot at its current rate.
std::optional<double> time_to_win(const TeamStats& stats, double rate, const ScoringRules& rules) {
  // A team already at the win score needs no time, so this test comes before the one on its rate.
  if (stats.score >= rules.win_score) return 0.0;
  if (rate > 0) return (static_cast<double>(rules.win_score) - static_cast<double>(stats.score)) / rate;
  return std::nullopt;
}

// Gives each team up to 10 points: 4 for the present lead, 3 for winning the race to the win score
// and 3 for the final score expected when time runs out.
std::array<double, 2> score_projection(const TeamStats& first, const TeamStats& second, const ScoringRules& rules,
                                       std::array<double, 2> rate, double time_left) {
  std::array<double, 2> points{};
  // Differences in double: scores are 64-bit and come from replays, so an integer difference could overflow.
  const double first_score = static_cast<double>(first.score);
  const double second_score = static_cast<double>(second.score);
  const double win = static_cast<double>(rules.win_score);

  const double lead = std::fabs(first_score - second_score);
  // The lead is measured against the win score: 250 points ahead with 1000 to win gives 250 / 1000
  // * 4 = 1 point.
  if (lead >= 1) points[first_score > second_score ? 0 : 1] += std::min(lead / win * 4, 4.0);

  const auto first_time = time_to_win(first, rate[0], rules);
  const auto second_time = time_to_win(second, rate[1], rules);
  // Both teams would finish before the clock does, so what counts is how much sooner one gets
  // there: 12 seconds sooner is worth 2 points. With no time left neither branch applies, since no
  // finishing time is below zero.
  if (first_time && second_time && *first_time < time_left && *second_time < time_left) {
    const double gap = std::fabs(*first_time - *second_time);
    const double race = gap > 30 ? 3 : gap > 10 ? 2 : gap > 3 ? 1 : 0;
    points[*first_time < *second_time ? 0 : 1] += race;
  } else if (first_time && *first_time < time_left) {
    points[0] += 3;
  } else if (second_time && *second_time < time_left) {
    points[1] += 3;
  }

  // Capping at the win score keeps a team from gaining by points it would earn after the match is
  // won; two teams that both reach it come out equal here.
  const double first_final = std::min(time_left * rate[0] + first_score, win);
  const double second_final = std::min(time_left * rate[1] + second_score, win);
  if (first_final != second_final) {
    const double gap = std::fabs(first_final - second_final);
    const double projected = gap >= 300 ? 3 : gap >= 150 ? 2 : gap >= 50 ? 1 : 0;
    points[first_final > second_final ? 0 : 1] += projected;
  }
  return {std::min(points[0], 10.0), std::min(points[1], 10.0)};
}

// Adds up to 2.5 for stealthy ships, 1.5 for variety of classes still alive and 1 for more living
// carriers than the other team. Two destroyers and one submarine make 2.8, capped to 2.5, and a
// time factor of 0.5 leaves 1.25.
float strategic_threat(const TeamStats& team, const TeamStats& other, float time_factor) {
  const auto alive = [](const TeamStats& stats, AdvantageShipClass c) { return static_cast<float>(stats.of(c).alive); };
  const float stealth = alive(team, AdvantageShipClass::Destroyer) + 0.8f * alive(team, AdvantageShipClass::Submarine);
  float threat = std::min(stealth, 2.5f) * time_factor;
  const auto classes =
      std::count_if(team.classes.begin(), team.classes.end(), [](const ShipClassStats& c) { return c.alive > 0; });
  threat += classes >= 4 ? 1.5f : classes == 3 ? 1.0f : classes == 2 ? 0.5f : 0.0f;
  if (team.of(AdvantageShipClass::AirCarrier).alive > other.of(AdvantageShipClass::AirCarrier).alive) threat += 1;
  return std::min(threat, 5.0f);
}

// The winner is an index, 0 or 1. Setting hidden makes advantage_breakdown_rows return no rows, as
// the total here is not a sum of components.
TeamAdvantage eliminated(int winner) {
  TeamAdvantage result;
  result.total[winner] = kEliminationTotal;
  result.all_known = true;
  result.hidden = true;
  result.side = winner == 0 ? AdvantageSide::First : AdvantageSide::Second;
  result.grade = AdvantageGrade::Absolute;
  return result;
}

std::string signed_difference(float first, float second) {
  const float difference = first - second;
  // The plus has to be added by hand, while a negative number brings its own minus. NaN fails both
  // comparisons and shows as 0.
  if (difference > 0) return fmt::format("+{:.1f}", difference);
  if (difference < 0) return fmt::format("{:.1f}", difference);
  return "0";
}

}  // namespace

std::string_view to_string(AdvantageGrade grade) {
  switch (grade) {
    case AdvantageGrade::Absolute: return "Absolute";
    case AdvantageGrade::Strong: return "Strong";
    case AdvantageGrade::Moderate: return "Moderate";
    case AdvantageGrade::Weak: return "Weak";
  }
  return "Weak";
}

// Living ships count by class weight and by the share of health their class has left: three ships
// of the first class at full health give 3 * 1.5 = 4.5. A class without maximum health is skipped,
// which avoids a division by zero.
float fleet_strength(const TeamStats& stats) {
  float strength = 0;
  for (std::size_t i = 0; i < kAdvantageShipClassCount; ++i) {
    const ShipClassStats& c = stats.classes[i];
    if (c.max_health > 0) strength += static_cast<float>(c.alive) * kClassWeights[i] * (c.health / c.max_health);
  }
  return strength;
}

TeamAdvantage estimate_team_advantage(const TeamStats& first, const TeamStats& second, const ScoringRules& rules,
                                      std::optional<std::int64_t> time_left) {
  TeamAdvantage result;
  if (first.players == 0 || second.players == 0) return result;

  // Elimination is judged only when each player's data is known, because an unknown player may
  // still have a ship afloat.
  const bool all_known = first.players == first.players_known && second.players == second.players_known;
  if (all_known) {
    const bool first_out = first.alive_ships == 0;
    const bool second_out = second.alive_ships == 0;
    if (first_out && second_out) return result;
    if (second_out) return eliminated(0);
    if (first_out) return eliminated(1);
  }
  result.all_known = all_known;

  if (rules.tick_interval > 0) {
    // Points per second for one held capture point: 3 points every 5 seconds is 0.6, so a team
    // holding two earns 1.2.
    const double per_point = static_cast<double>(rules.points_per_tick) / static_cast<double>(rules.tick_interval);
    result.capture_rate = {per_point * static_cast<double>(first.capture_points_held),
                           per_point * static_cast<double>(second.capture_points_held)};
  }
  // An unknown or expired clock counts as zero seconds, which leaves the projection with the
  // present scores alone.
  const double seconds_left = time_left && *time_left > 0 ? static_cast<double>(*time_left) : 0.0;
  const auto projection = score_projection(first, second, rules, result.capture_rate, seconds_left);
  result.score_projection = {static_cast<float>(projection[0]), static_cast<float>(projection[1])};

  if (all_known) {
    const float first_strength = fleet_strength(first);
    const float second_strength = fleet_strength(second);
    const float strength = first_strength + second_strength;
    // Power is a share of 10, so strengths of 9 and 3 give 7.5 and 2.5. With no strength on either
    // side the division is skipped.
    if (strength > 0) result.fleet_power = {first_strength / strength * 10, second_strength / strength * 10};
    // Stealthy ships matter less as the clock runs out.
    const float time_factor = static_cast<float>(std::min(1.0, std::max(0.2, seconds_left / 300)));
    result.strategic_threat = {strategic_threat(first, second, time_factor),
                               strategic_threat(second, first, time_factor)};
  }

  for (std::size_t team = 0; team < 2; ++team) {
    result.total[team] = result.score_projection[team] + result.fleet_power[team] + result.strategic_threat[team];
  }
  const float gap = std::fabs(result.total[0] - result.total[1]);
  if (!(gap >= 1)) return result;  // a NaN from broken health data counts as even
  result.side = result.total[0] > result.total[1] ? AdvantageSide::First : AdvantageSide::Second;
  result.grade = gap >= 10  ? AdvantageGrade::Absolute
                 : gap >= 6 ? AdvantageGrade::Strong
                 : gap >= 3 ? AdvantageGrade::Moderate
                            : AdvantageGrade::Weak;
  return result;
}

std::vector<AdvantageBreakdownRow> advantage_breakdown_rows(const TeamAdvantage& advantage) {
  std::vector<AdvantageBreakdownRow> rows;
  if (advantage.hidden) return rows;
  const auto add = [&rows](const std::array<float, 2>& values, std::string_view key, bool always) {
    // A component that is zero for both teams gets no row, but one that is equal and above zero
    // still shows as 0. The total is added even when it is zero.
    if (always || values[0] != 0 || values[1] != 0) rows.push_back({signed_difference(values[0], values[1]), key});
  };
  add(advantage.score_projection, "ui.renderer.advantage.score_projection", false);
  add(advantage.fleet_power, "ui.renderer.advantage.fleet_power", false);
  add(advantage.strategic_threat, "ui.renderer.advantage.strategic_threat", false);
  add(advantage.total, "ui.renderer.advantage.total", true);
  return rows;
}

}  // namespace krev_core
