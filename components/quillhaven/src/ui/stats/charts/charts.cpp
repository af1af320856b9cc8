/*
 * Turns per-game records and per-ship summaries into coloured lines and bars and hands them to
 * plot::show_plot. line_chart_series and bar_chart_bars compute the values and take the panel
 * background as an argument; the show functions read that background from the current ImGui style,
 * add titles and value labels, and draw. Each show function has a form without a painter, which
 * builds one for the current window's draw list and calls the other. Colours follow the ship id,
 * so a ship looks the same in both charts.
 */
#include "quillhaven/ui/stats/charts/charts.hpp"

#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven/app/main_tabs/siphash.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/ui/stats/plot/plot.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/labels.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quillhaven::ui::stats::charts {
namespace {

namespace ev = krev_replay_insights::expected_values;

// Holds translation keys, not display text; they are resolved at each use through
// quillhaven_i18n::text.
struct StatTexts {
  ChartableStat stat;
  std::string_view label_key;
  std::string_view bar_y_label_key;
};
// In the order of ChartableStat.
constexpr std::array<StatTexts, 7> kStatTexts{{
    {ChartableStat::Damage, "stat.damage", "stat.avg_damage"},
    {ChartableStat::SpottingDamage, "stat.spotting_damage", "stat.avg_spotting_damage"},
    {ChartableStat::Frags, "stat.frags", "stat.avg_frags"},
    {ChartableStat::RawXp, "stat.raw_xp", "stat.avg_raw_xp"},
    {ChartableStat::BaseXp, "stat.base_xp", "stat.avg_base_xp"},
    {ChartableStat::WinRate, "stat.win_rate", "stat.win_rate_pct"},
    {ChartableStat::PersonalRating, "stat.personal_rating", "stat.avg_pr"},
}};
// Checks at compile time what texts_of relies on: entry i describes the stat with value i, and
// PersonalRating takes the last slot, value 6 of 7 entries. Swapping two rows stops the build.
constexpr bool texts_in_enum_order() {
  for (std::size_t i = 0; i < kStatTexts.size(); ++i) {
    if (static_cast<std::size_t>(kStatTexts[i].stat) != i) return false;
  }
  return static_cast<std::size_t>(ChartableStat::PersonalRating) + 1 == kStatTexts.size();
}
static_assert(texts_in_enum_order());

const StatTexts& texts_of(ChartableStat stat) {
  const auto index = static_cast<std::size_t>(stat);
  // A value outside the table falls back to the first entry, the damage texts, and does not read
  // past the end.
  return kStatTexts[index < kStatTexts.size() ? index : 0];
}

// The value of a single game, before any averaging. A win counts as 100 and a loss as 0, so the
// mean of several games is a percentage.
double game_value(const PerGameStat& game, ChartableStat stat, const ExpectedValuesData* expected) {
  switch (stat) {
    case ChartableStat::Damage: return static_cast<double>(game.damage);
    case ChartableStat::SpottingDamage: return static_cast<double>(game.spotting_damage);
    case ChartableStat::Frags: return static_cast<double>(game.frags);
    case ChartableStat::RawXp: return static_cast<double>(game.raw_xp);
    case ChartableStat::BaseXp: return static_cast<double>(game.base_xp);
    case ChartableStat::WinRate: return game.is_win ? 100.0 : 0.0;
    case ChartableStat::PersonalRating: {
      // The rating works on battle totals, so the game is presented as a ship's record of one
      // battle with either one win or none.
      const ev::ShipBattleTotals one{game.ship_id, game.damage, game.frags, 1, game.is_win ? 1U : 0U};
      const auto rated = ExpectedValuesData::rating(expected, std::span(&one, 1));
      // A game that cannot be rated counts as 0 here, and so enters a rolling average as 0.
      return rated ? rated->value : 0.0;
    }
  }
  return 0;
}

// Clamps where a plain cast would wrap: 4294967296 becomes 4294967295, not 0.
std::uint32_t saturated_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Selected ships are few: a sorted copy answers "is it selected" without a hash table.
class Selection {
 public:
  // binary_search in contains() needs sorted ids; sorting a copy leaves the caller's order alone.
  explicit Selection(std::span<const std::uint64_t> ids) : ids_(ids.begin(), ids.end()) { std::ranges::sort(ids_); }
  bool contains(std::uint64_t id) const { return std::ranges::binary_search(ids_, id); }

