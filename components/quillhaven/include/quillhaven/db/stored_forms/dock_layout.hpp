#pragma once
// The stored JSON of the dock layouts (table `dock_layouts`, names "main", "stats" and "player_tracker"):
// surfaces, each a tree of nodes, each leaf with its tabs in tab order. A layout read back must still pass
// `dock::is_consistent` before it is used.

#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/state/tabs/app_tab.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace quillhaven::db::stored_forms {

using StatsDock = state::dock::DockLayout<state::tabs::stats::StatsSubTab>;
using PlayerTrackerDock = state::dock::DockLayout<quillhaven_config::settings::PlayerTrackerSubTab>;
using MainDock = state::dock::DockLayout<state::tabs::AppTab>;

// Cannot fail: a coordinate that is not finite is written as null and read back as 0.
std::string serialize_stats_dock(const StatsDock& layout);
std::string serialize_player_tracker_dock(const PlayerTrackerDock& layout);
// Main tabs are {"kind": n, "workspace": id}, n the kind's discriminant.
std::string serialize_main_dock(const MainDock& layout);

// A tab value that does not read makes the whole layout undecodable.
[[nodiscard]] std::expected<StatsDock, std::string> deserialize_stats_dock(std::string_view text);
[[nodiscard]] std::expected<PlayerTrackerDock, std::string> deserialize_player_tracker_dock(std::string_view text);
// A kind beyond the last one, or a workspace id on a kind that has none, does not read.
[[nodiscard]] std::expected<MainDock, std::string> deserialize_main_dock(std::string_view text);

}  // namespace quillhaven::db::stored_forms
