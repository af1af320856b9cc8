/*
 * Checks what the tracker table shows and how it reacts to input. The first tests call plain
 * functions for colours, row visibility, period cut-offs and labels with tables of cases. The
 * later ones draw widgets in a headless ImGui window, click at positions computed from the layout
 * and read back the requests, toggles or tracker changes. Those positions depend on the window
 * padding, item spacing and font size, so a change in any of them moves the targets.
 */
#include "quillhaven/ui/player_tracker/rows.hpp"
#include "quillhaven/ui/player_tracker/row_fades.hpp"

#include "../../support/headless_imgui.hpp"
#include "krev_core/time_zone.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quillhaven::ui::player_tracker {
namespace {

namespace vm = quillhaven_viewmodel::player_tracker;

// Fills only the fields that the visibility rules read. Division encounters stay empty, so every
// time given here counts unless a test adds some.
TrackedPlayer player(std::string name, std::string clan, std::vector<Instant> at, std::set<std::string> names = {}) {
  TrackedPlayer p;
  p.last_name = std::move(name);
  p.clan = std::move(clan);
  p.names = std::move(names);
  p.timestamps = std::move(at);
  return p;
}

// The shade changes at 2, 4 and 6, and counts of 0 and 1 have none. UINT64_MAX must still land in
// the top band, which would fail if the count were narrowed to a smaller or signed type.
TEST(EncounterColour, CountsPickTheShadeOfTheirTheme) {
  struct Case {
    std::uint64_t count;
    std::optional<Rgb> dark, light;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},          {1, std::nullopt, std::nullopt},
      {2, Rgb{229, 193, 88}, Rgb{119, 88, 0}},  {3, Rgb{229, 193, 88}, Rgb{119, 88, 0}},
      {4, Rgb{232, 165, 74}, Rgb{138, 75, 0}},  {5, Rgb{232, 165, 74}, Rgb{138, 75, 0}},
      {6, Rgb{234, 112, 120}, Rgb{96, 17, 24}}, {UINT64_MAX, Rgb{234, 112, 120}, Rgb{96, 17, 24}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encounter_colour(c.count, true), c.dark) << c.count;
    EXPECT_EQ(encounter_colour(c.count, false), c.light) << c.count;
  }
}

TEST(PlayerRowVisible, FilterFoldsOnlyAsciiLettersOverClanNameAndFormerNames) {
  const std::vector<Instant> seen{{1000, 0}};
  struct Case {
    TrackedPlayer player;
    std::string_view filter;
    bool listed;
  };
  // The literals are split after the byte escapes because a hex escape takes every hex digit that
  // follows: "\x80BC" would be read as one oversized character instead of a byte and two letters.
  const Case cases[] = {
      {player("xABCx", "", seen), "abc", true},
      // Only A to Z are folded: À stays itself and never equals a.
      {player("\xC3\x80"
              "BC",
              "", seen),
       "abc", false},
      {player("\xC3\x80"
              "BC",
              "", seen),
       "\xC3\xa0"
       "bc",
       false},
      {player("Other", "TABC", seen), "abc", true},
      {player("Now", "", seen, {"Now", "oldAbCname"}), "abc", true},
      {player("Now", "", seen, {"Now"}), "abc", false},
      {player("Anyone", "", seen), "", true},
  };
  for (const Case& c : cases) {
    // With no cut-off and division mates not shown, the filter alone decides the result.
    EXPECT_EQ(vm::player_row_visible(c.player, std::nullopt, false, c.filter), c.listed)
        << c.player.last_name << " / " << c.filter;
  }
}

// The cut-off is exclusive and compared down to the nanosecond: {5000, 100} itself does not count,
// {5000, 101} does.
TEST(PlayerRowVisible, OnlyCountedEncountersAfterTheCutoffList) {
  const Instant cutoff{5000, 100};
  TrackedPlayer before = player("abc", "abc", {{4000, 0}, {5000, 100}});
  EXPECT_FALSE(vm::player_row_visible(before, cutoff, false, ""));
  // A matching filter does not bring back a row whose encounters are all too old; both conditions
  // must hold.
  EXPECT_FALSE(vm::player_row_visible(before, cutoff, false, "abc"));
  EXPECT_TRUE(vm::player_row_visible(before, std::nullopt, false, ""));
  // One nanosecond after the cut-off counts.
  TrackedPlayer after = player("p", "", {{5000, 101}});
  EXPECT_TRUE(vm::player_row_visible(after, cutoff, false, ""));
  // A time shared in division counts only with division mates shown.
  after.division_encounters.timestamps = {{5000, 101}};
  // The player's only time is also a division time, so without division mates nothing is left to
  // count.
  EXPECT_FALSE(vm::player_row_visible(after, cutoff, false, ""));
  EXPECT_TRUE(vm::player_row_visible(after, cutoff, true, ""));
}