 private:
  std::vector<std::uint64_t> ids_;
};

std::string ship_series_name(std::uint64_t ship_id, const GameDataLookup* game_data) {
  // A ship without a display name is shown by its id in brackets, for example "[42]".
  if (auto name = quillhaven_viewmodel::query_bar::ship_display_for_param(ship_id, game_data)) return *std::move(name);
  return fmt::format("[{}]", ship_id);
}

// One running figure over all selected ships, in the order of games. For the win rate, a win, a
// loss and a win give 100, 50 and 66.7 at x = 1, 2 and 3.
ChartSeries combined_series(std::span<const PerGameStat* const> games, ChartableStat stat, const Selection& selected,
                            const ExpectedValuesData* expected, PackedColor panel_background) {
  ChartSeries series{std::string(quillhaven_i18n::text("chart.combined")), {}, 0};
  series.color = ship_display_colour(std::nullopt, panel_background);
  double i = 0;
  double total = 0;
  std::uint64_t wins = 0;
  // Per ship, only whether it has expected values: the rating's sums are kept over all ships at once.
  std::unordered_map<std::uint64_t, std::optional<ev::ShipExpectedValues>> ship_values;
  ev::RatingSums sums;
  // Without expected values the rating takes the last branch below and goes through game_value
  // like an ordinary stat.
  const bool rated = stat == ChartableStat::PersonalRating && expected != nullptr;
  for (const PerGameStat* game : games) {
    if (!selected.contains(game->ship_id)) continue;
    // Counts each selected game, rated or not, so x stays the game number. A game on a ship
    // without expected values adds nothing to the sums, and its point repeats the rating so far.
    i += 1;
    if (rated) {
      // The entry is created empty and looked up on the ship's first game only. A ship without
      // expected values stays in the map as empty, so it is not looked up again.
      auto [slot, fresh] = ship_values.try_emplace(game->ship_id);
      if (fresh) slot->second = ev::expected_values_for_ship(expected, game->ship_id);
      if (slot->second) {
        // Actual and expected figures are pooled over all ships and rated together, which is not
        // the same as averaging the ratings of single games.
        sums.add(*slot->second, static_cast<double>(game->damage), static_cast<double>(game->frags),
                 game->is_win ? 1.0 : 0.0, 1);
      }
      // While the sums give no rating, no point is added, so the line may start later than x = 1.
      if (const auto rating = ev::rating_of_sums(sums)) series.points.push_back({i, rating->value});
    } else if (stat == ChartableStat::WinRate) {
      wins += game->is_win ? 1 : 0;
      series.points.push_back({i, 100.0 * static_cast<double>(wins) / i});
    } else {
      total += game_value(*game, stat, expected);
      series.points.push_back({i, total / i});
    }
  }
  return series;
}

}  // namespace

std::string_view chartable_stat_label(ChartableStat stat) { return quillhaven_i18n::text(texts_of(stat).label_key); }

// The hue depends on the ship id alone, so the colour does not change with the other ships in the
// chart or their order. Hue 90 gives h = 1.5, x = 0.315 and m = 0.27; sector 1 then yields the
// bytes 149, 229 and 68 for red, green and blue.
PackedColor ship_chart_color(std::uint64_t ship_id) {
  app::main_tabs::SipHasher13 hasher(0, 0);
  hasher.write_u64(ship_id);
  // At most 359, so h below stays under 6 and the default case of the switch is the sixth sector.
  const std::uint64_t hue = hasher.finish() % 360;
  // The six-sector rule in 32-bit floats, as the colours were first made.
  const float c = 0.9F * 0.7F;
  const float h = static_cast<float>(hue) / 60.0F;
  const float x = c * (1.0F - std::abs(std::fmod(h, 2.0F) - 1.0F));
  const float m = 0.9F - c;
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const auto byte = [m](float channel) {
    // Clamped before the cast, because converting an out-of-range float to an integer is
    // undefined. The cast cuts the fraction off: 229.5 becomes 229.
    return static_cast<PackedColor>(std::clamp((channel + m) * 255.0F, 0.0F, 255.0F));
  };
  // Red sits in the lowest byte and an opaque alpha in the highest, ImGui's default colour layout.
  return byte(r) | (byte(g) << 8) | (byte(b) << 16) | 0xFF000000U;
}

