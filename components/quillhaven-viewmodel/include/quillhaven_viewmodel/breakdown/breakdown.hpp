#pragma once
// Labelled figures as aligned text lines, and the statistics tab's summary table rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel::breakdown {

struct BreakdownRow {
  std::string label;
  std::string value;  // already formatted
};

// Each label padded to the longest one plus one, then ": " and the value; lines joined by "\n".
std::string format_breakdown_lines(const std::vector<BreakdownRow>& rows);

// Lowest, highest and total of one statistic over a group of games; lowest and highest are absent
// when no game was summarised.
template <class T>
struct StatSummary {
  std::optional<T> lowest;
  std::optional<T> highest;
  T total = 0;
};

struct GamesSummary {
  StatSummary<std::uint64_t> damage;
  StatSummary<std::uint64_t> spotting_damage;
  StatSummary<std::int64_t> frags;
  StatSummary<std::int64_t> raw_xp;
  StatSummary<std::int64_t> base_xp;
  std::uint64_t games = 0;
};

// A personal rating with the band that colours it (255: no band).
struct RatedValue {
  double value = 0;
  std::uint8_t band = 255;
  friend bool operator==(const RatedValue&, const RatedValue&) = default;
};

struct RatingSpread {
  RatedValue lowest;
  RatedValue highest;
  RatedValue average;
};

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
