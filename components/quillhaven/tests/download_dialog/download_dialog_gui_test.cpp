// The download dialog in a real window (under Xvfb in CTest), kept as a PNG for a person to look at.
#include "quillhaven/download_dialog/download_dialog.hpp"

#include "qh_test_paths/paths.hpp"
#include "quillhaven/i18n/translations.hpp"
#include "quillhaven/shell/screenshot.hpp"
#include "quillhaven/shell/window.hpp"
#include "quillhaven/shell_routines/shell_routines.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

namespace {

using namespace quillhaven;
using namespace quillhaven::download_dialog;
using Kind = DownloadAvailability::Kind;

// Leaves the second and third members empty and zero; a Nearest entry needs both, so those are
// written out in full where they occur.
DownloadAvailability av(Kind kind) { return {kind, {}, 0}; }

class FakeHullforgeClient : public tab_state::HullforgeClient {};

TEST(DownloadDialogWindow, DrawsRowsPlanAndButtons) {
  shell::WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  i18n::set_current_locale("en");

  // The client is an empty subclass, enough for the tab state's factory to have something to
  // return.
  auto state = tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  workspace_loads::PendingLoads loads;
  // One row for each availability kind the test draws: Exact, Nearest, Unpublished and
  // Unreachable, so a single picture shows how each of them looks.
  auto dialog = GameDataDownloadDialog::open({{"15.2.0", av(Kind::Exact), 12116141, true},
                                              {"15.1.0", {Kind::Nearest, "15.1.1", 12000001}, 11990000, true},
                                              {"14.9.0", av(Kind::Unpublished), 11800000, false},
                                              {"14.8.0", av(Kind::Unreachable), 11700000, false}},
                                             std::monostate{});
  DownloadDialogServices services;
  // The same made-up folder answers every variable, so the picture does not depend on the
  // environment of the machine that runs the test.
  services.env = [](const char*) -> std::optional<std::string> { return "/nonexistent-appdata"; };
  // The returned task has no receiver, so no plan arrives from it; the loop below hands the plan
  // over itself.
  services.start_plan = [](auto, auto, auto, auto) {
    return task::BackgroundTask{{task::BackgroundTaskKind::PlanningGameDataDownload{}}, std::nullopt};
  };
  services.start_replay_directory_read = [](task::WorkspaceId) { return false; };

  shell::Screenshot shot;
  // Frame 0 draws the dialog without a plan, frame 1 accepts the plan before drawing, and frame 3
  // is the one captured, which leaves the layout a frame to settle after the plan's rows appear.
  for (int i = 0; i < 4; ++i) {
    if (i == 1) {
      ASSERT_TRUE(accept_plan_result(dialog, *dialog.plan_request,
                                     {DownloadPlan{4182,
                                                   {{"15.2.0", 12116141, 12, av(Kind::Exact)},
                                                    {"15.1.0", 11990000, 3, {Kind::Nearest, "15.1.1", 12000001}}}}}));
    }
    (*window)->frame(
        [&] {
          run_download_dialog(dialog, *state, loads, services);
          ImGui::SetNextWindowPos(ImVec2(20, 540));
          ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
          shell_routines::reading_directory_row();
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
  }
  ASSERT_TRUE(dialog.is_open());
  ASSERT_EQ(shot.width, 800);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < shot.rgba.size(); i += 4) {
    // Packs red, green and blue into the low 24 bits and leaves alpha out: the pixel (255, 0, 16)
    // becomes 255 + 16 * 65536 = 1048831.
    colours.insert(shot.rgba[i] | shot.rgba[i + 1] << 8 | shot.rgba[i + 2] << 16);
  }
  EXPECT_GT(colours.size(), 4U) << "the frame is a flat colour";
  const auto out = qh_test_paths::binary_dir() / "quillhaven-download-dialog.png";
  std::string error;
  ASSERT_TRUE(shell::save_png(shot, out, error)) << error;
}

}  // namespace
