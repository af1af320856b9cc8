// The download dialog in a real window (under Xvfb in CTest), kept as a PNG for a person to look at.
#include "quillhaven/app/download_dialog/download_dialog.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::download_dialog;
using Kind = DownloadAvailability::Kind;

// Leaves the substitute version empty and its build 0, which suits the kinds that name no
// substitute; a Nearest value is written out in full where it is needed.
DownloadAvailability av(Kind kind) { return {kind, {}, 0}; }

class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

TEST(DownloadDialogWindow, DrawsRowsPlanAndButtons) {
  app::shell::WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  task::workspace_loads::PendingLoads loads;
  // Every row is still being resolved until the plan arrives in the second frame.
  auto dialog = GameDataDownloadDialog::open({{"15.2.0", {}, 12116141, true, 12},
                                              {"15.1.0", {}, 11990000, true, 3},
                                              {"14.9.0", {}, 11800000, true, 1},
                                              {"14.8.0", {}, 11700000, true, std::nullopt}},
                                             std::monostate{});
  DownloadDialogServices services;
  // Answers every variable name with the same folder, because a request without a cache folder
  // fails at once and would never reach start_plan.
  services.env = [](const char*) -> std::optional<std::string> { return "/nonexistent-appdata"; };
  // Hands back a task with no result behind it, so a plan reaches the dialog just when the loop
  // below passes one in.
  services.start_plan = [](auto, auto, auto, auto) {
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::PlanningGameDataDownload{}}, std::nullopt};
  };
  services.start_replay_directory_read = [](state::task::WorkspaceId) { return false; };

  app::shell::Screenshot shot;
  // Frame 0 asks for a plan for four builds. Its answer takes the ticks off 14.9.0 and 14.8.0, so
  // frame 1 asks again for the remaining two; that request is answered before frame 2. Frame 3
  // shows the ready plan and is the one captured.
  for (int i = 0; i < 4; ++i) {
    // The first plan unticks the rows that cannot be downloaded, which asks for a second plan.
    if (i == 1 || i == 2) {
      // The number is read from the dialog in both rounds, as the second request carries a new one
      // and a result under an old number is refused.
      ASSERT_TRUE(accept_plan_result(dialog, *dialog.plan_request,
                                     {DownloadPlan{4182,
                                                   {{"15.2.0", 12116141, 12, av(Kind::Exact)},
                                                    {"15.1.0", 11990000, 3, {Kind::Nearest, "15.1.1", 12000001}},
                                                    {"14.9.0", 11800000, 1, av(Kind::Unpublished)},
                                                    {"14.8.0", 11700000, 0, av(Kind::Unreachable)}}}}));
    }
    (*window)->frame(
        [&] {
          run_download_dialog(dialog, *state, loads, services);
          // Applies to the next Begin, so it has to follow the dialog's own drawing.
          ImGui::SetNextWindowPos(ImVec2(20, 540));
          ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
          app::repeated_widgets::reading_directory_row();
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
  }
  ASSERT_TRUE(dialog.is_open());
  // The second flag is false because both downloadable rows are ticked already.
  EXPECT_EQ(download_buttons(dialog), (DownloadButtons{true, false, true, true, true}))
      << "a ready plan for the ticked builds";
  // The shot is filled in the last frame alone, so its size is checked before its pixels are
  // counted.
  ASSERT_EQ(shot.width, 800);
  EXPECT_GT(qh_test::distinct_colours(shot), 4U) << "the frame is a flat colour";
  const auto out = qh_test_paths::binary_dir() / "quillhaven-app-download-dialog.png";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, out, error)) << error;
}

}  // namespace
