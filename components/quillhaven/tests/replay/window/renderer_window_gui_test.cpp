// Renderer windows in a real window (under Xvfb in CTest), written as a PNG for a look by eye: one still
// loading, one with its first frame, one whose load failed, two of them with the same title; all dark on a
// main window in the light theme.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/window/opener.hpp"
#include "quillhaven/replay/window/playback_records.hpp"
#include "quillhaven/replay/window/show.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/imgui_windows.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::window;
namespace cfg = quillhaven_config::settings;

TEST(RendererWindowsOnScreen, ShowLoadingReadyAndFailedWindows) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1200;
  options.height = 800;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  auto sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  // Windows of 420 by 320 fit the positions used further down without overlap: one placed at x 20
  // ends at 440, and its neighbour starts at 460.
  sizes->value[cfg::WindowKind::ReplayRenderer] = cfg::WindowSettings{{{420.0F, 320.0F}}, std::nullopt, false, false};
  WindowHandles handles;
  handles.window_sizes = sizes;
  std::vector<PlaybackInputs> threads;
  // The starter keeps the inputs and starts no thread, so nothing changes the windows' states
  // behind the test. Keeping them also keeps the receiving ends of the command channels alive.
  const PlaybackStarter starter = [&](PlaybackInputs inputs) { threads.push_back(std::move(inputs)); };
  auto open = [&](std::string name) {
    LocalReplay replay;
    replay.replay_name = std::move(name);
    return open_replay_playback(std::move(replay), {}, handles, starter);
  };
  auto loading = open("Tester - Ocean");
  auto playing = open("Tester - Ocean");
  auto failed = open("Tester - Archipelago");
  // With no playback running, the test itself publishes the frame and sets the status that loading
  // would lead to. The third window gets its failure in the same way.
  publish_frame(playing->shared, {}, 30.0F, 44, 1801, 1140.0F);
  playing->shared->with([](RendererSharedState& s) { s.load_status = RendererLoadStatus::make_ready(); });
  failed->shared->with(
      [](RendererSharedState& s) { s.load_status = RendererLoadStatus::failed_with("Game metadata not loaded"); });

  const std::vector<std::pair<std::shared_ptr<ReplayRendererWindow>, ImVec2>> windows{
      {loading, {20, 20}}, {playing, {460, 20}}, {failed, {20, 380}}};
  app::shell::Screenshot shot;
  std::vector<std::string> titles;
  const ShowPorts ports;
  ImGui::StyleColorsLight();
  // The capture waits for the fourth frame, because an ImGui window can need more than one frame
  // to reach its final layout.
  for (int i = 0; i < 4; ++i) {
    screen->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("main", nullptr,
                       ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus |
                           ImGuiWindowFlags_NoSavedSettings);
          ImGui::SetCursorPos(ImVec2(900, 700));
          ImGui::TextUnformatted("The main window keeps its light theme");
          ImGui::End();
          for (const auto& [window, at] : windows) {
            // ImGui remembers a window's position by its id, so placing it on the first frame is
            // enough. The two windows with equal titles stay in their own places only if their ids
            // differ.
            if (i == 0) ImGui::SetNextWindowPos(at);
            show_renderer_window(*window, ports);
          }
          titles = qh_test::shown_window_titles();
        },
        i == 3 ? &shot : nullptr);
  }
  // The main window and three renderer windows; if the two equal titles shared one ImGui window,
  // there would be three.
  EXPECT_EQ(titles.size(), 4U);
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-renderer-windows.png", error))
      << error;
}

}  // namespace
