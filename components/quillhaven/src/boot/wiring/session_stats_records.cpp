/*
 * Changes the persisted statistics, chart and dock records for the session statistics code. Each
 * change takes the handle's write guard first and holds it to the end of the function, so changes
 * to several parts belong together.
 */
#include "quillhaven/boot/wiring/session_stats_records.hpp"

#include "quillhaven/data/session_stats/session_stats.hpp"
#include "quillhaven/state/dock/ops.hpp"

namespace quillhaven::boot::wiring {

using state::tabs::stats::StatsSubTab;

PersistedSessionStats::PersistedSessionStats(std::shared_ptr<state::records::PersistedRecordsHandle> records)
    : records_(std::move(records)) {}

void PersistedSessionStats::clear_games() {
  auto write = records_->write();
  records_->value().session_stats.games.clear();
}

void PersistedSessionStats::add_game(state::tabs::stats::PerGameStat game) {
  auto write = records_->write();
  data::session_stats::add_game(records_->value().session_stats, std::move(game));
}

void PersistedSessionStats::show_overview() {
  auto write = records_->write();
  auto& layout = records_->value().stats_dock_state;
  // When the overview tab is not in the layout, nothing changes; it is not added back.
  if (const auto at = state::dock::find_tab(layout, StatsSubTab::overview())) state::dock::set_active(layout, *at);
}

void PersistedSessionStats::remove_chart_config(std::uint64_t chart_id) {
  auto write = records_->write();
  // The maps are keyed by signed ids, and both are erased so that no runtime data outlives its
  // chart.
  const auto id = static_cast<std::int64_t>(chart_id);
  records_->value().chart_configs.erase(id);
  records_->value().chart_runtime.erase(id);
}

// Goes further than clear_games by dropping the charts too; the dock layout stays.
void clear_session_stats(state::records::PersistedRecordsHandle& records) {
  auto write = records.write();
  auto& value = records.value();
  value.session_stats.games.clear();
  value.chart_configs.clear();
  value.chart_runtime.clear();
}

}  // namespace quillhaven::boot::wiring
