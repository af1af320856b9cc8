// One frame of the player tracker tab's Historical and Clans sub-tabs with 100,000 tracked players, as the
// tab's viewer draws them; beside it the same frame with no players, the cost of the frame itself.

#include "headless_imgui.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/player_tracker/tab.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace {

using namespace quillhaven;
namespace pt = quillhaven_viewmodel::player_tracker;

// The fixed seed repeats the same names, clans and time offsets in each run, while the times
// themselves count back from the present.
std::unique_ptr<state::tab_state::TabState> tracker_state(int players) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::unique_lock lock(state->player_tracker->lock);
  auto& tracker = state->player_tracker->value;
  std::mt19937_64 random(100'000);
  const std::int64_t now = pt::Instant::now().seconds;
  for (int i = 0; i < players; ++i) {
    pt::TrackedPlayer p;
    p.db_id = 1'000'000 + i;
    p.last_name = "player_" + std::to_string(random() % 1'000'000);
    p.clan = "C" + std::to_string(random() % 2'000);
    // The set puts the times in ascending order and drops repeats: if two of the eight draws fall
    // on the same second, seven remain, and the loop below then adds seven arena ids.
    std::set<pt::Instant> at;
    // The remainder is below 90 * 86,400 = 7,776,000 seconds, so each time lies between now and
    // just under 90 days ago.
    for (int n = 0; n < 8; ++n) at.insert(pt::Instant{now - static_cast<std::int64_t>(random() % (90 * 86'400)), 0});
    p.timestamps.assign(at.begin(), at.end());
    for (std::size_t n = 0; n < p.timestamps.size(); ++n) p.arena_ids.push_back(static_cast<pt::ArenaId>(random()));
    // Sorted apart from the timestamps, so an arena id and a timestamp at the same position are
    // not a pair.
    std::sort(p.arena_ids.begin(), p.arena_ids.end());
    // Ids run upwards from 1,000,000 without repeats, so no player overwrites another. `std::move`
    // is only a cast; the contents move in the assignment, after the key has been read.
    tracker.tracked_players[p.db_id] = std::move(p);
  }
  tracker.filter_time_period = pt::TimePeriod::AllTime;
  tracker.division_pass_done = true;  // no database: the pass is not asked for
  return state;
}

// The state is declared before the viewer built on it, so it is destroyed after it. Filling the
// tracker happens once per call, outside the timed loop.
void tracker_frames(benchmark::State& bench, int players) {
  qh_test::HeadlessImGui gui(1280.0F, 800.0F);
  auto state = tracker_state(players);
  ui::player_tracker::PlayerTrackerTabViewer viewer(*state);
  auto tab = static_cast<ui::player_tracker::PlayerTrackerSubTab>(bench.range(0));
  const auto frame = [&] {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("tracker", nullptr, ImGuiWindowFlags_NoDecoration);
      viewer.ui(tab);
      ImGui::End();
    });
  };
  // The first frames fill the caches a steady frame keeps.
  for (int i = 0; i < 5; ++i) frame();
  // Times the whole frame, ImGui's own work and the window included, which is why the empty
  // tracker is measured too.
  for (auto _ : bench) frame();
}

// The sub-tab travels as an integer argument and is cast back to the enum in `tracker_frames`.
void BM_TrackerFrame(benchmark::State& bench) { tracker_frames(bench, 100'000); }
BENCHMARK(BM_TrackerFrame)
    ->Arg(static_cast<int>(ui::player_tracker::PlayerTrackerSubTab::Historical))
    ->Arg(static_cast<int>(ui::player_tracker::PlayerTrackerSubTab::Clans))
    ->Unit(benchmark::kMillisecond);

// With zero players the fill loop is skipped and the rest is unchanged. If this took 1 ms and the
// full tracker 5 ms, the players would account for 4 ms.
void BM_EmptyTrackerFrame(benchmark::State& bench) { tracker_frames(bench, 0); }
BENCHMARK(BM_EmptyTrackerFrame)
    ->Arg(static_cast<int>(ui::player_tracker::PlayerTrackerSubTab::Historical))
    ->Arg(static_cast<int>(ui::player_tracker::PlayerTrackerSubTab::Clans))
    ->Unit(benchmark::kMillisecond);

}  // namespace
