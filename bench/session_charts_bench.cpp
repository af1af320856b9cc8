// The session charts in headless ImGui frames:
// - a line chart of 10 series of 1,000 points with markers, against the same polylines and circles put
//   into the draw list directly (ratio, target at most 2);
// - a bar chart of 200 bars with value labels (subject_us, target under 500);
// - the combined personal-rating line against the per-ship lines over 10,000 games of 200 ships (ratio,
//   target at most 3).
#include "headless_imgui.hpp"
#include "support/interleaved.hpp"

#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven/ui/stats/charts/charts.hpp"
#include "quillhaven/ui/stats/plot/plot.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace charts = quillhaven::ui::stats::charts;
namespace plot = quillhaven::ui::stats::plot;
using charts::PerGameStat;

std::vector<PerGameStat> session(std::size_t games, std::uint64_t ships) {
  std::vector<PerGameStat> out(games);
  for (std::size_t i = 0; i < games; ++i) {
    PerGameStat& g = out[i];
    g.ship_id = 1000 + i % ships;
    g.damage = 20000 + (i * 7919) % 90000;
    g.frags = static_cast<std::int64_t>(i % 4);
    g.is_win = (i * 31) % 7 < 4;
    g.is_loss = !g.is_win;
  }
  return out;
}

std::vector<const PerGameStat*> refs(const std::vector<PerGameStat>& games) {
  std::vector<const PerGameStat*> out;
  out.reserve(games.size());
  for (const PerGameStat& g : games) out.push_back(&g);
  return out;
}

std::vector<std::uint64_t> ship_ids(std::uint64_t ships) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t s = 0; s < ships; ++s) ids.push_back(1000 + s);
  return ids;
}

// A window over the display, as the chart tab's body would be.
void in_window(const std::function<void()>& draw) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
  draw();
  ImGui::End();
}

void BM_LineChartAgainstDirectDrawList(benchmark::State& state) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui(1600, 900);
  // Many markers need more than 65,536 vertices in one list; the real renderer takes vertex offsets.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  const auto games = session(10'000, 10);
  const auto game_refs = refs(games);
  const auto ships = ship_ids(10);
  // The baseline's screen points: 10 lines of 1,000 over the same area.
  std::vector<std::vector<ImVec2>> lines(10);
  for (std::size_t s = 0; s < lines.size(); ++s) {
    for (int i = 0; i < 1000; ++i) {
      lines[s].push_back(
          ImVec2(60 + static_cast<float>(i) * 1.5F, 800 - static_cast<float>(games[i * 10 + s].damage) / 150.0F));
    }
  }
  const ImU32 colour = IM_COL32(100, 180, 255, 255);
  qh_bench::interleaved(
      state, 1,
      [&] {
        gui.frame([&] {
          in_window([&] {
            auto rect = charts::show_line_chart(game_refs, charts::ChartableStat::Damage, ships, nullptr, false, false,
                                                false, false, 1, nullptr);
            benchmark::DoNotOptimize(rect);
          });
        });
      },
      [&] {
        gui.frame([&] {
          in_window([&] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            for (const auto& line : lines) {
              list->AddPolyline(line.data(), static_cast<int>(line.size()), colour, ImDrawFlags_None, plot::kLineWidth);
              for (const ImVec2& p : line) list->AddCircleFilled(p, plot::kMarkerRadius, colour);
            }
          });
        });
      });
}
BENCHMARK(BM_LineChartAgainstDirectDrawList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarChartOf200WithLabels(benchmark::State& state) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui(1600, 900);
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  std::vector<charts::BarEntry> entries;
  for (std::uint64_t s = 0; s < 200; ++s) {
    charts::GamesSummary summary;
    summary.ship_id = 1000 + s;
    summary.games = 10 + s % 13;
    summary.wins = s % 9;
    summary.damage.total = (s * 7919) % 900000 + 100000;
    entries.emplace_back(fmt::format("Ship {:03}", s), summary);
  }
  // The bars alone, without the frame around them: an empty frame is timed beside them and taken off.
  qh_bench::interleaved(
      state, 1,
      [&] {
        gui.frame([&] {
          in_window([&] {
            auto rect = charts::show_bar_chart(entries, charts::ChartableStat::Damage, nullptr, true, false, 1);
            benchmark::DoNotOptimize(rect);
          });
        });
      },
      [&] { gui.frame([&] { in_window([] {}); }); });
}
BENCHMARK(BM_BarChartOf200WithLabels)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CombinedRatingAgainstPerShip(benchmark::State& state) {
  quillhaven_i18n::set_current_locale("en");
  std::string json = R"({"time": 1, "data": {)";
  for (std::uint64_t s = 0; s < 200; ++s) {
    json += fmt::format(R"({}"{}": {{"average_damage_dealt": {}, "average_frags": 0.9, "win_rate": 51}})",
                        s == 0 ? "" : ",", 1000 + s, 40000 + s * 100);
  }
  json += "}}";
  const auto expected = charts::ExpectedValuesData::from_json(json);
  if (!expected) {
    state.SkipWithError("expected values did not parse");
    return;
  }
  const auto games = session(10'000, 200);
  const auto game_refs = refs(games);
  const auto ships = ship_ids(200);
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto data = charts::line_chart_series(game_refs, charts::ChartableStat::PersonalRating, ships, &*expected, true,
                                              true, nullptr, 0xFF202020U);
        benchmark::DoNotOptimize(data);
      },
      [&] {
        auto data = charts::line_chart_series(game_refs, charts::ChartableStat::PersonalRating, ships, &*expected,
                                              false, false, nullptr, 0xFF202020U);
        benchmark::DoNotOptimize(data);
      });
}
BENCHMARK(BM_CombinedRatingAgainstPerShip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
