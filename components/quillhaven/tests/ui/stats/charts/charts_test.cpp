/*
 * Checks the charts in two layers: first the functions that turn games or summaries into series,
 * bars, colours and texts, then the drawing functions, run in a headless ImGui frame with a
 * painter that records what is drawn. The line tests build games with `game`, pass them on as
 * pointers through `refs` and compare the returned series with `expect_points`; the bar tests
 * start from `summary` totals instead. Both use one shared, once-parsed set of expected values for
 * the personal rating. The fixture sets the interface language around each test, because titles
 * and labels follow it.
 */
#include "quillhaven/ui/stats/charts/charts.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../plot/recording_painter.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/ui/stats/plot/plot.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillhaven::ui::stats::charts {
namespace {

// Opaque, with alpha in the top byte as IM_COL32 packs it by default. The series tests pass the
// same panel to the chart and to ship_display_colour, so the two colours can be compared exactly.
constexpr PackedColor kDarkPanel = 0xFF181B1BU;

// Derives the other statistics from the damage with different factors, so a chart that reads the
// wrong field gets different numbers: 1000 damage gives 500 spotting damage, 100 raw XP and -10
// base XP. The negative base XP shows whether a signed field stays signed. A game built here is a
// win or a loss, without draws.
PerGameStat game(std::uint64_t ship, std::uint64_t damage, bool win = false, std::int64_t frags = 0) {
  PerGameStat g;
  g.ship_id = ship;
  g.damage = damage;
  g.spotting_damage = damage / 2;
  g.frags = frags;
  g.raw_xp = static_cast<std::int64_t>(damage / 10);
  g.base_xp = -static_cast<std::int64_t>(damage / 100);
  g.is_win = win;
  g.is_loss = !win;
  return g;
}

// The pointers lead into the caller's vector, which must outlive them and must not grow while they
// are in use.
std::vector<const PerGameStat*> refs(const std::vector<PerGameStat>& games) {
  std::vector<const PerGameStat*> out;
  for (const PerGameStat& g : games) out.push_back(&g);
  return out;
}

std::vector<ChartPoint> points(std::initializer_list<std::pair<double, double>> xy) {
  std::vector<ChartPoint> out;
  for (const auto& [x, y] : xy) out.push_back({x, y});
  return out;
}

// Compares x exactly, since it is a whole game number, and y to within 0.01, since the tests write
// rounded figures such as 1166.67. On a wrong count the ASSERT leaves this helper, which keeps the
// loop inside both vectors, while the calling test goes on.
void expect_points(const ChartSeries& series, const std::vector<ChartPoint>& expected) {
  ASSERT_EQ(series.points.size(), expected.size()) << series.name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(series.points[i].x, expected[i].x) << series.name << " point " << i;
    EXPECT_NEAR(series.points[i].y, expected[i].y, 0.01) << series.name << " point " << i;
  }
}

// Ship 1001 expects 50000 damage, 1 frag and a 50% win rate; ship 2002 is listed without values.
const ExpectedValuesData& expected_values() {
  // Parsed once, at the first call, and shared by the later ones. A failed read is reported as a
  // test failure and leaves empty data, so the reference stays valid.
  static const ExpectedValuesData data = [] {
    auto read = ExpectedValuesData::from_json(
        R"({"time": 1, "data": {"1001": {"average_damage_dealt": 50000, "average_frags": 1.0, "win_rate": 50},
                                "2002": [null, null, null]}})");
    EXPECT_TRUE(read.has_value());
    return read.value_or(ExpectedValuesData{});
  }();
  return data;
}

// The current locale outlives a test, so it is set to English before and again after.
// TitlesAndAxisLabels switches to German and relies on this to leave no trace for the next test,
// even when one of its checks fails.
class Charts : public testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  void TearDown() override { quillhaven_i18n::set_current_locale("en"); }
};

