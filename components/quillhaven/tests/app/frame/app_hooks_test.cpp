// The application's drawing order and its clear colour.
#include "quillhaven/app/shell/app.hpp"

#include "../../support/headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace quillhaven;
using app::shell::App;

// Stands in for the application's tab contents and records each time the dock draws a tab body.
// The single "dock" entry expected below means that one body is drawn in the frame.
class RecordingTabs final : public app::dock::TabViewer<state::tabs::AppTab> {
 public:
  // Holds a reference only, so the vector has to outlive every frame that draws this viewer.
  explicit RecordingTabs(std::vector<std::string>& calls) : calls_(calls) {}
  std::string title(state::tabs::AppTab& tab) override { return "tab " + std::to_string(int(tab.kind)); }
  void ui(state::tabs::AppTab&) override { calls_.emplace_back("dock"); }

 private:
  std::vector<std::string>& calls_;
};

TEST(AppHooks, FrameUiDrawsPanelsThenDockThenPaletteAndRequests) {
  qh_test::HeadlessImGui gui;
  App app;
  std::vector<std::string> calls;
  app.tab_viewer = std::make_unique<RecordingTabs>(calls);
  app.ui_parts.menus.bar = [&] { calls.emplace_back("menu_bar"); };
  app.ui_parts.status_panel = [&](App&) { calls.emplace_back("status_panel"); };
  app.ui_parts.before_dock = [&](App&) { calls.emplace_back("before_dock"); };
  app.ui_parts.command_palette = [&](App&) { calls.emplace_back("command_palette"); };
  app.ui_parts.search_requests = [&](App&) { calls.emplace_back("search_requests"); };
  // One frame is enough, because each part records itself as it is drawn. The palette comes after
  // the dock so that it lies over it.
  gui.frame([&] { app.frame_ui(); });
  EXPECT_EQ(calls, (std::vector<std::string>{"menu_bar", "status_panel", "before_dock", "dock", "command_palette",
                                             "search_requests"}));
}

TEST(AppHooks, ClearColourIsFixedAndRemovesTheMarkerOnTheSecondCallOnly) {
  krev_core::TempDir dir;
  const std::filesystem::path marker = dir.path() / "render_boot.marker";
  std::ofstream(marker) << "x";
  std::atomic<std::uint32_t> calls{0};
  int removals = 0;
  // Counts its calls as well as removing the file, since the missing marker alone could not show a
  // second removal.
  const auto clear = [&] {
    ++removals;
    std::filesystem::remove(marker);
  };
  const app::shell::ClearColour expected{8.0F / 255.0F, 8.0F / 255.0F, 8.0F / 255.0F, 180.0F / 255.0F};

  EXPECT_EQ(app::shell::clear_colour_step(calls, clear), expected);
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the first frame is not on screen yet";
  EXPECT_EQ(app::shell::clear_colour_step(calls, clear), expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // A new marker is written after the removal, so the three further calls would delete it if the
  // step still ran its callback.
  std::ofstream(marker) << "a later start's marker";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(app::shell::clear_colour_step(calls, clear), expected);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(removals, 1);
  // Five calls were made but the counter stops at 2, so it cannot wrap round and reach the
  // removing call again.
  EXPECT_EQ(calls.load(), 2u);

  // The theme has no say: the same values under the light style.
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::StyleColorsLight();
  // Starting at 5 is past the second call, so the callback is not used and may be null.
  std::atomic<std::uint32_t> other{5};
  EXPECT_EQ(app::shell::clear_colour_step(other, nullptr), expected);
  ImGui::DestroyContext(context);
}

}  // namespace
