// Headless frames of the resource unpacker tab and the search results step, in interleaved rounds:
// - a frame with a name filter over 1,000,000 listed files and 1,000,000 search hits against the same frame
//   with 1,000 of each (under 2 ms and within 10%: a ratio of at most 1.1);
// - `poll_search_results` taking 100,000 hits in one batch (under 5 ms) against moving as many hits into a
//   list, with the time the queue's lock is held for its swap (`swap_us`) and the page faults of the new list's
//   memory, which on a busy machine take much of the time.
#include "../components/quillhaven/tests/app/main_tabs/main_tabs_support.hpp"
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::file_unpacker;
using task::game_files::SearchEvent;
using Clock = std::chrono::steady_clock;

VirtualPath tree_of(std::size_t files) {
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (std::size_t n = 0; n < files; ++n) {
    contents["content/gameplay/dir" + std::to_string(n / 100) + "/file" + std::to_string(n % 100) + ".xml"] = {};
  }
  return VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(contents));
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

SearchEvent::Match hit(const VirtualPath& root, std::size_t n) {
  return {"/content/gameplay/dir" + std::to_string(n / 100) + "/file" + std::to_string(n % 100) + ".xml",
          "value=\"12\" PASB018_Needle armor hull", root, 4096 + n};
}

// What one size of the tab shows: the browser's files with their filter applied, and the hits.
struct Shown {
  UnpackerBrowserTab browser;
  std::vector<SearchEvent::Match> results;
};

class TabFrames : public qh_test::MainTabsFixture {
 public:
  TabFrames() {
    state->krev_data = std::make_shared<data::game_data::GameDataRegistry>("/games/krev", "en", "");
    state->current_build = 100;
    state->available_builds = {100};
    tabs.unpacker.start_assets_bin_job = [](VirtualPath, util::ui_channel::GuiHandle) {
      auto [sender, receiver] = util::ui_channel::ui_channel<task::game_files::AssetsBinResult>();
      return std::move(receiver);
    };
    install_unpacker_bodies(tabs.bodies, ports);
    UnpackerSearchTab search;
    search.query = "PASB018_Needle";
    place_search_tab(tabs.unpacker.dock, UnpackerPane{std::move(search)});
  }

  Shown make(std::size_t files) {
    const VirtualPath root = tree_of(files);
    state->krev_data->set_current(
        100, std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(100, root)));
    pkg() = UnpackerBrowserTab{};
    draw();  // fills the browser from the build
    pkg().filter_text = "file";
    draw();  // the filter runs once for the new text
    Shown shown;
    shown.results.reserve(files);
    for (std::size_t n = 0; n < files; ++n) shown.results.push_back(hit(root, n));
    std::swap(shown.browser, pkg());
    return shown;
  }

  // One frame showing `shown`, which is handed back afterwards.
  void draw(Shown& shown) {
    std::swap(shown.browser, pkg());
    std::swap(shown.results, search().results);
    draw();
    std::swap(shown.browser, pkg());
    std::swap(shown.results, search().results);
  }

 private:
  void draw() {
    frame([&] {
      state::tabs::AppTab tab = state::tabs::AppTab::of(state::tabs::AppTabKind::Unpacker);
      viewer.ui(tab);
    });
  }
  UnpackerSearchTab& search() {
    UnpackerSearchTab* found = nullptr;
    app::main_tabs::for_each_unpacker_tab(tabs.unpacker.dock, [&](UnpackerPane& tab) {
      if (found == nullptr) found = std::get_if<UnpackerSearchTab>(&tab.value);
    });
    return *found;
  }

  std::shared_ptr<UnpackerPorts> ports = std::make_shared<UnpackerPorts>();
};

void BM_UnpackerFrameMillionAgainstThousand(benchmark::State& state) {
  TabFrames frames;
  Shown thousand = frames.make(1'000);
  Shown million = frames.make(1'000'000);
  if (million.browser.filter_matches->indexes.size() != 1'000'000) state.SkipWithError("the filter missed files");
  for (int warm = 0; warm < 5; ++warm) {
    frames.draw(million);
    frames.draw(thousand);
  }
  qh_bench::interleaved(
      state, 20, [&] { frames.draw(million); }, [&] { frames.draw(thousand); });
}
BENCHMARK(BM_UnpackerFrameMillionAgainstThousand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DrainHundredThousandHits(benchmark::State& state) {
  constexpr std::size_t kHits = 100'000;
  const VirtualPath root = tree_of(1);
  double subject_s = 0;
  double baseline_s = 0;
  double swap_s = 0;
  long faults = 0;
  bool subject_first = true;
  for (auto _ : state) {
    // Filled outside the timed parts: a tab whose queue holds a whole batch, a list of as many hits, and a
    // second queue whose swap alone is timed.
    UnpackerSearchTab tab;
    auto [sender, receiver] = util::ui_channel::ui_channel<SearchEvent>();
    tab.events.emplace(std::move(receiver));
    auto [swap_sender, swap_receiver] = util::ui_channel::ui_channel<SearchEvent>();
    std::vector<SearchEvent::Match> batch;
    std::vector<SearchEvent::Match> moved;
    for (std::size_t n = 0; n < kHits; ++n) {
      (void)sender.send(SearchEvent{hit(root, n)});
      (void)swap_sender.send(SearchEvent{hit(root, n)});
      batch.push_back(hit(root, n));
    }
    double round = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = Clock::now();
      if ((turn == 0) == subject_first) {
        const long faults_before = minor_faults();
        app::main_tabs::poll_search_results(tab, nullptr);
        round = std::chrono::duration<double>(Clock::now() - start).count();
        faults += minor_faults() - faults_before;
        subject_s += round;
      } else {
        for (auto& match : batch) moved.push_back(std::move(match));
        baseline_s += std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    subject_first = !subject_first;
    const auto start = Clock::now();
    auto taken = swap_receiver.drain(nullptr);
    swap_s += std::chrono::duration<double>(Clock::now() - start).count();
    if (tab.results.size() != kHits || taken.size() != kHits) state.SkipWithError("hits were lost");
    state.SetIterationTime(round);
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["subject_ms"] = subject_s * 1e3 / rounds;
  state.counters["baseline_ms"] = baseline_s * 1e3 / rounds;
  state.counters["ratio"] = subject_s / baseline_s;
  state.counters["swap_us"] = swap_s * 1e6 / rounds;
  state.counters["subject_page_faults"] = static_cast<double>(faults) / rounds;
}
BENCHMARK(BM_DrainHundredThousandHits)->Unit(benchmark::kMillisecond)->Iterations(40)->UseManualTime();

}  // namespace
