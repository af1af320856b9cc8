// The status area's pass over many running tasks, and the shell's work for one whole frame with 50
// tasks and 20 toasts.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/status_area/status_row.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <vector>

namespace {

using namespace quillhaven;
using K = state::task::BackgroundTaskKind;

// Takes repaint requests and does nothing with them, so no window is needed. DoNotOptimize keeps
// the calls from being compiled away.
class QuietGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override { benchmark::DoNotOptimize(this); }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {
    benchmark::DoNotOptimize(this);
  }
};

class HullforgeStub final : public state::tab_state::HullforgeClient {};

// Running tasks of the kinds a busy session has: replay loads (folded), downloads with progress
// (folded), directory reads and game-data loads. None finishes, so every pass sees them all.
struct RunningTasks {
  // The sending ends are kept here while the tasks hold the receiving ends. Nothing is ever sent
  // through results, so no task gets an outcome.
  std::vector<util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>> results;
  std::vector<util::ui_channel::UiSender<state::task::ProgressPair>> progress;
  std::vector<util::ui_channel::UiSender<state::task::ListingEvent>> events;

  // The kind follows i % 4, so a count of 1000 gives 250 of each, and 50 gives 13 replay loads, 13
  // downloads, 12 directory reads and 12 game-data loads. The senders are stored in this object,
  // which must therefore live as long as the tasks are to keep running.
  void fill(state::tab_state::TabState& state, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
      results.push_back(std::move(tx));
      // The starting value serves the remainder 0, which falls to the default case and leaves it
      // unchanged.
      K kind{K::LoadingReplay{}};
      switch (i % 4) {
        case 1: {
          // A single progress message of i out of 1000 is queued before the receiver moves into
          // the task; task 49, for example, reports 49 of 1000.
          auto [ptx, prx] = util::ui_channel::ui_channel<state::task::ProgressPair>();
          (void)ptx.send({static_cast<std::uint64_t>(i), 1000});
          progress.push_back(std::move(ptx));
          kind = {K::DownloadingGameData{std::nullopt, {}, std::move(prx)}};
          break;
        }
        case 2: {
          auto [etx, erx] = util::ui_channel::ui_channel<state::task::ListingEvent>();
          events.push_back(std::move(etx));
          kind = {K::ReadingReplayDirectory{std::move(erx), state::task::WorkspaceId{0}}};
          break;
        }
        case 3: kind = {K::LoadingGameData{}}; break;
        default: break;
      }
      state.background_tasks.push_back({std::move(kind), std::move(rx)});
    }
  }
};

void BM_StatusAreaPass(benchmark::State& state) {
  qh_test::HeadlessImGui gui;
  auto working = state::tab_state::TabState::create([] { return std::make_shared<HullforgeStub>(); });
  working->gui_context = std::make_shared<QuietGui>();
  RunningTasks running;
  running.fill(*working, state.range(0));
  app::status_area::TaskBookkeeping bookkeeping;
  std::uint64_t shown = 0;
  for (auto _ : state) {
    // Opening and closing the ImGui frame and window are needed around each pass but are kept out
    // of the time, so only building the context and the panel call count.
    state.PauseTiming();
    ImGui::NewFrame();
    ImGui::Begin("status_panel");
    state.ResumeTiming();
    app::status_area::StatusAreaContext context{*working, bookkeeping, shown, nullptr, nullptr, nullptr};
    app::status_area::status_area_panel(context);
    state.PauseTiming();
    ImGui::End();
    ImGui::EndFrame();
    state.ResumeTiming();
  }
  // Drops the tasks with their receivers while running still holds the senders. Without this,
  // running would be destroyed first, as it is declared after working, and the channels would
  // close under tasks still listed.
  working->background_tasks.clear();
}
BENCHMARK(BM_StatusAreaPass)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Both hooks of one frame of an App without its services: menus, status row, dock and toasts.
void BM_ShellFrame(benchmark::State& state) {
  // Declared before the App, so it is set up first and destroyed last.
  qh_test::HeadlessImGui gui;
  app::shell::App app;
  app.consent = {};
  app.state->gui_context = std::make_shared<QuietGui>();
  RunningTasks running;
  running.fill(*app.state, 50);
  app.state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) {
    for (int i = 0; i < 20; ++i) {
      toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, "Indexed 3 of 7 replay(s)"));
    }
  });
  for (auto _ : state) {
    state.PauseTiming();
    ImGui::NewFrame();
    state.ResumeTiming();
    app.draw();
    state.PauseTiming();
    // EndFrame closes the frame without Render, so no final draw data is put together; the next
    // NewFrame needs this call.
    ImGui::EndFrame();
    state.ResumeTiming();
  }
  app.state->background_tasks.clear();
}
BENCHMARK(BM_ShellFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
