// The results table of a 24-player battle with every column shown and one row open: one headless frame.
#include "quillhaven/task/report_rows/row_model.hpp"
#include "quillhaven/ui/inspector/results_table/player_table.hpp"

#include "headless_imgui.hpp"
#include "support/player_rows_fixture.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <map>

namespace {

using namespace quillhaven;

using qh_bench::Battle;

void BM_ResultsTableFrame24(benchmark::State& state) {
  // Comes first, as the frames below need its ImGui context.
  qh_test::HeadlessImGui gui;
  const Battle battle;
  task::replay_parser::BattleDisplayReport report = battle.display_report();
  // Replaces the report's own column choice with all indices from 0 to 16, so no column is left
  // out of the frame.
  report.column_order.clear();
  for (std::uint8_t c = 0; c < 17; ++c) report.column_order.push_back(c);
  ui::inspector::results_table::TableInputs inputs;
  inputs.sort_order = std::make_shared<ui::inspector::results_rows::SharedSortOrder>();
  bool toggle = true;
  // Opens the row before any frame is drawn, so the untimed frames can settle its layout.
  ui::inspector::results_table::finish_cell(report.table, 2, toggle, 120);
  // Warm-up and timed frames share this lambda and the same report, so the sort order and row
  // heights reached in the warm-up carry over into the loop.
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("battle", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::inspector::results_table::show_player_table(report, inputs);
    ImGui::End();
    ImGui::Render();
  };
  for (int i = 0; i < 10; ++i) frame();  // sorted, row open, heights measured
  for (auto _ : state) frame();
}
BENCHMARK(BM_ResultsTableFrame24)->Unit(benchmark::kMicrosecond);

}  // namespace
