#pragma once
// Labelled figures as aligned text lines, and the statistics tab's summary table rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

namespace quillhaven_viewmodel::breakdown {

struct BreakdownRow {
  std::string label;
  std::string value;  // already formatted
};

// Each label padded to the longest one plus one, then ": " and the value; lines joined by "\n".
std::string format_breakdown_lines(const std::vector<BreakdownRow>& rows);

// The summary figures come from the session statistics, which own them.
template <class T>
using StatSummary = session_stats::StatSpread<T>;
using GamesSummary = session_stats::GamesSummary;
using RatedValue = session_stats::RatedValue;
using RatingSpread = session_stats::RatingSpread;

enum class SummaryStat : std::uint8_t { PersonalRating, Damage, SpottingDamage, Frags, RawXp, BaseXp };

struct SummaryCell {
  std::string text;  // empty for a missing value
  std::optional<RatedValue> rating;
  friend bool operator==(const SummaryCell&, const SummaryCell&) = default;
};

struct SummaryRow {
  SummaryCell lowest;
  SummaryCell highest;
  SummaryCell total;
  SummaryCell average;
  SummaryStat stat = SummaryStat::Damage;
};

// The personal-rating row (only with a spread), then damage, spotting damage, frags, raw and base XP.
// `locale` chooses the digit grouping.
std::vector<SummaryRow> stats_summary_rows(const GamesSummary& summary, const std::optional<RatingSpread>& rating,
                                           const std::optional<std::string_view>& locale);

}  // namespace quillhaven_viewmodel::breakdown
