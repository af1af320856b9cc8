/*
 * Checks how playback keys turn into speed steps, seeks and play or pause commands. The first
 * tests call the step and jump helpers directly with plain numbers and event lists. The fixture
 * then draws the map's window, feeds it key presses frame by frame, and reads the outcome from the
 * shared state, the sent commands, the toasts and the armor resync flag. Event times count from
 * the battle start while seeks use the replay clock, so an event's seek target is its time plus
 * the timeline origin. The last tests settle which window or widget owns the keyboard.
 */
#include "quillhaven/replay/view/playback_keys.hpp"

#include "krev_replay_insights/timeline/timeline.hpp"

#include <gtest/gtest.h>

#include "map_view_fixture.hpp"

namespace quillhaven::replay::view {
namespace {

using window::PlaybackCommand;
using window::RendererSharedState;
using window::TimelineEvent;
namespace events = krev_replay_insights::timeline::events;

TimelineEvent event_at(float time, std::string text) {
  return TimelineEvent{time, events::Advantage{std::move(text), true}};
}

TEST(SpeedSteps, StepToTheNextChoiceEvenFromSpeedsBetweenThem) {
  struct Case {
    float speed;
    std::optional<float> up, down;
  };
  // A speed between two choices steps to its neighbours, so 15 gives 20 or 10, and an empty result
  // means there is no further choice that way. 59.95 counts as 60: without a tolerance the step up
  // would be a barely visible move to 60 instead of none.
  for (const Case c :
       {Case{5, 10, 1}, Case{1, 5, std::nullopt}, Case{60, std::nullopt, 40}, Case{2, 5, 1}, Case{15, 20, 10},
        Case{20, 40, 10}, Case{0.5F, 1, std::nullopt}, Case{59.95F, std::nullopt, 40}, Case{100, std::nullopt, 60}}) {
    EXPECT_EQ(speed_step_up(c.speed), c.up) << c.speed;
    EXPECT_EQ(speed_step_down(c.speed), c.down) << c.speed;
  }
}

TEST(EventJumps, BackwardsSkipsAnEventJustPassed) {
  const std::vector<TimelineEvent> list{event_at(95, "a"), event_at(100, "b"), event_at(200, "c")};
  // At 100.2 the event at 100 is just 0.2 s old and is skipped in favour of the one at 95, while
  // at 100.6 it is far enough back to be the target. Without this margin, repeated backward jumps
  // during playback would keep landing on the same event.
  EXPECT_EQ(previous_event(list, 100.2F), &list[0]);
  EXPECT_EQ(previous_event(list, 100.6F), &list[1]);
  EXPECT_EQ(previous_event(list, 95.4F), nullptr);
  // Forward jumps take strictly later events: standing exactly on 100 leads to 200, so a jump that
  // has just landed can move on.
  EXPECT_EQ(next_event(list, 100.0F), &list[2]);
  EXPECT_EQ(next_event(list, 99.9F), &list[1]);
  EXPECT_EQ(next_event(list, 200.0F), nullptr);
  EXPECT_EQ(next_event({}, 0.0F), nullptr);
}

class PlaybackKeys : public MapViewTest {
 protected:
  void SetUp() override {
    // The timeline's summary clock stays where the battle ended while the shown frame moves.
    inputs.timeline_clock = 450.0F;
    inputs.end_clock = 600.0F;
    inputs.timeline_origin = 30.0F;
    // Clock 130 is 100 s after the battle start. A key handler that used the timeline clock of 450
    // would seek left to 440 instead of 120, which the jump tests would catch.
    at(130.0F);
    window.shared->with([&](RendererSharedState& s) {
      s.speed = 20.0F;
      s.timeline_events = std::make_shared<const std::vector<TimelineEvent>>(
          std::vector<TimelineEvent>{event_at(95, "first"), event_at(100, "second"), event_at(300, "last")});
    });
    frame();  // the window appears and takes the keyboard
  }
  // Holds the key for one frame. ImGui reports a press when a key goes from up to down, so
  // pressing the same key twice needs a frame() in between to release it.
  void press(ImGuiKey key, bool shift = false) { frame({.shift = shift, .down = {ImGui::GetKeyIndex(key)}}); }
  void at(float clock) { inputs.frame_info = FrameInfo{0, 100, clock, 600.0F}; }
  // Reads and clears the flag in one step, so a seek in one loop pass cannot satisfy the check of
  // the next.
  bool armor_resync() {
    return window.shared->with([](RendererSharedState& s) { return s.armor_sync_flag->exchange(false); });
  }
};

TEST_F(PlaybackKeys, SpaceTogglesPlayback) {
  press(ImGuiKey_Space);
  EXPECT_TRUE(window.shared->copy().playing);
  frame();
  press(ImGuiKey_Space);
  EXPECT_FALSE(window.shared->copy().playing);
  EXPECT_EQ(sent(), (std::vector{PlaybackCommand::play(), PlaybackCommand::pause()}));
  EXPECT_TRUE(toast_texts().empty());
}

TEST_F(PlaybackKeys, ArrowsStepTheSpeedAndSayTheNewOne) {
  press(ImGuiKey_UpArrow);
  EXPECT_EQ(window.shared->copy().speed, 40.0F);
  frame();
  press(ImGuiKey_DownArrow);
  EXPECT_EQ(sent(), (std::vector{PlaybackCommand::set_speed(40), PlaybackCommand::set_speed(20)}));
  EXPECT_EQ(toast_texts(), (std::vector<std::string>{"40x", "20x"}));

  // 60 is the top choice, so the key sends no command and adds no toast. The count stays at the
  // two toasts from the earlier steps, whereas sent() is empty because the earlier commands were
  // already taken.
  window.shared->with([](RendererSharedState& s) { s.speed = 60.0F; });
  frame();
  press(ImGuiKey_UpArrow);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(toast_texts().size(), 2U);
}

TEST_F(PlaybackKeys, LeftAndRightJumpTenSecondsWithinTheBattle) {
  struct Case {
    float clock;
    ImGuiKey key;
    float target;
  };
  // Targets are held within the battle: 4 - 10 = -6 becomes 0 and 597 + 10 = 607 becomes 600. The
  // other cases are plain steps of ten seconds from the shown frame's clock.
  for (const Case c :
       {Case{4, ImGuiKey_LeftArrow, 0}, Case{597, ImGuiKey_RightArrow, 600}, Case{130, ImGuiKey_LeftArrow, 120},
        Case{130, ImGuiKey_RightArrow, 140}, Case{0, ImGuiKey_RightArrow, 10}, Case{120, ImGuiKey_LeftArrow, 110}}) {
    at(c.clock);
    frame();
    press(c.key);
    EXPECT_EQ(sent(), std::vector{PlaybackCommand::seek(c.target)}) << c.clock;
    EXPECT_TRUE(armor_resync()) << c.clock;
  }
  inputs.frame_info.reset();  // position unknown: the arrows do nothing
  frame();
  press(ImGuiKey_RightArrow);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PlaybackKeys, ShiftArrowsJumpToBattleEvents) {
  at(130.2F);  // 100.2 s after the battle start, just past "second"
  press(ImGuiKey_LeftArrow, true);
  frame();
  // The first seek was sent but nothing here moves the clock, so this jump also starts at battle
  // time 100.2. The next event is the one at 300, giving a seek to 330, while the backward jump
  // skipped "second" and went to 95 + 30 = 125.
  press(ImGuiKey_RightArrow, true);
  EXPECT_EQ(sent(), (std::vector{PlaybackCommand::seek(95 + 30), PlaybackCommand::seek(300 + 30)}));
  EXPECT_TRUE(armor_resync());
  // The copied state is gone after this statement, but the list lives on because the window's
  // shared state still holds it. The reference must not be used after the reset further down.
  const auto& list = *window.shared->copy().timeline_events;
  EXPECT_EQ(toast_texts(), (std::vector{TimelineEvent::describe(list[0]), TimelineEvent::describe(list[2])}));

  at(340.0F);  // after the last event
  frame();
  press(ImGuiKey_RightArrow, true);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(toast_texts().size(), 2U);

  // A window whose timeline has not been set must ignore the event jumps, which differs from a
  // list that has no event left in that direction.
  window.shared->with([](RendererSharedState& s) { s.timeline_events.reset(); });
  frame();
  press(ImGuiKey_LeftArrow, true);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PlaybackKeys, KeysBelongToTheTextFieldThatHasTheKeyboard) {
  std::string text;
  bool focus = true;
  before_map = [&] {
    // The focus is requested once, for the input field that follows. ImGui moves the keyboard on a
    // later frame, which is why two frames are drawn before the keys are pressed.
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    char buffer[32] = {};
    ImGui::InputText("##search", buffer, sizeof buffer);
  };
  frame();
  frame();
  press(ImGuiKey_Space);
  press(ImGuiKey_LeftArrow);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(window.shared->copy().playing);
}

TEST_F(PlaybackKeys, OnlyTheWindowWithTheKeyboardObeys) {
  const auto with_other_window = [&] {
    draw();
    ImGui::Begin("other");  // appears after the map's window, so it takes the keyboard
    ImGui::End();
  };
  imgui.frame(with_other_window);
  imgui.frame(with_other_window, {.down = {ImGui::GetKeyIndex(ImGuiKey_Space)}});
  EXPECT_TRUE(sent().empty());
}

TEST_F(PlaybackKeys, APopupOfTheWindowKeepsTheKeys) {
  bool open = true;
  before_map = [&] {
    // An opened popup takes ImGui's focus away from the window beneath it. A focus test that
    // looked at the map's window alone would lose Space here, so the popup has to count as part of
    // its window.
    if (std::exchange(open, false)) ImGui::OpenPopup("panel");
    if (ImGui::BeginPopup("panel")) {
      ImGui::TextUnformatted("settings");
      ImGui::EndPopup();
    }
  };
  frame();
  press(ImGuiKey_Space);
  EXPECT_EQ(sent(), std::vector{PlaybackCommand::play()});
}

}  // namespace
}  // namespace quillhaven::replay::view