// The local text GNU date gives for the instant in the zone, or none without the tool.
std::optional<std::string> date_text(std::int64_t seconds, const char* zone) {
  // The TZ prefix applies to this one command and leaves the test process's own zone alone.
  const std::string command =
      "TZ=" + std::string(zone) + " date -d @" + std::to_string(seconds) + " '+%F %T' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::array<char, 64> buffer{};
  std::string out;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  // pclose comes first in the condition so that the child is reaped on every path. A failing
  // status or empty output both mean there is no text to compare.
  if (::pclose(pipe) != 0 || out.empty()) return std::nullopt;
  if (out.back() == '\n') out.pop_back();
  return out;
}

// Paris moved to summer time on the morning of 2024-03-31, so the week and the month reach back
// across the change. Subtracting hours from the seconds must ignore that: the month's cut-off is
// 13:00 on 1 March in Paris, although now is 14:00 there.
TEST(TimePeriods, CutOffsAreWholeHoursAndExclusiveInEveryZone) {
  // 2024-03-31 12:00:00 UTC and half a second: a month back is 720 hours, 2024-03-01 12:00:00 UTC.
  const Instant now{1711886400, 500'000'000};
  struct Case {
    TimePeriod period;
    std::int64_t hours;
  };
  const Case cases[] = {{TimePeriod::LastHour, 1},
                        {TimePeriod::LastSixHours, 6},
                        {TimePeriod::LastDay, 24},
                        {TimePeriod::LastWeek, 168},
                        {TimePeriod::LastMonth, 720}};
  for (const char* zone : {"UTC", "Europe/Paris"}) {
    const auto tz = krev_core::TimeZone::named(zone);
    ASSERT_TRUE(tz) << zone;
    // Pinned inside the loop so that each zone is released before the next one is set.
    krev_core::ScopedTimeZone pinned(*tz);
    for (const Case& c : cases) {
      const std::optional<Instant> cutoff = vm::period_cutoff(c.period, now);
      ASSERT_TRUE(cutoff);
      // The half second is carried over unchanged; only whole seconds are subtracted.
      EXPECT_EQ(*cutoff, (Instant{now.seconds - c.hours * 3600, now.nanos}));
      const auto expected = date_text(cutoff->seconds, zone);
      if (!expected) GTEST_SKIP() << "GNU date is not available";
      EXPECT_EQ(vm::history::format_local_timestamp(*cutoff), *expected) << zone << " " << c.hours;
      // Exactly at the cut-off is out of range; a nanosecond later is in.
      EXPECT_FALSE(vm::player_row_visible(player("p", "", {*cutoff}), cutoff, false, ""));
      EXPECT_TRUE(vm::player_row_visible(player("p", "", {{cutoff->seconds, cutoff->nanos + 1}}), cutoff, false, ""));
    }
  }
  EXPECT_EQ(vm::period_cutoff(TimePeriod::AllTime, now), std::nullopt);
  EXPECT_EQ(date_text(1711886400 - 720 * 3600, "UTC").value_or("2024-03-01 12:00:00"), "2024-03-01 12:00:00");
}

// The third argument says whether the column is sorted, and the second picks which of the two
// arrows it gets. When the column is not sorted the second has no effect, and a key without a
// translation is shown as it is.
TEST(ColumnHeaderLabel, TheSortedColumnCarriesItsArrow) {
  EXPECT_EQ(column_header_label("ui.player_tracker.column.clan", false, false), "Clan");
  EXPECT_EQ(column_header_label("ui.player_tracker.column.clan", true, false), "Clan");
  EXPECT_EQ(column_header_label("ui.player_tracker.column.clan", false, true), "Clan \uE444");
  EXPECT_EQ(column_header_label("ui.player_tracker.column.player_name", true, true), "Player Name \uE446");
  EXPECT_EQ(column_header_label("no.such.key", false, true), "no.such.key \uE444");
}

