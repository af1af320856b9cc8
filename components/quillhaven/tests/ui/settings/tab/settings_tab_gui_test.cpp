// The settings tab in a real window: on a first start without a game folder, after the sample installation
// was chosen and its game data loaded, and with the re-index button's hover text. The PNGs are for a person
// to look at.
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "../../../support/answered_state.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/screen.hpp"
#include "../../../support/slider_grabs.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/ui/settings/tab/cache_folder.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

struct ChosenFolder final : app::menus::FolderPicker {
  void ask(const std::filesystem::path&) override {}
  std::optional<std::string> take_choice() override { return std::exchange(choice, std::nullopt); }
  std::optional<std::string> choice;
};

TEST(SettingsTabWindow, FirstStartThenTheSampleInstallationLoaded) {
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 900;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");
  krev_core::TempDir install;
  fs::copy(qh_test_paths::sample_dir(), install.path(), fs::copy_options::recursive);

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    auto& s = state->settings->value().settings;
    s.krev_dir.clear();
    qh_test::answer_first_run(s);
  }
  app::shell::App app(std::move(state));
  app.state->gui_context = (*window)->gui_handle();
  app.gui_options = &(*window)->gui_context().options;
  auto services = boot::wiring::wire_app_services(app);
  ChosenFolder picker;
  services->settings_tab->ports.picker = &picker;
  app.focus_or_open_tab(state::tabs::AppTab::of(state::tabs::AppTabKind::Settings));

  const auto draw = [&](int frames) {
    app::shell::Screenshot shot;
    for (int i = 0; i < frames; ++i) (*window)->frame([&] { app.draw(); }, i == frames - 1 ? &shot : nullptr);
    return shot;
  };
  const auto save = [&](const app::shell::Screenshot& shot, const char* name) {
    std::string error;
    ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  };

  const app::shell::Screenshot first = draw(4);
  EXPECT_GT(qh_test::distinct_colours(first), 8U);
  save(first, "quillhaven-settings-tab-first-start.png");

  // The picker's answer, as after a click on Choose...
  services->settings_tab->pending_pick = ui::settings::tab::PickTarget::GameFolder;
  picker.choice = install.path().string();
  (void)draw(1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!data::game_data::loaded_game_data(*app.state) && std::chrono::steady_clock::now() < limit) {
    (void)draw(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(data::game_data::loaded_game_data(*app.state)) << "the game data was not installed";
  const app::shell::Screenshot loaded = draw(4);
  save(loaded, "quillhaven-settings-tab-loaded.png");
  // The zoom factor reads whole beside its slider, clear of the grab.
  const auto live = services->settings_tab->ports.live_zoom ? services->settings_tab->ports.live_zoom() : std::nullopt;
  ASSERT_TRUE(live);
  char zoom[16];
  std::snprintf(zoom, sizeof zoom, "%.2f", static_cast<double>(*live));
  const auto covered = qh_test::grab_covers(zoom, qh_test::style_grab_colours());
  ASSERT_TRUE(covered) << zoom << " is drawn";
  EXPECT_FALSE(*covered) << "the grab covers the zoom factor";
  EXPECT_NE(first.rgba, loaded.rgba);

  // The pointer on the re-index button shows what the button does. The virtual screen is lower than the
  // window, so the tab is scrolled until the button is within the pointer's reach.
  GLFWwindow* glfw_window = glfwGetCurrentContext();
  glfwSetCursorPos(glfw_window, 500, 400);
  (void)draw(2);
  ImGui::GetIO().MouseWheel = -2.0F;
  (void)draw(2);
  const auto reindex = qh_test::drawn_text_centre("Re-index All Replays");
  ASSERT_TRUE(reindex);
  ASSERT_LT(reindex->y, 780.0F) << "the tab did not scroll";
  glfwSetCursorPos(glfw_window, reindex->x, reindex->y);
  const app::shell::Screenshot hovered = draw(4);
  EXPECT_TRUE(qh_test::drawn_text_centre("Reads every replay again and rebuilds the search index"));
  save(hovered, "quillhaven-settings-tab-reindex-hover.png");
  services.reset();
}

// The rows between the top of `from` and the bottom of `to`, with some room around them.
app::shell::Screenshot band(const app::shell::Screenshot& shot, float from, float to) {
  const int top = std::clamp(static_cast<int>(from) - 16, 0, shot.height);
  const int bottom = std::clamp(static_cast<int>(to) + 40, top, shot.height);
  app::shell::Screenshot out{shot.width, bottom - top, {}};
  const auto row = static_cast<std::size_t>(shot.width) * 4;
  out.rgba.assign(shot.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(top)),
                  shot.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(bottom)));
  return out;
}

