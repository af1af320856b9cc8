#pragma once
// Small routines that other views call: query bar token widths, game text keys, the recording player's
// breakdown lines, a replay tree selection turned into replays, the search results columns, the
// statistics charts' cumulative series, timeline line colours and the playback speed choices.

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

// Width in points of one query bar token: kinds 1 to 6 their first text + 12; kind 0 every text at least
// `min_width` with `gap` between; kind 7 and above at least 90.
float query_token_width(std::uint8_t kind, std::span<const float> text_widths, float min_width, float gap);

// The game's text of "IDS_" + the key upper-cased; the key as given without game data or a text.
std::string translate_ids_key(const dovuzeruro::game_params::GameMetadataProvider* data, std::string_view key);

// "label" padded to `width`, ": ", then the amount (saturated to a whole number) grouped for `locale`.
std::string format_self_breakdown_line(std::string_view label, double amount, std::size_t width,
                                       std::optional<std::string_view> locale);

struct ListedReplay {
  std::string path;
  std::uint8_t origin = 0;
  friend bool operator==(const ListedReplay&, const ListedReplay&) = default;
};

// Selected node ids expanded into replays in selection order: a group gives all its members, a member
// already given by a selected group is not given again, an unknown id nothing.
std::vector<ListedReplay> collect_selected_replays(
    std::span<const state::ui_memory::GuiId> selection,
    const std::map<state::ui_memory::GuiId, std::vector<state::ui_memory::GuiId>>& groups,
    const std::map<state::ui_memory::GuiId, ListedReplay>& replays);

struct ColumnSpec {
  state::ui_memory::GuiId id = 0;
  std::string_view key;
  float start_width = 0, min_width = 24, max_width = 0;
  friend bool operator==(const ColumnSpec&, const ColumnSpec&) = default;
};
inline constexpr std::string_view SEARCH_ACTIONS_COLUMN = "search_results.actions";
// The coded columns in order (codes above 7 are skipped), then the actions column when shown.
std::vector<ColumnSpec> search_results_columns(std::span<const std::uint8_t> column_codes, bool actions_shown,
                                               std::optional<state::ui_memory::GuiId> actions_id);

struct SeriesPoint {
  double x = 0, y = 0;
  friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};
// Appends one point per battle: (n, running sum / n). `start` is the count before the first battle and
// `sum` the running sum the caller keeps between calls.
std::vector<SeriesPoint> cumulative_stat_series(
    std::span<const state::tabs::stats::PerGameStat> battles, state::tabs::stats::ChartableStat statistic,
    const krev_replay_insights::expected_values::ExpectedValuesData* expected, std::uint64_t start, double& sum);

// The colour of a timeline line: green for the recording player's team, red otherwise (or when the team is
// unknown); grey for an event of a kind whose team is optional and absent; the ally flag's colour for the
// kind that carries one.
struct TimelineLineColor {
  static constexpr Rgba OWN{76, 232, 170, 255};
  static constexpr Rgba OTHER{254, 77, 42, 255};
  static constexpr Rgba NEUTRAL{158, 158, 158, 255};
};
Rgba timeline_line_color(std::optional<std::int64_t> event_team, std::optional<std::int64_t> own_team,
                         bool team_is_optional, std::optional<bool> ally_flag);

inline constexpr std::array<float, 6> PLAYBACK_SPEEDS = {1, 5, 10, 20, 40, 60};
// "1x", "60x".
std::string playback_speed_label(float speed);

}  // namespace quillhaven::ui::inspector::report_texts
