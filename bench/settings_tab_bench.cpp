// The settings tab's work for one frame: every section drawn into a headless GUI, with a cache folder of
// 30 cached builds whose usage is memoised, and with the memo cleared (the frame after another tab).

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

// 30 builds of 150 small files each under a private temporary folder.
struct CacheFolder {
  CacheFolder() {
    std::string pattern = (fs::temp_directory_path() / "qh-bench-cache-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    for (int build = 0; build < 30; ++build) {
      const fs::path dir = path / ("15.1.0_" + std::to_string(9000000 + build));
      fs::create_directories(dir / "vfs");
      std::ofstream(dir / "metadata.toml") << "build = " << build << "\n";
      for (int file = 0; file < 150; ++file) std::ofstream(dir / "vfs" / std::to_string(file)) << std::string(512, 'x');
    }
  }
  ~CacheFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

void draw_tab(state::tab_state::TabState& state, ui::settings::tab::SettingsTab& tab) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({1280, 2400});
  ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
  ui::settings::tab::show_settings_tab(state, tab);
  ImGui::End();
  ImGui::EndFrame();
}

void run(benchmark::State& bench, bool clear_memo) {
  qh_test::HeadlessImGui gui(1280.0F, 2400.0F);
  CacheFolder cache;
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    auto write = state->settings->write();
    state->settings->value().settings.game_data_cache_dir = cache.path.string();
  }
  ui::settings::tab::SettingsTab tab;
  for (auto _ : bench) {
    if (clear_memo) state->cache_usage.reset();
    draw_tab(*state, tab);
    benchmark::DoNotOptimize(state->cache_usage);
  }
}

void BM_SettingsTabFrame(benchmark::State& bench) { run(bench, false); }
void BM_SettingsTabFrameMeasuringTheCache(benchmark::State& bench) { run(bench, true); }

BENCHMARK(BM_SettingsTabFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsTabFrameMeasuringTheCache)->Unit(benchmark::kMicrosecond);

}  // namespace
