// The idle cost of the per-frame logic, and a UI-channel push against a plain mutex-and-vector push.

#include "headless_imgui.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <mutex>
#include <vector>

namespace {

using namespace quillhaven;

// Measures the app's frame logic with nothing to do, and the cost of sending through a UI channel
// beside pushing to a locked vector. This context stands in for the real GUI in both the idle app
// and the channel, so a repaint request costs next to nothing. The two push benchmarks drain at
// the same interval to stay comparable.
class QuietGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override { benchmark::DoNotOptimize(this); }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {
    benchmark::DoNotOptimize(this);
  }
};

// An idle frame: no input, nothing pending, `tasks` background tasks that have not finished.
void BM_IdleFrameLogic(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1280.0F, 800.0F);

  app::shell::App app;
  app.consent = {};  // the first-run questions are answered: an idle frame shows no window
  app.state->gui_context = std::make_shared<QuietGui>();
  // Kept for the whole run so that each task's channel keeps its sending end and no outcome
  // arrives.
  std::vector<util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>> senders;
  for (int i = 0; i < state.range(0); ++i) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    senders.push_back(std::move(sender));
    app.state->background_tasks.push_back(
        state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingReplay{}}, std::move(receiver)});
  }
  app.last_seen_task_count = app.state->background_tasks.size();
  for (auto _ : state) {
    // ImGui needs NewFrame and EndFrame in pairs, but their cost is not the app's, so the clock
    // runs only for frame_logic.
    state.PauseTiming();
    ImGui::NewFrame();
    state.ResumeTiming();
    app.frame_logic({});
    state.PauseTiming();
    ImGui::EndFrame();
    state.ResumeTiming();
  }
  // The senders are declared after the app and so destroyed before it; clearing here lets the
  // receivers go first.
  app.state->background_tasks.clear();
}
BENCHMARK(BM_IdleFrameLogic)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

constexpr int kDrainEvery = 4096;

void BM_UiChannelPush(benchmark::State& state) {
  static std::shared_ptr<util::ui_channel::UiQueue<int>> queue;
  static std::optional<util::ui_channel::UiReceiver<int>> receiver;
  static std::optional<util::ui_channel::UiSender<int>> sender;
  static const auto gui = std::make_shared<QuietGui>();
  // Thread 0 alone sets up and tears down the shared channel. The benchmark loop starts and ends
  // with a barrier across threads, so the others send only in between.
  if (state.thread_index() == 0) {
    auto [s, r] = util::ui_channel::ui_channel_with_context<int>(gui);
    sender.emplace(std::move(s));
    receiver.emplace(std::move(r));
  }
  int n = 0;
  for (auto _ : state) {
    (void)sender->send(n);
    // Every thread counts its own sends but only thread 0 drains, so with four threads one drain
    // takes roughly 16384 items.
    if (++n % kDrainEvery == 0 && state.thread_index() == 0) benchmark::DoNotOptimize(receiver->drain(gui));
  }
  if (state.thread_index() == 0) {
    sender.reset();
    receiver.reset();
  }
}
BENCHMARK(BM_UiChannelPush)->Threads(1)->Threads(4);

void BM_MutexVectorPush(benchmark::State& state) {
  static std::mutex mutex;
  static std::vector<int> items;
  int n = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      items.push_back(n);
    }
    if (++n % kDrainEvery == 0 && state.thread_index() == 0) {
      std::vector<int> drained;
      {
        std::lock_guard lock(mutex);
        // Swapping keeps the lock short; the old items are freed after it is released.
        drained.swap(items);
      }
      benchmark::DoNotOptimize(drained);
    }
  }
}
BENCHMARK(BM_MutexVectorPush)->Threads(1)->Threads(4);

}  // namespace