// No ship id selects the colour of the combined line; a bar whose summary names no ship gets it
// too.
PackedColor ship_display_colour(std::optional<std::uint64_t> ship_id, PackedColor panel_background) {
  const PackedColor base = ship_id ? ship_chart_color(*ship_id) : combined_series_color;
  return app::ui_text::ensure_contrast(base, panel_background);
}

// Returns either series to draw or a message key that explains why there are none; callers test
// the key first.
LineChartData line_chart_series(std::span<const PerGameStat* const> games, ChartableStat stat,
                                std::span<const std::uint64_t> selected_ships,
                                const ExpectedValuesData* expected_values, bool rolling_average, bool combined,
                                const GameDataLookup* game_data, PackedColor panel_background) {
  LineChartData data;
  // Game by game a win rate could only jump between 0 and 100, so it is drawn only as a rolling or
  // combined figure.
  if (stat == ChartableStat::WinRate && !rolling_average && !combined) {
    data.message_key = "chart.win_rate_unavailable";
    return data;
  }
  const Selection selected(selected_ships);
  if (combined) {
    // Tested first because combined_series returns a series even when no game matches. That empty
    // line would keep the "no data" message below from being set.
    const bool any = std::ranges::any_of(games, [&](const PerGameStat* g) { return selected.contains(g->ship_id); });
    if (any) data.series.push_back(combined_series(games, stat, selected, expected_values, panel_background));
  } else {
    // One pass: each game goes to its ship's series, the ships in the order they first occur.
    struct Running {
      std::uint64_t ship_id;
      double games = 0;
      double total = 0;
      std::uint64_t wins = 0;
    };
    // running and data.series grow together, so one position in both belongs to the same ship;
    // index maps a ship id to that position.
    std::vector<Running> running;
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (const PerGameStat* game : games) {
      if (!selected.contains(game->ship_id)) continue;
      // running.size() is taken before the push below, so a new ship is mapped to the slot it is
      // about to fill.
      auto [slot, fresh] = index.try_emplace(game->ship_id, running.size());
      if (fresh) {
        running.push_back({game->ship_id});
        data.series.push_back(
            {ship_series_name(game->ship_id, game_data), {}, ship_display_colour(game->ship_id, panel_background)});
      }
      // Both references are taken after the pushes, which may move the vectors' contents.
      Running& r = running[slot->second];
      ChartSeries& series = data.series[slot->second];
      r.games += 1;
      // Reached only with the rolling average on, since the plain win rate returned at the top. It
      // is computed from the count of wins, not from game_value.
      if (stat == ChartableStat::WinRate) {
        r.wins += game->is_win ? 1 : 0;
        series.points.push_back({r.games, 100.0 * static_cast<double>(r.wins) / r.games});
        continue;
      }
      const double value = game_value(*game, stat, expected_values);
      r.total += value;
      // Damage of 100 and then 300 gives the points 100 and 200 with the rolling average, and 100
      // and 300 without. x counts the ship's own games, so every line starts at 1.
      series.points.push_back({r.games, rolling_average ? r.total / r.games : value});
    }
  }
  if (data.series.empty()) data.message_key = "chart.no_data";
  return data;
}

