#pragma once
// The display-report session over the application's game data session: builds come from the registry,
// expected values from the shared personal-rating record, rows from the results table's row builder, the
// nation flags and ship silhouettes from the first loaded build that has them.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"

#include <atomic>
#include <memory>

namespace quillhaven::state::tab_state {
struct PersonalRatingData;
}

namespace quillhaven::task::replay_parser {

class RegistryReportSession final : public DisplayReportSession {
 public:
  RegistryReportSession(data::game_data::GameDataRegistry registry,
                        std::shared_ptr<const state::tab_state::PersonalRatingData> ratings, bool debug_mode)
      : RegistryReportSession(std::move(registry), std::move(ratings),
                              std::make_shared<const std::atomic<bool>>(debug_mode)) {}
  // A session whose debug mode follows `debug_mode`, which another thread may switch.
  RegistryReportSession(data::game_data::GameDataRegistry registry,
                        std::shared_ptr<const state::tab_state::PersonalRatingData> ratings,
                        std::shared_ptr<const std::atomic<bool>> debug_mode)
      : registry_(std::move(registry)), ratings_(std::move(ratings)), debug_mode_(std::move(debug_mode)) {}

  std::optional<data::game_data::SharedBuildData> resolve(const krev_core::GameVersion& version) const override;
  std::optional<std::filesystem::path> game_data_dir() const override;
  bool debug_mode() const override { return debug_mode_->load(); }
  std::shared_ptr<const ExpectedValuesData> expected_values() const override;
  PlayerRow build_player_row(const PlayerRowInput& input) const override;
  IconMap nation_flag_icons() const override;
  IconMap silhouette_icons() const override;

 private:
  data::game_data::GameDataRegistry registry_;
  std::shared_ptr<const state::tab_state::PersonalRatingData> ratings_;
  std::shared_ptr<const std::atomic<bool>> debug_mode_;
};

}  // namespace quillhaven::task::replay_parser
