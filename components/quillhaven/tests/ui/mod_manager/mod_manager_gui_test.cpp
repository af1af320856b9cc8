// The mod manager tab in a real window (under Xvfb in CTest), kept as a PNG for a person to look at.
#include "quillhaven/ui/mod_manager/mod_manager.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

namespace quillhaven::ui::mod_manager {
namespace {

// Builds a mod with every text the details pane can show. The braced list is evaluated from left
// to right, so the id copies the name before the later std::move(name) empties it; swapping these
// would spoil the id.
SharedMod mod(std::string name, std::string author, std::string category, bool enabled) {
  mods::ModInfo m;
  m.enabled = enabled;
  m.meta = {"id-" + name,
            std::move(category),
            std::move(author),
            std::move(name),
            "A clearer minimap with **ship names** and reload timers.\n\nWorks with every build since 12.0.",
            "https://example.org/mods",
            {},
            "https://example.org/approval",
            "",
            {},
            {}};
  return util::threads::make_shared_locked(std::move(m));
}

TEST(ModManagerWindow, DrawsFiltersTableAndDetails) {
  app::shell::WindowOptions options;
  options.width = 1280;
  options.height = 600;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  app::main_tabs::MainTabs tabs;
  install_mod_manager_bodies(tabs.bodies, {});
  // Kept in a variable because the same record is listed in two categories and is also the
  // selected mod.
  const SharedMod minimap = mod("Minimap Plus", "Ana", "Interface", true);
  {
    // The lock lives only in this block, so it is released before the viewer starts to draw.
    auto lock = state->records->write();
    auto& info = state->records->value().mod_manager_info;
    // The accented names put letters beyond ASCII into the picture, and the disabled Crosshairs
    // category gives the filters an unticked box.
    info.categories = {
        {"Interface",
         {{"HUD", true, {minimap, mod("Damage Log", "Zoë", "Interface", false)}}, {"Crosshairs", false, {}}}},
        {"Audio", {{"Voices", true, {mod("Voix françaises", "Émile", "Audio", false), minimap}}}},
    };
    info.selected_mod = minimap;
  }
  app::main_tabs::AppTabViewer viewer(*state, tabs);
  app::shell::Screenshot shot;
  // Only the last of the four frames is captured, which gives the layout the earlier ones to
  // settle.
  for (int i = 0; i < 4; ++i) {
    (*window)->frame(
        [&] {
          // The window covers the whole display, so the shot holds nothing but the tab.
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration);
          state::tabs::AppTab tab = state::tabs::AppTab::of(state::tabs::AppTabKind::ModManager);
          viewer.ui(tab);
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
  }
  // A cheap check that something was drawn at all; how it looks is left to the person who opens
  // the PNG.
  EXPECT_GT(qh_test::distinct_colours(shot), 6U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-mod-manager.png", error))
      << error;
}

}  // namespace
}  // namespace quillhaven::ui::mod_manager