TEST_F(Charts, ShipColoursMatchCPythonsSipHash) {
  // PYTHONHASHSEED=0 python3: h = hash(struct.pack('<Q', id)) % 2**64 % 360, then colorsys.hsv_to_rgb(h / 360, 0.7,
  // 0.9) with each channel times 255, truncated.
  struct Case {
    std::uint64_t id;
    unsigned r, g, b;
  };
  // With saturation 0.7 and value 0.9 the largest channel is 0.9 * 255 = 229.5 and the smallest
  // 0.9 * 0.3 * 255 = 68.85, so 229 and 68 stand in each row and the remaining channel follows the
  // hue. The ids run from 0 to the largest 64-bit value, which fills all eight packed bytes.
  const Case cases[] = {{0u, 68, 229, 103},
                        {1u, 68, 229, 221},
                        {2u, 229, 127, 68},
                        {42u, 229, 68, 130},
                        {3751786480u, 68, 224, 229},
                        {4181340112u, 111, 229, 68},
                        {18446744073709551615u, 229, 68, 141}};
  for (const Case& c : cases) {
    EXPECT_EQ(ship_chart_color(c.id), IM_COL32(c.r, c.g, c.b, 255)) << c.id;
  }
}

TEST_F(Charts, DisplayColoursReadOnThePanel) {
  // A display colour is the ship's chart colour adjusted against the panel it is drawn on. No
  // ship, as for the combined line, starts from a fixed blue instead.
  EXPECT_EQ(ship_display_colour(1, kDarkPanel), app::ui_text::ensure_contrast(ship_chart_color(1), kDarkPanel));
  EXPECT_EQ(ship_display_colour(std::nullopt, kDarkPanel),
            app::ui_text::ensure_contrast(IM_COL32(100, 180, 255, 255), kDarkPanel));
  // On a white panel the light hues are darkened until they read.
  const PackedColor white = 0xFFFFFFFFU;
  for (const std::uint64_t id : {0u, 1u, 2u, 42u}) {
    EXPECT_GE(app::ui_text::contrast_ratio(ship_display_colour(id, white), white), 4.5F) << id;
  }
}

TEST_F(Charts, LinesPerShipRollingAndCombined) {
  // A, B, A, A: the example of three games of A and one of B.
  const std::vector<PerGameStat> games{game(1, 1000), game(2, 500), game(1, 2000), game(1, 3000),
                                       game(3, 99999)};  // ship 3 is not selected
  const auto g = refs(games);
  // Ship 2 is listed first here although ship 1 played first, so the order of the series shows
  // which of the two counts.
  const std::vector<std::uint64_t> selected{2, 1};

  const LineChartData per_ship =
      line_chart_series(g, ChartableStat::Damage, selected, nullptr, false, false, nullptr, kDarkPanel);
  EXPECT_TRUE(per_ship.message_key.empty());
  ASSERT_EQ(per_ship.series.size(), 2u);
  EXPECT_EQ(per_ship.series[0].name, "[1]") << "the ship played first comes first, unknown names in brackets";
  EXPECT_EQ(per_ship.series[1].name, "[2]");
  // x counts the games of the ship itself, not of the session: ship 1 played the session's games
  // 1, 3 and 4 and gets 1, 2 and 3.
  expect_points(per_ship.series[0], points({{1, 1000}, {2, 2000}, {3, 3000}}));
  expect_points(per_ship.series[1], points({{1, 500}}));
  EXPECT_EQ(per_ship.series[0].color, ship_display_colour(1, kDarkPanel));

  const LineChartData rolling =
      line_chart_series(g, ChartableStat::Damage, selected, nullptr, true, false, nullptr, kDarkPanel);
  // Averages from the ship's first game up to the current one: (1000 + 2000) / 2 = 1500, then 6000
  // / 3 = 2000.
  expect_points(rolling.series[0], points({{1, 1000}, {2, 1500}, {3, 2000}}));
  expect_points(rolling.series[1], points({{1, 500}}));

  // The combined line is a running average whether or not the rolling flag is set, and it numbers
  // the selected ships' games together: (1000 + 500) / 2 = 750, 3500 / 3 = 1166.67, 6500 / 4 =
  // 1625. Ship 3's 99999 would stand out if it were counted.
  for (const bool rolling_too : {false, true}) {
    const LineChartData combined =
        line_chart_series(g, ChartableStat::Damage, selected, nullptr, rolling_too, true, nullptr, kDarkPanel);
    ASSERT_EQ(combined.series.size(), 1u);
    EXPECT_EQ(combined.series[0].name, "Combined");
    EXPECT_EQ(combined.series[0].color, ship_display_colour(std::nullopt, kDarkPanel));
    expect_points(combined.series[0], points({{1, 1000}, {2, 750}, {3, 1166.67}, {4, 1625}}));
  }

  // The other statistics read their own fields, signed ones as signed.
  const LineChartData frags_like =
      line_chart_series(g, ChartableStat::BaseXp, selected, nullptr, false, false, nullptr, kDarkPanel);
  expect_points(frags_like.series[0], points({{1, -10}, {2, -20}, {3, -30}}));
  const LineChartData spotting =
      line_chart_series(g, ChartableStat::SpottingDamage, selected, nullptr, false, false, nullptr, kDarkPanel);
  expect_points(spotting.series[1], points({{1, 250}}));
}

