/*
 * Turns the timeline events that pass a filter into clipboard text, one time-stamped line for
 * each, and checks the button that copies it. The text function is tested on a fixed list first;
 * the button is then drawn in a headless ImGui window, where its disabled flag and a simulated
 * click show that it follows the shared timeline and the same filter.
 */
#include "quillhaven/replay/view/timeline_copy.hpp"

#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace quillhaven::replay::view {
namespace {

namespace tl = krev_replay_insights::timeline;

std::vector<tl::TimelineEvent> events() {
  return {
      {65.0F, tl::events::CapFlipped{"A", 0, 1}},
      {70.0F, tl::events::CapContested{false, 0, "B", 1}},
      {130.0F, tl::events::CapFlipped{"C", 2, 0}},
  };
}

TEST(TimelineCopy, TheFilteredEventsAreLinesInTimelineOrderWithoutATrailingLineFeed) {
  tl::TimelineFilter filter;
  EXPECT_EQ(timeline_copy_text(events(), filter), "[01:05] A captured\n[01:10] B contested\n[02:10] C captured");
  filter.enabled[static_cast<std::size_t>(tl::TimelineEventKind::CapContested)] = false;
  EXPECT_EQ(timeline_copy_text(events(), filter), "[01:05] A captured\n[02:10] C captured");
  filter.search = "zzz";
  EXPECT_EQ(timeline_copy_text(events(), filter), "");
}

TEST(TimelineCopy, TheButtonIsEnabledOnlyWithPassingEventsAndCopiesThem) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui imgui;
  auto shared = util::threads::make_shared_locked<window::RendererSharedState>();
  tl::TimelineFilter filter;
  ImVec2 centre;
  bool disabled = false;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("timeline");
    timeline_copy_button(shared, filter);
    // The last item's data belongs to the button only until another item is drawn, so its
    // rectangle and disabled flag are read straight after it.
    const ImRect rect = GImGui->LastItemData.Rect;
    centre = ImVec2((rect.Min.x + rect.Max.x) / 2, (rect.Min.y + rect.Max.y) / 2);
    disabled = (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
    ImGui::End();
  };
  imgui.frame(draw);
  EXPECT_TRUE(disabled) << "no timeline yet";

  shared->with([](window::RendererSharedState& s) {
    s.timeline_events = std::make_shared<const std::vector<tl::TimelineEvent>>(events());
  });
  // The search keeps cap A alone although the line "C captured" also contains an "a", so the match
  // is not made against the printed line.
  filter.search = "a";
  imgui.frame(draw);
  EXPECT_FALSE(disabled);
  ImGui::SetClipboardText("");
  // ImGui buttons fire on release, so the click takes three frames: hover, press and release. The
  // clipboard was emptied before, so older text cannot pass the check.
  imgui.frame(draw, centre, false);
  imgui.frame(draw, centre, true);
  imgui.frame(draw, centre, false);
  EXPECT_STREQ(ImGui::GetClipboardText(), "[01:05] A captured");
}

}  // namespace
}  // namespace quillhaven::replay::view
