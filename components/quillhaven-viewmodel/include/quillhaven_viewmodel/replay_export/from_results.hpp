#pragma once
// The export's display rows from the results table's rows, for callers that hold the results report.

#include <cstdint>
#include <optional>

#include "krev_replay_insights/battle_report/result_row.hpp"
#include "quillhaven_viewmodel/replay_export/build.hpp"

namespace quillhaven_viewmodel::replay_export {

// What the results row does not carry comes from the caller: the row's personal rating with its band, the
// translated build and the time the ship lived.
struct RowAdditions {
  std::optional<std::pair<double, std::uint8_t>> personal_rating;
  std::optional<TranslatedBuild> translated_build;
  std::optional<std::uint64_t> time_lived_secs;
};

[[nodiscard]] DisplayRow display_row_from_result_row(const krev_replay_insights::battle_report::PlayerResultRow& row,
                                                     RowAdditions additions = {});

}  // namespace quillhaven_viewmodel::replay_export
