// The incoming fire list: its row texts and fills, what a click or a button asks for and how the selection
// follows, auto-scroll and the hit strip's seeking.
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

#include "salvo_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillhaven::replay::realtime_armor_viewer {
namespace {

using namespace qh_test::realtime;

// Times are cut down to whole seconds, not rounded, so 59.99 stays at 0:59. Minutes do not roll
// over into hours: 3725.5 s is 62 * 60 + 5.5 and reads 62:05. Negative and non-finite times fall
// back to 0:00.
TEST(SalvoLogTexts, ClockRowsAndShellRows) {
  struct ClockCase {
    float seconds;
    const char* expected;
  };
  for (const auto& c :
       {ClockCase{0, "0:00"}, ClockCase{59.99F, "0:59"}, ClockCase{60, "1:00"}, ClockCase{3725.5F, "62:05"},
        ClockCase{-3, "0:00"}, ClockCase{std::numeric_limits<float>::quiet_NaN(), "0:00"},
        ClockCase{std::numeric_limits<float>::infinity(), "0:00"}}) {
    EXPECT_EQ(clock_text(c.seconds), c.expected) << c.seconds;
  }

  // The range is the mean over the shells: (9000 + 10000 + 11500) / 3 = 10166.7 m, shown as
  // 10.2km.
  EXPECT_EQ(salvo_row_text(group_of(1, 125.7F, {shell_at(9000), shell_at(10000), shell_at(11500)})),
            "2:05 \u2014 3x 406mm AP Mk8 \u2022 Alice \u2022 10.2km");
  EXPECT_EQ(salvo_row_text(group_of(1, 0, {})), "0:00 \u2014 0x 406mm AP Mk8 \u2022 Alice \u2022 0.0km")
      << "a salvo without shells has a mean range of 0";
  // A calibre of 0 drops the millimetre figure but keeps the blanks on both sides of it, hence the
  // two blanks after "1x" in the expected text.
  SalvoGroup no_calibre = group_of(1, 61, {shell_at(1234)});
  no_calibre.shell.caliber = 0;
  EXPECT_EQ(salvo_row_text(no_calibre), "1:01 \u2014 1x  AP Mk8 \u2022 Alice \u2022 1.2km");

  // The number is printed as passed, so callers give it counted from 1, while PickShell takes an
  // index counted from 0.
  EXPECT_EQ(shell_row_text(1, shell_at(12345)), "Shell #1 \u2022 12.3km \u2022 Penetration");
  EXPECT_EQ(shell_row_text(3, shell_at(0, HitOutcome::Kind::Overpenetration)),
            "Shell #3 \u2022 0.0km \u2022 Overpenetration");
  // An outcome of kind Other shows the text it carries. With an empty text the row simply ends
  // after the last bullet and its blank.
  SalvoShell other = shell_at(0);
  other.outcome = HitOutcome{HitOutcome::Kind::Other, ""};
  EXPECT_EQ(shell_row_text(2, other), "Shell #2 \u2022 0.0km \u2022 ");
  other.outcome = HitOutcome{HitOutcome::Kind::Other, "SHELL_HIT_TYPE_NEW"};
  EXPECT_EQ(shell_row_text(2, other), "Shell #2 \u2022 0.0km \u2022 SHELL_HIT_TYPE_NEW");

  BridgePlayer player;
  player.player_name = "Bob";
  player.ship_name = "Iowa";
  EXPECT_EQ(attacker_label(player), "Bob (Iowa)");
}

TEST(SalvoLogFills, SelectionRecentAndFadedColour) {
  // The trajectory id is what a selection's hit id is compared with, so one shell has id 7 and the
  // other none.
  const SalvoShell with_id = shell_at(0, HitOutcome::Kind::Penetration, 7);
  const SalvoShell without_id = shell_at(0);
  struct Case {
    const char* what;
    SalvoSelection selection;
    const SalvoShell* shell;
    bool expected;
  };
  // A shell row matches by hit id alone: the salvo key in the selection plays no part, as the
  // second case shows. Selecting a whole salvo does not mark its shell rows.
  const Case cases[] = {
      {"the selected hit", SelectedShell{SalvoKey{1}, 7}, &with_id, true},
      {"the same id in another salvo", SelectedShell{SalvoKey{9}, 7}, &with_id, true},
      {"another hit", SelectedShell{SalvoKey{1}, 8}, &with_id, false},
      {"a shell without id", SelectedShell{SalvoKey{1}, 7}, &without_id, false},
      {"a whole salvo", SelectedSalvo{SalvoKey{1}}, &with_id, false},
      {"nothing", std::monostate{}, &with_id, false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_row_selected(c.selection, *c.shell), c.expected) << c.what;

  // A salvo's own row, in contrast, goes by the key and is marked both when the whole salvo is
  // selected and when one of its shells is.
  EXPECT_TRUE(salvo_selected(SelectedSalvo{SalvoKey{1}}, SalvoKey{1}));
  EXPECT_TRUE(salvo_selected(SelectedShell{SalvoKey{1}, 3}, SalvoKey{1}));
  EXPECT_FALSE(salvo_selected(SelectedSalvo{SalvoKey{2}}, SalvoKey{1}));
  EXPECT_FALSE(salvo_selected(std::monostate{}, SalvoKey{1}));

  const SalvoGroup group = group_of(1, 100, {});
  // Recent means less than 2 s away from the clock in either direction: 98.5 lies 1.5 s before the
  // salvo at 100 and still counts.
  EXPECT_TRUE(salvo_recent(group, 101.99F));
  EXPECT_TRUE(salvo_recent(group, 98.5F));
  EXPECT_FALSE(salvo_recent(group, 102)) << "exactly 2 s is no longer recent";

  // All four channels, alpha included, are scaled by 0.45 and rounded: 200 gives 90, 50 gives 22.5
  // and so 23, 255 gives 114.75 and so 115.
  EXPECT_EQ(recent_fill({200, 100, 50, 255}), (std::array<std::uint8_t, 4>{90, 45, 23, 115}));
  EXPECT_EQ(recent_fill({0, 0, 0, 0}), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(SalvoFixture, ClickOnAHitSelectsItAndAgainClearsIt) {
  apply_salvo_action(viewer, ToggleShell{900, SalvoKey{6}});
  EXPECT_EQ(viewer.selection, SalvoSelection(SelectedShell{SalvoKey{6}, 900}));
  EXPECT_FALSE(viewer.auto_scroll) << "a click stops the list following the clock";
  EXPECT_TRUE(viewer.selection_changed);
  EXPECT_TRUE(viewer.needs_repaint);
  ASSERT_NE(selected_single_shell(viewer), nullptr);
  EXPECT_EQ(selected_single_shell(viewer)->trajectory, 900u);

  // Lowered by hand so that the second toggle has to raise it again; clearing a selection is a
  // change too.
  viewer.selection_changed = false;
  apply_salvo_action(viewer, ToggleShell{900, SalvoKey{6}});
  EXPECT_EQ(viewer.selection, SalvoSelection(std::monostate{}));
  EXPECT_TRUE(viewer.selection_changed);
  EXPECT_EQ(selected_single_shell(viewer), nullptr);
}

TEST_F(SalvoFixture, SelectAllAnalysesTheSalvoOnceAndDeselectClearsIt) {
  apply_salvo_action(viewer, ToggleSalvo{SalvoKey{5}});
  EXPECT_EQ(viewer.selection, SalvoSelection(SelectedSalvo{SalvoKey{5}}));
  EXPECT_FALSE(viewer.auto_scroll);
  // One path for each of salvo 5's two shells. Path 900 of salvo 6 is not counted, since the
  // fixture sets it only as an id on the shell.
  ASSERT_EQ(viewer.pane.trajectories.size(), 2u);
  for (const SalvoShell& shell : viewer.salvos[0].shells) EXPECT_TRUE(shell.trajectory);
  EXPECT_EQ(selected_single_shell(viewer), nullptr) << "two shells: none is the single selected one";

  apply_salvo_action(viewer, ToggleSalvo{SalvoKey{5}});
  EXPECT_EQ(viewer.selection, SalvoSelection(std::monostate{}));
  // Deselecting leaves the shells' paths in place, so this third toggle finds them and the count
  // stays at 2.
  apply_salvo_action(viewer, ToggleSalvo{SalvoKey{5}});
  EXPECT_EQ(viewer.pane.trajectories.size(), 2u) << "analysed only the first time";
}

TEST_F(SalvoFixture, PickingAShellWithoutPathAnalysesItsSalvoAndSelectsIt) {
  apply_salvo_action(viewer, PickShell{1, SalvoKey{5}});
  const auto* picked = std::get_if<SelectedShell>(&viewer.selection);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->key, SalvoKey{5});
  // Index 1 is the second shell, and the selection holds the id its new path was given.
  EXPECT_EQ(picked->hit_id, viewer.salvos[0].shells[1].trajectory);
  EXPECT_FALSE(viewer.auto_scroll);

  // Without a history nothing can be analysed: the salvo is selected.
  viewer.ship_hits.reset();
  // Drops any path left by the first pick, so that shell 0 needs an analysis again.
  viewer.salvos[0].shells[0].trajectory.reset();
  apply_salvo_action(viewer, PickShell{0, SalvoKey{5}});
  EXPECT_EQ(viewer.selection, SalvoSelection(SelectedSalvo{SalvoKey{5}}));
  // Picking is not a toggle: the salvo is already selected here and stays so.
  apply_salvo_action(viewer, PickShell{7, SalvoKey{5}});
  EXPECT_EQ(viewer.selection, SalvoSelection(SelectedSalvo{SalvoKey{5}})) << "an index past the shells";
}

TEST_F(SalvoFixture, SeekGoesToThePlaybackThread) {
  apply_salvo_action(viewer, SeekToSalvo{42.5F});  // no sender: nothing happens
  // The viewer gets its sender only now, so the one command received below comes from the second
  // seek.
  auto [sender, receiver] = window::command_channel();
  viewer.playback_commands = sender;
  apply_salvo_action(viewer, SeekToSalvo{42.5F});
  const auto sent = receiver.try_recv();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->kind, window::PlaybackCommand::Kind::Seek);
  EXPECT_FLOAT_EQ(sent->value, 42.5F);
  EXPECT_TRUE(viewer.auto_scroll) << "seeking leaves auto-scroll alone";
  EXPECT_EQ(viewer.selection, SalvoSelection(std::monostate{}));
}

// The shell's target_roll goes to the viewport's roll and its target_yaw to the viewport's tilt. A
// redraw is asked for when these values change, not on each call.
TEST_F(SalvoFixture, ModelFollowsTheSelectedShellsAttitude) {
  viewer.salvos[1].shells[0].target_roll = 0.1F;
  viewer.salvos[1].shells[0].target_yaw = -1.2F;
  viewer.pane.viewport.needs_redraw = false;
  // Selecting a whole salvo is enough when it has a single shell, so the model follows that shell
  // here.
  viewer.selection = SelectedSalvo{SalvoKey{6}};  // one shell with a path
  follow_selected_attitude(viewer);
  EXPECT_FLOAT_EQ(viewer.pane.viewport.roll, 0.1F);
  EXPECT_FLOAT_EQ(viewer.pane.viewport.tilt, -1.2F);
  EXPECT_TRUE(viewer.pane.viewport.needs_redraw);

  viewer.pane.viewport.needs_redraw = false;
  follow_selected_attitude(viewer);
  EXPECT_FALSE(viewer.pane.viewport.needs_redraw) << "unchanged";

  // With nothing selected the model returns to an upright 0 / 0.
  viewer.selection = std::monostate{};
  follow_selected_attitude(viewer);
  EXPECT_FLOAT_EQ(viewer.pane.viewport.roll, 0);
  EXPECT_FLOAT_EQ(viewer.pane.viewport.tilt, 0);
}

// The calls build on each other, because the viewer remembers the clock in auto_scroll_clock and a
// move under 0.5 s gives no target. The result is the position in the list of the last salvo whose
// first time is not after the clock.
TEST(SalvoLogAutoScroll, MovesOnlyWithTheClockAndToStartedSalvos) {
  RealtimeArmorViewer viewer;
  add_group(viewer, group_of(1, 10, {}));
  add_group(viewer, group_of(2, 30, {}));
  add_group(viewer, group_of(3, 50, {}));
  EXPECT_EQ(auto_scroll_target(viewer, 5), std::nullopt) << "nothing started yet";
  EXPECT_FLOAT_EQ(viewer.auto_scroll_clock, 5);
  EXPECT_EQ(auto_scroll_target(viewer, 5.4F), std::nullopt) << "moved less than 0.5 s";
  EXPECT_EQ(auto_scroll_target(viewer, 30), 1u) << "a salvo starting at the clock counts";
  EXPECT_EQ(auto_scroll_target(viewer, 45), 1u);
  EXPECT_EQ(auto_scroll_target(viewer, 20), 0u) << "backwards too";
  viewer.auto_scroll = false;
  // Salvo 3 has started by 60, so only the switched-off auto-scroll explains the missing target.
  EXPECT_EQ(auto_scroll_target(viewer, 60), std::nullopt);
}

// The history grows step by step, so each span is checked against the points added so far. An
// empty history gives no span, and the span has a floor of 1 s, which keeps the conversions below
// from dividing by zero.
TEST(HitStrip, SpanAndSeekTimes) {
  win::ShipHitHistory history;
  EXPECT_FALSE(strip_span(history));
  history.health[100] = {1000, 1000};
  const auto single = strip_span(history);
  ASSERT_TRUE(single);
  EXPECT_FLOAT_EQ(single->span, 1) << "one point spans 1 s";
  history.health[100.5F] = {900, 1000};
  EXPECT_FLOAT_EQ(strip_span(history)->span, 1) << "a series shorter than 1 s spans 1 s";
  history.health[400] = {0, 1000};
  const StripSpan span = *strip_span(history);
  EXPECT_FLOAT_EQ(span.span, 300);

  // The arguments are the span, the strip's left edge, its width and the x position. Halfway, x =
  // 110 gives (110 - 10) / 200 = 0.5, so the time is 100 + 0.5 * 300 = 250.
  EXPECT_FLOAT_EQ(strip_time_at(span, 10, 200, 10), 100) << "left edge: the first time";
  EXPECT_FLOAT_EQ(strip_time_at(span, 10, 200, 210), 400) << "right edge: first + span";
  EXPECT_FLOAT_EQ(strip_time_at(span, 10, 200, 110), 250);
  EXPECT_FLOAT_EQ(strip_time_at(span, 10, 200, -50), 100) << "clamped";
  // The single point at 100 with its 1 s floor puts the right edge at 101.
  EXPECT_FLOAT_EQ(strip_time_at(*single, 10, 200, 210), 101);
  // The inverse mapping: (250 - 100) / 300 * 200 + 10 = 110. Times beyond the span are held at the
  // strip's edge.
  EXPECT_FLOAT_EQ(strip_x(span, 10, 200, 250), 110);
  EXPECT_FLOAT_EQ(strip_x(span, 10, 200, 1e9F), 210);
}

}  // namespace
}  // namespace quillhaven::replay::realtime_armor_viewer
