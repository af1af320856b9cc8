// The whole program in a real window with the pointer resting on a sample replay's row: the tooltip shows the
// animated preview of the battle. The PNG is for a person to look at.
#include "../../../support/program_window.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>

namespace {

using namespace quillhaven;
using ListingPreviewWindow = qh_test::ProgramWindow;

// The height of the tooltip shown in the last frame; 0 without one.
float tooltip_height() {
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->WasActive) return window->Size.y;
  }
  return 0;
}

TEST_F(ListingPreviewWindow, ThePointerRestingOnARowShowsTheBattle) {
  {
    auto write = app->state->settings->write();
    app->state->settings->value().settings.replay_settings.enable_replay_previews = true;
  }
  ASSERT_TRUE(until([&] {
    const auto& listing = app->state->replay_workspace.listing;
    return game_data_loaded() && listing && listing->size() >= qh_test_paths::sample_replays().size() &&
           app->state->replay_workspace.summaries_loaded;
  })) << "the sample replays were not listed with their summaries";

  // Moves the pointer down the listing panel until a row's tooltip holds the 384 point picture.
  GLFWwindow* window = glfwGetCurrentContext();
  ASSERT_NE(window, nullptr);
  const auto point_at = [&](double x, double y) { glfwSetCursorPos(window, x, y); };
  bool found = false;
  for (double y = 40; y < 600 && !found; y += 12) {
    point_at(60, y);
    (void)draw(2);
    found = tooltip_height() >= 384;
  }
  ASSERT_TRUE(found) << "no row offered a preview";

  // The bake starts after the pointer rested 0.3 s; the picture then loops at 15 frames a second. The sample
  // battles show their ships in the last quarter of the loop, so the most colourful frame of a loop is kept.
  const auto until_time = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until_time) {
    (void)draw(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  quillhaven::app::shell::Screenshot shot;
  std::size_t colours = 0;
  const auto loop_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3200);
  while (std::chrono::steady_clock::now() < loop_end) {
    auto frame = draw(1);
    if (const auto count = qh_test::distinct_colours(frame); count > colours) {
      colours = count;
      shot = std::move(frame);
    }
  }
  EXPECT_GE(tooltip_height(), 384) << "the tooltip went away";
  save(shot, "quillhaven-ui-inspector-hover-preview.png");
}

}  // namespace
