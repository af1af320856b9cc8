// The replays-folder watcher while the game grows its live replay: the cost of one notification, and how
// often a GUI that keeps the earliest repaint deadline wakes while temp.krevreplay is written 1,000 times a
// second through the host's real notifications.

#include "quillhaven/task/game_folder/game_folder.hpp"

#include "krev_core/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace gf = quillhaven::task::game_folder;

// Wakes once per deadline: a delayed request only moves the deadline earlier.
class CoalescingGui final : public quillhaven::util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override { ++wakeups_; }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    std::lock_guard lock(mutex_);
    const auto at = Clock::now() + delay;
    if (!deadline_ || at < *deadline_) deadline_ = at;
  }
  // Called by the frame loop's stand-in: wakes when the deadline has passed.
  void tick() {
    std::lock_guard lock(mutex_);
    if (deadline_ && *deadline_ <= Clock::now()) {
      deadline_.reset();
      ++wakeups_;
    }
  }
  std::uint64_t wakeups() const { return wakeups_.load(); }

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;
  std::atomic<std::uint64_t> wakeups_{0};
};

void BM_LiveReplayNotification(benchmark::State& state) {
  auto gui = std::make_shared<CoalescingGui>();
  auto queue =
      std::make_shared<quillhaven::util::ui_channel::UiQueue<quillhaven::state::tab_state::ReplayFolderEvent>>(gui);
  auto [sender, receiver] = quillhaven::state::tab_state::parser_channel();
  const gf::ReplayFolderWatcher watcher{sender, queue, gui};
  const quillhaven::state::tab_state::FsEvent event{quillhaven::state::tab_state::FsEvent::Kind::ModifyData,
                                                    {"/r/temp.krevreplay"}};
  std::size_t n = 0;
  for (auto _ : state) {
    gf::on_file_watcher_event(watcher, event);
    if (++n % 1024 == 0) benchmark::DoNotOptimize(queue->drain(gui));
  }
  state.counters["immediate_wakeups"] = static_cast<double>(gui->wakeups());
}
BENCHMARK(BM_LiveReplayNotification);

void BM_LiveReplayWakeupsPerSecond(benchmark::State& state) {
  for (auto _ : state) {
    krev_core::TempDir dir;
    auto gui = std::make_shared<CoalescingGui>();
    auto queue =
        std::make_shared<quillhaven::util::ui_channel::UiQueue<quillhaven::state::tab_state::ReplayFolderEvent>>(gui);
    auto [sender, receiver] = quillhaven::state::tab_state::parser_channel();
    gf::ReplayFolderWatcher handler_state{sender, queue, gui};
    auto watcher = gf::inotify_watcher_factory()(
        [&](const quillhaven::state::tab_state::FsNotification& n) { gf::on_file_watcher_event(handler_state, n); });
    (void)(*watcher)->watch(dir.path());
    std::ofstream live(dir.path() / "temp.krevreplay", std::ios::binary);
    const auto start = Clock::now();
    for (int i = 0; i < 2000; ++i) {  // two seconds at 1,000 writes a second
      live << "packet" << std::flush;
      gui->tick();
      std::this_thread::sleep_until(start + std::chrono::milliseconds(i + 1));
    }
    std::this_thread::sleep_for(600ms);
    gui->tick();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["wakeups_per_second"] = static_cast<double>(gui->wakeups()) / seconds;
  }
}
BENCHMARK(BM_LiveReplayWakeupsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