// Zero takes the plural form in English, and large counts are printed without a thousands
// separator.
TEST(ArenaCountText, OneMatchIsSingular) {
  struct Case {
    const char* locale;
    std::uint64_t count;
    const char* text;
  };
  for (const Case& c : {Case{"en", 1, "1 match recorded"}, Case{"en", 0, "0 matches recorded"},
                        Case{"en", 2334, "2334 matches recorded"}, Case{"de", 1, "1 Gefecht erfasst"},
                        Case{"de", 3, "3 Gefechte erfasst"}}) {
    SCOPED_TRACE(c.text);
    quillhaven_i18n::set_current_locale(c.locale);
    EXPECT_EQ(arena_count_text(c.count), c.text);
  }
  // The locale is global and outlasts the test, so it is put back for tests that expect English
  // labels.
  quillhaven_i18n::set_current_locale("en");
}

TEST(TimePeriodOptions, PickingAnotherEntrySetsThePeriod) {
  qh_test::HeadlessImGui gui;
  TimePeriod period = TimePeriod::LastDay;
  std::vector<bool> changed;
  // Records the return value of every frame, because one click spans several frames and only one
  // of them may report the change.
  const auto draw = [&] { qh_test::in_plain_window([&] { changed.push_back(time_period_options(period)); }); };
  // Entries are one text line each, 4 points apart, below the window's 8-point padding.
  const float line = 13.0F + 4.0F;
  // Entry 4 gives 8 + 17 * 4 + 6 = 82, about the middle of the fifth text line.
  const auto centre_of = [&](int entry) { return ImVec2(50.0F, 8.0F + line * static_cast<float>(entry) + 6.0F); };
  gui.click(draw, centre_of(4));
  EXPECT_EQ(period, TimePeriod::LastMonth);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), true), 1);
  // The selected entry changes nothing.
  changed.clear();
  gui.click(draw, centre_of(4));
  EXPECT_EQ(period, TimePeriod::LastMonth);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), true), 0);
  gui.click(draw, centre_of(5));
  EXPECT_EQ(period, TimePeriod::AllTime);
  gui.click(draw, centre_of(0));
  EXPECT_EQ(period, TimePeriod::LastHour);
}

// The first frame runs with everything collapsed on purpose. A row starts at the state it is first
// drawn in, so opening it straight away would show 1.0 with no animation to measure.
TEST(RowOpenness, OnlyOpenRowsAreReportedAndOpeningIsAnimated) {
  qh_test::HeadlessImGui gui;
  std::set<AccountId> expanded;
  std::optional<std::pair<AccountId, float>> seven, eight;
  std::optional<std::pair<std::string, float>> clan;
  std::set<std::string> clans;
  const auto frame = [&] {
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        seven = expanded_player_openness(expanded, 7);
        eight = expanded_player_openness(expanded, 8);
        clan = expanded_clan_openness(clans, "SEA");
      });
    });
  };
  frame();
  EXPECT_EQ(seven, std::nullopt);
  EXPECT_EQ(clan, std::nullopt);
  expanded = {7};
  clans = {"SEA"};
  // The share of the animation covered by one frame at 60 frames per second.
  const float step = (1.0F / 60.0F) / kBoolAnimationSeconds;
  frame();
  ASSERT_TRUE(seven && clan);
  EXPECT_EQ(seven->first, 7);
  EXPECT_NEAR(seven->second, step, 1e-5F);
  EXPECT_EQ(clan->first, "SEA");
  EXPECT_NEAR(clan->second, step, 1e-5F);
  EXPECT_EQ(eight, std::nullopt);
  for (int i = 0; i < 10; ++i) frame();
  // Compared exactly, since the value has to stop at 1 rather than come close to it or run past.
  EXPECT_EQ(seven->second, 1.0F);
  // Closing runs back down, then the row is left out.
  expanded.clear();
  frame();
  ASSERT_TRUE(seven);
  EXPECT_NEAR(seven->second, 1.0F - step, 1e-5F);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(seven, std::nullopt);
}

// Draws a single cell of a player row and gathers what clicking it asks for. A test sets detail
// and column, calls click and then reads requests and toggle.
struct CellFixture {
  qh_test::HeadlessImGui gui;
  PlayerDetail detail;
  TrackerRowRequests requests;
  bool toggle = false;
  std::uint8_t column = 1;

