/*
 * Holds small independent helpers for the views around a report: token widths, padded breakdown
 * lines, the replays behind a selection, search columns, running averages for charts and timeline
 * colours. They work on their arguments alone and share no mutable state. Most return a fresh
 * value, but cumulative_stat_series also updates a sum owned by the caller so that a series can be
 * continued.
 */
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <algorithm>
#include <set>

namespace quillhaven::ui::inspector::report_texts {

namespace {

struct SearchColumn {
  std::string_view key;
  float start, max;
};
// The position in this array is the column code used by search_results_columns, so reordering rows
// changes what existing codes mean.
constexpr std::array<SearchColumn, 8> kSearchColumns = {{
    {"ui.search.column.date", 150, 260},
    {"ui.search.column.map", 120, 400},
    {"ui.search.column.mode", 90, 200},
    {"ui.search.column.ship", 140, 320},
    {"ui.search.column.result", 60, 120},
    {"ui.search.column.damage", 80, 180},
    {"ui.search.column.kills", 50, 120},
    {"ui.search.column.pr", 60, 140},
}};

}  // namespace

float query_token_width(std::uint8_t kind, std::span<const float> text_widths, float min_width, float gap) {
  constexpr float kPadding = 12;
  // Kind 0 is a row of separate pieces, each padded and then raised to min_width, with a gap
  // between neighbours. Texts of 20 and 50 with a minimum of 40 and a gap of 4 give 40 + 4 + 62 =
  // 106.
  if (kind == 0) {
    float total = 0;
    for (std::size_t i = 0; i < text_widths.size(); ++i) {
      if (i != 0) total += gap;
      total += std::max(text_widths[i] + kPadding, min_width);
    }
    return total;
  }
  // Kinds 1 to 6 use only the first text and ignore min_width and gap. Higher kinds do the same
  // but never go below 90, even without a text.
  if (kind <= 6) return text_widths.empty() ? 0 : text_widths.front() + kPadding;
  constexpr float kWideMinimum = 90;
  return text_widths.empty() ? kWideMinimum : std::max(text_widths.front() + kPadding, kWideMinimum);
}

std::string translate_ids_key(const dovuzeruro::game_params::GameMetadataProvider* data, std::string_view key) {
  if (data == nullptr) return std::string(key);
  return dovuzeruro::game_params::translate_ids(key, *data);
}

std::string format_self_breakdown_line(std::string_view label, double amount, std::size_t width,
                                       std::optional<std::string_view> locale) {
  std::string line(label);
  // Width counts bytes, not visible characters, and a longer label is kept whole. "Fires" with a
  // width of 8 gets three spaces before the colon.
  if (line.size() < width) line.append(width - line.size(), ' ');
  line += ": ";
  // A plain cast of a negative or too large double to an unsigned integer is undefined in C++,
  // hence the saturating conversion.
  line += quillhaven_viewmodel::format_grouped_integer(krev_core::saturating_cast<std::uint64_t>(amount), locale);
  return line;
}

// Expands selected groups into their replays and keeps the order of the selection. Ids that match
// neither a group nor a replay are dropped.
std::vector<ListedReplay> collect_selected_replays(
    std::span<const state::ui_memory::GuiId> selection,
    const std::map<state::ui_memory::GuiId, std::vector<state::ui_memory::GuiId>>& groups,
    const std::map<state::ui_memory::GuiId, ListedReplay>& replays) {
  std::vector<ListedReplay> out;
  std::set<state::ui_memory::GuiId> taken;
  for (const auto id : selection) {
    if (const auto group = groups.find(id); group != groups.end()) {
      for (const auto member : group->second) {
        // Members are remembered so that a replay also selected on its own later in the list is
        // not added a second time.
        taken.insert(member);
        if (const auto replay = replays.find(member); replay != replays.end()) out.push_back(replay->second);
      }
      continue;
    }
    if (taken.contains(id)) continue;
    if (const auto replay = replays.find(id); replay != replays.end()) out.push_back(replay->second);
  }
  return out;
}

std::vector<ColumnSpec> search_results_columns(std::span<const std::uint8_t> column_codes, bool actions_shown,
                                               std::optional<state::ui_memory::GuiId> actions_id) {
  std::vector<ColumnSpec> out;
  for (const auto code : column_codes) {
    if (code >= kSearchColumns.size()) continue;
    const auto& column = kSearchColumns[code];
    out.push_back({state::ui_memory::gui_id(column.key), column.key, column.start, 24, column.max});
  }
  // The actions column comes last and needs both the flag and an id from the caller, since its id
  // is not derived from a key as for the others.
  if (actions_shown && actions_id) out.push_back({*actions_id, SEARCH_ACTIONS_COLUMN, 120, 24, 320});
  return out;
}

// Each point is the mean of all games so far. start is the number of games already in sum, and
// both must describe the same games. With start 2, sum 100 and a battle of 80 damage, the point is
// (3, 60) and sum becomes 180.
std::vector<SeriesPoint> cumulative_stat_series(
    std::span<const state::tabs::stats::PerGameStat> battles, state::tabs::stats::ChartableStat statistic,
    const krev_replay_insights::expected_values::ExpectedValuesData* expected, std::uint64_t start, double& sum) {
  using krev_replay_insights::expected_values::ExpectedValuesData;
  using state::tabs::stats::ChartableStat;
  std::vector<SeriesPoint> points;
  points.reserve(battles.size());
  std::uint64_t n = start;
  for (const auto& battle : battles) {
    ++n;
    double value = 0;
    switch (statistic) {
      case ChartableStat::Damage: value = static_cast<double>(battle.damage); break;
      case ChartableStat::SpottingDamage: value = static_cast<double>(battle.spotting_damage); break;
      case ChartableStat::Frags: value = static_cast<double>(battle.frags); break;
      case ChartableStat::RawXp: value = static_cast<double>(battle.raw_xp); break;
      case ChartableStat::BaseXp: value = static_cast<double>(battle.base_xp); break;
      case ChartableStat::PersonalRating: {
        // Each battle is rated alone as a total of one game, so the series averages single
        // ratings. A battle without a rating adds 0 and still counts as a game.
        const krev_replay_insights::expected_values::ShipBattleTotals one{battle.ship_id, battle.damage, battle.frags,
                                                                          1, battle.is_win ? 1U : 0U};
        const auto rated = ExpectedValuesData::rating(expected, std::span(&one, 1));
        value = rated ? rated->value : 0;
        break;
      }
      case ChartableStat::WinRate: break;
    }
    sum += value;
    points.push_back({static_cast<double>(n), sum / static_cast<double>(n)});
  }
  return points;
}

Rgba timeline_line_color(std::optional<std::int64_t> event_team, std::optional<std::int64_t> own_team,
                         bool team_is_optional, std::optional<bool> ally_flag) {
  // An explicit ally flag overrides the team comparison.
  if (ally_flag) return *ally_flag ? TimelineLineColor::OWN : TimelineLineColor::OTHER;
  if (team_is_optional && !event_team) return TimelineLineColor::NEUTRAL;
  // Both teams must be known and equal for the own colour, so an unknown own team gives the other
  // colour.
  return event_team && own_team && *event_team == *own_team ? TimelineLineColor::OWN : TimelineLineColor::OTHER;
}

std::string playback_speed_label(float speed) {
  return std::to_string(krev_core::saturating_cast<std::int64_t>(speed)) + "x";
}

}  // namespace quillhaven::ui::inspector::report_texts
