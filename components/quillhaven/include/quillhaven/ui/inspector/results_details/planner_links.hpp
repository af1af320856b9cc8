#pragma once
// The build-planner links of a report's players, made with the report's game data, for the build menu's
// link hooks.

#include "quillhaven/ui/inspector/results_details/details.hpp"

#include <string>

namespace quillhaven::ui::inspector::results_details {

// The planner's ship page; a setting's default.
inline constexpr std::string_view kPlannerPageAddress = "https://planner.krevnumbers.net/ship";

struct PlannerLinks {
  std::function<std::optional<std::string>(const krev_replays::analyzer::ReplayPlayer&)> full;
  std::function<std::optional<std::string>(const krev_replays::analyzer::ReplayPlayer&)> short_link;
};

// Both links are none for a player whose build cannot be formed (no ship configuration, an unknown ship).
PlannerLinks planner_links(const BattleDisplayReport& report,
                           std::string page_address = std::string(kPlannerPageAddress));

}  // namespace quillhaven::ui::inspector::results_details
