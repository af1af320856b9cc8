// The incoming fire panel in a real window (under Xvfb in CTest) with a hit strip, two salvos and a
// selected shell's details, written as a PNG for a look by eye.
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/window_picture.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "salvo_fixture.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string_view>

namespace quillhaven::replay::realtime_armor_viewer {
namespace {

using namespace qh_test::realtime;

TEST_F(SalvoFixture, PanelOnScreen) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 520;
  options.height = 820;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto window = std::move(*opened);

  viewer.bridge = util::threads::make_shared_locked(win::ArmorBridge{});
  viewer.bridge->with([](win::ArmorBridge& b) { b.clock = 130; });
  auto history = std::make_shared<win::ShipHitHistory>(*viewer.ship_hits);
  history->hits.push_back({hit_from(0, 0, 9), 20});
  history->hits.push_back({hit_from(0, 0, 10), 95});
  history->hits.push_back({hit_from(0, 0, 11), 240});
  for (const auto& [t, hp] : {std::pair{0.0F, 52000.0F},
                              {10.0F, 47000.0F},
                              {20.0F, 44100.0F},
                              {95.0F, 30000.0F},
                              {240.0F, 12000.0F},
                              {300.0F, 12000.0F}}) {
    history->health[t] = {hp, 52000};
  }
  viewer.ship_hits = history;
  viewer.salvos[0].shells[0].server_angle = 0.15F;
  viewer.salvos[0].shells[1].server_angle = 0.15F;
  apply_salvo_action(viewer, PickShell{1, SalvoKey{5}});
  ASSERT_TRUE(std::holds_alternative<SelectedShell>(viewer.selection));

  // The first salvo's body open, as a click on its arrow leaves it: its state under the log's row id.
  const auto open_first_salvo = [] {
    for (ImGuiWindow* log : GImGui->Windows) {
      if (std::string_view(log->Name).find("salvo_log_scroll") == std::string_view::npos) continue;
      const int row = 0;
      const ImGuiID row_id = ImHashData(&row, sizeof row, log->ID);
      log->StateStorage.SetInt(ImHashStr("salvo_group_0", 0, row_id), 1);
    }
  };
  const auto shot = qh_test::full_window_picture(*window, "salvo log", 6, [&] {
    open_first_salvo();
    incoming_fire_panel(viewer);
  });
  qh_test::expect_saved_picture(shot, "realtime_salvo_log.png");

  // The side panel at its default width: every row breaks onto further lines inside it, the strip's axis runs
  // to the last hit.
  const auto narrow = qh_test::full_window_picture(*window, "salvo log", 4, [&] {
    ImGui::BeginChild("side_panel", ImVec2(250, 0), true);
    open_first_salvo();
    incoming_fire_panel(viewer);
    ImGui::EndChild();
  });
  qh_test::expect_saved_picture(narrow, "realtime_salvo_log_narrow.png");
  const float right = GImGui->Style.WindowPadding.x + 250;
  for (const char* end : {"9.0km", "Ricochet", "Shell #2"}) {
    const auto box = qh_test::drawn_text_bounds(end);
    ASSERT_TRUE(box) << end;
    EXPECT_LE(box->max.x, right) << end << " passes the panel's edge";
  }
  EXPECT_TRUE(qh_test::drawn_text_start("5:00")) << "the axis ends at the series' last time";
}

}  // namespace
}  // namespace quillhaven::replay::realtime_armor_viewer