TEST(SettingsTabWindow, CacheBlockBeforeAndAfterDeleteOldVersions) {
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 900;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  // Two dumped builds sharing one object of the store, and their index.
  krev_core::TempDir cache;
  const fs::path cas = cache.path() / "common";
  for (const auto& [version, build] : {std::pair<std::string, std::uint32_t>{"14.0.0", 100}, {"14.1.0", 200}}) {
    krev_data_mgr::BuildMetadata metadata{version, build, false, {}, {}};
    for (const std::string& bytes : {std::string(4096, 's'), std::string(2048 + build, 'u')}) {
      auto hash = krev_data_mgr::CasStore::put(cas, bytes);
      ASSERT_TRUE(hash);
      metadata.files["content/" + std::to_string(bytes.size()) + ".bin"] = *hash;
    }
    const std::string dir = version + "_" + std::to_string(build);
    fs::create_directories(cache.path() / dir);
    ASSERT_TRUE(metadata.save(cache.path() / dir / "metadata.toml"));
    ASSERT_TRUE(krev_data_mgr::record_build(cache.path(), {version, build, dir, "2026-12-19T12:00:00Z"}));
  }

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    auto& s = state->settings->value().settings;
    s.krev_dir.clear();
    s.game_data_cache_dir = cache.path().string();
    qh_test::answer_first_run(s);
  }
  app::shell::App app(std::move(state));
  app.state->gui_context = (*window)->gui_handle();
  app.gui_options = &(*window)->gui_context().options;
  auto services = boot::wiring::wire_app_services(app);
  app.focus_or_open_tab(state::tabs::AppTab::of(state::tabs::AppTabKind::Settings));
  const auto draw = [&](int frames) {
    app::shell::Screenshot shot;
    for (int i = 0; i < frames; ++i) (*window)->frame([&] { app.draw(); }, i == frames - 1 ? &shot : nullptr);
    return shot;
  };
  const auto save = [&](const app::shell::Screenshot& shot, const char* name) {
    EXPECT_GT(qh_test::distinct_colours(shot), 8U) << name;
    std::string error;
    ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  };
  const auto stats_text = [&](std::uint64_t count) {
    const auto stats = krev_data_mgr::dump::game_data_cache_stats(cache.path());
    return "Game data cache: " + ui::settings::tab::format_cache_size(stats.total_bytes) + " across " +
           std::to_string(count) + " version(s)";
  };

  GLFWwindow* glfw_window = glfwGetCurrentContext();
  glfwSetCursorPos(glfw_window, 500, 400);
  (void)draw(3);
  // The cache block lies below the first screen: scroll until its rows are in view.
  for (int i = 0; i < 20 && !qh_test::drawn_text_centre("Delete Old Versions"); ++i) {
    ImGui::GetIO().MouseWheel = -1.0F;
    (void)draw(2);
  }
  const app::shell::Screenshot before = draw(2);
  const auto heading = qh_test::drawn_text_centre("Cache game data for old replay compatibility");
  const auto button = qh_test::drawn_text_centre("Delete Old Versions");
  ASSERT_TRUE(heading && button);
  EXPECT_TRUE(qh_test::drawn_text_centre(stats_text(2))) << stats_text(2);
  save(band(before, heading->y, button->y), "quillhaven-settings-cache-block-before-delete.png");

  // A press and release of the left button, as the window system delivers them to ImGui.
  glfwFocusWindow(glfw_window);
  glfwSetCursorPos(glfw_window, button->x, button->y);
  (void)draw(2);
  ImGui_ImplGlfw_MouseButtonCallback(glfw_window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  (void)draw(1);
  ImGui_ImplGlfw_MouseButtonCallback(glfw_window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
  (void)draw(1);
  const app::shell::Screenshot after = draw(3);

  EXPECT_FALSE(fs::exists(cache.path() / "14.0.0_100"));
  EXPECT_TRUE(fs::exists(cache.path() / "14.1.0_200" / "metadata.toml"));
  const auto index = krev_data_mgr::BuildsIndex::load(cache.path() / "builds.toml");
  ASSERT_EQ(index.builds.size(), 1U);
  EXPECT_EQ(index.builds[0].dir, "14.1.0_200");
  EXPECT_TRUE(qh_test::drawn_text_centre(stats_text(1))) << stats_text(1);
  EXPECT_FALSE(qh_test::drawn_text_centre("Delete Old Versions")) << "one version left: nothing to delete";
  const auto heading_after = qh_test::drawn_text_centre("Cache game data for old replay compatibility");
  ASSERT_TRUE(heading_after);
  save(band(after, heading_after->y, button->y), "quillhaven-settings-cache-block-after-delete.png");
  services.reset();
}

}  // namespace
