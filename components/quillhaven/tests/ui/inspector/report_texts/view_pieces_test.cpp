/*
 * Drives small ImGui pieces in a headless context, with simulated clicks, and checks what they
 * report back to their caller. Each draw function is run again for every frame, so results are
 * collected in variables outside it. The replay grouping test needs no ImGui.
 */
#include "quillhaven/ui/inspector/report_texts/view_pieces.hpp"

#include "../../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::report_texts;

TEST(TimelineEventLine, ClickableInItsColourWithoutUsingTheTextAsId) {
  qh_test::HeadlessImGui gui;
  int clicks = 0;
  ImU32 drawn = 0;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      ImGui::PushID(0);
      // ImGui reads "###" in a label as the start of an id, and "%s" is a format directive. The
      // line must show both as plain text and take its identity from PushID.
      if (timeline_event_line("05:07 ###Swift%s sunk", TimelineLineColor::OWN)) ++clicks;
      ImGui::PopID();
      // The first vertex added by the line carries its text colour.
      if (list->VtxBuffer.Size > before) drawn = list->VtxBuffer[before].col;
    });
  };
  gui.click(draw, ImVec2(20, 14));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(drawn, IM_COL32(76, 232, 170, 255));
  // This point lies below the line, so the count must stay at 1.
  gui.click(draw, ImVec2(20, 200));
  EXPECT_EQ(clicks, 1);
}

TEST(PlaybackSpeedButtons, ClickSendsAndStoresTheFactor) {
  qh_test::HeadlessImGui gui;
  std::mutex lock;
  float speed = 1;
  std::vector<float> sent;
  PlaybackSpeedPorts ports{lock, speed, [&](float s) { sent.push_back(s); }};
  std::vector<float> item_x;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      playback_speed_buttons(ports);
      item_x.push_back(ImGui::GetItemRectMin().x);
    });
  };
  // A frame has to run before the click, because the position of the last button is known only
  // after it was drawn.
  gui.frame(draw);
  // The last choice (60x) ends the row; click its middle.
  const float last_x = item_x.back() + ImGui::CalcTextSize("60x").x / 2;
  gui.click(draw, ImVec2(last_x, 8 + 6));
  EXPECT_EQ(sent, std::vector<float>{60});
  EXPECT_EQ(speed, 60);
}

TEST(GroupReplays, LeafIdsInOrderWithoutUnknownOnes) {
  const std::map<state::ui_memory::GuiId, ListedReplay> leaves = {{1, {"a", 0}}, {2, {"b", 1}}};
  const std::vector<state::ui_memory::GuiId> ids = {2, 9, 1};
  // The order follows the ids, not the map, and the unknown 9 is dropped.
  EXPECT_EQ(group_replays(ids, leaves), (std::vector<ListedReplay>{{"b", 1}, {"a", 0}}));
}

TEST(ChartOptionsBody, CreatesTheDefaultConfigurationOnceAndEditsIt) {
  qh_test::HeadlessImGui gui;
  std::atomic<std::uint64_t> changes = 0;
  std::shared_mutex lock;
  std::map<std::uint64_t, state::tabs::stats::SessionStatsChartConfig> configs;
  int shown = 0;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      chart_options_body(7, {changes, lock, configs}, [&](state::tabs::stats::SessionStatsChartConfig& config) {
        ++shown;
        EXPECT_FALSE(lock.try_lock_shared()) << "drawn under the write lock";
        config.show_labels = true;
      });
    });
  };
  gui.frame(draw);
  gui.frame(draw);
  // The second frame sets show_labels to the value it already has, yet the counter reaches 2: it
  // rises per drawing here, not per difference.
  EXPECT_EQ(changes.load(), 2U);
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(configs.size(), 1U);
  state::tabs::stats::SessionStatsChartConfig expected;
  expected.show_labels = true;
  // Had the entry been made under another key, configs[7] would insert a plain default without
  // labels and the comparison would fail.
  EXPECT_EQ(configs[7], expected);
}

}  // namespace
