#pragma once
// The statistics tab's records as the program keeps them: in the persisted records, each change under
// their own write access.

#include "quillhaven/state/records/records.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"

#include <memory>

namespace quillhaven::boot::wiring {

class PersistedSessionStats final : public state::workspaces::SessionStatsRecords {
 public:
  explicit PersistedSessionStats(std::shared_ptr<state::records::PersistedRecordsHandle> records);
  void clear_games() override;
  void add_game(state::tabs::stats::PerGameStat game) override;
  void show_overview() override;
  void remove_chart_config(std::uint64_t chart_id) override;

 private:
  std::shared_ptr<state::records::PersistedRecordsHandle> records_;
};

// Removes every game and every chart with its runtime state.
void clear_session_stats(state::records::PersistedRecordsHandle& records);

}  // namespace quillhaven::boot::wiring
