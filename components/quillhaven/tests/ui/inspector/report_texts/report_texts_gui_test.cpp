// The replay menu open over a list of row labels, the rail's turned caption, clan tag labels and the
// orientation gizmo, in a real window (under Xvfb in CTest), written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/inspector/report_texts/caption.hpp"
#include "quillhaven/ui/inspector/report_texts/context_menus.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::report_texts;

// Everything is drawn into one window over four frames, and only the last one is captured. The
// checks prove that something was painted and that the file was written; position and look are
// left to the eye.
TEST(ReportTextsOnScreen, ReplayMenuRowsCaptionAndGizmo) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 560;
  auto opened = app::shell::Window::open(options);
  // Stops the test here on failure, since the next line dereferences the result.
  ASSERT_TRUE(opened) << opened.error();
  auto& window = **opened;

  state::ui_memory::UiMemory memory;
  // The remaining members stay empty because the menu is only drawn and no entry is clicked.
  ReplayMenuPorts ports{memory, {}, {}, {}};
  const std::filesystem::path replay = "/replays/20261215_204512_PASD001_42_Neighbors.krevreplay";
  viewport_3d::OrbitCamera camera;
  camera.yaw = 0.6F;
  camera.pitch = 0.35F;

  // Runs once per frame and rebuilds the whole picture, as ImGui keeps no widgets between frames.
  // Only the popup's open state carries over.
  const auto draw = [&](bool first) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 560));
    ImGui::Begin("report texts", nullptr, ImGuiWindowFlags_NoDecoration);
    const Visuals visuals = visuals_from_style(ImGui::GetStyle(), true);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    list->AddRectFilled(origin, ImVec2(origin.x + 28, origin.y + 400), ImGui::GetColorU32(ImGuiCol_FrameBg));
    paint_vertical_caption(*list, origin, ImVec2(origin.x + 28, origin.y + 400), 28, "Replays", visuals);

    const std::array<ListingRowState, 4> rows = {{{false, 0}, {true, 1}, {false, 2}, {false, 3}}};
    float y = origin.y;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto job =
          listing_row_label("Swift - Neighbors", "15.12.2026 20:45 · Random Battle", rows[i], i == 2, visuals, {});
      // The drawn height is returned, so each row starts 6 pixels below the end of the one before,
      // whatever its number of lines.
      y += draw_layout_job(*list, ImVec2(origin.x + 40, y), job).y + 6;
    }
    // One label for each form of tag colour used here: a clan's own colour, a team number and no
    // clan.
    for (const auto& [tag, color, relation] : std::vector<std::tuple<std::string, ClanTagColor, std::uint8_t>>{
             {"RED", {ClanTagColor::Clan{{220, 40, 40, 255}}}, 2},
             {"ALY", {ClanTagColor::Team{1}}, 1},
             {"DIV", {ClanTagColor::NoClan{}}, 3}}) {
      const auto label = clan_tag_label(tag, color, relation, visuals, {});
      list->AddText(ImVec2(origin.x + 40, y), IM_COL32(label->color.r, label->color.g, label->color.b, 255),
                    label->text.c_str());
      y += 20;
    }

    const viewport_3d::ScreenRect gizmo{{origin.x + 720, origin.y + 20}, {origin.x + 800, origin.y + 100}};
    viewport_3d::draw_view_gizmo(*list, gizmo, camera, viewport_3d::GizmoEnd{0, true});

    ImGui::SetCursorScreenPos(ImVec2(origin.x + 360, origin.y + 40));
    // Opened on the first frame only; ImGui remembers it, while BeginPopup must be called on each
    // frame to keep it showing. EndPopup belongs only to a BeginPopup that returned true.
    if (first) ImGui::OpenPopup("replay_menu");
    if (ImGui::BeginPopup("replay_menu")) {
      replay_context_menu(ports, replay, "/games/brinmoor", 1);
      ImGui::EndPopup();
    }
    ImGui::End();
  };

  app::shell::Screenshot shot;
  // ImGui places a popup by the mouse position at the time it is opened, so the pointer is set
  // before the first frame.
  ImGui::GetIO().MousePos = ImVec2(360, 60);
  // The first three frames let the popup appear and reach its size before the fourth is captured.
  for (int i = 0; i < 4; ++i) window.frame([&] { draw(i == 0); }, i == 3 ? &shot : nullptr);
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  // save_png reports its reason through error, which is printed if the check fails.
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-inspector-report-texts.png", error))
      << error;
}

}  // namespace