TEST_F(Charts, WinRateLinesNeedARunningFigure) {
  const std::vector<PerGameStat> games{game(1, 0, true), game(2, 0, false), game(1, 0, false), game(1, 0, true)};
  const auto g = refs(games);
  const std::vector<std::uint64_t> selected{1, 2};
  // A single game's win rate could only be 0 or 100. With neither flag set the function therefore
  // returns a message key and no series, although there are games to show.
  const LineChartData refused =
      line_chart_series(g, ChartableStat::WinRate, selected, nullptr, false, false, nullptr, kDarkPanel);
  EXPECT_EQ(refused.message_key, "chart.win_rate_unavailable");
  EXPECT_TRUE(refused.series.empty());

  const LineChartData combined =
      line_chart_series(g, ChartableStat::WinRate, selected, nullptr, false, true, nullptr, kDarkPanel);
  // Win, loss, loss, win across both ships: 1 of 1, 1 of 2, 1 of 3, 2 of 4. The at() calls throw
  // and so fail the test if a series is missing, where operator[] would read past the end.
  expect_points(combined.series.at(0), points({{1, 100}, {2, 50}, {3, 33.33}, {4, 50}}));
  const LineChartData rolling =
      line_chart_series(g, ChartableStat::WinRate, selected, nullptr, true, false, nullptr, kDarkPanel);
  expect_points(rolling.series.at(0), points({{1, 100}, {2, 50}, {3, 66.67}}));
  expect_points(rolling.series.at(1), points({{1, 0}}));
}

TEST_F(Charts, NoSelectedGameShowsTheNoDataMessage) {
  const std::vector<PerGameStat> games{game(1, 100)};
  const auto g = refs(games);
  const std::vector<std::uint64_t> other{9};
  // There is a game, but its ship is not selected. The combined chart must report this too and not
  // return a series without points.
  for (const bool combined : {false, true}) {
    const LineChartData data =
        line_chart_series(g, ChartableStat::Damage, other, nullptr, false, combined, nullptr, kDarkPanel);
    EXPECT_EQ(data.message_key, "chart.no_data");
    EXPECT_TRUE(data.series.empty());
  }
}