// Gives one bar per entry, in the order of the entries, with the average per battle as its height.
std::vector<ChartBar> bar_chart_bars(std::span<const BarEntry> entries, ChartableStat stat,
                                     const ExpectedValuesData* expected_values, PackedColor panel_background) {
  std::vector<ChartBar> bars;
  bars.reserve(entries.size());
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const auto& [name, summary] = entries[position];
    const double battles = static_cast<double>(summary.games);
    double value = 0;
    // An entry without games keeps its bar at height 0, which also avoids a division by zero.
    if (summary.games > 0) {
      switch (stat) {
        case ChartableStat::Damage: value = static_cast<double>(summary.damage.total) / battles; break;
        case ChartableStat::SpottingDamage: value = static_cast<double>(summary.spotting_damage.total) / battles; break;
        case ChartableStat::Frags: value = static_cast<double>(summary.frags.total) / battles; break;
        case ChartableStat::RawXp: value = static_cast<double>(summary.raw_xp.total) / battles; break;
        case ChartableStat::BaseXp: value = static_cast<double>(summary.base_xp.total) / battles; break;
        // Three wins in four battles give 75.
        case ChartableStat::WinRate: value = static_cast<double>(summary.wins) / battles * 100.0; break;
        case ChartableStat::PersonalRating:
          // Expected values belong to a ship, so a summary without one stays at 0. The rating
          // takes totals, not averages, with the counts narrowed to 32 bits.
          if (summary.ship_id) {
            const ev::ShipBattleTotals totals{*summary.ship_id, summary.damage.total, summary.frags.total,
                                              saturated_u32(summary.games), saturated_u32(summary.wins)};
            const auto rated = ExpectedValuesData::rating(expected_values, std::span(&totals, 1));
            value = rated ? rated->value : 0.0;
          }
          break;
      }
    }
    bars.push_back({name, position, value, ship_display_colour(summary.ship_id, panel_background)});
  }
  return bars;
}

// The combined suffix wins when both flags are set, as line_chart_series also ignores the rolling
// average for a combined line.
std::string line_chart_title(ChartableStat stat, bool rolling_average, bool combined) {
  std::string title(chartable_stat_label(stat));
  if (combined) {
    title += ' ';
    title += quillhaven_i18n::text("chart.combined_suffix");
  } else if (rolling_average) {
    title += ' ';
    title += quillhaven_i18n::text("chart.rolling_average_suffix");
  }
  return title;
}

// Only the win rate gets a label of its own, with the percent unit. The bar chart's keys speak of
// averages, which would be wrong for a line of single games.
std::string_view line_chart_y_label(ChartableStat stat) {
  return stat == ChartableStat::WinRate ? quillhaven_i18n::text("stat.win_rate_pct") : chartable_stat_label(stat);
}

std::string bar_chart_title(ChartableStat stat) {
  // The win rate is already a rate over games, so it goes without the "average" wording.
  if (stat == ChartableStat::WinRate) return std::string(chartable_stat_label(stat));
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("stat.avg_prefix"),
                                            {{"name", chartable_stat_label(stat)}});
}

std::string_view bar_chart_y_label(ChartableStat stat) { return quillhaven_i18n::text(texts_of(stat).bar_y_label_key); }

// Large values get fewer decimals: 1234.6 becomes "1235", 45.67 becomes "45.7" and 0.5 becomes
// "0.50". The limits are tested before rounding, so 999.96 prints as "1000.0". Negative values
// take the last form whatever their size.
std::string value_label_text(double value) {
  if (value >= 1000) return fmt::format("{:.0f}", value);
  if (value >= 10) return fmt::format("{:.1f}", value);
  return fmt::format("{:.2f}", value);
}

