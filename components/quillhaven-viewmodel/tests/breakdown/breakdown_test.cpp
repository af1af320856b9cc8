/*
 * Checks the text of breakdown tables: label and value lines aligned on their colons, and summary
 * rows with lowest, highest, total and average cells. Most expectations turn on formatting rules
 * such as digit grouping by locale, truncated averages and blank cells.
 */
#include "quillhaven_viewmodel/breakdown/breakdown.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillhaven_viewmodel::breakdown {
namespace {

TEST(BreakdownLines, PadLabelsToTheLongestPlusOne) {
  EXPECT_EQ(format_breakdown_lines({}), "");
  EXPECT_EQ(format_breakdown_lines({{"Total", "1"}}), "Total : 1");
  // "Main battery" has 12 characters, so the colon stands after 13 and "Total" is followed by
  // eight blanks.
  EXPECT_EQ(format_breakdown_lines({{"Total", "12,345"}, {"Main battery", "10,000"}}),
            "Total        : 12,345\nMain battery : 10,000");
  EXPECT_EQ(format_breakdown_lines({{"abc", "1"}, {"abcde", "2"}}), "abc   : 1\nabcde : 2");
  // Width 4 in bytes ("äb" is 3 bytes), padding in characters: "äb" gets two blanks.
  EXPECT_EQ(format_breakdown_lines({{"äb", "1"}, {"x", "2"}}), "äb  : 1\nx   : 2");
}

// Taking a pointer to member lets one helper pull any column out of the rows.
std::vector<std::string> column(const std::vector<SummaryRow>& rows, SummaryCell SummaryRow::*member) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back((row.*member).text);
  return out;
}

TEST(SummaryRows, FiveRowsWithGroupedFiguresAndTruncatedAverages) {
  GamesSummary summary;
  summary.games = 5;
  summary.damage = {1000, 5001, 12001};
  summary.spotting_damage = {0, 0, 0};
  summary.frags = {0, 2, 3};
  summary.raw_xp = {-3, 1, -3};
  summary.base_xp = {1, 2000, 4000};
  const auto rows = stats_summary_rows(summary, std::nullopt, std::nullopt);
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows.front().stat, SummaryStat::Damage);
  EXPECT_EQ(column(rows, &SummaryRow::lowest), (std::vector<std::string>{"1,000", "0", "0", "-3", "1"}));
  EXPECT_EQ(column(rows, &SummaryRow::total), (std::vector<std::string>{"12,001", "0", "3", "-3", "4,000"}));
  // Over five games 12001 gives 2400.2, cut to 2,400, and -3 gives -0.6, cut to 0. Only frags keep
  // two decimals, 3 / 5 = 0.60.
  EXPECT_EQ(column(rows, &SummaryRow::average), (std::vector<std::string>{"2,400", "0", "0.60", "0", "800"}));
  EXPECT_EQ(stats_summary_rows(summary, std::nullopt, "fr").front().average.text, "2 400");
  // "frr" merely begins with "fr" and gets the default comma, so the language must match as a
  // whole.
  EXPECT_EQ(stats_summary_rows(summary, std::nullopt, "frr").front().average.text, "2,400");

  summary.games = 2;
  EXPECT_EQ(stats_summary_rows(summary, std::nullopt, std::nullopt)[2].average.text, "1.50");
  EXPECT_EQ(stats_summary_rows(summary, std::nullopt, std::nullopt)[3].average.text, "-1");  // toward zero

  // The largest 64-bit value must come back digit for digit, which arithmetic in double would not
  // manage.
  summary.damage.total = std::numeric_limits<std::uint64_t>::max();
  summary.games = 1;
  EXPECT_EQ(stats_summary_rows(summary, std::nullopt, std::nullopt)[0].average.text, "18,446,744,073,709,551,615");
}

TEST(SummaryRows, NoGamesLeaveCellsEmpty) {
  const auto rows = stats_summary_rows(GamesSummary{}, std::nullopt, std::nullopt);
  EXPECT_EQ(column(rows, &SummaryRow::lowest), std::vector<std::string>(5));
  EXPECT_EQ(column(rows, &SummaryRow::average), std::vector<std::string>(5));
  // Totals still read 0 without games, while there is no lowest value and nothing to divide by for
  // an average.
  EXPECT_EQ(column(rows, &SummaryRow::total), std::vector<std::string>(5, "0"));
}

TEST(SummaryRows, RatingRowComesFirstUngrouped) {
  const RatingSpread spread{{1549.6, 3}, {2500.2, 7}, {1800.0, 5}};
  const auto rows = stats_summary_rows(GamesSummary{}, spread, "en");
  ASSERT_EQ(rows.size(), 6U);
  EXPECT_EQ(rows[0].stat, SummaryStat::PersonalRating);
  // The text is rounded, but the attached rating keeps 1549.6. Ratings take no separator and, as
  // checked below, have no total.
  EXPECT_EQ(rows[0].lowest, (SummaryCell{"1550", RatedValue{1549.6, 3}}));
  EXPECT_EQ(rows[0].highest.text, "2500");
  EXPECT_EQ(rows[0].total, SummaryCell{});
  EXPECT_EQ(rows[0].average.rating, (RatedValue{1800.0, 5}));
  EXPECT_FALSE(rows[1].lowest.rating);
}

}  // namespace
}  // namespace quillhaven_viewmodel::breakdown
