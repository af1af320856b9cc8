/*
 * Turns figures into display text in two independent ways. format_breakdown_lines lays out label
 * and value pairs as one aligned block of text, while stats_summary_rows builds table rows with
 * lowest, highest, total and average cells, using stat_row for the plain statistics and rated_cell
 * for the rating.
 */
#include "quillhaven_viewmodel/breakdown/breakdown.hpp"

#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

namespace quillhaven_viewmodel::breakdown {
namespace {

// Labels are laid out in at most this many characters.
constexpr std::size_t kMaxWidth = 65535;

// Counts decoded characters rather than bytes; the loop advances by each decoded length.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += krev_core::decode_utf8(text, pos).length) ++count;
  return count;
}

// The two overloads let stat_row format signed and unsigned figures with the same call. A 32-bit
// figure would be ambiguous between them.
std::string grouped(std::uint64_t value, const std::optional<std::string_view>& locale) {
  return quillhaven_viewmodel::format_grouped_integer(value, locale);
}

std::string grouped(std::int64_t value, const std::optional<std::string_view>& locale) {
  return quillhaven_viewmodel::format_grouped_signed(value, locale);
}

SummaryCell cell(std::string text) { return SummaryCell{std::move(text), std::nullopt}; }

SummaryCell rated_cell(const RatedValue& rated) {
  return SummaryCell{fmt::format("{:.0f}", std::round(rated.value)), rated};
}

template <class T>
SummaryRow stat_row(SummaryStat stat, const StatSummary<T>& figures, std::uint64_t games,
                    const std::optional<std::string_view>& locale) {
  SummaryRow row;
  row.stat = stat;
  // A missing extreme leaves its cell unset instead of showing a zero.
  if (figures.lowest) row.lowest = cell(grouped(*figures.lowest, locale));
  if (figures.highest) row.highest = cell(grouped(*figures.highest, locale));
  row.total = cell(grouped(figures.total, locale));
  // Without games there is no average, and the division is avoided.
  if (games != 0) {
    const double average = static_cast<double>(figures.total) / static_cast<double>(games);
    // Frags per game are small, so decimals matter: 7 over 3 games shows 2.33.
    if (stat == SummaryStat::Frags) {
      row.average = cell(fmt::format("{:.2f}", average));
    } else if constexpr (std::is_unsigned_v<T>) {
      row.average = cell(grouped(krev_core::saturating_cast<std::uint64_t>(average), locale));
    } else {
      // An average outside the integer range would be undefined behaviour with a plain cast, hence
      // the saturating one.
      row.average = cell(grouped(krev_core::saturating_cast<std::int64_t>(average), locale));
    }
  }
  return row;
}

}  // namespace

std::string format_breakdown_lines(const std::vector<BreakdownRow>& rows) {
  // The extra one puts a space between the longest ASCII label and its colon: Fires and HP give a
  // width of 6, so both colons line up in the seventh column.
  std::size_t width = 1;
  for (const auto& row : rows) width = std::max(width, row.label.size() + 1);
  width = std::min(width, kMaxWidth);
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i != 0) out += '\n';
    out += rows[i].label;
    // The width counts bytes but the padding counts characters, so non-ASCII labels end further right.
    const std::size_t have = char_count(rows[i].label);
    // Labels at or over the width are written in full; the test also keeps the unsigned
    // subtraction from wrapping.
    if (have < width) out.append(width - have, ' ');
    out += ": ";
    out += rows[i].value;
  }
  return out;
}

// The rating row comes first and exists only when a rating is given; its total is left unset.
std::vector<SummaryRow> stats_summary_rows(const GamesSummary& summary, const std::optional<RatingSpread>& rating,
                                           const std::optional<std::string_view>& locale) {
  std::vector<SummaryRow> rows;
  if (rating) {
    SummaryRow row;
    row.stat = SummaryStat::PersonalRating;
    row.lowest = rated_cell(rating->lowest);
    row.highest = rated_cell(rating->highest);
    row.average = rated_cell(rating->average);
    rows.push_back(std::move(row));
  }
  rows.push_back(stat_row(SummaryStat::Damage, summary.damage, summary.games, locale));
  rows.push_back(stat_row(SummaryStat::SpottingDamage, summary.spotting_damage, summary.games, locale));
  rows.push_back(stat_row(SummaryStat::Frags, summary.frags, summary.games, locale));
  rows.push_back(stat_row(SummaryStat::RawXp, summary.raw_xp, summary.games, locale));
  rows.push_back(stat_row(SummaryStat::BaseXp, summary.base_xp, summary.games, locale));
  return rows;
}

}  // namespace quillhaven_viewmodel::breakdown