namespace {

// The alpha is forced to opaque, so contrast is judged against a solid colour even when the window
// is translucent.
PackedColor panel_background() { return ImGui::GetColorU32(ImGuiCol_WindowBg) | 0xFF000000U; }

PlotRect rect_of(const plot::ShownPlot& shown) { return {shown.min.x, shown.min.y, shown.max.x, shown.max.y}; }

// The smallest value, starting from 0; a NaN never replaces it.
double y_minimum_of(std::span<const double> values) {
  // Starting from 0 keeps the zero line in view: 5 and 12 give 0, while -3 and 5 give -3. An empty
  // list gives 0 as well.
  double lowest = 0;
  for (const double v : values) {
    if (v < lowest) lowest = v;
  }
  return lowest;
}

void message(std::string_view key) {
  const std::string_view text = quillhaven_i18n::text(key);
  // A wrap position of 0 wraps at the edge of the window's content.
  ImGui::PushTextWrapPos(0.0F);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

}  // namespace

std::optional<PlotRect> show_line_chart(std::span<const PerGameStat* const> games, ChartableStat stat,
                                        std::span<const std::uint64_t> selected_ships,
                                        const ExpectedValuesData* expected_values, bool rolling_average, bool combined,
                                        bool show_labels, bool reset_view, std::uint64_t chart_id,
                                        const GameDataLookup* game_data) {
  // Lives on the stack for this one call, bound to the draw list of the window being drawn.
  plot::DrawListPainter painter(ImGui::GetWindowDrawList());
  return show_line_chart(games, stat, selected_ships, expected_values, rolling_average, combined, show_labels,
                         reset_view, chart_id, game_data, painter);
}

std::optional<PlotRect> show_line_chart(std::span<const PerGameStat* const> games, ChartableStat stat,
                                        std::span<const std::uint64_t> selected_ships,
                                        const ExpectedValuesData* expected_values, bool rolling_average, bool combined,
                                        bool show_labels, bool reset_view, std::uint64_t chart_id,
                                        const GameDataLookup* game_data, plot::Painter& painter) {
  LineChartData data = line_chart_series(games, stat, selected_ships, expected_values, rolling_average, combined,
                                         game_data, panel_background());
  // With a message shown in place of the plot there is no rectangle to report.
  if (!data.message_key.empty()) {
    message(data.message_key);
    return std::nullopt;
  }
  std::vector<plot::LineSeries> lines;
  std::vector<plot::ValueLabel> labels;
  std::vector<double> ys;
  lines.reserve(data.series.size());
  for (ChartSeries& series : data.series) {
    // The name is moved out of the series; only its points and colour are read after this.
    plot::LineSeries& line = lines.emplace_back(plot::LineSeries{std::move(series.name), {}, series.color});
    line.points.reserve(series.points.size());
    for (const ChartPoint& p : series.points) {
      line.points.push_back({p.x, p.y});
      // The y values of all lines are gathered into one list, because the axis has a single
      // minimum.
      ys.push_back(p.y);
      if (show_labels) labels.push_back({{p.x, p.y}, value_label_text(p.y), series.color});
    }
  }
  const std::string title = line_chart_title(stat, rolling_average, combined);
  plot::PlotContent content;
  content.title = title;
  content.x_label = quillhaven_i18n::text("chart.game_number");
  // x is a game number, so ticks between whole numbers would mean nothing.
  content.whole_x_ticks = true;
  content.y_label = line_chart_y_label(stat);
  content.y_minimum = y_minimum_of(ys);
  content.lines = lines;
  content.labels = labels;
  // The chart kind is part of the plot id, so a line and a bar chart given the same chart_id are
  // named apart.
  return rect_of(plot::show_plot(plot::plot_id("line_chart", chart_id), content, reset_view, ImVec2(0, 0), painter));
}

PlotRect show_bar_chart(std::span<const BarEntry> entries, ChartableStat stat,
                        const ExpectedValuesData* expected_values, bool show_labels, bool reset_view,
                        std::uint64_t chart_id) {
  plot::DrawListPainter painter(ImGui::GetWindowDrawList());
  return show_bar_chart(entries, stat, expected_values, show_labels, reset_view, chart_id, painter);
}

// Unlike the line chart it has no message path: an empty list of entries still draws a plot and
// returns its rectangle.
PlotRect show_bar_chart(std::span<const BarEntry> entries, ChartableStat stat,
                        const ExpectedValuesData* expected_values, bool show_labels, bool reset_view,
                        std::uint64_t chart_id, plot::Painter& painter) {
  const std::vector<ChartBar> values = bar_chart_bars(entries, stat, expected_values, panel_background());
  std::vector<plot::BarSeries> bars;
  std::vector<plot::ValueLabel> labels;
  std::vector<double> ys;
  bars.reserve(values.size());
  for (const ChartBar& bar : values) {
    // Bars stand at 0, 1, 2 and so on, one unit apart in entry order.
    const double x = static_cast<double>(bar.position);
    bars.push_back({bar.name, x, bar.value, bar.color});
    ys.push_back(bar.value);
    if (show_labels) labels.push_back({{x, bar.value}, value_label_text(bar.value), bar.color});
  }
  const std::string title = bar_chart_title(stat);
  plot::PlotContent content;
  content.title = title;
  content.y_label = bar_chart_y_label(stat);
  // x is only a position in the list, so its numbers are hidden; the names travel with the bars.
  content.show_x_axis = false;
  content.y_minimum = y_minimum_of(ys);
  content.bars = bars;
  content.labels = labels;
  return rect_of(plot::show_plot(plot::plot_id("bar_chart", chart_id), content, reset_view, ImVec2(0, 0), painter));
}

}  // namespace quillhaven::ui::stats::charts
