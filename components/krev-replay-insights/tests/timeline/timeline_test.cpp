// Describing, filtering and merging timeline events.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "krev_replay_insights/timeline/timeline.hpp"

namespace {

using namespace krev_replay_insights::timeline;

// Checks how timeline events become display text, how a filter selects them, how they are reduced
// to comparable keys and how several timelines are merged into one. Each test builds its input in
// memory through this helper, which pairs a clock time in seconds with one event detail, so no
// replay is read. The merge and key tests depend on the same rule: a time is rounded to the
// nearest whole second before events are compared.
TimelineEvent at(float time, TimelineEvent::Detail detail) { return {time, std::move(detail)}; }

TEST(TimelineEvent, DescribeAndText) {
  // The numbers agree with each other: 30000 - 18840 = 11160, which is 0.279 of 40000. The
  // expected text says 27%, so the percentage is cut off, not rounded to 28.
  const events::HealthLost lost{"Ostrava", "skipper", 0, 0.279F, 30000, 18840, 40000};
  struct Case {
    TimelineEvent event;
    std::string line;
    std::string headline;
    std::string detail;
  };
  // The clock drops fractions and never rolls minutes into hours: 754.9 becomes 12:34, 7205
  // becomes 120:05. A negative time shows as 00:00.
  const std::vector<Case> cases{
      {at(754.9F, lost), "[12:34] Ostrava (skipper) -27% HP (30000/40000 -> 18840/40000)", "Ostrava -27% HP",
       "Ostrava (skipper)\n30000/40000 -> 18840/40000 HP"},
      {at(7205, events::Death{"Ostrava", "skipper", "Brig", "gunner", 1}), "[120:05] Ostrava (skipper) destroyed by Brig (gunner)",
       "Ostrava destroyed", "Ostrava (skipper)\nKilled by Brig (gunner)"},
      {at(5, events::Death{"Ostrava", "skipper", "", "", 1}), "[00:05] Ostrava (skipper) destroyed", "Ostrava destroyed",
       "Ostrava (skipper)"},
      {at(-3, events::CapContested{true, 0, "B", 1}), "[00:00] B contested", "B contested", ""},
      {at(61, events::CapFlipped{"\u2691", 0, 1}), "[01:01] \u2691 captured", "\u2691 captured", ""},
      {at(62, events::CapBeingCaptured{"C", 2, 0}), "[01:02] C being captured", "C being captured", ""},
      {at(63, events::Radar{"Brig", "gunner", 1}), "[01:03] Brig (gunner) used radar", "Brig used radar",
       "Brig (gunner)"},
      {at(64, events::Advantage{"Strong advantage gained", true}), "[01:04] Strong advantage gained",
       "Strong advantage gained", ""},
      {at(65, events::PlayerDisconnected{"Brig", "gunner", 1}), "[01:05] Brig (gunner) disconnected",
       "Brig disconnected", "Brig (gunner)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineEvent::describe(c.event), c.line);
    const auto [headline, detail] = TimelineEvent::text(c.event);
    // The full line is streamed to identify the failing row, since the loop carries no index.
    EXPECT_EQ(headline, c.headline) << c.line;
    EXPECT_EQ(detail, c.detail) << c.line;
  }
  EXPECT_EQ(label_key(TimelineEventKind::PlayerDisconnected), "ui.replay.timeline_kind_disconnected");
}

TEST(TimelineFilter, KindAndCaseFoldedSearch) {
  TimelineFilter only_deaths;
  only_deaths.enabled.fill(false);
  // Index 1 has to be the slot of Death: the checks below accept deaths and refuse a radar event.
  only_deaths.enabled[1] = true;
  // The Ö is upper case on both sides, so what gets folded here is STR against str, next to a
  // multi-byte letter.
  only_deaths.search = "ÖSTR";

  EXPECT_TRUE(TimelineFilter::matches(only_deaths, at(1, events::Death{"Östrava", "x", "", "", 0})));
  only_deaths.search = "skip";
  EXPECT_TRUE(TimelineFilter::matches(only_deaths, at(1, events::Death{"Ostrava", "SkipPer", "", "", 0})));
  // The player name contains "skip", so only the disabled kind can reject this event.
  EXPECT_FALSE(TimelineFilter::matches(only_deaths, at(1, events::Radar{"Ostrava", "skipper", 0})));
  // Killer names are not searched.
  EXPECT_FALSE(TimelineFilter::matches(only_deaths, at(1, events::Death{"Brig", "gunner", "Ostrava", "skipper", 0})));

  TimelineFilter all;
  EXPECT_TRUE(TimelineFilter::matches(all, at(1, events::Radar{"Brig", "gunner", 0})));
  all.search = "a";  // point labels are searched as they are shown
  EXPECT_TRUE(TimelineFilter::matches(all, at(1, events::CapFlipped{"A", 0, 1})));
  // This event is displayed as "B captured", which does contain an "a". The rejection shows that
  // the search reads the point label, not the whole headline.
  EXPECT_FALSE(TimelineFilter::matches(all, at(1, events::CapFlipped{"B", 1, 1})));
}

TEST(MergeTimelines, AddsOnlyUnseenEventsOfOtherPerspectives) {
  Timeline own;
  own.self_team = 0;
  own.battle_start_clock = 30;
  own.battle_end_clock = 900;
  own.events = {at(50, events::Radar{"Brig", "gunner", 1}), at(102.4F, events::Death{"Ostrava", "skipper", "", "", 0})};

  Timeline other;
  other.self_team = 1;
  other.battle_start_clock = 31;
  // The list is deliberately out of time order, so the merged result must be sorted, not appended.
  // 101.6 and the recording player's 102.4 both round to 102, which makes the two deaths one
  // event.
  other.events = {at(101.6F, events::Death{"Ostrava", "skipper", "Brig", "gunner", 0}),  // same death, same second
                  at(10, events::Advantage{"Weak advantage gained", true}),           // never taken
                  at(70, events::CapFlipped{"A", 0, 1}),
                  at(70.4F, events::CapFlipped{"A", 0, 1}),  // a repeat within the list
                  at(40, events::PlayerDisconnected{"Sloop", "deckhand", 1})};

  const Timeline merged = merge_alternate_timelines(own, {other});
  EXPECT_EQ(merged.self_team, 0U);
  EXPECT_EQ(merged.battle_start_clock, 30);
  EXPECT_EQ(merged.battle_end_clock, 900);
  // Two own events plus the capture and the disconnect. An assertion that stops the test is needed
  // here because the lines below index into the list.
  ASSERT_EQ(merged.events.size(), 4U);
  EXPECT_EQ(merged.events[0].kind(), TimelineEventKind::PlayerDisconnected);
  EXPECT_EQ(merged.events[1].kind(), TimelineEventKind::Radar);
  EXPECT_EQ(merged.events[2].kind(), TimelineEventKind::CapFlipped);
  // The other copy names a killer and has a different time, so equality proves which one was kept.
  EXPECT_EQ(merged.events[3], own.events[1]);  // the recording player's own copy stays

  // Halves round away from zero.
  EXPECT_EQ(timeline_event_key(at(2.5F, events::CapFlipped{"A", 3, 1})),
            (TimelineEventKey{TimelineEventKind::CapFlipped, "3", 3}));
}

TEST(TimelineEventKey, KindWholeSecondAndIdentifyingText) {
  using enum TimelineEventKind;
  // Seconds outside the 64-bit range stop at these limits and NaN gives 0. Converting such floats
  // directly to an integer would be undefined behaviour.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    TimelineEvent event;
    // Health losses at 61.6 and 62.4 share second 62 although team and amounts differ, while 61.4
    // falls in 61. Capture events are identified by point index, not label, and the largest index
    // must print as unsigned, not as -1. Empty names still leave the "/" separator.
    TimelineEventKey key;
  } cases[] = {
      {at(61.4F, events::HealthLost{"Ostrava", "skipper", 0, 0.3F, 1, 1, 1}), {HealthLost, "Ostrava/skipper", 61}},
      {at(61.6F, events::HealthLost{"Ostrava", "skipper", 1, 0.1F, 2, 2, 2}), {HealthLost, "Ostrava/skipper", 62}},
      {at(62.4F, events::HealthLost{"Ostrava", "skipper", 0, 0.3F, 1, 1, 1}), {HealthLost, "Ostrava/skipper", 62}},
      {at(10.5F, events::Radar{"Brig", "gunner", 1}), {Radar, "Brig/gunner", 11}},  // halves away from zero
      {at(-2.5F, events::Radar{"Brig", "gunner", 1}), {Radar, "Brig/gunner", -3}},
      // A death names the destroyed ship, never its killer.
      {at(30, events::Death{"Sloop", "deckhand", "Brig", "gunner", 0}), {Death, "Sloop/deckhand", 30}},
      {at(30, events::PlayerDisconnected{"Sloop", "deckhand", 0}), {PlayerDisconnected, "Sloop/deckhand", 30}},
      {at(40, events::CapContested{true, 1, "C", 2}), {CapContested, "2", 40}},
      {at(40, events::CapFlipped{"C", 2, 0}), {CapFlipped, "2", 40}},
      {at(40, events::CapBeingCaptured{"C", 2, 1}), {CapBeingCaptured, "2", 40}},
      {at(40, events::CapFlipped{"?", 18446744073709551615ULL, 0}), {CapFlipped, "18446744073709551615", 40}},
      {at(50, events::Advantage{"Weak advantage gained", true}), {Advantage, "Weak advantage gained", 50}},
      {at(50, events::HealthLost{}), {HealthLost, "/", 50}},
      {at(NAN, events::Radar{"Brig", "gunner", 1}), {Radar, "Brig/gunner", 0}},
      {at(INFINITY, events::Radar{"Brig", "gunner", 1}), {Radar, "Brig/gunner", kMax}},
      {at(-1e30F, events::Radar{"Brig", "gunner", 1}), {Radar, "Brig/gunner", kMin}},
  };
  for (const auto& c : cases) {
    // GoogleTest evaluates the streamed description only on failure, so passing rows with NaN or
    // infinite times never reach describe.
    EXPECT_EQ(timeline_event_key(c.event), c.key) << TimelineEvent::describe(c.event);
  }
}

}  // namespace
