// The application object's construction up to its first frame, and a GUI-thread log call while the log
// writer is stalled on the disk.

#include "headless_imgui.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/construction/host.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace quillhaven;
using Clock = std::chrono::steady_clock;

// One log call from the GUI thread while the writer thread is held before its first write, so every event
// waits in the queue (and past its bound, pushes the oldest out). Reports the 99th percentile.
void BM_LogEnqueueWithStalledWriter(benchmark::State& state) {
  krev_core::TempDir temp;
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  krev_core::logging::FileLogOptions options;
  options.before_write = [&] {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return released; });
  };
  if (!krev_core::logging::start_file_logging(temp.path(), "quillhaven", options)) {
    state.SkipWithError("no log folder");
    return;
  }
  auto log = krev_core::logging::get("quillhaven::app");
  log->info("first line, which the writer takes and then stalls on");
  std::vector<double> nanos;
  nanos.reserve(1 << 20);
  std::uint64_t i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    log->info("Background task error: {} (task {})", "replay could not be read", ++i);
    nanos.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  cv.notify_all();
  krev_core::logging::stop_file_logging();
  std::ranges::sort(nanos);
  if (!nanos.empty()) {
    state.counters["p50_ns"] = nanos[nanos.size() / 2];
    state.counters["p99_ns"] = nanos[std::min(nanos.size() - 1, nanos.size() * 99 / 100)];
  }
}
BENCHMARK(BM_LogEnqueueWithStalledWriter)->Iterations(200000)->Unit(benchmark::kNanosecond);

// A start with an empty application-data folder (database created, no game folder) through the first
// headless frame of both hooks.
void BM_AppConstructionToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    krev_core::TempDir temp;
    ::setenv("APPDATA", temp.path().c_str(), 1);
    std::optional<qh_test::HeadlessImGui> gui;
    gui.emplace(1280.0F, 800.0F);
    auto ports = boot::construction::host_construction_ports();
    ports.logging = {};
    state.ResumeTiming();

    auto app = boot::construction::construct_app(ports);
    ImGui::NewFrame();
    app->draw();
    ImGui::Render();

    state.PauseTiming();
    app->shutdown();
    app.reset();
    gui.reset();
    ::unsetenv("APPDATA");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AppConstructionToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