TEST_F(Charts, PersonalRatingLines) {
  const ExpectedValuesData ev = expected_values();
  // Ship 7 has no values; ship 1001 wins with 60000 and 2 frags (2216.67), then loses with 30000 and none.
  const std::vector<PerGameStat> games{game(7, 1000, true), game(1001, 60000, true, 2), game(1001, 30000, false)};
  const auto g = refs(games);
  const std::vector<std::uint64_t> selected{7, 1001};

  const LineChartData per_ship =
      line_chart_series(g, ChartableStat::PersonalRating, selected, &ev, false, false, nullptr, kDarkPanel);
  ASSERT_EQ(per_ship.series.size(), 2u);
  // In a per-ship line a ship without expected values still gets its point, rated 0.
  expect_points(per_ship.series[0], points({{1, 0}}));
  // The loss alone: damage (0.6 - 0.4) / 0.6, no frags, no win: 700 / 3.
  expect_points(per_ship.series[1], points({{1, 2216.67}, {2, 233.33}}));

  // Combined: game 1 has no rated ship yet and gets no point; game 3 rates 90000 / 100000 damage, 2 / 2
  // frags and 1 / 1 wins: 583.33 + 300 + 150.
  const LineChartData combined =
      line_chart_series(g, ChartableStat::PersonalRating, selected, &ev, true, true, nullptr, kDarkPanel);
  ASSERT_EQ(combined.series.size(), 1u);
  // The x values start at 2: a skipped game keeps its number, so the points stay aligned with the
  // session's games. The expected totals grow with each rated game, hence 100000 damage for the
  // two games of ship 1001.
  expect_points(combined.series[0], points({{2, 2216.67}, {3, 1033.33}}));

  // Without expected values every rating is 0, also in the combined series.
  const LineChartData unrated =
      line_chart_series(g, ChartableStat::PersonalRating, selected, nullptr, false, false, nullptr, kDarkPanel);
  expect_points(unrated.series[1], points({{1, 0}, {2, 0}}));
  const LineChartData unrated_combined =
      line_chart_series(g, ChartableStat::PersonalRating, selected, nullptr, false, true, nullptr, kDarkPanel);
  expect_points(unrated_combined.series.at(0), points({{1, 0}, {2, 0}, {3, 0}}));

  // Only a ship without values played: the combined series exists and has no point.
  const std::vector<PerGameStat> unrated_games{game(2002, 100), game(7, 200)};
  // Ship 2002 is listed with nulls and ship 7 is not listed at all; both count as unrated.
  // Selected games exist, so there is no message, unlike a selection without games.
  const LineChartData empty =
      line_chart_series(refs(unrated_games), ChartableStat::PersonalRating, std::vector<std::uint64_t>{2002, 7}, &ev,
                        false, true, nullptr, kDarkPanel);
  EXPECT_TRUE(empty.message_key.empty());
  ASSERT_EQ(empty.series.size(), 1u);
  EXPECT_TRUE(empty.series[0].points.empty());
}

// Takes totals, which the charts divide by the number of games. The base XP total is -7 whatever
// the arguments, so even a summary of no games has a total that a floating-point division by zero
// would turn into an infinity.
GamesSummary summary(std::optional<std::uint64_t> ship, std::uint64_t games, std::uint64_t wins, std::uint64_t damage,
                     std::int64_t frags) {
  GamesSummary s;
  s.ship_id = ship;
  s.games = games;
  s.wins = wins;
  s.damage.total = damage;
  s.spotting_damage.total = damage / 4;
  s.frags.total = frags;
  s.raw_xp.total = static_cast<std::int64_t>(damage / 10);
  s.base_xp.total = -7;
  return s;
}