  // What the frames of one click asked for, together: a label takes the press, a button the release.
  void draw() {
    qh_test::in_plain_window([&] { player_row_cell({column, detail, 0.0F, toggle, requests, true}); });
  }
  void click(ImVec2 at) {
    // Reset before the click, not in each frame, so that results from the press and the release
    // add up while those of an earlier click are dropped.
    requests = {};
    toggle = false;
    gui.click([&] { draw(); }, at);
  }
  // Measured inside a frame because ImGui needs a current font to size text.
  float text_width(std::string_view text) {
    float width = 0.0F;
    gui.frame([&] { width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; });
    return width;
  }
};

TEST(PlayerRowCell, ClicksFillOnlyTheirSlot) {
  CellFixture cell;
  cell.detail.name = "Bo";
  cell.detail.account_id = -42;
  cell.detail.notes = "watch out";
  const float spacing = 8.0F;
  // Name column: the arrow, the name, then the account id.
  cell.click(ImVec2(13.0F, 12.0F));
  EXPECT_TRUE(cell.toggle);
  EXPECT_EQ(cell.requests.copied, std::nullopt);
  // Window padding, arrow width and spacing come to 8 + 10 + 8 = 26, followed by the name and one
  // more gap. Measuring the name keeps the target right for any font.
  const float id_left = 8.0F + 10.0F + spacing + cell.text_width("Bo") + spacing;
  cell.click(ImVec2(id_left + 3.0F, 12.0F));
  EXPECT_EQ(cell.requests.copied, "-42");
  EXPECT_FALSE(cell.toggle);
  EXPECT_EQ(cell.requests.find_matches, std::nullopt);

  // Actions column: the notes marker toggles, the button asks for matches.
  cell.column = 5;
  // The marker starts at the padding, x = 8, so 11 falls just inside it.
  cell.click(ImVec2(11.0F, 12.0F));
  EXPECT_TRUE(cell.toggle);
  EXPECT_EQ(cell.requests.find_matches, std::nullopt);
  const float button_left = 8.0F + cell.text_width("\uE34C") + spacing;
  cell.click(ImVec2(button_left + 4.0F, 12.0F));
  EXPECT_EQ(cell.requests.find_matches, -42);
  EXPECT_FALSE(cell.toggle);
  // Without notes there is no marker: the button comes first.
  cell.detail.notes.clear();
  // Nearly the same spot that toggled the row above now hits the button, which has moved to the
  // left edge.
  cell.click(ImVec2(12.0F, 12.0F));
  EXPECT_EQ(cell.requests.find_matches, -42);
}

// Follows one player's notes through two edits with a simulated save between them, then switches
// to an account that the tracker does not hold.
TEST(PlayerRowDetails, EveryNotesEditIsMarkedForSaving) {
  qh_test::HeadlessImGui gui;
  PlayerTracker tracker;
  tracker.tracked_players[5] = player("Bo", "", {{10, 0}});
  PlayerDetail detail;
  detail.account_id = 5;
  ImRect editor;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      player_row_details(detail, tracker);
      // ImGui reports the rectangle of the last item drawn. That is the notes editor for a tracked
      // player, and its height tells the two cases apart below.
      editor = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
  };
  gui.frame(draw);
  ASSERT_GT(editor.GetHeight(), 20.0F);
  // The click only gives the editor focus; without an edit nothing may be marked.
  gui.click(draw, editor.GetCenter());
  EXPECT_TRUE(tracker.changes.player_notes.empty());
  gui.type("hi");
  gui.frame(draw);
  EXPECT_EQ(tracker.tracked_players[5].notes, "hi");
  ASSERT_TRUE(tracker.changes.player_notes.contains(5));
  // A later edit is marked again, after a save took the first mark.
  const auto first = tracker.changes.player_notes.at(5);
  tracker.changes.player_notes.clear();
  gui.type("!");
  gui.frame(draw);
  EXPECT_EQ(tracker.tracked_players[5].notes, "hi!");
  ASSERT_TRUE(tracker.changes.player_notes.contains(5));
  // The value stored with a mark keeps growing even after the marks were cleared, so a newer edit
  // can be told from the one already saved.
  EXPECT_GT(tracker.changes.player_notes.at(5), first);

  // No editor for an account that is not tracked: the hint is the last thing drawn.
  detail.account_id = 6;
  gui.frame(draw);
  EXPECT_LT(editor.GetHeight(), 20.0F);
  // Drawing the details must only look the account up; a map access with operator[] would have
  // added an empty player.
  EXPECT_EQ(tracker.tracked_players.count(6), 0U);
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
