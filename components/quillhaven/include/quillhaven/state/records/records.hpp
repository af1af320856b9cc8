#pragma once
// The persisted records that live in tables of their own (session statistics, charts, armor viewer
// defaults, render options, dock layouts, mod manager), shared behind one reader-writer lock with a count of
// write accesses, and the stored forms through which the load and the save read and write them.

#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/state/tabs/app_tab.hpp"
#include "quillhaven/state/tabs/mod_manager_types.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven_config/settings/locked_value.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::state::records {

using StatsDockLayout = dock::DockLayout<tabs::stats::StatsSubTab>;
using PlayerTrackerDockLayout = dock::DockLayout<quillhaven_config::settings::PlayerTrackerSubTab>;

// One tab area with historical, clans and current match, historical in front and the area focused.
inline PlayerTrackerDockLayout default_player_tracker_dock() {
  using quillhaven_config::settings::PlayerTrackerSubTab;
  auto layout = dock::new_layout(
      std::vector{PlayerTrackerSubTab::Historical, PlayerTrackerSubTab::Clans, PlayerTrackerSubTab::CurrentMatch});
  layout.surfaces.front().tree.focused_node = dock::NodeIndex{0};
  layout.focused_surface = dock::SurfaceIndex{0};
  return layout;
}

using MainDockLayout = dock::DockLayout<tabs::AppTab>;

struct PersistedRecords {
  tabs::stats::SessionStats session_stats;
  std::map<std::int64_t, tabs::stats::SessionStatsChartConfig> chart_configs;
  std::map<std::int64_t, tabs::stats::ChartRuntime> chart_runtime;  // beside chart_configs, never stored
  armor_viewer::ArmorViewerDefaults armor_viewer_defaults;
  render_options::SavedRenderOptions renderer_options;
  StatsDockLayout stats_dock_state = dock::new_layout(std::vector{tabs::stats::StatsSubTab::overview()});
  PlayerTrackerDockLayout player_tracker_dock_state = default_player_tracker_dock();
  tabs::mods::ModManagerInfo mod_manager_info;
  // The main window's dock as last arranged; none while the default tabs stand (nothing is stored then).
  std::optional<MainDockLayout> main_dock;
};

using PersistedRecordsHandle = quillhaven_config::settings::LockedValue<PersistedRecords>;

template <class T>
struct StoredForm {
  std::function<std::expected<std::string, std::string>(const T&)> encode;
  std::function<std::expected<T, std::string>(std::string_view)> decode;
};

// The JSON forms of the table-kept records. A form that is not set counts as one that fails: the load keeps
// the value in memory and the save keeps the stored row, so a missing form never loses stored data.
struct StoredForms {
  StoredForm<render_options::SavedRenderOptions> render_options;
  StoredForm<tabs::mods::ModManagerInfo> mod_manager;
  StoredForm<tabs::stats::SessionStatsChartConfig> chart_config;
  StoredForm<std::vector<tabs::stats::SerializableAchievement>> achievements;
  StoredForm<StatsDockLayout> stats_dock;
  StoredForm<PlayerTrackerDockLayout> player_tracker_dock;
  StoredForm<MainDockLayout> main_dock;
};

}  // namespace quillhaven::state::records
