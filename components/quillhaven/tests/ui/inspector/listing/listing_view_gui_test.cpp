// The replay listing of the sample replays in a real window (under Xvfb in CTest): flat, by date and by ship,
// with the hover text of one row, kept as a PNG for a person to look at.
#include "listing_fixture.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/screen.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace {

using namespace quillhaven;
using Grouping = quillhaven_config::settings::ReplayGrouping;

TEST(ListingViewWindow, ShowsTheSampleReplaysFlatByDateAndByShip) {
  app::shell::WindowOptions options;
  options.width = 1200;
  options.height = 520;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = qh_test::listing_state(Grouping::None);
  // Half the replays have an index summary, so the titles show outcomes and the headers their counts.
  std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>> summaries;
  // Newest first, as the flat list shows them (the file names start with their dates), so the first row shown,
  // the one the pointer rests on, is the one with the division; the listing's own order follows the paths' hashes.
  std::vector<std::filesystem::path> paths;
  for (const auto& [path, entry] : *state->replay_workspace.listing) paths.push_back(path);
  std::ranges::sort(paths, std::greater{});
  int n = 0;
  for (const auto& path : paths) {
    if (n++ % 2 == 1) continue;
    auto row = std::make_shared<state::listing::ReplayRowSummary>();
    row->replay_path = path.string();
    row->outcome = n % 4 == 1 ? quillhaven_config::query::Outcome::Win : quillhaven_config::query::Outcome::Loss;
    row->self_damage = 48213 * n;
    row->self_kills = n % 3;
    row->self_survived = n % 4 == 1;
    if (n == 1) row->division_mates = {{"Ann", "CLN"}, {"Bob", ""}};
    summaries.push_back(row);
  }
  ui::inspector::listing::apply_row_summaries(state->replay_workspace, summaries);
  state->replay_workspace.load_started = true;
  state->replay_workspace.listing_state = {state::task::ListingState::Progress{3, 8}};

  state::ui_memory::UiMemory memory;
  const ui::inspector::listing::ListingViewPorts ports;
  const Grouping groupings[] = {Grouping::None, Grouping::Date, Grouping::Ship};
  app::shell::Screenshot shot;
  // The pointer over the first row of the flat list, so its hover text is in the picture.
  GLFWwindow* glfw_window = glfwGetCurrentContext();
  ASSERT_NE(glfw_window, nullptr);
  glfwSetCursorPos(glfw_window, 80, 85);
  for (int i = 0; i < 4; ++i) {
    (*window)->frame(
        [&] {
          for (int g = 0; g < 3; ++g) {
            {
              auto write = state->settings->write();
              state->settings->value().settings.replay_settings.grouping = groupings[g];
            }
            ImGui::SetNextWindowPos(ImVec2(10.0F + 395.0F * static_cast<float>(g), 10), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(385, 500), ImGuiCond_Always);
            const char* titles[] = {"Flat", "By date", "By ship"};
            ImGui::Begin(titles[g], nullptr, ImGuiWindowFlags_NoCollapse);
            ui::inspector::listing::replay_listing_view(*state, memory, state::task::WorkspaceId{0}, ports);
            ImGui::End();
          }
        },
        i == 3 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 6U) << "the frame is a flat colour";
  EXPECT_TRUE(qh_test::drawn_text_centre("not indexed"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Division: [CLN] Ann, Bob")) << "no hover text over the first row";
  EXPECT_TRUE(qh_test::drawn_text_centre("1 kills alive"));
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-inspector-listing.png", error))
      << error;
}

}  // namespace
