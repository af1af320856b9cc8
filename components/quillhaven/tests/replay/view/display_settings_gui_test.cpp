// The display settings panel in a real window (under Xvfb in CTest), written as a PNG for a look by eye:
// once whole with the recording player's ship known, once in a short window where its sections scroll.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/view/display_settings.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::view;

// The same panel is drawn twice in one frame, from two separate window states, so neither copy can
// disturb the other's options.
TEST(DisplaySettingsOnScreen, ShowsTheWholePanelAndAScrollingOne) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 1250;
  auto opened = app::shell::Window::open(options);
  // Stops the test here when no window opens, as the next line takes the value out of the result.
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  replay::window::ReplayRendererWindow whole;
  replay::window::ReplayRendererWindow short_one;
  whole.annotations->with([](replay::window::Annotations& view) {
    // Entity 7 is also the id passed below as the recording player's ship, so these flags belong
    // to the ship whose own block is drawn.
    view.range_overrides[7] = replay::window::RangeFlags{true, false, false, true, false, false};
  });
  whole.shared->with([](replay::window::RendererSharedState& shared) {
    shared.render_options.show_team_rosters = false;
    shared.render_options.show_ship_config = true;
  });
  bool repaint = false;
  const DisplaySettingsHooks hooks;
  auto panel = [&](const char* title, replay::window::ReplayRendererWindow& window, ImVec2 at,
                   std::optional<std::uint32_t> self, float viewport_height) {
    // Copies the options out first, so the panel draws from a snapshot after the access to the
    // shared state has ended.
    const auto [shown, dead] = window.shared->with([](const replay::window::RendererSharedState& shared) {
      return std::pair{shared.render_options, shared.show_dead_ships};
    });
    ImGui::SetNextWindowPos(at);
    ImGui::Begin(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    DisplaySettingsContext context{window, shown, dead, self, repaint, viewport_height};
    display_settings_panel(context, hooks);
    ImGui::End();
  };

  app::shell::Screenshot shot;
  // ImGui sizes an auto-resizing window from the content it measured in an earlier frame, so the
  // first frames let the layout settle and only the fourth is captured.
  for (int i = 0; i < 4; ++i) {
    screen->frame(
        [&] {
          panel("Display settings", whole, ImVec2(20, 20), 7, 2000.0F);
          panel("Short window", short_one, ImVec2(400, 20), std::nullopt, 600.0F);
        },
        i == 3 ? &shot : nullptr);
  }
  // A cleared window with nothing drawn would hold very few colours. This catches an empty picture
  // but not a wrong layout, which is left to the eye.
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-display-settings.png", error))
      << error;
}

}  // namespace
