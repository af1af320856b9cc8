#pragma once
// Readers of the records that the legacy state file nests, one per record type: `field_from_name`
// maps a field name to its declaration index (one past the last for a foreign field) and
// `deserialize_legacy` reads one record at the reader's position.

#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"
#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/state/tabs/mod_manager_types.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace quillhaven::db::migrate_ron {

template <class T>
struct LegacyRecord;

#define QH_LEGACY_RECORD(Type)                                                                          \
  template <>                                                                                           \
  struct LegacyRecord<Type> {                                                                           \
    static const std::string_view name;                                                                 \
    static std::size_t field_from_name(std::string_view field);                                         \
    [[nodiscard]] static LegacyResult<Type> deserialize_legacy(LegacyTextReader& reader,                \
                                                               RecordEntry entry = RecordEntry::Named); \
  }

QH_LEGACY_RECORD(state::tabs::stats::SessionStatsChartConfig);
QH_LEGACY_RECORD(state::tabs::stats::SessionStats);
QH_LEGACY_RECORD(state::tabs::stats::PerGameStat);
QH_LEGACY_RECORD(state::tabs::stats::SerializableAchievement);
QH_LEGACY_RECORD(state::tabs::mods::ModManagerInfo);
QH_LEGACY_RECORD(state::tabs::mods::ModManagerCategory);
QH_LEGACY_RECORD(state::tabs::mods::ModInfo);
QH_LEGACY_RECORD(state::tabs::mods::IndexModInfo);
QH_LEGACY_RECORD(state::armor_viewer::ArmorViewerDefaults);
QH_LEGACY_RECORD(state::armor_viewer::LightingSettings);
QH_LEGACY_RECORD(state::render_options::SavedRenderOptions);
QH_LEGACY_RECORD(quillhaven_config::settings::ReplaySettings);
QH_LEGACY_RECORD(quillhaven_config::settings::Token);
QH_LEGACY_RECORD(quillhaven_viewmodel::player_tracker::PlayerTracker);
QH_LEGACY_RECORD(quillhaven_viewmodel::player_tracker::TrackedPlayer);
QH_LEGACY_RECORD(quillhaven_viewmodel::player_tracker::DivisionEncounters);

#undef QH_LEGACY_RECORD

using ChartConfigs = std::unordered_map<std::uint64_t, state::tabs::stats::SessionStatsChartConfig>;
using StatsDockLayout = state::dock::DockLayout<state::tabs::stats::StatsSubTab>;

// `{id: SessionStatsChartConfig, ...}`; a repeated id keeps the later entry.
[[nodiscard]] LegacyResult<ChartConfigs> read_legacy_chart_configs(LegacyTextReader& reader);
// `Overview` or `Charts(id)`.
[[nodiscard]] LegacyResult<state::tabs::stats::StatsSubTab> read_legacy_stats_sub_tab(LegacyTextReader& reader);
// The statistics tab's dock layout. Indices are not checked against their lists: see dock::is_consistent.
[[nodiscard]] LegacyResult<StatsDockLayout> read_legacy_stats_dock_layout(LegacyTextReader& reader);
using TrackedPlayers = quillhaven_viewmodel::player_tracker::TrackedPlayers;
// `{account_id: TrackedPlayer, ...}`; a repeated id keeps the later entry.
[[nodiscard]] LegacyResult<TrackedPlayers> read_legacy_tracked_players(LegacyTextReader& reader);
// `Asc(Column)` or `Desc(Column)`.
[[nodiscard]] LegacyResult<quillhaven_config::settings::ReplaySort> read_legacy_replay_sort(LegacyTextReader& reader);
// `All`, `SoloOnly` or `DivOnly`.
[[nodiscard]] LegacyResult<state::tabs::stats::DivisionFilter> read_legacy_division_filter(LegacyTextReader& reader);

// The record names the dock layout's records carry when written with names.
namespace dock_names {
inline constexpr std::string_view kLayout = "DockLayout";
inline constexpr std::string_view kTree = "Tree";
inline constexpr std::string_view kLeaf = "Leaf";
inline constexpr std::string_view kSplit = "Split";
inline constexpr std::string_view kWindowState = "WindowState";
inline constexpr std::string_view kRect = "Rect";
inline constexpr std::string_view kPos2 = "Pos2";
inline constexpr std::string_view kVec2 = "Vec2";
inline constexpr std::string_view kSurfaceIndex = "SurfaceIndex";
inline constexpr std::string_view kNodeIndex = "NodeIndex";
inline constexpr std::string_view kTabIndex = "TabIndex";
}  // namespace dock_names

}  // namespace quillhaven::db::migrate_ron