TEST_F(Charts, BarValuesPerStatistic) {
  const ExpectedValuesData ev = expected_values();
  const std::vector<BarEntry> entries{{"Alpha", summary(1001, 2, 1, 90000, 2)},
                                      {"Beta", summary(7, 4, 3, 4000, 10)},
                                      {"Empty", summary(7, 0, 0, 0, 0)},
                                      {"Nobody", summary(std::nullopt, 1, 1, 60000, 2)}};
  struct Case {
    ChartableStat stat;
    double alpha, beta;
  };
  // Totals over games. Alpha's spotting damage is 90000 / 4 = 22500 over 2 games, 11250; Beta's
  // base XP is -7 / 4 = -1.75. Alpha's rating rests on 90000 damage, 2 frags and 1 win in 2 games,
  // the same totals as the combined line in PersonalRatingLines, and gives the same 1033.33.
  const Case cases[] = {{ChartableStat::Damage, 45000, 1000},
                        {ChartableStat::SpottingDamage, 11250, 250},
                        {ChartableStat::Frags, 1, 2.5},
                        {ChartableStat::RawXp, 4500, 100},
                        {ChartableStat::BaseXp, -3.5, -1.75},
                        {ChartableStat::WinRate, 50, 75},
                        {ChartableStat::PersonalRating, 1033.33, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(chartable_stat_label(c.stat));
    const std::vector<ChartBar> bars = bar_chart_bars(entries, c.stat, &ev, kDarkPanel);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_NEAR(bars[0].value, c.alpha, 0.01);
    EXPECT_NEAR(bars[1].value, c.beta, 0.01);
    EXPECT_EQ(bars[2].value, 0.0) << "no battle: 0, not a division by zero";
    // An entry without games keeps its place, so positions match the indexes of the entries.
    for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars[i].position, i);
  }
  const std::vector<ChartBar> bars = bar_chart_bars(entries, ChartableStat::PersonalRating, &ev, kDarkPanel);
  EXPECT_EQ(bars[3].value, 0.0) << "a summary without a ship has no rating";
  EXPECT_EQ(bars[0].name, "Alpha");
  EXPECT_EQ(bars[0].color, ship_display_colour(1001, kDarkPanel));
  EXPECT_EQ(bars[3].color, ship_display_colour(std::nullopt, kDarkPanel));
  for (const ChartBar& bar : bar_chart_bars(entries, ChartableStat::PersonalRating, nullptr, kDarkPanel)) {
    EXPECT_EQ(bar.value, 0.0) << bar.name;
  }
}

TEST_F(Charts, TitlesAndAxisLabels) {
  EXPECT_EQ(chartable_stat_label(ChartableStat::SpottingDamage), "Spotting Damage");
  EXPECT_EQ(line_chart_title(ChartableStat::Damage, false, false), "Damage");
  EXPECT_EQ(line_chart_title(ChartableStat::Damage, true, false), "Damage (Rolling Average)");
  // With both flags set the title names the combined chart, in line with the series, where
  // combined overrides rolling too.
  EXPECT_EQ(line_chart_title(ChartableStat::Frags, true, true), "Frags (Combined)");
  EXPECT_EQ(line_chart_y_label(ChartableStat::WinRate), "Win Rate (%)");
  EXPECT_EQ(line_chart_y_label(ChartableStat::RawXp), "Raw XP");
  EXPECT_EQ(bar_chart_title(ChartableStat::PersonalRating), "Avg Personal Rating");
  EXPECT_EQ(bar_chart_title(ChartableStat::WinRate), "Win Rate");
  // The win rate gets no "Avg", since it is already a ratio over the games, and the rating is
  // shortened to PR on the axis but not in the title.
  const std::pair<ChartableStat, std::string_view> bar_y[] = {
      {ChartableStat::Damage, "Avg Damage"},    {ChartableStat::SpottingDamage, "Avg Spotting Damage"},
      {ChartableStat::Frags, "Avg Frags"},      {ChartableStat::RawXp, "Avg Raw XP"},
      {ChartableStat::BaseXp, "Avg Base XP"},   {ChartableStat::WinRate, "Win Rate (%)"},
      {ChartableStat::PersonalRating, "Avg PR"}};
  for (const auto& [stat, text] : bar_y) EXPECT_EQ(bar_chart_y_label(stat), text);

  quillhaven_i18n::set_current_locale("de");
  EXPECT_EQ(bar_chart_title(ChartableStat::Damage),
            std::string("Ø ") + std::string(chartable_stat_label(ChartableStat::Damage)));
  // Backs up the check above, whose two sides could still match if German fell back to the English
  // name.
  EXPECT_NE(chartable_stat_label(ChartableStat::Damage), "Damage");
}

