// The replay inspector tab: one headless frame of the whole tab with 10,000 replays listed (by date, and flat) and one
// replay open in the workspace dock (its battle view a small stand-in), and the one-time fit of the listing's
// width over 10,000 rows.

#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"

#include "krev_replays/replay_file.hpp"

#include "headless_imgui.hpp"
#include "support/sample_registry.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

using namespace quillhaven;

// Overrides nothing: it only gives the factory passed to TabState::create a client to hand out.
class HullforgeStub final : public state::tab_state::HullforgeClient {};

using qh_bench::sample_registry;

// Builds the state both benchmarks share: the sample registry, the build in use, and a listing of
// `listed` made-up replays. The registry must hold at least one loaded build, since front() is
// read without a check.
std::unique_ptr<state::tab_state::TabState> working_state(std::size_t listed) {
  auto working = state::tab_state::TabState::create([] { return std::make_shared<HullforgeStub>(); });
  working->krev_data = std::make_shared<data::game_data::GameDataRegistry>(sample_registry());
  working->current_build = working->krev_data->loaded_builds().front()->data.build;
  auto& workspace = working->replay_workspace;
  workspace.listing.emplace();
  workspace.listing->reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    auto entry = std::make_shared<state::task::ListingEntry>();
    // Thirty entries in a row share a day, and 28 such days (840 entries) fill a month, so 10,000
    // entries spread over 334 different dates without wrapping. Entry 9999 has 9999 / 30 = 333,
    // 333 % 28 = 25 and 9999 / 840 = 11, which gives 26.12.2026 at 15:00:00.
    entry->header.date_time = std::to_string(1 + (i / 30) % 28) + "." + std::to_string(1 + (i / 840) % 12) +
                              ".2026 " + std::to_string(i % 24) + ":00:00";
    entry->header.map_name = "spaces/10_sample";
    // Counting from 1000000 gives each path seven digits, so the keys are unique and sort as text
    // in the order of i.
    workspace.listing->emplace("/replays/" + std::to_string(1000000 + i) + ".krevreplay", std::move(entry));
  }
  workspace.listing_generation = 1;
  return working;
}

void BM_InspectorTabFrame(benchmark::State& state) {
  auto working = working_state(10000);
  const bool flat = state.range(0) == 1;
  {
    // The block ends this write access before the first frame reads the settings.
    auto write = working->settings->write();
    working->settings->value().settings.replay_settings.grouping =
        flat ? quillhaven_config::settings::ReplayGrouping::None : quillhaven_config::settings::ReplayGrouping::Date;
  }
  auto build = working->krev_data->loaded_builds().front();
  {
    auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(0));
    // Taken after the sample file is read, and held while the replay is built from the build's
    // metadata and constants.
    std::shared_lock lock(build->lock);
    working->replay_workspace.open_replay_tab(std::make_shared<task::replay_parser::Replay>(
        std::move(*file), qh_test_paths::sample_replays().at(0), build->data.game_metadata, build->data.constants));
  }
  qh_test::HeadlessImGui gui(1400.0F, 800.0F);
  state::ui_memory::UiMemory memory;
  ui::inspector::replay_tab::ReplayTabState tabs;
  ui::inspector::replay_tab::ReplayTabPorts ports;
  const ui::inspector::listing::ListingViewPorts listing_ports;
  // Captures memory and listing_ports by reference, so both must live as long as ports is used.
  ports.listing_view = [&](state::tab_state::TabState& s, state::task::WorkspaceId id) {
    ui::inspector::listing::replay_listing_view(s, memory, id, listing_ports);
  };
  // Draws just the map name, which keeps the cost of a real battle view out of the figure.
  ports.details_view = [](ui::inspector::replay_tab::WorkspaceTab&, task::replay_parser::Replay& replay,
                          const dovuzeruro::game_params::GameMetadataProvider&) {
    ImGui::TextUnformatted(replay.file.meta.mapName.c_str());
  };
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 800));
    ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::inspector::replay_tab::build_replay_parser_tab(*working, tabs, memory, ports, state::task::WorkspaceId{0});
    ImGui::End();
    ImGui::Render();
  };
  // Runs untimed, so that work done only on the first frame, such as fitting the listing's width,
  // stays out of the loop.
  frame();
  for (auto _ : state) frame();
  state.SetLabel(flat ? "10,000 listed flat, one replay open" : "10,000 listed by date, one replay open");
}
// Argument 0 groups the listing by date, 1 lists it flat.
BENCHMARK(BM_InspectorTabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ListingWidthFit(benchmark::State& state) {
  auto working = working_state(10000);
  qh_test::HeadlessImGui gui(1400.0F, 800.0F);
  for (auto _ : state) {
    // Measuring text needs a current font, which ImGui sets in NewFrame. Nothing is drawn here, so
    // EndFrame closes the frame without Render.
    ImGui::NewFrame();
    benchmark::DoNotOptimize(ui::inspector::replay_tab::widest_listing_row(*working, state::task::WorkspaceId{0}));
    ImGui::EndFrame();
  }
  state.SetLabel("both lines of 10,000 rows");
}
BENCHMARK(BM_ListingWidthFit)->Unit(benchmark::kMillisecond);

}  // namespace
