#include "quillhaven/ui/inspector/panels/controls_view.hpp"

#include "../../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace quillhaven::ui::inspector::panels {
namespace {

using quillhaven_viewmodel::controls::KeyBinding;
using quillhaven_viewmodel::controls::KeyBindingSection;

TEST(ReplayControls, KeyCellShowsTheAlternativeAfterASlash) {
  EXPECT_EQ(key_cell_text({"Pause", "", "Space", std::nullopt}), "Space");
  EXPECT_EQ(key_cell_text({"Free Cursor", "", "Ctrl + Shift + Space", "F1"}), "Ctrl + Shift + Space  /  F1");
}

TEST(ReplayControls, ALongSchemeScrollsWithinSeventyPercentOfTheScreen) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui(1000, 800);
  KeyCommandScheme scheme(1);
  scheme[0].title = "Replay Controls";
  for (int i = 0; i < 300; ++i) scheme[0].bindings.push_back({"Command " + std::to_string(i), "", "K", std::nullopt});
  const std::optional<KeyCommandScheme> present = scheme;
  float height = 0;
  for (int frame = 0; frame < 4; ++frame) {
    gui.frame([&] {
      ImGui::Begin("Replay Controls", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      replay_controls_view(present);
      height = ImGui::GetWindowHeight();
      ImGui::End();
    });
  }
  EXPECT_LE(height, 800 * 0.7F + 40.0F);
  EXPECT_GT(height, 100.0F);

  // Without a scheme, and with an empty one, the body still draws (the text, or an empty area).
  for (const auto& none : {std::optional<KeyCommandScheme>{}, std::optional<KeyCommandScheme>{KeyCommandScheme{}}}) {
    gui.frame([&] {
      ImGui::Begin("Replay Controls");
      replay_controls_view(none);
      ImGui::End();
    });
  }
}

// Section titles come from the game's files: the same title twice, or one with ImGui's id marks, still
// gives each section a grid of its own.
TEST(ReplayControls, EachSectionHasItsOwnGridWhateverItsTitle) {
  qh_test::HeadlessImGui gui(1000, 800);
  KeyCommandScheme scheme(3);
  scheme[0].title = "Camera";
  scheme[1].title = "Camera";
  scheme[2].title = "%s###Camera";
  for (auto& section : scheme) section.bindings.push_back({"Zoom", "", "Wheel", std::nullopt});
  const std::optional<KeyCommandScheme> present = scheme;
  const int before = GImGui->Tables.GetAliveCount();
  gui.frame([&] {
    ImGui::Begin("Replay Controls");
    replay_controls_view(present);
    ImGui::End();
  });
  EXPECT_EQ(GImGui->Tables.GetAliveCount() - before, 3);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::panels