TEST_F(Charts, ValueLabels) {
  // The decimals are chosen from the value before rounding: none from 1000, one from 10, two below
  // that. So 999.96 becomes 1000.0 while 1000 stays 1000, and 9.999 becomes 10.00 while 10 becomes
  // 10.0.
  const std::pair<double, std::string_view> cases[] = {{1234.4, "1234"}, {56.78, "56.8"},    {0.456, "0.46"},
                                                       {10, "10.0"},     {999.96, "1000.0"}, {1000, "1000"},
                                                       {0, "0.00"},      {9.999, "10.00"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(value_label_text(value), text) << value;
}

// The texts drawn at the value labels' size (tick labels use the interface font's).
std::vector<const qh_test::RecordingPainter::Text*> value_labels(const qh_test::RecordingPainter& painter,
                                                                 std::string_view text) {
  std::vector<const qh_test::RecordingPainter::Text*> found = painter.texts_equal(text);
  // An axis tick can show the same text as a data value, so the counts could be off without this
  // filter.
  std::erase_if(found, [](const auto* t) { return t->font_size != plot::kValueLabelFontSize; });
  return found;
}

TEST_F(Charts, LineChartDrawsItsSeriesOrAMessage) {
  qh_test::HeadlessImGui gui;
  plot::forget_plot_memories();
  const std::vector<PerGameStat> games{game(1, 1000), game(2, 500), game(1, 2000)};
  const auto g = refs(games);
  const std::vector<std::uint64_t> selected{1, 2};
  qh_test::RecordingPainter painter;
  std::optional<PlotRect> drawn;
  // Starts with a value, so finding it empty afterwards proves that the call returned nothing, and
  // not that it was skipped.
  std::optional<PlotRect> refused = PlotRect{};
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      drawn =
          show_line_chart(g, ChartableStat::Damage, selected, nullptr, false, false, true, false, 5, nullptr, painter);
      refused =
          show_line_chart(g, ChartableStat::WinRate, selected, nullptr, false, false, true, false, 5, nullptr, painter);
    });
  });
  ASSERT_TRUE(drawn.has_value());
  EXPECT_GT(drawn->max_x - drawn->min_x, 100.0F);
  EXPECT_FALSE(refused.has_value());
  EXPECT_EQ(painter.texts_equal("Damage").size(), 2u) << "the title and the y-axis label";
  // Both calls share the painter: a single x-axis label means that the refused chart drew no axes.
  EXPECT_EQ(painter.texts_equal("Game #").size(), 1u);
  EXPECT_EQ(painter.texts_equal("[1]").size(), 1u);
  EXPECT_EQ(painter.texts_equal("[2]").size(), 1u);
  for (const std::string_view label : {"1000", "2000", "500.0"}) {
    EXPECT_EQ(value_labels(painter, label).size(), 1u) << label;
  }
  const auto ship_one = value_labels(painter, "1000").at(0)->color;
  // The window background can be translucent, while the contrast is worked out against an opaque
  // panel, hence the alpha forced to full.
  EXPECT_EQ(ship_one, ship_display_colour(1, ImGui::GetColorU32(ImGuiCol_WindowBg) | 0xFF000000U));
  // Three markers of the data and two of the legend.
  EXPECT_EQ(painter.circles.size(), 5u);
}

TEST_F(Charts, BarChartHidesTheXAxis) {
  qh_test::HeadlessImGui gui;
  plot::forget_plot_memories();
  const std::vector<BarEntry> entries{{"Alpha", summary(1, 2, 1, 5000, 1)}, {"Beta", summary(2, 1, 0, 100, 0)}};
  qh_test::RecordingPainter painter;
  PlotRect rect;
  gui.frame([&] {
    qh_test::in_plain_window(
        [&] { rect = show_bar_chart(entries, ChartableStat::Damage, nullptr, true, false, 3, painter); });
  });
  EXPECT_GT(rect.max_y - rect.min_y, 100.0F);
  EXPECT_EQ(painter.texts_equal("Avg Damage").size(), 2u) << "the title and the y-axis label";
  EXPECT_TRUE(painter.texts_equal("Game #").empty());
  // 5000 damage over 2 games, without decimals because the average has reached 1000; Beta's 100
  // over 1 game keeps one decimal.
  EXPECT_EQ(value_labels(painter, "2500").size(), 1u);
  EXPECT_EQ(value_labels(painter, "100.0").size(), 1u);
  EXPECT_EQ(painter.texts_equal("Alpha").size(), 1u);
}

}  // namespace
}  // namespace quillhaven::ui::stats::charts
