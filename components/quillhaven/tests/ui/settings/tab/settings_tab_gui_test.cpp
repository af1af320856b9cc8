// The settings tab in a real window: on a first start without a game folder, after the sample installation
// was chosen and its game data loaded, and with the re-index button's hover text. The PNGs are for a person
// to look at.
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "../../../support/answered_state.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/screen.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/util/i18n/translations.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

struct ChosenFolder final : menus::FolderPicker {
  void ask(const std::filesystem::path&) override {}
  std::optional<std::string> take_choice() override { return std::exchange(choice, std::nullopt); }
  std::optional<std::string> choice;
};

TEST(SettingsTabWindow, FirstStartThenTheSampleInstallationLoaded) {
  shell::WindowOptions options;
  options.width = 1100;
  options.height = 900;
  auto window = shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  i18n::set_current_locale("en");
  krev_core::TempDir install;
  fs::copy(qh_test_paths::sample_dir(), install.path(), fs::copy_options::recursive);

  auto state = tab_state::TabState::create([] { return std::make_shared<tab_state::HullforgeClient>(); });
  {
    auto& s = state->settings->value().settings;
    s.krev_dir.clear();
    qh_test::answer_first_run(s);
  }
  shell::App app(std::move(state));
  app.state->gui_context = (*window)->gui_handle();
  app.gui_options = &(*window)->gui_context().options;
  auto services = app_services::wire_app_services(app);
  ChosenFolder picker;
  services->settings_tab->ports.picker = &picker;
  app.focus_or_open_tab(main_tabs::AppTab::of(main_tabs::AppTabKind::Settings));

  const auto draw = [&](int frames) {
    shell::Screenshot shot;
    for (int i = 0; i < frames; ++i) (*window)->frame([&] { app.draw(); }, i == frames - 1 ? &shot : nullptr);
    return shot;
  };
  const auto save = [&](const shell::Screenshot& shot, const char* name) {
    std::string error;
    ASSERT_TRUE(shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  };

  const shell::Screenshot first = draw(4);
  EXPECT_GT(qh_test::distinct_colours(first), 8U);
  save(first, "quillhaven-settings-tab-first-start.png");

  // The picker's answer, as after a click on Choose...
  services->settings_tab->pending_pick = settings_tab::PickTarget::GameFolder;
  picker.choice = install.path().string();
  (void)draw(1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!tab_state::loaded_game_data(*app.state) && std::chrono::steady_clock::now() < limit) {
    (void)draw(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(tab_state::loaded_game_data(*app.state)) << "the game data was not installed";
  const shell::Screenshot loaded = draw(4);
  save(loaded, "quillhaven-settings-tab-loaded.png");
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
  const shell::Screenshot hovered = draw(4);
  EXPECT_TRUE(qh_test::drawn_text_centre("Reads every replay again and rebuilds the search index"));
  save(hovered, "quillhaven-settings-tab-reindex-hover.png");
  services.reset();
}

}  // namespace
