/*
 * Draws the overlay's event timeline panel in a headless ImGui window and checks what its rows do
 * and how they look. The panel is a callable made once and then handed a map frame on each draw;
 * it reads events and the own team from the window's shared state. Clicks travel back as playback
 * commands through the window's channel, whose receiving end the test holds.
 */
#include "quillhaven/replay/view/timeline_panel.hpp"

#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

namespace rv = quillhaven::replay::view;
namespace rw = quillhaven::replay::window;
namespace tl = krev_replay_insights::timeline;

// A row of the overlay's timeline panel seeks its window's playback to the battle start plus the event's
// time, after marking the armor bridges for a resync.
TEST(OverlayTimelinePanel, RowClickSeeksTheWindowsPlayback) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  quillhaven::state::ui_memory::UiMemory memory;
  rw::ReplayRendererWindow window;
  // The window keeps the sending end and the test the receiving end, so a click's command can be
  // read without a running playback.
  auto [tx, rx] = rw::command_channel();
  window.command_tx = std::move(tx);
  window.shared->with([](rw::RendererSharedState& s) {
    s.timeline_events = std::make_shared<const std::vector<tl::TimelineEvent>>(
        std::vector<tl::TimelineEvent>{{95.0F, tl::events::Radar{"Ship", "Player", 1}}});
  });
  rv::MapViewInputs inputs;
  // The event lies 95 s after the battle start and the battle starts at clock 30, so the expected
  // seek is 95 + 30 = 125.
  inputs.timeline_origin = 30.0F;
  bool export_control_drawn = false;
  const auto panel = rv::event_timeline_panel(
      memory, [&](const quillhaven::replay::timeline_view::TimelineFilter&) { export_control_drawn = true; });
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      rv::MapFrame frame{window, inputs, rv::ScreenRect{}, {}, {}, nullptr, false, false, {}, {}, {}, false};
      panel(frame);
    });
  };

  std::optional<rw::PlaybackCommand> sent;
  // The row's height depends on font and style, so the test clicks downwards in steps of 4 points
  // and stops at the first command received.
  for (float y = 20; y < 200 && !sent; y += 4) {
    gui.click(draw, ImVec2(300, y));  // right of the filter menu button, whose menu would cover the rows
    sent = rx.try_recv();
  }
  ASSERT_TRUE(sent) << "no row sought";
  EXPECT_EQ(*sent, rw::PlaybackCommand::seek(125.0F));
  EXPECT_TRUE(window.shared->with([](rw::RendererSharedState& s) { return s.armor_sync_flag->load(); }));
  EXPECT_TRUE(export_control_drawn);
}

// Once the playback has told the window its team, each row takes its side's colour; before, every row is
// drawn in the plain text colour.
TEST(OverlayTimelinePanel, RowsTakeTheColourOfTheirSideOnceTheTeamIsKnown) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  quillhaven::state::ui_memory::UiMemory memory;
  rw::ReplayRendererWindow window;
  window.shared->with([](rw::RendererSharedState& s) {
    s.timeline_events = std::make_shared<const std::vector<tl::TimelineEvent>>(std::vector<tl::TimelineEvent>{
        {95.0F, tl::events::Radar{"Alpha", "Ally", 0}}, {96.0F, tl::events::Radar{"Bravo", "Foe", 1}}});
  });
  rv::MapViewInputs inputs;
  const auto panel = rv::event_timeline_panel(memory, {});
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      rv::MapFrame frame{window, inputs, rv::ScreenRect{}, {}, {}, nullptr, false, false, {}, {}, {}, false};
      panel(frame);
    });
  };
  namespace ip = quillhaven::replay::timeline_view;
  // Style colours come from the current ImGui context, so they can be read only after the headless
  // one above exists.
  const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 ally = ImGui::ColorConvertFloat4ToU32(ip::panel_colour(ip::PanelColour::Ally));
  const ImU32 enemy = ImGui::ColorConvertFloat4ToU32(ip::panel_colour(ip::PanelColour::Enemy));
  // If both sides shared a colour, the checks below could not tell a swapped pair from a right
  // one.
  ASSERT_NE(ally, enemy);

  gui.frame(draw);
  EXPECT_EQ(qh_test::drawn_text_colour("Alpha used radar"), plain);
  EXPECT_EQ(qh_test::drawn_text_colour("Bravo used radar"), plain);

  // The own team is now 1, so Alpha of team 0 is an enemy and Bravo of team 1 an ally. The player
  // names "Ally" and "Foe" say the opposite, which shows that the team number decides.
  window.shared->with([](rw::RendererSharedState& s) { s.self_team = 1; });
  gui.frame(draw);
  EXPECT_EQ(qh_test::drawn_text_colour("Alpha used radar"), enemy);
  EXPECT_EQ(qh_test::drawn_text_colour("Bravo used radar"), ally);
}

}  // namespace
