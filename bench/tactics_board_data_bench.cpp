// The tactics board's map list and replay scan. The map list that an open map combo box builds each frame,
// in a build of 1,000 and of 10,000 files (the build's map folders are listed once per build, so both cost
// the same); and the scan of replays whose layouts are known against reading those replays: only their
// metadata is read, so a known replay costs no more than reading it. And an idle frame of the three controls,
// with the allocations it makes.
#include "headless_imgui.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/replay/tactics/board_choices.hpp"
#include "quillhaven/replay/tactics/board_controls.hpp"
#include "quillhaven/replay/tactics/cap_scan.hpp"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
namespace fs = std::filesystem;

// Twelve maps, and the rest of the files spread over other folders and inside the map folders.
data::game_data::SharedBuildData build_of(std::int64_t files) {
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (int map = 0; map < 12; ++map) contents["spaces/" + std::to_string(10 + map) + "_map/minimap.png"] = {1};
  for (std::int64_t i = 0; static_cast<std::int64_t>(contents.size()) < files; ++i) {
    const std::string name = std::to_string(i);
    contents[i % 2 == 0 ? "content/gameplay/" + name + ".xml"
                        : "spaces/" + std::to_string(10 + i % 12) + "_map/" + name] = {1};
  }
  return std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(
      1, dovuzeruro::data::VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(contents))));
}

void BM_MapListPerFrame(benchmark::State& state) {
  const auto build = build_of(state.range(0));
  const std::vector<std::pair<std::uint32_t, std::string>> known{{10, "spaces/10_map"}, {99, "spaces/99_other"}};
  replay::board_state::MapChoiceCache cache;
  for (auto _ : state) {
    const auto& folders = cached_map_folders(cache, build);
    auto maps = tactics_map_choices(known, folders, [](std::string_view name) { return std::string(name); });
    if (maps.size() != 13) throw std::runtime_error("the map list lost a map");
    benchmark::DoNotOptimize(maps);
  }
}
BENCHMARK(BM_MapListPerFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A board with a map, a mode and a name typed, nothing clicked: the frame draws from what it keeps.
void BM_IdleControlsFrame(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1400.0F, 300.0F);
  TacticsBoard board;
  board.game_data = build_of(1000);
  board.cap_layouts = std::make_shared<SharedCapLayoutDb>();
  krev_replay_insights::cap_layout::CapLayout layout;
  layout.map_id = 10;
  layout.scenario_config_id = 42;
  layout.map_name = "spaces/10_map";
  layout.scenario = "Domination";
  layout.points = {{0, 1.0F, 1.0F, 80.0F, 1, -1, true}};
  board.cap_layouts->db.put({10, 42}, layout);
  TacticsBoardState board_state;
  choose_tactics_map(board, board_state, 10, "spaces/10_map");
  choose_tactics_mode(board, board_state, &layout, "Domination - 1 caps");
  board_state.preset_name = "push";
  board_state.preset_names = {"push", "hold"};
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 300));
    ImGui::Begin("board", nullptr, ImGuiWindowFlags_NoDecoration);
    map_selector(board, board_state);
    ImGui::SameLine();
    preset_bar(board, board_state);
    ImGui::SameLine();
    populate_caps_button(board, board_state);
    ImGui::End();
  };
  for (int warm = 0; warm < 3; ++warm) gui.frame(draw);
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    const std::uint64_t before = qh_bench::thread_allocations();
    draw();
    allocated += qh_bench::thread_allocations() - before;
    ImGui::Render();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleControlsFrame)->Unit(benchmark::kMicrosecond);

// A folder of copies of the first sample replay.
struct ReplayFolder {
  explicit ReplayFolder(int copies) {
    const auto sample = qh_test_paths::sample_replays().at(0);
    for (int i = 0; i < copies; ++i) {
      fs::copy_file(sample, dir.path() / ("20260101_0000" + std::to_string(10 + i) + "_copy.krevreplay"));
    }
  }
  krev_core::TempDir dir{"qh-bench-scan"};
};

constexpr int kCopies = 20;

void BM_ReadReplays(benchmark::State& state) {
  ReplayFolder folder(kCopies);
  for (auto _ : state) {
    for (const auto& entry : fs::directory_iterator(folder.dir.path())) {
      auto replay = krev_replays::ReplayFile::from_file(entry.path());
      if (!replay) throw std::runtime_error("a sample replay did not read");
      benchmark::DoNotOptimize(replay);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_ReadReplays)->Unit(benchmark::kMillisecond);

void BM_ScanKnownReplays(benchmark::State& state) {
  ReplayFolder folder(kCopies);
  const auto meta = krev_replays::ReplayMeta::from_file(qh_test_paths::sample_replays().at(0)).value();
  auto layouts = std::make_shared<SharedCapLayoutDb>();
  krev_replay_insights::cap_layout::CapLayout known;
  known.map_id = meta.mapId;
  known.scenario_config_id = meta.scenarioConfigId;
  known.points = {{0, 1.0F, 1.0F, 80.0F, 1, -1, true}};
  layouts->db.put({known.map_id, known.scenario_config_id}, known);
  for (auto _ : state) {
    CapScanJob job;
    job.replays_dir = folder.dir.path();
    job.progress = std::make_shared<CapScanProgress>();
    job.cap_layouts = layouts;
    job.scan = [](const fs::path&) -> std::optional<krev_replay_insights::cap_layout::CapLayout> {
      throw std::runtime_error("a known replay's battle was read");
    };
    scan_cap_layouts(std::move(job));
  }
  state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_ScanKnownReplays)->Unit(benchmark::kMillisecond);

}  // namespace
