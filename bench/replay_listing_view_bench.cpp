// The replay listing's derived values when nothing changed (a frame's accessors), rebuilding and grouping
// 10,000 replays, and one headless frame of the flat list with 1,000 and 100,000 replays listed.

#include "headless_imgui.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "support/sample_registry.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

using namespace quillhaven;
using namespace quillhaven::state::listing;
using namespace quillhaven::ui::inspector::listing;

// The listing is measured without a real window, from its cache up to a whole ImGui frame.
// made_up_replays supplies the input for each benchmark. The first two drive ListingCache directly
// and differ in the generation number they pass: a fixed one lets cached values be reused, a
// rising one forces them to be rebuilt. The last puts the replays into a full TabState and draws
// the view through a headless ImGui context.
class HullforgeStub final : public state::tab_state::HullforgeClient {};

// Thirty replays share a day and 28 days make a month, so a month holds 840: replay 839 falls on
// day 28 of month 1 and replay 840 on day 1 of month 2. After 10,080 replays the dates start over,
// so larger lists get more replays per date, not more dates.
ReplayMap made_up_replays(std::size_t count) {
  ReplayMap replays;
  replays.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto entry = std::make_shared<state::task::ListingEntry>();
    // About thirty replays a day.
    entry->header.date_time = std::to_string(1 + (i / 30) % 28) + "." + std::to_string(1 + (i / 840) % 12) + ".2026 " +
                              std::to_string(i % 24) + ":00:00";
    entry->header.map_name = "spaces/10_sample";
    // Starting at 1,000,000 gives the numbers equal width for the counts used here, so the paths
    // sort in the order they were made.
    replays.emplace("/replays/" + std::to_string(1000000 + i) + ".krevreplay", std::move(entry));
  }
  return replays;
}

void BM_ListingAccessorsUnchanged(benchmark::State& state) {
  const std::optional<ReplayMap> replays = made_up_replays(static_cast<std::size_t>(state.range(0)));
  const SummaryMap summaries;
  // Both generations stay at 1. The call before the loop builds the tree, so the loop measures
  // lookups of values that are already there.
  const ListingInputs inputs{&replays, 1, &summaries, 1};
  ListingCache cache;
  (void)cache.grouped_tree(inputs, 0, false, nullptr, 0, std::nullopt);
  for (auto _ : state) {
    auto tree = cache.grouped_tree(inputs, 0, false, nullptr, 0, std::nullopt);
    auto entries = cache.entries(inputs);
    auto headers = cache.group_headers(inputs, false, **tree, **entries);
    benchmark::DoNotOptimize(headers);
  }
}
BENCHMARK(BM_ListingAccessorsUnchanged)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_RebuildAndGroup(benchmark::State& state) {
  const std::optional<ReplayMap> replays = made_up_replays(static_cast<std::size_t>(state.range(0)));
  const SummaryMap summaries;
  ListingCache cache;
  std::uint64_t generation = 0;
  for (auto _ : state) {
    // The map itself never changes; the new generation alone tells the cache that its values are
    // out of date.
    const ListingInputs inputs{&replays, ++generation, &summaries, 1};
    auto tree = cache.grouped_tree(inputs, 0, false, nullptr, 0, std::nullopt);
    auto headers = cache.group_headers(inputs, false, **tree, **cache.entries(inputs));
    benchmark::DoNotOptimize(headers);
  }
  state.SetLabel("sort, group by date and headers");
}
BENCHMARK(BM_RebuildAndGroup)->Arg(10000)->Unit(benchmark::kMillisecond);

using qh_bench::sample_registry;

void BM_FlatListFrame(benchmark::State& state) {
  auto working = state::tab_state::TabState::create([] { return std::make_shared<HullforgeStub>(); });
  {
    // The inner block ends the life of the object returned by write() before the view is drawn
    // from the same settings.
    auto write = working->settings->write();
    working->settings->value().settings.replay_settings.grouping = quillhaven_config::settings::ReplayGrouping::None;
  }
  working->krev_data = std::make_shared<data::game_data::GameDataRegistry>(sample_registry());
  // The build number is taken from the registry just installed, so it names a build that is
  // loaded.
  working->current_build = working->krev_data->loaded_builds().front()->data.build;
  working->replay_workspace.listing = made_up_replays(static_cast<std::size_t>(state.range(0)));
  // The listing is assigned directly, so its generation is set by hand along with it.
  working->replay_workspace.listing_generation = 1;

  qh_test::HeadlessImGui gui(1280.0F, 800.0F);
  state::ui_memory::UiMemory memory;
  const ListingViewPorts ports;
  const auto frame = [&] {
    ImGui::NewFrame();
    // Position and size apply to the next Begin, so they must come before it and are repeated in
    // each frame.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 760));
    ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration);
    replay_listing_view(*working, memory, state::task::WorkspaceId{0}, ports);
    ImGui::End();
    ImGui::Render();
  };
  // One frame runs untimed, so first-use work such as creating the window and filling the
  // listing's cache is not counted.
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_FlatListFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
